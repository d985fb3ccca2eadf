#pragma once
// The city as level data: one road graph read from a small JSON file (a grid of junctions, the
// streets between them, blocks, stops, lines, lights, traffic loops) and everything derived from
// it when the level loads, ready to use in world coordinates: lanes, junction boxes, the lines'
// points and driven paths, stop shelters, traffic routes with spawn points, traffic-light poles
// and radars, building lots and the closed rim.
//
// World coordinates: x right (east), y up, z forward (north), metres. A yaw is in degrees,
// 0 faces +z and a positive yaw turns right (towards +x), so yaw 90 faces east.
// Traffic keeps to the right. A street's lanes are counted from the kerb: lane 0 is the
// right-hand (kerb-side) lane of its direction.
//
// Everything in a Level is plain data owned by the Level; indexes refer into its own vectors
// and stay valid as long as the Level does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace content {

// A position with a heading.
struct Pose {
  engine::Vec3 position{0};  // metres, world; y is road level (0) or pavement level
  float yaw = 0.0f;          // degrees, 0 faces +z, positive turns right

  // Unit vector the pose faces, in the ground plane.
  engine::Vec3 forward() const;
  // Unit vector to the pose's right, in the ground plane.
  engine::Vec3 right() const;
};

// An oriented box (a trigger or radar volume).
struct Box {
  engine::Vec3 centre{0};  // metres, world
  engine::Vec3 size{1};    // full extents along the box's own x (across), y, z (along yaw)
  float yaw = 0.0f;        // degrees, as Pose::yaw
};

// Heading in degrees (0 faces +z, positive turns right) of a ground-plane direction.
float yawOf(engine::Vec3 direction);
// Ground-plane unit vector of a yaw in degrees.
engine::Vec3 forwardOf(float yaw);

struct Junction {
  std::string name;            // column letter and row number, "C3"
  int column = 0, row = 0;     // grid indexes from 0 (column A = 0, row 1 = 0)
  engine::Vec3 centre{0};      // road level
  engine::Vec2 size{0};        // full x and z extents of the box where the carriageways cross
  std::vector<int> streets;    // indexes into Level::streets that end here
  int light = -1;              // index into Level::lights, -1 without signals
};

// One stretch of road between two neighbouring junctions, two-way.
struct Street {
  std::string name;            // the designer's name of the run it belongs to, or "C1-C2"
  int from = 0, to = 0;        // junction indexes; from is the south or west end
  int lanes = 1;               // lanes each way, 1..3
  float laneWidth = 3.5f;      // metres
  float shoulder = 0.5f;       // asphalt beyond the outer lane, metres, each side
  float kerbHeight = 0.15f;    // metres
  float pavement = 4.0f;       // width of each side's pavement, metres
  float speed = 13.9f;         // traffic speed, m/s
  bool northSouth = false;     // true when the street runs along a grid column

  // Metres from the centre line to either kerb.
  float halfWidth() const { return static_cast<float>(lanes) * laneWidth + shoulder; }
};

// One lane in one direction of a street, from the edge of one junction box to the other's.
struct Lane {
  int street = 0;                    // index into Level::streets
  int index = 0;                     // 0 = kerb-side (right-hand) lane, counting to the centre
  int from = 0, to = 0;              // junction indexes in driving direction
  float width = 3.5f;                // metres
  float speed = 13.9f;               // m/s, the street's
  std::vector<engine::Vec3> points;  // centre line in driving order, about every 10 m, road level
  Pose stopLine;                     // where traffic waits before `to` (on the centre line)
  float yaw = 0.0f;                  // heading of the lane, degrees
};

// A bus stop: where a bus halts beside the kerb and where its shelter stands.
struct Stop {
  std::string name;                  // as in the file, unique
  int street = 0;                    // index into Level::streets
  int from = 0, to = 0;              // junction indexes: the direction buses serve it in
  float at = 0.0f;                   // metres from the centre of `from` along the street
  Pose bay;                          // on the kerb-side lane, facing along the street
  Pose shelter;                      // on the pavement behind the kerb, facing the road (+z)
  std::vector<std::string> lines;    // numbers of the lines that call here, in file order
};

// A bus line as the drive needs it.
struct Line {
  std::string number;                // destination-sign number, "34A"
  std::string name;                  // destination-sign name, "Liman - Çarşı"
  int yolcuAl = 1;                   // pick-up-only stops at the start, 1..3
  std::vector<std::string> route;    // the junctions the route passes, as written in the file
  // The line's points in driving order: 0 the start, then each stop's bay; the last three
  // are the drop-only stop, the last stop and the finish. 9 to 14 of them.
  std::vector<Pose> points;
  std::vector<int> stops;            // Level::stops index of points 1..L-2, in order
  std::vector<float> pointDistance;  // each point's metres along `path`
  // The right-hand lane of the whole route, through curves a bus can drive, from point 0 to
  // the finish; a point at least every 10 m and several per turn. Road level.
  std::vector<engine::Vec3> path;
  std::vector<float> pathDistance;   // metres along the path of each path point (first is 0)

  // Point on `path` at `metres` along it (clamped to its ends).
  engine::Vec3 pathAt(float metres) const;
};

// One approach to a signalled junction: the incoming lanes of one street.
struct LightApproach {
  int street = 0;    // index into Level::streets
  int from = 0;      // junction the traffic comes from
  int group = 0;     // phase group: 0 north-south approaches (head 1), 1 east-west (head 2)
  Pose pole;         // foot of the signal pole on the pavement corner, facing the traffic
  Box radar;         // across the approaching lanes just before the stop line, 2 m high
  std::vector<int> lanes;  // Level::lanes indexes that the radar blocks
};

struct TrafficLightSite {
  int junction = 0;                      // index into Level::junctions
  std::vector<LightApproach> approaches; // two or four, grouped by `group`
};

// A closed loop for traffic, on the right-hand lanes; driven 0, 1, ..., n-1, then 0 again.
struct TrafficRoute {
  std::string name;                     // "Loop0+", "Loop0-" (given order, reversed)
  std::vector<engine::Vec3> waypoints;  // road level, about every 10 m, several per turn
  float speed = 13.9f;                  // m/s, the slowest street of the loop
};

struct SpawnPoint {
  int route = 0;     // index into Level::trafficRoutes
  int waypoint = 0;  // index into that route's waypoints (on a straight, clear of junctions)
};

// A building standing on a lot.
struct Lot {
  engine::Vec3 centre{0};  // middle of the footprint at pavement level
  engine::Vec3 size{10};   // width along the street, height, depth away from it
  float yaw = 0.0f;        // the building's front (its -z side) faces the street
  int colour = 0;          // index into Level::buildingColours
  int block = 0;           // index into Level::blocks
};

enum class BlockKind { Buildings, Park, Square, Rim };

// Land between four streets (or the strip behind the outer streets): raised to kerb height
// with a pavement ring, corners rounded by Level::cornerRadius.
// A kind of building front: the picture of one window bay, repeated over a building's walls.
struct Facade {
  std::string name;                  // what blocks call it by
  std::string texture;               // picture under assets/, "textures/facade.png"
  engine::Vec2 bay{3.5f, 3.2f};      // metres one tile of the picture covers: width, floor height
  bool tinted = true;                // true: wears the lot's building colour; false: `colour`
  engine::Color colour{1, 1, 1, 1};  // untinted fronts only
};

struct Block {
  std::string name;          // south-west junction's name, "B2"; rim strips "RimN", "RimE", ...
  BlockKind kind = BlockKind::Buildings;
  engine::Vec2 min{0}, max{0};  // x, z of the kerb line (the outer edge of the pavement ring)
  float kerbHeight = 0.15f;     // metres
  // Pavement widths on the south, east, north and west sides (those of the bordering streets).
  float pavementS = 4.0f, pavementE = 4.0f, pavementN = 4.0f, pavementW = 4.0f;
  std::vector<int> lots;        // Level::lots indexes
  std::vector<int> facades;     // Level::facades its lots may wear; empty: any
};

struct Level {
  std::string file;                          // the path it was read from
  std::string name;                          // the city's name
  std::vector<float> columns, rows;          // x of each grid column, z of each grid row
  std::vector<Junction> junctions;           // row-major: index = row * columns + column
  std::vector<Street> streets;
  std::vector<Lane> lanes;
  std::vector<Stop> stops;
  std::vector<Line> lines;
  std::vector<TrafficLightSite> lights;
  std::vector<TrafficRoute> trafficRoutes;
  std::vector<SpawnPoint> spawnPoints;
  std::vector<Block> blocks;
  std::vector<Lot> lots;
  std::vector<engine::Color> buildingColours;
  // At least one; a lot's front is picked from those its block allows. The default is the one
  // plain front every level wore before fronts were listed.
  std::vector<Facade> facades{Facade{"Klasik", "textures/facade.png"}};
  float cornerRadius = 6.0f;                 // kerb radius at block corners, metres
  float crossingWidth = 3.0f;                // zebra depth, metres
  float crossingSetback = 1.0f;              // metres from the corner curve to the zebra
  // Outer edge of the playable area: a wall stands here all round, metres.
  engine::Vec2 boundsMin{0}, boundsMax{0};

  // Lookups by name; nullptr / -1 when absent.
  const Junction* junction(std::string_view name) const;
  int stopIndex(std::string_view name) const;
  int lineIndex(std::string_view number) const;
  // The street joining two junctions, -1 when they are not neighbours.
  int streetBetween(int junctionA, int junctionB) const;
  // The lane of `street` driving from junction `from`, `index` counted from the kerb; -1 if none.
  int laneOf(int street, int from, int index = 0) const;
  // Metres from the junction centre to where the carriageway of `street` leaves junction `j`.
  float junctionEdge(int j, int street) const;
  // Metres from the junction centre to the zebra crossing's far edge (the stop line stands 1 m
  // before it) on `street` at junction `j`.
  float stopLineDistance(int j, int street) const;
};

// The level the game ships.
std::string defaultLevelPath();

// Parses and derives a level from the file's text. On a problem returns nothing and sets
// `error` to one line: the file name, the place (a JSON pointer such as /lines/2/stops/7, or
// line and column for a syntax error), what is wrong and the value found. Never throws.
std::optional<Level> parseLevel(std::string_view text, std::string_view fileName,
                                std::string& error);

// Reads `path` and parses it; on a problem logs that one line and returns nothing.
std::optional<Level> loadLevel(const std::string& path);

}  // namespace content
