// A run that nothing draws builds its city as shapes only: the same objects where they stand in
// a drawn run, the same bounds, triangle counts and colliders, without what only a renderer
// reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/city.h"
#include "content/level.h"
#include "content/mesh_builder.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"

namespace city_undrawn_test {

namespace {

struct Piece {
  std::string name;
  engine::Vec3 at, min, max;
  int triangles = 0;
  bool normals = false, uvs = false;
};

struct Built {
  content::CityStats stats;
  std::vector<Piece> pieces;  // every merged mesh, in scene order
};

Built build(bool undrawn) {
  static const content::Level level = *content::loadLevel(content::defaultLevelPath());
  engine::SilentDevice audio;
  content::UndrawnRun mark;
  engine::Engine e;
  e.provide<engine::AudioDevice>(&audio);
  if (undrawn) e.provide(&mark);
  Built out;
  e.registerScene(1, "city", [&](engine::Scene& s) {
    content::CityGlow glow{engine::makeMaterial("a"), engine::makeMaterial("b"), engine::makeMaterial("c")};
    out.stats = content::buildCity(s, level, glow);
    for (const char* group : {"Sehir/Gorunum", "Sehir/Yollar", "Sehir/Ayrintilar", "Sehir/SokakLambalari"}) {
      engine::Transform& t = s.find(group)->transform();
      for (int i = 0; i < t.childCount(); ++i) {
        engine::SceneObject& o = t.child(i).object();
        if (o.getComponent<engine::Halo>()) continue;  // a lamp's halo draws no mesh of its own
        if (!o.activeSelf()) continue;  // merged into another piece
        const auto* r = o.getComponent<engine::MeshRenderer>();
        ASSERT_TRUE(r && r->mesh()) << o.name();
        const engine::Mesh& m = *r->mesh();
        out.pieces.push_back({o.name(), o.transform().position(), m.boundsMin(), m.boundsMax(),
                              m.triangleCount(), !m.normals.empty(), !m.uvs.empty()});
      }
    }
  });
  e.loadSceneNow(1);
  return out;
}

TEST(CityUndrawn, KeepsEveryShapeAndColliderAndDropsWhatOnlyARendererReads) {
  const Built drawn = build(false), bare = build(true);
  EXPECT_EQ(bare.stats.colliderDigest, drawn.stats.colliderDigest);
  EXPECT_EQ(bare.stats.triangles, drawn.stats.triangles);
  EXPECT_EQ(bare.stats.meshes, drawn.stats.meshes);
  EXPECT_EQ(bare.stats.lamps, drawn.stats.lamps);
  ASSERT_EQ(bare.pieces.size(), drawn.pieces.size());
  ASSERT_FALSE(drawn.pieces.empty());
  for (size_t i = 0; i < drawn.pieces.size(); ++i) {
    const Piece &d = drawn.pieces[i], &b = bare.pieces[i];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(b.name, d.name);
    // Exactly: culling by distance reads these, and a headless run must cull as a window does.
    EXPECT_EQ(b.at, d.at);
    EXPECT_EQ(b.min, d.min);
    EXPECT_EQ(b.max, d.max);
    EXPECT_EQ(b.triangles, d.triangles);
    EXPECT_TRUE(d.normals);
    EXPECT_FALSE(b.normals);
    EXPECT_FALSE(b.uvs);
  }
}

}  // namespace

}  // namespace city_undrawn_test
