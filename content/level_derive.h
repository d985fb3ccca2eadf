#pragma once
// Inside the level loader: the geometry derived from the road graph once the file's own values
// are read and checked. Not for use outside content/level*.cpp.

#include <string>
#include <vector>

#include "content/level.h"

namespace content::level_detail {

// A fault in the level file: the JSON pointer of the place and what is wrong there.
struct Problem {
  std::string path;
  std::string what;
};

// What the file says about a line, before its points are placed.
struct LineSpec {
  std::string path;             // JSON pointer of the line, "/lines/2"
  std::vector<int> junctions;   // the route expanded to neighbouring junctions
  std::vector<int> routeIndex;  // for each expanded junction, its index in the file's route
  std::vector<int> stops;       // Level::stops indexes as listed
  float startAt = 0, finishAt = 0;
};

struct LoopSpec {
  std::string path;            // "/traffic/loops/1"
  std::vector<int> junctions;  // closed: the last joins the first; expanded to neighbours
};

struct BlockSpec {
  std::string name;
  BlockKind kind = BlockKind::Buildings;
  float heightMin = 9, heightMax = 30, lotMin = 14, lotMax = 30, depthMin = 14, depthMax = 22;
  std::vector<int> facades;  // Level::facades indexes; empty: any
};

// Junction sizes, lanes, stop bays and shelters. Needs junctions and streets filled in.
void deriveRoads(Level& level);
// A stop's bay on the kerb-side lane and its shelter on the pavement.
void placeStop(const Level& level, Stop& stop);
// The lines' points and paths; throws Problem naming the line's stop that does not fit.
void deriveLine(Level& level, const LineSpec& spec, Line& line);
// Two traffic routes per loop (given order and reversed) and their spawn points.
void deriveTraffic(Level& level, const std::vector<LoopSpec>& loops, float spawnSpacing);
// Signal poles and radars of every light junction.
void deriveLights(Level& level);
// Blocks, their lots, the rim strips and the bounds. `blocks` holds one entry per grid cell,
// row-major; `rim` the rim strips' look.
void deriveBlocks(Level& level, const std::vector<BlockSpec>& blocks, const BlockSpec& rim,
                  float rimDepth);

}  // namespace content::level_detail
