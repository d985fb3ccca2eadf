// Static scenery merged across its colours draws the picture it drew apart, in fewer draws: by
// day in fog, and at night under a lamp that reaches only some of the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/assets.h"
#include "platform/core/engine.h"
#include "platform/render/batching.h"
#include "platform/render/render.h"
#include "support/offscreen.h"

namespace merged_shots_test {

namespace {

using engine::Color;
using engine::Vec3;

constexpr int kW = 200;
constexpr int kH = 150;

struct Shot {
  engine::Bitmap picture;
  int draws = 0;
};

Shot shot(bool night, bool merge) {
  engine::Engine e;
  e.registerScene(0, "merged", [&](engine::Scene& s) {
    auto& env = s.system<engine::Environment>();
    env.fog = true;
    env.fogDensity = 0.02f;
    auto& cam = s.createObject("camera");
    cam.transform().setPosition({0, 6, -18});
    cam.transform().lookAt({0, 1, 4});
    cam.addComponent<engine::Camera>();
    auto& sun = s.createObject("sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<engine::Light>().intensity = night ? 0.0f : 0.5f;
    if (night) {
      env.ambientIntensity = 0.1f;
      auto& lamp = s.createObject("lamp");
      lamp.transform().setPosition({-4, 3, 0});
      auto& l = lamp.addComponent<engine::Light>();
      l.type = engine::LightType::Point;
      l.range = 7.0f;
      l.color = {1.0f, 0.8f, 0.5f, 1};
      l.intensity = 2.0f;
    }
    // Pieces of several colours and sizes, turned and scaled, some of them sharing a mesh; two
    // fronts wearing one picture in two tints; a pane of glass that must stay apart.
    const Color colours[] = {{0.2f, 0.2f, 0.21f, 1}, {0.9f, 0.9f, 0.86f, 1}, {0.66f, 0.66f, 0.64f, 1},
                             {0.3f, 0.32f, 0.34f, 1}, {0.62f, 0.15f, 0.12f, 1}};
    std::vector<engine::MeshRenderer*> pieces;
    auto ground = engine::Mesh::plane(30, 30);
    auto box = engine::Mesh::box(Vec3(1.5f, 2.0f, 1.0f));
    auto ball = engine::Mesh::sphere(0.8f, 12, 6);
    auto& g = s.createObject("ground");
    pieces.push_back(&g.addComponent<engine::MeshRenderer>(ground, engine::makeMaterial("g", colours[0])));
    for (int i = 0; i < 10; ++i) {
      auto& o = s.createObject("piece" + std::to_string(i));
      o.transform().setPosition({static_cast<float>(i % 5) * 3.0f - 6.0f, 1.0f,
                                 static_cast<float>(i / 5) * 4.0f});
      o.transform().setEulerAngles({0, 20.0f * static_cast<float>(i), 0});
      o.transform().setLocalScale(Vec3(1.0f, 0.6f + 0.1f * static_cast<float>(i), 1.0f));
      pieces.push_back(&o.addComponent<engine::MeshRenderer>(
          i % 3 == 0 ? ball : box, engine::makeMaterial("p", colours[(i + 1) % 5])));
    }
    for (int i = 0; i < 2; ++i) {
      auto m = engine::makeMaterial("front", i == 0 ? Color(0.9f, 0.7f, 0.6f, 1) : Color(0.6f, 0.7f, 0.9f, 1));
      m->texture = content::assetPath("textures/lamp_pool.png");
      auto& o = s.createObject("front" + std::to_string(i));
      o.transform().setPosition({i == 0 ? -3.0f : 3.0f, 1.5f, 9.0f});
      pieces.push_back(&o.addComponent<engine::MeshRenderer>(engine::Mesh::box({4, 3, 0.3f}), m));
    }
    auto glass = engine::makeMaterial("glass", {0.6f, 0.75f, 0.85f, 0.35f});
    auto& pane = s.createObject("pane");
    pane.transform().setPosition({0, 1.0f, -3.0f});
    pieces.push_back(&pane.addComponent<engine::MeshRenderer>(engine::Mesh::box({3, 2, 0.05f}), glass));
    if (merge) {
      const std::vector<engine::MeshRenderer*> drawing = engine::mergeStatic(pieces, {{-50, -50}, 100.0f});
      // One merged look for the plain colours (the ground among them), one for the fronts, and
      // the glass on its own.
      EXPECT_EQ(drawing.size(), 3u);
    }
  });
  e.loadSceneNow(0);
  e.frame(0.02f);
  engine::Renderer& r = test_support::offscreenRenderer(kW, kH);
  r.render(*e.scene(), kW, kH);
  return {r.readPixels(kW, kH), r.stats().drawCalls};
}

}  // namespace

TEST(MergedScenery, DrawsThePictureItDrewApartInFewerDraws) {
  for (bool night : {false, true}) {
    SCOPED_TRACE(night ? "night, one lamp" : "day, fog");
    const Shot apart = shot(night, false), merged = shot(night, true);
    EXPECT_LT(merged.draws, apart.draws - 5);
    // Colours ride on the vertices as bytes: a step of one in a channel is all they may lose.
    int differing = 0, largest = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) {
          const float k = apart.picture.pixel(x, y)[c] - merged.picture.pixel(x, y)[c];
          const int d = static_cast<int>(std::lround(std::fabs(k) * 255.0f));
          largest = std::max(largest, d);
          differing += d > 2;
        }
    EXPECT_EQ(differing, 0) << "largest difference " << largest;
  }
}

}  // namespace merged_shots_test
