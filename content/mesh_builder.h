#pragma once
// Static scenery merged into few meshes: pieces are added in world coordinates to the batch of
// their material and map chunk, and each batch becomes one renderer. The renderer draws one mesh
// and material per draw call and culls by a mesh's bounds, so a chunk is what it culls.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/render.h"

namespace engine {
class Scene;
class SceneObject;
}  // namespace engine

namespace content {

// Provided on the engine by a run that nothing will ever draw (headless, no picture taken): the
// scenery then keeps only its shape. Never provided by default, so a scene built anywhere else
// (tests, a window, a headless run that ends on a screenshot) carries everything it shows.
struct UndrawnRun {};

// True when the scene's engine carries an UndrawnRun.
bool undrawn(const engine::Scene& scene);

// Appends triangles to a mesh. Triangles are turned to face the way their normals say; ones
// without area are left out.
class MeshBuilder {
 public:
  // `shapeOnly`: the mesh gets positions and triangles only (no normals or texture coordinates,
  // and triangles keep the order they came in), enough for bounds, distances and counts. Such a
  // mesh can never be drawn: a renderer refuses a mesh without normals.
  explicit MeshBuilder(engine::Mesh& mesh, bool shapeOnly = false) : m_(mesh), shapeOnly_(shapeOnly) {}

  uint32_t vertex(engine::Vec3 p, engine::Vec3 n, engine::Vec2 uv = engine::Vec2(0));
  void triangle(uint32_t a, uint32_t b, uint32_t c);
  // A flat quad a-b-c-d (in order round its edge) facing `n`; uvs in metres times `uvScale`
  // along a-b and a-d.
  void quad(engine::Vec3 a, engine::Vec3 b, engine::Vec3 c, engine::Vec3 d, engine::Vec3 n,
            engine::Vec2 uvScale = engine::Vec2(0));
  // A box standing on `base` (the middle of its bottom face), turned by `yaw` degrees. Side
  // faces get uvs in metres times `uvScale` (x along the face, y up); top and bottom none.
  void box(engine::Vec3 base, engine::Vec3 size, float yaw, engine::Vec2 uvScale = engine::Vec2(0),
           bool top = true, bool bottom = false);
  // Every triangle of `src`, moved to `at` and turned by `yaw` degrees.
  void append(const engine::Mesh& src, engine::Vec3 at, float yaw = 0.0f);
  // Every triangle of `src` through `place` (which may scale unevenly; normals follow). A
  // mirroring `place` is refused with an assert: it would turn the triangles inside out.
  void append(const engine::Mesh& src, const engine::Mat4& place);

 private:
  void put(engine::Vec3 p, engine::Vec3 n, engine::Vec2 uv);

  engine::Mesh& m_;
  bool shapeOnly_;
};

// Batches keyed by material and chunk.
class Batches {
 public:
  // `origin` and `chunkSize` lay the chunk grid over the ground (x, z in metres).
  Batches(engine::Vec2 origin, float chunkSize) : origin_(origin), chunk_(chunkSize) {}

  // From now on batches are built shape only (see MeshBuilder): for a run nothing draws.
  void keepShapesOnly() { shapeOnly_ = true; }

  // The builder of the batch of `material` for the chunk holding `at`.
  MeshBuilder at(const std::shared_ptr<engine::Material>& material, engine::Vec3 at);
  // Batches of `material` are drawn after the other opaque ones: the renderer draws the nearest
  // object first, measured to its origin, so their objects get an origin far above the city
  // (their vertices stay where they are).
  void drawLate(const std::shared_ptr<engine::Material>& material) { late_.push_back(material.get()); }
  // One child object of `parent` per non-empty batch, named after the material and chunk,
  // standing in the middle of its batch; returns their renderers (owned by the scene).
  std::vector<engine::MeshRenderer*> emit(engine::Scene& scene, engine::SceneObject& parent);
  // Triangles in every batch so far.
  int triangleCount() const;

 private:
  engine::Vec2 origin_;
  float chunk_;
  bool shapeOnly_ = false;
  std::vector<const engine::Material*> late_;
  std::map<std::pair<engine::Material*, int>,
           std::pair<std::shared_ptr<engine::Material>, std::shared_ptr<engine::Mesh>>>
      batches_;
  std::vector<std::pair<engine::Material*, int>> order_;  // batches_' keys as first used
};

// Collects static collision triangles for one mesh collider.
struct CollisionSoup {
  engine::Mesh mesh;  // positions and indices used; normals only for winding
  MeshBuilder builder() { return MeshBuilder(mesh); }
  // Adds a MeshCollider on `object` with the triangles so far (nothing when empty).
  void attach(engine::SceneObject& object) const;
};

}  // namespace content
