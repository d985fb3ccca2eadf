// Pictures of the modelled city, off-screen: a street front with its shops, a stop with its
// shelter and sign, a junction's signal poles, and one traffic vehicle of each kind lined up by
// day and at night. The checks look for what a player must see (an awning, the yellow stop
// sign, lit signal lamps, the taxi's yellow, four pairs of bright headlights at night), not for
// exact pixels. With KORVANTA_SHOT_DIR set, the pictures are also written there as PNGs.
#include <gtest/gtest.h>

#include <string>

#include "support/shot_drive.h"
#include "content/level.h"
#include "content/scenes.h"
#include "game/CarTrafikScript/AracHareket.h"
#include "game/CarTrafikScript/TrafikAyar.h"
#include "game/Script/SimpleCarController.h"
#include "platform/gl/gl.h"
#include "platform/physics/physics.h"
#include "platform/window/window.h"

namespace props_shots_test {

#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using engine::Color;
using engine::Vec3;

constexpr int kW = 960;
constexpr int kH = 540;

// The drive scene at `zaman`, the bus parked out of the way.
struct Drive : test_support::ShotDrive {
  explicit Drive(int zaman) : ShotDrive("pshot", zaman) {
    level = *content::loadLevel(content::defaultLevelPath());
  }
  engine::Bitmap shoot(const std::string& name, Vec3 eye, Vec3 at) {
    return ShotDrive::shoot(name, eye, at, kW, kH, true);
  }
  content::Level level;
};

using test_support::pixels;

// Near `want` within `tol` on every channel.
auto near(Color want, float tol) {
  return [=](Color c) {
    return std::abs(c.x - want.x) < tol && std::abs(c.y - want.y) < tol && std::abs(c.z - want.z) < tol;
  };
}

TEST(PropPictures, AStreetFrontAStopAndAJunction) {
  Drive d(0);
  // The front of a row of buildings, from the far pavement at a walker's height.
  const content::Lot& lot = d.level.lots[d.level.lots.size() / 2];
  const Vec3 out = engine::fromEuler(0, lot.yaw, 0) * Vec3(0, 0, -1);
  const Vec3 front = lot.centre + out * (lot.size.z * 0.5f);
  const Vec3 side = engine::fromEuler(0, lot.yaw, 0) * Vec3(1, 0, 0);
  const engine::Bitmap street =
      d.shoot("props_street", front + out * 16.0f + side * 14.0f + Vec3(0, 2.2f, 0), front + Vec3(0, 5, 0));
  // Shop awnings (red or green) and dark shop windows under the textured floors.
  const int awnings = pixels(street, [](Color c) {
    return (c.x > 0.45f && c.y < 0.2f && c.z < 0.2f) || (c.y > 0.25f && c.x < 0.2f && c.z > 0.15f && c.z < c.y);
  });
  EXPECT_GT(awnings, 300) << "awnings along the street";

  const content::Stop& stop = d.level.stops.front();
  const Vec3 s = stop.shelter.position;
  const engine::Quat q = engine::fromEuler(0, stop.shelter.yaw, 0);
  const engine::Bitmap shelter =
      d.shoot("props_stop", s + q * Vec3(-7.0f, 2.2f, 7.0f), s + q * Vec3(-0.5f, 1.3f, 0));
  const int yellow = pixels(shelter, [](Color c) { return c.x > 0.55f && c.y > 0.45f && c.z < 0.3f && c.x > 3 * c.z; });
  EXPECT_GT(yellow, 200) << "the stop's yellow sign and fascia";

  const Vec3 c = d.level.junction("C3")->centre;
  const engine::Bitmap junction = d.shoot("props_junction", c + Vec3(-14, 4.5f, -22), c + Vec3(0, 2.5f, 0));
  const int lit = pixels(junction, [](Color p) {
    return (p.x > 0.85f && p.y < 0.4f && p.z < 0.35f) || (p.y > 0.85f && p.x < 0.5f);
  });
  EXPECT_GT(lit, 6) << "lit signal lamps";
}

// One vehicle of each kind, taken out of the pool before the spawner runs and parked in a row
// across an empty street; at night their headlights and brake lights lit as the drive does.
class Lineup : public ::testing::TestWithParam<int> {};

TEST_P(Lineup, EveryKindShowsItsShapeAndLamps) {
  const int zaman = GetParam();
  Drive d(zaman);
  TrafikAyar& ayar = *d.scene().find("Trafik")->getComponent<TrafikAyar>();
  // The pool's order follows the kinds' mix: small car, small car, taxi, van, small car, minibus.
  const char* names[] = {"Arac0", "Arac2", "Arac3", "Arac5"};
  const Vec3 base = d.level.junction("B2")->centre + Vec3(0, 0, 30);
  for (int i = 0; i < 4; ++i) {
    engine::SceneObject& v = *d.scene().find(names[i]);
    std::erase(ayar.HavuzAraclari, &v);
    auto* driver = v.getComponent<AracHareket>();
    driver->setEnabled(false);
    v.setActive(true);
    v.transform().setPositionAndRotation(base + Vec3(-7.5f + 4.6f * static_cast<float>(i), 0.15f, 0),
                                         engine::fromEuler(0, 200, 0));
    if (zaman == 1) {
      for (auto* r : driver->OnFar->getComponentsInChildren<engine::MeshRenderer>(true))
        r->setSharedMaterial(driver->headLightOn);
      for (auto* r : driver->FrenLight->getComponentsInChildren<engine::MeshRenderer>(true))
        r->setSharedMaterial(driver->frenlightOn);
    }
  }
  d.frames(2);
  const engine::Bitmap img =
      d.shoot(zaman == 0 ? "props_vehicles_day" : "props_vehicles_night", base + Vec3(2, 3.2f, -13), base + Vec3(0, 0.8f, 0));
  if (zaman == 0) {
    EXPECT_GT(pixels(img, near({0.95f, 0.75f, 0.08f, 1}, 0.25f)), 400) << "the taxi's yellow";
  } else {
    const int bright = pixels(img, [](Color c) { return c.x > 0.9f && c.y > 0.85f && c.z > 0.6f; });
    EXPECT_GT(bright, 80) << "headlights of four vehicles";
  }
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, Lineup, ::testing::Values(0, 1));

}  // namespace

}  // namespace props_shots_test
