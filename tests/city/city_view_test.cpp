// Pictures of the city, off-screen: seen from above it has no holes (every pixel is road, block,
// roof or grass, none the clear colour behind the world), and it looks right from the chase
// camera by day and at night. With KORVANTA_SHOT_DIR set the pictures are written there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/offscreen.h"
#include "../drive/drive_fixture.h"
#include "content/level.h"
#include "game/Script/CameraFollow.h"
#include "game/keys.h"
#include "platform/gl/gl.h"
#include "platform/render/render.h"
#include "platform/window/window.h"
#include "support/pixels.h"

namespace {

using engine::Bitmap;
using engine::Vec3;

constexpr int kW = 640;
constexpr int kH = 360;

engine::Renderer& renderer() {
  return test_support::offscreenRenderer(kW, kH);
}

Bitmap shoot(engine::Scene& scene, const std::string& name) {
  renderer().render(scene, kW, kH);
  Bitmap img = renderer().readPixels(kW, kH);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", img);
  return img;
}

// The drive scene after a moment, without the control overlay.
struct View {
  explicit View(int zaman = 0) {
    d.prefs().setInt(keys::OtobusSec, 0);
    d.prefs().setInt(keys::ZamanSec, zaman);
    d.start();
    d.frames(60);
    for (const char* path : {"Hud", "Bus0/Canvas"}) d.object(path).setActive(false);
  }
  // Takes the camera off the bus and puts it at `at`, looking at `target`.
  engine::Camera& freeCamera(Vec3 at, Vec3 target) {
    engine::SceneObject& cam = d.object("Kamera");
    cam.getComponent<CameraFollow>()->setEnabled(false);
    cam.transform().setPosition(at);
    cam.transform().lookAt(target, std::abs(target.x - at.x) + std::abs(target.z - at.z) < 1e-3f
                                       ? Vec3(0, 0, 1)
                                       : Vec3(0, 1, 0));
    engine::Camera* c = cam.getComponent<engine::Camera>();
    if (!c) {
      ADD_FAILURE() << "the drive scene's camera object has no camera";
      std::abort();
    }
    return *c;
  }
  drive_test::Drive d;
};

TEST(CityView, FromAboveEveryPixelIsPartOfTheWorld) {
  View v;
  const content::Level l = *content::loadLevel(content::defaultLevelPath());
  // A clear colour no surface of the city has.
  const engine::Color hole{1, 0, 1, 1};
  struct Spot {
    const char* name;
    Vec3 over;
    float height;
  } spots[] = {{"city_above", {0, 0, 0}, 700},
               {"city_above_junction", l.junction("C3")->centre, 60},
               {"city_above_corner", l.junction("A1")->centre, 60},
               {"city_above_stop", l.stops.front().shelter.position, 35}};
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    engine::Camera& cam = v.freeCamera(s.over + Vec3(0, s.height, 0), s.over);
    cam.clearToSky = false;
    cam.clearColor = hole;
    cam.farClip = 1500.0f;
    const Bitmap img = shoot(v.d.scene(), s.name);
    int holes = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const engine::Color c = img.pixel(x, y);
        holes += c.x > 0.95f && c.y < 0.05f && c.z > 0.95f;
      }
    EXPECT_EQ(holes, 0);
  }
}

TEST(CityView, ChaseCameraByDayAndNight) {
  float lum[2];
  for (int zaman = 0; zaman < 2; ++zaman) {
    View v(zaman);
    const Bitmap img = shoot(v.d.scene(), zaman == 0 ? "city_chase_day" : "city_chase_night");
    lum[zaman] = test_pixels::meanLuminance(img);
    // A street-level view across a junction with its crossings, lights' corners and shelters.
    const content::Level l = *content::loadLevel(content::defaultLevelPath());
    const Vec3 c = l.junction("C3")->centre;
    v.freeCamera(c + Vec3(8, 3, -40), c + Vec3(0, 1, 10));
    shoot(v.d.scene(), zaman == 0 ? "city_junction_day" : "city_junction_night");
  }
  EXPECT_LT(lum[1], lum[0] * 0.6f) << "night is darker than day";
}

// Leaving out what the buildings hide changes no pixel: the same views drawn with the hidden
// things and without them are the same pictures, and in some of them something was left out.
TEST(CityView, WhatBuildingsHideIsLeftOutWithoutChangingAPixel) {
  const content::Level l = *content::loadLevel(content::defaultLevelPath());
  // A low building with the block behind it, seen from across its street: what is taller
  // further back shows over it.
  const content::Lot* low = &l.lots.front();
  for (const content::Lot& lot : l.lots)
    if (l.blocks[static_cast<size_t>(lot.block)].kind == content::BlockKind::Buildings &&
        lot.size.y < low->size.y)
      low = &lot;
  const float r = glm::radians(low->yaw);
  const Vec3 inward(std::sin(r), 0, std::cos(r));  // from its front into its block
  const Vec3 front = low->centre - inward * (0.5f * low->size.z);
  const content::Block& block = l.blocks[static_cast<size_t>(low->block)];
  const engine::Vec2 middle = 0.5f * (block.min + block.max);
  const Vec3 yard(middle.x, 0, middle.y);
  const Vec3 c3 = l.junction("C3")->centre, b2 = l.junction("B2")->centre,
             a1 = l.junction("A1")->centre;
  struct Shot {
    const char* name;
    Vec3 at, target;
  } shots[] = {
      {"across_junction", c3 + Vec3(8, 3, -40), c3 + Vec3(0, 1, 10)},
      {"junction_diagonal", c3 + Vec3(-6, 2, -6), c3 + Vec3(120, 0, 120)},
      {"down_the_street", b2 + Vec3(3, 4, 20), b2 + Vec3(3, 2, 400)},
      {"low_before_tall", front - inward * 14.0f + Vec3(0, 1.7f, 0),
       front + Vec3(0, low->size.y * 1.5f, 0)},
      {"from_the_yard", yard + Vec3(0, 1.7f, 0), front + Vec3(0, 4, 0)},
      {"street_from_above", b2 + Vec3(20, 40, -30), b2 + Vec3(0, 0, 60)},
      {"toward_the_wall", a1 + Vec3(2, 3, 200), a1 + Vec3(2, 2, -200)},
  };
  View v;
  engine::Renderer& gl = renderer();
  int left = 0;
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    v.freeCamera(s.at, s.target);
    gl.setOcclusion(false);
    const Bitmap all = shoot(v.d.scene(), std::string("occlusion_") + s.name + "_all");
    EXPECT_EQ(gl.stats().occluded, 0);
    gl.setOcclusion(true);
    const Bitmap culled = shoot(v.d.scene(), std::string("occlusion_") + s.name);
    left += gl.stats().occluded;
    ASSERT_EQ(all.rgba.size(), culled.rgba.size());
    size_t differ = 0;
    for (size_t i = 0; i < all.rgba.size(); i += 4)
      differ += !std::equal(all.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                            all.rgba.begin() + static_cast<std::ptrdiff_t>(i + 4),
                            culled.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_EQ(differ, 0u) << "pixels that differ";
  }
  EXPECT_GT(left, 0) << "the views should hide something";
}

}  // namespace
