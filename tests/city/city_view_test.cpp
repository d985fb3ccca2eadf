// Pictures of the city, off-screen: seen from above it has no holes (every pixel is road, block,
// roof or grass, none the clear colour behind the world), and it looks right from the chase
// camera by day and at night. With KORVANTA_SHOT_DIR set the pictures are written there.

#include <gtest/gtest.h>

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

}  // namespace
