// Merging static scenery across its colours: what joins a group and what keeps its own draw, and
// the merged mesh standing exactly where its pieces stood, turned outwards, in their colours.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <tuple>

#include "platform/core/engine.h"
#include "platform/render/batching.h"
#include "platform/render/render.h"

using namespace engine;

namespace {

// Sets only the position, so a test that wants a piece turned or scaled does it through the
// returned renderer before merging.
MeshRenderer& piece(Scene& s, Vec3 at, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> m) {
  auto& o = s.createObject("piece");
  o.transform().setPosition(at);
  return o.addComponent<MeshRenderer>(std::move(mesh), std::move(m));
}

using Corner = std::tuple<long, long, long>;
// Rounds to thousandths so that corners reached by different matrix products still compare equal:
// 0.50004 and 0.49998 both become 500.
Corner key(Vec3 p) { return {std::lround(p.x * 1e3f), std::lround(p.y * 1e3f), std::lround(p.z * 1e3f)}; }

// Each triangle as its three world corners (in winding order from the lowest) and the colour of
// its first corner; with the direction its face turns.
using Triangle = std::tuple<Corner, Corner, Corner, Corner>;
// `flip`: as the piece should face, its placing being a mirror image.
std::multiset<Triangle> triangles(const MeshRenderer& r, Color colour, bool flip = false) {
  // A multiset ignores the order of the triangles but counts repeats, so a merge that drops or
  // doubles one is noticed.
  std::multiset<Triangle> out;
  const Mesh& m = *r.mesh();
  const Mat4 world = r.transform().localToWorld();
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) p[k] = Vec3(world * Vec4(m.positions[m.indices[t + static_cast<size_t>(k)]], 1));
    // A mirroring matrix reverses the winding, and swapping two corners turns the face outwards
    // again. The merged mesh is read without this, so it matches only if the merge itself reversed
    // those triangles.
    if (flip) std::swap(p[1], p[2]);
    // The direction comes from the corners and not from the mesh's normals, so it also works on a
    // mesh that has none.
    const Vec3 n = glm::normalize(glm::cross(p[1] - p[0], p[2] - p[0]));
    // Starting at the lowest corner makes C,A,B and A,B,C the same triangle, while the reversed
    // A,C,B stays different.
    int first = 0;
    for (int k = 1; k < 3; ++k)
      if (key(p[k]) < key(p[first])) first = k;
    // A piece without vertex colours takes the colour passed in; a merged mesh carries its own and
    // is read with white, which leaves them unchanged.
    const Color c = m.colors.empty() ? colour : m.colors[m.indices[t]] * colour;
    // Colour and direction share one key. With colours from 0 to 1 and the normal scaled by 10
    // they stay apart: red 0.2 facing +x gives 10200, facing -x gives -9800.
    out.insert({key(p[first]), key(p[(first + 1) % 3]), key(p[(first + 2) % 3]),
                key(Vec3(c) + n * 10.0f)});
  }
  return out;
}

}  // namespace

TEST(MergeStatic, JoinsPlainColoursOfACellAndLeavesTheRestAlone) {
  Engine e;
  e.registerScene(0, "s", [](Scene& s) {
    auto box = Mesh::box(Vec3(1));
    auto red = makeMaterial("red", {0.8f, 0.1f, 0.1f, 1}), grey = makeMaterial("grey", {0.5f, 0.5f, 0.5f, 1});
    auto glass = makeMaterial("glass", {0.6f, 0.7f, 0.8f, 0.4f});
    auto glow = makeMaterial("glow");
    glow->emission = {1, 1, 0.5f, 1};
    auto front = makeMaterial("front", {0.9f, 0.8f, 0.7f, 1});
    front->texture = "front.png";
    auto twoSided = makeMaterial("sheet", {0.3f, 0.6f, 0.3f, 1});
    twoSided->doubleSided = true;
    MeshRenderer* joined[] = {&piece(s, {1, 0, 1}, box, red), &piece(s, {5, 0, 2}, box, grey),
                              &piece(s, {3, 0, 8}, Mesh::sphere(0.5f), red)};
    MeshRenderer* alone[] = {
        &piece(s, {2, 0, 2}, box, glass),                    // blended
        &piece(s, {2, 0, 3}, box, glow),                     // glows, switched by day and night
        &piece(s, {2, 0, 4}, box, front),                    // its own picture
        &piece(s, {2, 0, 5}, box, twoSided),                 // both sides lit
        &piece(s, {12, 0, 5}, box, grey),                    // the next cell
        &piece(s, {4, 0, 4}, Mesh::plane(150.0f, 1.0f), grey),  // long edges keep it apart
    };
    std::vector<MeshRenderer*> all(std::begin(joined), std::end(joined));
    all.insert(all.end(), std::begin(alone), std::end(alone));
    std::vector<std::shared_ptr<Mesh>> before;
    // These pieces mostly share the box mesh with the joined ones, so the checks below also show
    // that the merge built a new mesh and did not write into the shared one.
    for (MeshRenderer* r : alone) before.push_back(r->mesh());

    // With cells of 10 from the origin, the joined pieces at x 1, 5, 3 and z 1, 2, 8 fall in one
    // cell, while x 12 falls in the next.
    const std::vector<MeshRenderer*> drawing = mergeStatic(all, {{0, 0}, 10.0f});
    // Three joined pieces become one draw and the six others keep theirs, seven in all, with the
    // merged one first and the rest in the order given.
    ASSERT_EQ(drawing.size(), 1u + std::size(alone));
    for (MeshRenderer* r : drawing) EXPECT_TRUE(r->isStatic);
    EXPECT_EQ(drawing[0], joined[0]);
    // Red and grey cannot share one material colour, so it turns white and the vertices hold the
    // colours.
    EXPECT_EQ(joined[0]->sharedMaterial()->color, Color(1));
    EXPECT_EQ(joined[0]->mesh()->triangleCount(), 2 * box->triangleCount() + Mesh::sphere(0.5f)->triangleCount());
    // The first piece now draws their triangles, so they give up their mesh and are switched off.
    for (MeshRenderer* r : {joined[1], joined[2]}) {
      EXPECT_FALSE(r->mesh());
      EXPECT_FALSE(r->object().activeSelf());
    }
    for (size_t i = 0; i < std::size(alone); ++i) {
      EXPECT_EQ(drawing[i + 1], alone[i]);
      EXPECT_EQ(alone[i]->mesh(), before[i]) << i;
      EXPECT_TRUE(alone[i]->mesh()->colors.empty()) << i;
    }
  });
  // The checks run inside the scene's setup function, so it is this load that performs them.
  e.loadSceneNow(0);
}

TEST(MergeStatic, StandsWherePiecesStoodTurnedOutwardsInTheirColours) {
  for (bool shapesOnly : {false, true}) {
    SCOPED_TRACE(shapesOnly ? "shapes only" : "drawn");
    Engine e;
    e.registerScene(0, "s", [&](Scene& s) {
      auto box = Mesh::box(Vec3(1, 2, 3));
      box->drawOnly = true;
      // Without normals the merge is expected to give neither normals nor colours, which is why
      // white is the wanted colour below.
      if (shapesOnly) box->normals.clear();
      auto a = makeMaterial("a", {0.2f, 0.2f, 0.21f, 1}), b = makeMaterial("b", {0.9f, 0.9f, 0.86f, 1});
      MeshRenderer& first = piece(s, {1, 0, 1}, box, a);
      MeshRenderer& turned = piece(s, {6, 1, 3}, box, b);
      turned.transform().setEulerAngles({10, 35, 0});
      // Uneven scale stretches normals as well as corners, so the merge has to bring them back to
      // unit length, as the last check asks.
      turned.transform().setLocalScale({1.5f, 0.5f, 1});
      MeshRenderer& mirrored = piece(s, {3, 0, 7}, box, a);
      mirrored.transform().setLocalScale({-1, 1, 1});
      std::multiset<Triangle> want;
      // Collected before the merge, which replaces the first piece's mesh and takes away the
      // others'.
      for (MeshRenderer* r : {&first, &turned, &mirrored}) {
        const std::multiset<Triangle> t =
            triangles(*r, shapesOnly ? Color(1) : r->sharedMaterial()->color, r == &mirrored);
        want.insert(t.begin(), t.end());
      }
      const Vec3 farCorner = Vec3(turned.transform().localToWorld() * Vec4(box->boundsMax(), 1));

      const std::vector<MeshRenderer*> drawing =
          mergeStatic(std::vector<MeshRenderer*>{&first, &turned, &mirrored});
      ASSERT_EQ(drawing.size(), 1u);
      const Mesh& m = *first.mesh();
      EXPECT_TRUE(m.drawOnly);
      EXPECT_EQ(m.colors.size(), shapesOnly ? 0u : m.positions.size());
      EXPECT_EQ(m.normals.size(), shapesOnly ? 0u : m.positions.size());
      // Compared in world space, so the merged object may move to a new centre as long as its
      // corners land where they were.
      EXPECT_EQ(triangles(first, Color(1)), want);
      // The object stands in the middle of what it draws, which is where it is sorted from.
      const Vec3 centre = first.transform().position(), mid = Vec3(first.transform().localToWorld() *
                                                                   Vec4((m.boundsMin() + m.boundsMax()) * 0.5f, 1));
      EXPECT_LT(glm::length(centre - mid), 1e-4f);
      EXPECT_GT(glm::length(farCorner - centre), 1.0f);
      for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
    });
    e.loadSceneNow(0);
  }
}
