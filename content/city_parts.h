#pragma once
// Inside the city builder: the materials and batches its parts share. Not for use outside
// content/city*.cpp.

#include <memory>
#include <vector>

#include "content/city.h"
#include "content/level.h"
#include "content/mesh_builder.h"

namespace content::city_detail {

using MaterialRef = std::shared_ptr<engine::Material>;

struct Kit {
  explicit Kit(const Level& level);

  Batches look;            // what is drawn: roads, blocks, buildings, the wall
  Batches detail;          // small things drawn only near the camera: shelters, trees, cars
  Batches lampLook;        // street lamps, drawn farther than details (their glow at night)
  CollisionSoup ground;    // block tops and kerb faces
  CollisionSoup solids;    // what stands: buildings, lamps, shelters, trunks, the wall
  MaterialRef asphalt, paint, kerb, pavement, yard, grass, paving, wall, roof, pole, housing,
      glass, bench, trunk, leaves, signBoard, water, stone, carGlass;
  std::vector<MaterialRef> carPaints;
  std::vector<MaterialRef> facades;  // one per Level::buildingColours entry
  CityGlow glow;
  int lamps = 0;
};

inline constexpr int kArc = 6;  // segments of a rounded block corner

// The outline of a block inset by `s`, `e`, `n`, `w` metres on its four sides, its corners
// rounded by `radius`: 4 * (kArc + 1) points, corners south-west, south-east, north-east,
// north-west, the same count whatever the radius, so two outlines join point by point.
std::vector<engine::Vec2> outline(const Block& b, float s, float e, float n, float w, float radius);

// Carriageways with their markings and crossings, junction boxes, the asphalt in the curve of
// every rounded block corner.
void buildRoads(const Level& level, Kit& kit);

}  // namespace content::city_detail
