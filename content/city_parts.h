#pragma once
// Inside the city builder: the materials and batches its parts share. Not for use outside
// content/city*.cpp.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/city.h"
#include "content/level.h"
#include "content/mesh_builder.h"
#include "platform/model/model.h"

namespace content::city_detail {

using MaterialRef = std::shared_ptr<engine::Material>;

struct Kit {
  Kit(const Level& level, const std::string& propsPath);

  Batches look;            // what is drawn: junctions, blocks, buildings, the wall
  Batches road;            // the streets with their painted lines, drawn near the camera
  Batches farRoad;         // the same streets as plain asphalt, drawn where `road` is not
  Batches detail;          // small things drawn only near the camera: shelters, trees, cars
  Batches lampLook;        // street lamps, drawn farther than details (their glow at night)
  CollisionSoup ground;    // block tops and kerb faces
  CollisionSoup solids;    // what stands: buildings, lamps, shelters, trunks, the wall
  MaterialRef asphalt, paint, kerb, pavement, yard, grass, paving, wall, roof, pole, housing,
      glass, bench, trunk, leaves, signBoard, water, stone, carGlass;
  std::vector<MaterialRef> carPaints;
  // Per Level::facades entry: one material per Level::buildingColours entry for a tinted front,
  // a single one for a front of its own colour.
  std::vector<std::vector<MaterialRef>> facades;
  CityGlow glow;
  std::shared_ptr<engine::Material> pool1, pool2;  // the lamps' pools: street1 and 2, faded
  std::vector<engine::Halo::Spot> halos1, halos2;  // round the street lamps of each glow
  int lamps = 0;
  const engine::Model* props = nullptr;  // assets/models/city_props.glb; null when unreadable
  std::set<std::string, std::less<>> reported;  // prop nodes already logged as missing
};

// World from prop space: at `at`, turned by `yaw` degrees about y, scaled by `scale` first.
engine::Mat4 placeAt(engine::Vec3 at, float yaw, engine::Vec3 scale = engine::Vec3(1));

// Bakes the props model's node `name` with everything under it into `into`, through `place`.
// Its faces wear the kit's materials of the same name, "LambaIsigi" wears `glow`. False when
// the model or the node is missing (one log line per node and city): the caller builds its
// plain shapes instead.
bool bakeProp(Kit& kit, Batches& into, std::string_view name, const engine::Mat4& place,
              const MaterialRef& glow = nullptr);
// The props model's node `name`, or null after the same one log line.
const engine::ModelNode* propNode(Kit& kit, std::string_view name);

// What dresses the building on `lot` (number `index` in the level): a ground floor, a cornice,
// an entrance and things on its roof, the style picked from the lot. False when the props
// model lacks a piece; nothing is baked then.
bool dressBuilding(const Lot& lot, int index, Kit& kit);

inline constexpr int kArc = 6;  // segments of a rounded block corner

// The outline of a block inset by `s`, `e`, `n`, `w` metres on its four sides, its corners
// rounded by `radius`: 4 * (kArc + 1) points, corners south-west, south-east, north-east,
// north-west, the same count whatever the radius, so two outlines join point by point.
std::vector<engine::Vec2> outline(const Block& b, float s, float e, float n, float w, float radius);

// Carriageways with their markings and crossings, junction boxes, the asphalt in the curve of
// every rounded block corner.
void buildRoads(const Level& level, Kit& kit);

}  // namespace content::city_detail
