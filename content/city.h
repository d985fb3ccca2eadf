#pragma once
// The city of a Level built into a scene: road surfaces with their markings and zebra
// crossings, raised blocks with kerbs and pavements, buildings, a park and a square, bus stop
// shelters with signs naming the lines that call there, street lamps, and a wall round the
// edge. Static geometry is merged into a few meshes per material and map chunk; collision is
// one mesh for the ground of the blocks, one for everything that stands, and the endless
// ground plane under the roads.
//
// Objects: "Sehir" (root) with "Gorunum" (the merged meshes), "Zemin" (ground plane collider),
// "Bloklar" (block collider), "Engeller" (collider of buildings, lamps, shelters, trees, wall),
// "Duraklar" (one child per stop, named after it, carrying its sign texts).

#include <cstdint>
#include <memory>
#include <string>

#include "content/level.h"
#include "platform/render/render.h"

namespace engine {
class Scene;
class SceneObject;
}  // namespace engine

namespace content {

// The glow materials the drive-scene setup switches between day and night; the city's lamps
// wear them (kind 1 and kind 2 alternate along a street).
struct CityGlow {
  std::shared_ptr<engine::Material> street1, street2;
  std::shared_ptr<engine::Material> car;  // vehicle lamps: the parked cars' lights wear it
};

// What was built, for tests and benchmarks.
struct CityStats {
  int meshes = 0;          // renderers of merged scenery
  int triangles = 0;       // in those meshes
  int lamps = 0;
  int shelters = 0;
  int colliders = 0;       // static colliders made
  uint64_t colliderDigest = 0;  // of every static collider's vertices and indices: equal when
                                // the solid city is
};

// Builds the city under a new root object "Sehir". The Level must outlive nothing: everything
// needed is copied into the scene. Shelters, lamps, trees and the buildings' dressing come from
// the props model at `propsPath` ("" for assets/models/city_props.glb); what it lacks is named
// in one log line and built from plain shapes, with the same colliders either way.
CityStats buildCity(engine::Scene& scene, const Level& level, const CityGlow& glow,
                    const std::string& propsPath = "");

}  // namespace content
