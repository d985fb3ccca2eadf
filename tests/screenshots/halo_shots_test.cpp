// Halos round lamps, on the real renderer off-screen: they brighten the dark round a lit lamp,
// follow the lamp's material as it switches, and stay hidden behind walls and behind the lamp.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/halos.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "support/offscreen.h"
#include "support/pixels.h"

namespace halo_shots_test {

namespace {

using engine::Color;
using engine::Vec3;

constexpr int kW = 160;
constexpr int kH = 120;

enum class Lamp { On, Off, Transparent };

struct Case {
  const char* what;
  Lamp lamp;
  bool wall = false;    // a wall between the camera and the lamp
  bool behind = false;  // the camera behind the lamp, which shines towards -z
  const char* picture = nullptr;  // null: the game's halo picture
  bool halo;            // expected: the ring round the lamp brightened
};

// Mean brightness of a ring round the picture's centre, clear of the lamp's own pixels.
float ring(const engine::Bitmap& img) {
  float sum = 0;
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = static_cast<float>(x - kW / 2), dy = static_cast<float>(y - kH / 2);
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r < 6 || r > 14) continue;
      sum += test_pixels::luminance(img.pixel(x, y));
      ++n;
    }
  return sum / static_cast<float>(n);
}

// A night with no sky light, and a camera 8 m off looking at the point 1.5 m up the origin,
// from in front (-z) or from behind.
void darkSceneFacing(engine::Scene& s, bool behind) {
  auto& env = s.system<engine::Environment>();
  env.sky = engine::makeMaterial("dark", {0.02f, 0.02f, 0.03f, 1});
  env.sky->horizon = {0.02f, 0.02f, 0.03f, 1};
  env.ambientIntensity = 0.0f;
  auto& cam = s.createObject("camera");
  cam.transform().setPosition({0, 1.5f, behind ? 8.0f : -8.0f});
  cam.transform().lookAt({0, 1.5f, 0});
  cam.addComponent<engine::Camera>().fieldOfView = 30.0f;
}

// A dark scene: a small lamp at 1.5 m on a body behind it, seen from 8 m; the ring's brightness
// with and without the halo components.
float shot(const Case& c, bool halos) {
  engine::Engine e;
  e.registerScene(0, "halo", [&](engine::Scene& s) {
    darkSceneFacing(s, c.behind);
    auto& body = s.createObject("body");
    body.transform().setPosition({0, 1.5f, 1.0f});
    auto m = engine::makeMaterial("lamp", {1.0f, 0.1f, 0.05f, 1});
    if (c.lamp == Lamp::On) {
      m->lit = false;
      m->emission = {1.2f, 0.1f, 0.05f, 1};
    } else if (c.lamp == Lamp::Transparent) {
      m->lit = false;
      m->blend = engine::Blend::Transparent;
      m->color.w = 0.0f;  // a street lamp's glow by day
    }
    auto& lamp = s.createObject("lamp", &body);
    lamp.transform().setLocalPosition({0, 0, -1.0f});
    lamp.addComponent<engine::MeshRenderer>(engine::Mesh::box(Vec3(0.15f)), m);
    if (halos) {
      content::addLampHalos(lamp, 1.5f, body.transform(), {0.5f, 0.0f, 0.9f});
      if (c.picture) lamp.getComponent<engine::Halo>()->texture = c.picture;
    }
    if (c.wall) {
      auto& wall = s.createObject("wall");
      wall.transform().setPosition({0, 1.5f, -3.0f});
      wall.addComponent<engine::MeshRenderer>(engine::Mesh::box({4, 4, 0.2f}),
                                              engine::makeMaterial("wall", {0.2f, 0.2f, 0.2f, 1}));
    }
  });
  e.loadSceneNow(0);
  e.frame(0.02f);
  engine::Renderer& r = test_support::offscreenRenderer(kW, kH);
  r.render(*e.scene(), kW, kH);
  return ring(r.readPixels(kW, kH));
}

}  // namespace

TEST(Halos, GlowRoundLitLampsOnlyWhereTheyCanBeSeen) {
  const Case cases[] = {
      {"a lit lamp", Lamp::On, false, false, nullptr, true},
      {"a lamp switched off", Lamp::Off, false, false, nullptr, false},
      {"a glow transparent by day", Lamp::Transparent, false, false, nullptr, false},
      {"behind a wall", Lamp::On, true, false, nullptr, false},
      {"seen from behind the lamp", Lamp::On, false, true, nullptr, false},
      {"its picture missing", Lamp::On, false, false, "no/such/halo.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float without = shot(c, false), with = shot(c, true);
    if (c.halo)
      EXPECT_GT(with, without + 0.015f) << without << " -> " << with;
    else
      EXPECT_NEAR(with, without, 0.004f);
  }
}

// A destination sign glows along its face in its letters' colour once the town's night glow is
// up, and not by day, nor seen from behind, nor while it has no words on it.
TEST(Halos, LitSignGlowsAlongItsFaceInItsLettersColour) {
  struct SignCase {
    const char* what;
    float glowAlpha;  // the night glow's strength; 0 by day
    bool behind;
    bool glows;
    const char* words = "34 Merkez";  // on the board; empty: no line chosen
  };
  const engine::Color amber{1.0f, 0.7f, 0.1f, 1.0f};
  // Mean colour of a band just above the board, across its width.
  auto band = [&](const SignCase& c, bool halo) {
    engine::Engine e;
    e.registerScene(0, "sign", [&](engine::Scene& s) {
      darkSceneFacing(s, c.behind);
      auto& board = s.createObject("board");
      board.transform().setPosition({0, 1.5f, 0});
      auto& pane = s.createObject("pane", &board);
      pane.transform().setLocalPosition({0, 0, 0.02f});
      pane.addComponent<engine::MeshRenderer>(
          engine::Mesh::box({2.0f, 0.3f, 0.02f}),
          engine::makeMaterial("board", {0.02f, 0.02f, 0.02f, 1}));
      auto glow = engine::makeMaterial("glow", {1.0f, 1.0f, 0.78f, c.glowAlpha});
      glow->lit = false;
      glow->blend = engine::Blend::Transparent;
      auto& text = s.createObject("text", &board).addComponent<engine::WorldText>();
      text.text = c.words;
      text.color = amber;
      text.size = 0.1f;
      if (halo) content::addSignHalo(board, 2.0f, glow, amber);
    });
    e.loadSceneNow(0);
    e.frame(0.02f);
    engine::Renderer& r = test_support::offscreenRenderer(kW, kH);
    r.render(*e.scene(), kW, kH);
    const engine::Bitmap img = r.readPixels(kW, kH);
    Vec3 sum(0);
    int n = 0;
    for (int y = kH / 2 - 7; y <= kH / 2 - 5; ++y)
      for (int x = kW / 2 - 20; x <= kW / 2 + 20; ++x, ++n) sum += Vec3(img.pixel(x, y));
    return sum / static_cast<float>(n);
  };
  const SignCase cases[] = {
      {"at night", 0.47f, false, true},
      {"by day", 0.0f, false, false},
      {"seen from behind", 0.47f, true, false},
      {"with nothing written on it", 0.47f, false, false, ""},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3 without = band(c, false), with = band(c, true);
    if (c.glows) {
      EXPECT_GT(with.x, without.x + 0.04f) << without.x << " -> " << with.x;
      // Amber, as the letters: red over green over blue.
      EXPECT_GT(with.x - without.x, (with.y - without.y) * 1.2f);
      EXPECT_GT(with.y - without.y, (with.z - without.z) * 2.0f);
    } else {
      EXPECT_NEAR(with.x, without.x, 0.004f);
    }
  }
}

}  // namespace halo_shots_test
