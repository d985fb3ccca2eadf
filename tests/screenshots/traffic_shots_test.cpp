// Pictures of the city's traffic, rendered off-screen: a queue waiting at a red light by day,
// and traffic at night with its headlights on. The checks look for what a player must see (the
// lit red lamp and brake lights; bright headlights in a dark street), not for exact pixels.
//
// With KORVANTA_SHOT_DIR set, the pictures are also written there as PNGs to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/shot_drive.h"
#include "content/scenes.h"
#include "game/CarTrafikScript/AracHareket.h"
#include "game/Script/SimpleCarController.h"
#include "game/TrafficLight.h"
#include "platform/gl/gl.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/window/window.h"

namespace traffic_shots_test {

#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

constexpr int kW = 960;
constexpr int kH = 540;

// The drive scene at `zaman` with the bus parked (kinematic) on the C column just south of the
// C3 lights, so traffic fills the streets around that junction.
struct Drive : test_support::ShotDrive {
  explicit Drive(int zaman) : ShotDrive("tshot", zaman) {
    engine::SceneObject& bus = *SimpleCarController::player;
    bus.getComponent<engine::RigidBody>()->setKinematic(true);
    bus.transform().setPositionAndRotation({-2.0f, 0.05f, 60.0f}, engine::fromEuler(0, 180, 0));
  }
  // Looks from `eye` at `at` with the rig switched off and the overlays hidden; the picture.
  engine::Bitmap shoot(const std::string& name, engine::Vec3 eye, engine::Vec3 at) {
    return ShotDrive::shoot(name, eye, at, kW, kH, false);
  }
};

using test_support::pixels;

}  // namespace

TEST(TrafficPictures, AQueueWaitsAtARedLightByDay) {
  Drive d(0);
  // Wait for a queue: a car stopped at a radar with another one stopped behind it.
  const AracHareket* first = nullptr;
  for (int f = 0; f < 60 * 90 && !first; ++f) {
    d.frames(1);
    for (AracHareket* a : d.scene().findAll<AracHareket>()) {
      const auto& hit = a->sonIsin();
      if (!a->started() || !hit || !hit->object->hasTag("Radar") ||
          a->navAgent()->currentSpeed() > 0.01f)
        continue;
      for (AracHareket* b : d.scene().findAll<AracHareket>())
        if (b->started() && b->sonIsin() && b->sonIsin()->object == &a->object() &&
            b->navAgent()->currentSpeed() < 0.01f)
          first = a;
    }
  }
  ASSERT_NE(first, nullptr) << "no queue formed at a red light";
  const engine::Transform& t = first->object().transform();
  const engine::Vec3 back = -t.forward();
  const engine::Vec3 eye = t.position() + back * 22.0f + t.right() * 6.0f + engine::Vec3(0, 6, 0);
  const engine::Bitmap img = d.shoot("traffic_red_queue_day", eye, t.position() + t.forward() * 6.0f);
  // Lit red: the signal's lamp and the queue's brake lights.
  const int red = pixels(img, [](engine::Color c) { return c.x > 0.8f && c.y < 0.35f && c.z < 0.35f; });
  EXPECT_GT(red, 12);
}

TEST(TrafficPictures, NightTrafficShowsItsHeadlights) {
  Drive d(1);
  d.frames(60 * 8);
  // A car under way, seen from ahead of it.
  const AracHareket* car = nullptr;
  for (AracHareket* a : d.scene().findAll<AracHareket>())
    if (a->started() && a->navAgent()->currentSpeed() > 3.0f) car = a;
  ASSERT_NE(car, nullptr);
  const engine::Transform& t = car->object().transform();
  const engine::Vec3 eye = t.position() + t.forward() * 16.0f + t.right() * 3.0f + engine::Vec3(0, 2.5f, 0);
  const engine::Bitmap img = d.shoot("traffic_night_headlights", eye, t.position());
  const int bright = pixels(img, [](engine::Color c) { return c.x > 0.9f && c.y > 0.85f && c.z > 0.6f; });
  const int dark = pixels(img, [](engine::Color c) { return c.x + c.y + c.z < 0.6f; });
  EXPECT_GT(bright, 20) << "headlights";
  EXPECT_GT(dark, kW * kH / 3) << "a night street";
}

}  // namespace traffic_shots_test
