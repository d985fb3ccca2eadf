/*
 * Bakes renderers that share a look and a grid cell into one mesh, in three passes. The first
 * files each mergeable renderer under its look and notes the group number at the renderer's own
 * index. The second rewrites each group of two or more into its first member and empties the rest.
 * The last reads the noted numbers to list what still draws. Grouping finishes before the second
 * pass changes any mesh, material or transform it relies on.
 */
#include "platform/render/batching.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "platform/core/check.h"
#include "platform/core/object.h"

namespace engine {
namespace {

// What decides how a piece draws, but for its colour; and its cell.
using Look = std::tuple<std::string, bool, bool, bool, int, int>;  // texture, lit, two-sided,
                                                                    // long edges, cell

bool mergeable(const MeshRenderer& r) {
  const std::shared_ptr<Mesh>& mesh = r.mesh();
  const std::shared_ptr<Material>& m = r.sharedMaterial();
  return mesh && m && !mesh->indices.empty() && mesh->joints.empty() && !m->transparent() &&
         Vec3(m->emission) == Vec3(0.0f);
}

// Whether a triangle of the placed mesh has an edge longer than `longestEdge`.
bool longEdged(const MeshRenderer& r, float longestEdge) {
  const Mesh& mesh = *r.mesh();
  const Mat4 world = r.transform().localToWorld();
  const float limit = longestEdge * longestEdge;
  const std::vector<Vec3>& p = mesh.positions;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = mesh.indices[t + static_cast<size_t>(e)];
      const uint32_t b = mesh.indices[t + static_cast<size_t>((e + 1) % 3)];
      if (a >= p.size() || b >= p.size()) continue;
      // The 3x3 part scales and turns the edge without the translation, which a difference of two
      // points must not receive. Lengths are compared squared: an edge of 60 at scale 2 gives
      // 14400, over the default limit's 10000.
      const Vec3 d = glm::mat3(world) * (p[a] - p[b]);
      if (glm::dot(d, d) > limit) return true;
    }
  return false;
}

}  // namespace

std::vector<MeshRenderer*> mergeStatic(std::span<MeshRenderer* const> renderers,
                                       const MergeSettings& settings) {
  KV_CHECK(settings.cellSize > 0.0f, "mergeStatic: the cell size must be above zero");
  // Groups in the order their first member comes, so the scene comes out the same every run.
  std::map<Look, size_t> index;
  std::vector<std::vector<MeshRenderer*>> groups;
  std::vector<size_t> groupOf(renderers.size(), SIZE_MAX);
  for (size_t i = 0; i < renderers.size(); ++i) {
    MeshRenderer* r = renderers[i];
    if (!r || !mergeable(*r)) continue;
    const Mesh& mesh = *r->mesh();
    const Material& m = *r->sharedMaterial();
    const Vec3 centre =
        Vec3(r->transform().localToWorld() * Vec4((mesh.boundsMin() + mesh.boundsMax()) * 0.5f, 1));
    const Vec2 cell = (Vec2(centre.x, centre.z) - settings.origin) / settings.cellSize;
    // Floor, because a plain cast rounds toward zero and would join the cells on both sides of the
    // origin: at the default size and origin, x = -10 gives -0.04, which belongs to cell -1, not
    // 0.
    const Look look{m.texture, m.lit, m.doubleSided, longEdged(*r, settings.longestEdge),
                    static_cast<int>(std::floor(cell.x)), static_cast<int>(std::floor(cell.y))};
    // A new look takes the next free group number, so the group must be appended at once to keep
    // numbers and positions in step.
    auto [it, fresh] = index.try_emplace(look, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(r);
    groupOf[i] = it->second;
  }

  for (std::vector<MeshRenderer*>& group : groups) {
    if (group.size() < 2) continue;  // alone it already draws once, and needs no colours
    MeshRenderer& kept = *group.front();
    // World bounds of the group, from each piece's corners.
    Vec3 lo(INFINITY), hi(-INFINITY);
    bool shapesOnly = false, drawOnly = true, anyUvs = false;
    // As placed before the kept object moves.
    std::vector<Mat4> placed;
    for (MeshRenderer* r : group) {
      const Mesh& mesh = *r->mesh();
      const Mat4 world = placed.emplace_back(r->transform().localToWorld());
      const Vec3 a = mesh.boundsMin(), b = mesh.boundsMax();
      for (int c = 0; c < 8; ++c) {
        // The bits of c choose the corner: 5 takes b.x, a.y, b.z. All eight are needed because a
        // rotation can make any of them the outermost.
        const Vec3 corner(c & 1 ? b.x : a.x, c & 2 ? b.y : a.y, c & 4 ? b.z : a.z);
        const Vec3 p = Vec3(world * Vec4(corner, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      // One piece without a normal per vertex reduces the whole group to positions and indices,
      // since the merged arrays must stay parallel.
      shapesOnly = shapesOnly || mesh.normals.size() != mesh.positions.size();
      drawOnly = drawOnly && mesh.drawOnly;
      anyUvs = anyUvs || !mesh.uvs.empty();
    }
    kept.transform().setPosition((lo + hi) * 0.5f);
    // Taken after the move, so that it undoes the new position as well as the object's rotation
    // and scale.
    const Mat4 toKept = glm::inverse(kept.transform().localToWorld());
    // Normals go by the inverse transpose. For the step from world to kept space, whose matrix is
    // itself an inverse, that comes down to a plain transpose.
    const glm::mat3 normalToKept = glm::transpose(glm::mat3(kept.transform().localToWorld()));

    auto merged = std::make_shared<Mesh>();
    merged->name = kept.mesh()->name;
    merged->drawOnly = drawOnly;
    // Sized exactly: a run that keeps its scenery's shape keeps these arrays all along.
    size_t vertices = 0, indices = 0;
    for (MeshRenderer* r : group) {
      vertices += r->mesh()->positions.size();
      indices += r->mesh()->indices.size() / 3 * 3;
    }
    merged->positions.reserve(vertices);
    merged->indices.reserve(indices);
    if (!shapesOnly) {
      merged->normals.reserve(vertices);
      merged->colors.reserve(vertices);
      if (anyUvs) merged->uvs.reserve(vertices);
    }
    for (size_t k = 0; k < group.size(); ++k) {
      MeshRenderer* r = group[k];
      const Mesh& mesh = *r->mesh();
      const Mat4 place = toKept * placed[k];
      const glm::mat3 normals = normalToKept * glm::transpose(glm::inverse(glm::mat3(placed[k])));
      // A negative determinant flips the winding, so the loop below swaps the last two corners of
      // each triangle to keep its front side.
      const bool mirrored = glm::determinant(glm::mat3(place)) < 0.0f;
      // Read before this piece's vertices are added: after a first piece of 4 vertices, index 2 of
      // the second becomes 6.
      const auto base = static_cast<uint32_t>(merged->positions.size());
      const Color colour = r->sharedMaterial()->color;
      for (size_t v = 0; v < mesh.positions.size(); ++v) {
        merged->positions.push_back(Vec3(place * Vec4(mesh.positions[v], 1)));
        if (shapesOnly) continue;
        merged->normals.push_back(glm::normalize(normals * mesh.normals[v]));
        if (anyUvs) merged->uvs.push_back(v < mesh.uvs.size() ? mesh.uvs[v] : Vec2(0));
        merged->colors.push_back(colour);
      }
      for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        merged->indices.push_back(base + mesh.indices[t]);
        merged->indices.push_back(base + mesh.indices[t + (mirrored ? 2 : 1)]);
        merged->indices.push_back(base + mesh.indices[t + (mirrored ? 1 : 2)]);
      }
    }
    // White, so each vertex's colour is the piece's own; everything else as the first wore it.
    auto material = std::make_shared<Material>(*kept.sharedMaterial());
    // Changed on a copy, because renderers outside the group may still wear the shared original.
    material->color = Color(1.0f);
    kept.setMesh(std::move(merged));
    kept.setSharedMaterial(std::move(material));
    for (size_t i = 1; i < group.size(); ++i) {
      group[i]->setMesh(nullptr);
      group[i]->setSharedMaterial(nullptr);
      group[i]->object().setActive(false);
    }
  }

  std::vector<MeshRenderer*> drawing;
  for (size_t i = 0; i < renderers.size(); ++i) {
    MeshRenderer* r = renderers[i];
    if (!r) continue;
    // A group of one was never baked, so its member is listed like an ungrouped renderer.
    const bool merged = groupOf[i] != SIZE_MAX && groups[groupOf[i]].size() > 1;
    if (merged && groups[groupOf[i]].front() != r) continue;
    r->isStatic = true;
    drawing.push_back(r);
  }
  return drawing;
}

}  // namespace engine
