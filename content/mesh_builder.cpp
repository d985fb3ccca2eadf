/*
 * Builds merged triangle meshes for scenery and hands them to the scene as renderers or as a
 * collider. Pieces go through Batches::at, which finds or starts the mesh of a material and chunk
 * and returns a MeshBuilder that writes straight into it; emit then turns the filled meshes into
 * objects. Each builder takes the shape-only switch as it stands when at() makes it, so the switch
 * has to be set before the first piece is added.
 */
#include "content/mesh_builder.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"

namespace content {

using engine::Vec2;
using engine::Vec3;

namespace {

// Turns about the y axis and leaves the height alone: at 90 degrees c is 0 and s is 1, so {1, 0,
// 0} becomes {0, 0, -1}.
Vec3 turned(Vec3 v, float yaw) {
  const float r = glm::radians(yaw);
  const float c = std::cos(r), s = std::sin(r);
  // A positive yaw turns +z towards +x.
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace

bool undrawn(const engine::Scene& scene) {
  return scene.engine().findService<UndrawnRun>() != nullptr;
}

void MeshBuilder::put(Vec3 p, Vec3 n, Vec2 uv) {
  m_.positions.push_back(p);
  if (shapeOnly_) return;
  m_.normals.push_back(n);
  m_.uvs.push_back(uv);
}

uint32_t MeshBuilder::vertex(Vec3 p, Vec3 n, Vec2 uv) {
  put(p, n, uv);
  return static_cast<uint32_t>(m_.positions.size() - 1);
}

void MeshBuilder::triangle(uint32_t a, uint32_t b, uint32_t c) {
  const Vec3 face = glm::cross(m_.positions[b] - m_.positions[a], m_.positions[c] - m_.positions[a]);
  // The cross product is twice the area long, so this drops triangles under about 5e-6 square
  // metres. Their vertices stay, which keeps indices already handed out right.
  if (glm::dot(face, face) < 1e-10f) return;
  // Exchanging two corners flips the face: a floor triangle whose cross product points down while
  // its normals point up is turned over here.
  if (!shapeOnly_ && glm::dot(face, m_.normals[a] + m_.normals[b] + m_.normals[c]) < 0) std::swap(b, c);
  m_.indices.insert(m_.indices.end(), {a, b, c});
}

void MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec2 uvScale) {
  // With a `uvScale` of 0.5 both ways, a wall 4 m along a-b and 3 m along a-d gets uvs from {0, 0}
  // to {2, 1.5}.
  const float w = glm::length(b - a), h = glm::length(d - a);
  const uint32_t i0 = vertex(a, n, {0, 0});
  const uint32_t i1 = vertex(b, n, {w * uvScale.x, 0});
  const uint32_t i2 = vertex(c, n, {w * uvScale.x, h * uvScale.y});
  const uint32_t i3 = vertex(d, n, {0, h * uvScale.y});
  triangle(i0, i1, i2);
  triangle(i0, i2, i3);
}

void MeshBuilder::box(Vec3 base, Vec3 size, float yaw, Vec2 uvScale, bool top, bool bottom) {
  // `base` is the middle of the bottom, so x and z are halved but not the height: a size of {4, 3,
  // 2} spans -2 to 2, 0 to 3 and -1 to 1 before the turn.
  const Vec3 h(size.x * 0.5f, size.y, size.z * 0.5f);
  auto p = [&](float x, float y, float z) { return base + turned({x, y, z}, yaw); };
  const Vec3 ex = turned({1, 0, 0}, yaw), ez = turned({0, 0, 1}, yaw);
  // Sides, each seen from outside with its x running left to right.
  quad(p(-h.x, 0, -h.z), p(h.x, 0, -h.z), p(h.x, h.y, -h.z), p(-h.x, h.y, -h.z), -ez, uvScale);
  quad(p(h.x, 0, h.z), p(-h.x, 0, h.z), p(-h.x, h.y, h.z), p(h.x, h.y, h.z), ez, uvScale);
  quad(p(h.x, 0, -h.z), p(h.x, 0, h.z), p(h.x, h.y, h.z), p(h.x, h.y, -h.z), ex, uvScale);
  quad(p(-h.x, 0, h.z), p(-h.x, 0, -h.z), p(-h.x, h.y, -h.z), p(-h.x, h.y, h.z), -ex, uvScale);
  if (top) quad(p(-h.x, h.y, -h.z), p(h.x, h.y, -h.z), p(h.x, h.y, h.z), p(-h.x, h.y, h.z), {0, 1, 0});
  if (bottom) quad(p(-h.x, 0, -h.z), p(h.x, 0, -h.z), p(h.x, 0, h.z), p(-h.x, 0, h.z), {0, -1, 0});
}

void MeshBuilder::append(const engine::Mesh& src, Vec3 at, float yaw) {
  const uint32_t first = static_cast<uint32_t>(m_.positions.size());
  for (size_t i = 0; i < src.positions.size(); ++i)
    put(at + turned(src.positions[i], yaw), turned(src.normals[i], yaw),
        i < src.uvs.size() ? src.uvs[i] : Vec2(0));
  // With 100 vertices here before the call, index 3 of `src` becomes 103. The triangles skip
  // triangle() and its tests, so `src` must already face the right way.
  for (uint32_t i : src.indices) m_.indices.push_back(first + i);
}

void MeshBuilder::append(const engine::Mesh& src, const engine::Mat4& place) {
  // The inverse transpose keeps normals square to a stretched surface: under a scale of {2, 1, 1}
  // a slope's {1, 1, 0} becomes {0.5, 1, 0} before it is normalised.
  const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(place)));
  assert(glm::determinant(glm::mat3(place)) > 0.0f && "a mirroring placement");
  const uint32_t first = static_cast<uint32_t>(m_.positions.size());
  for (size_t i = 0; i < src.positions.size(); ++i) {
    const Vec3 p(place * engine::Vec4(src.positions[i], 1.0f));
    if (shapeOnly_) {
      m_.positions.push_back(p);
      continue;
    }
    const Vec3 n = normals * src.normals[i];
    const float len = glm::length(n);
    put(p, len > 1e-6f ? n / len : Vec3(0, 1, 0), i < src.uvs.size() ? src.uvs[i] : Vec2(0));
  }
  for (uint32_t i : src.indices) m_.indices.push_back(first + i);
}

MeshBuilder Batches::at(const std::shared_ptr<engine::Material>& material, Vec3 p) {
  const int cx = static_cast<int>(std::floor((p.x - origin_.x) / chunk_));
  const int cz = static_cast<int>(std::floor((p.z - origin_.y) / chunk_));
  // Cell numbers along z must span fewer than 1000, or two chunks would share a key. With chunks
  // of 100 m from origin 0, x 250 and z -30 give cells 2 and -1, key 1999.
  const std::pair<engine::Material*, int> key{material.get(), cx * 1000 + cz};
  auto& slot = batches_[key];
  if (!slot.second) {
    order_.push_back(key);
    // Holding the material keeps its address, which is part of the key, from being reused by
    // another one.
    slot.first = material;
    slot.second = std::make_shared<engine::Mesh>();
    slot.second->name = material->name + "@" + std::to_string(cx) + "," + std::to_string(cz);
  }
  return MeshBuilder(*slot.second, shapeOnly_);
}

std::vector<engine::MeshRenderer*> Batches::emit(engine::Scene& scene, engine::SceneObject& parent) {
  std::vector<engine::MeshRenderer*> out;
  // In the order the batches were begun, not by the map's key: that holds an address, and the
  // objects made here must come in the same order in every run.
  for (const auto& key : order_) {
    auto& batch = batches_.at(key);
    engine::Mesh& m = *batch.second;
    if (m.indices.empty()) continue;
    // The object stands in the middle of its batch, which the renderer takes as the batch's
    // distance when it draws the nearest things first.
    Vec3 centre = 0.5f * (m.boundsMin() + m.boundsMax());
    // The lift is taken off the vertices again below: a batch from y 0 to 10 gets its origin at
    // 5005 and vertices from -5005 to -4995.
    if (std::find(late_.begin(), late_.end(), batch.first.get()) != late_.end())
      centre.y += 5000.0f;
    // This moves the stored mesh itself out of world coordinates, so emit belongs after the last
    // piece has been added.
    for (Vec3& p : m.positions) p -= centre;
    m.drawOnly = true;  // culling has what it needs from here on: the object and its bounds
    engine::SceneObject& o = scene.createObject(m.name, &parent);
    o.transform().setLocalPosition(centre);
    out.push_back(&o.addComponent<engine::MeshRenderer>(batch.second, batch.first));
    out.back()->isStatic = true;  // the city stands still: its shadow is drawn once, not per frame
  }
  return out;
}

int Batches::triangleCount() const {
  int n = 0;
  for (const auto& [key, batch] : batches_) n += batch.second->triangleCount();
  return n;
}

void CollisionSoup::attach(engine::SceneObject& object) const {
  if (mesh.indices.empty()) return;
  engine::MeshColliderSettings s;
  // Normals are left behind; they did their work when triangle() chose the winding.
  s.vertices = mesh.positions;
  s.indices = mesh.indices;
  object.addComponent<engine::MeshCollider>(s);
}

}  // namespace content
