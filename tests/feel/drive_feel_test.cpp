// How the bus feels to drive: it tops out like a city bus, its dials and engine note follow the
// throttle and the road without jumps, the arrows steer the way they point at every speed, and
// it stands still against a wall.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flat_fixture.h"
#include "game/Script/PlayerAudio.h"

using feel_test::Flat;
using feel_test::kmh;

namespace {

float yawOf(const engine::Transform& t) {
  return engine::toEuler(t.localRotation()).y;
}

}  // namespace

class EachBusFeel : public ::testing::TestWithParam<int> {};

// One run from standstill to top speed at full throttle, watching the dials and the engine note
// all the way; then reverse.
TEST_P(EachBusFeel, TopsOutBetween70And90WithDialsAndNoteRisingSmoothly) {
  Flat f(GetParam());
  SimpleCarController& c = f.bus();
  PlayerAudio& a = *c.sesSeti();
  // Idling: the needle rests at tick-over and the engine note is audible.
  EXPECT_GE(a.m_busEngine->pitch(), 0.5f);
  EXPECT_NEAR(c.devirIbresi(), c.devirHedefi(0.0f), 1.0f);

  c.gaz->setValue(1.0f);
  float lastNeedle = c.devirIbresi(), lastPitch = a.m_busEngine->pitch(), lastSpeed = 0;
  float speedAt[11] = {};  // every 10 s
  for (int step = 1; step <= 5000; ++step) {
    f.frames(1);
    const float needle = c.devirIbresi(), pitch = a.m_busEngine->pitch();
    ASSERT_GE(needle, lastNeedle - 1e-3f) << "the rev needle falls back at step " << step;
    ASSERT_LT(pitch - lastPitch, 0.02f) << "the engine note jumps at step " << step;
    ASSERT_LE(needle, 250.0f);
    ASSERT_NEAR(yawOf(*c.needle2), needle, 0.05f);
    ASSERT_GE(yawOf(*c.needle) + 0.05f, std::min(lastSpeed * 1.5f, 340.0f) - 0.5f);
    lastNeedle = needle;
    lastPitch = pitch;
    lastSpeed = c.currentSpeed;
    if (step % 500 == 0) speedAt[step / 500] = c.currentSpeed;
  }
  const float top = c.currentSpeed;
  std::printf("bus %d: %.1f km/h after 100 s; 10 s steps:", GetParam(), kmh(top));
  for (int i = 1; i <= 10; ++i) std::printf(" %.0f", kmh(speedAt[i]));
  std::printf("; needle %.0f, pitch %.2f\n", c.devirIbresi(), a.m_busEngine->pitch());
  EXPECT_GE(kmh(top), 70.0f);
  EXPECT_LE(kmh(top), 90.0f);
  // A gentle taper: every ten seconds gains less than the ten before, and the last ten almost
  // nothing.
  for (int i = 2; i <= 10; ++i)
    EXPECT_LE(speedAt[i] - speedAt[i - 1], speedAt[i - 1] - (i > 1 ? speedAt[i - 2] : 0) + 0.5f)
        << "at " << i * 10 << " s";
  EXPECT_LT(speedAt[10] - speedAt[9], 0.02f * top);
  EXPECT_GT(c.devirIbresi(), 150.0f);  // high on the dial at top speed

  // Reverse from a stop at full throttle stays at walking-to-jogging pace.
  c.gaz->setValue(0);
  c.fren->setValue(c.fren->maxValue());
  f.frames(1500);
  ASSERT_LT(c.currentSpeed, 1.0f);
  c.fren->setValue(0);
  c.vites->setValue(-1);
  c.gaz->setValue(1);
  f.frames(1500);
  EXPECT_LT(f.forwardSpeed(), -20.0f) << "reverse does not move the bus";
  EXPECT_LT(kmh(-f.forwardSpeed()), 25.0f);
}

INSTANTIATE_TEST_SUITE_P(Buses, EachBusFeel, ::testing::Range(0, content::kBusCount),
                         [](const auto& p) { return "Bus" + std::to_string(p.param); });

TEST(DriveFeel, TheEngineIdlesAudiblyAndRevsInNeutral) {
  Flat f(1);
  SimpleCarController& c = f.bus();
  PlayerAudio& a = *c.sesSeti();
  f.frames(200);
  EXPECT_GE(a.m_busEngine->pitch(), 0.5f);
  c.vites->setValue(0);
  c.gaz->setValue(1);
  f.frames(250);
  EXPECT_LT(c.currentSpeed, 1.0f);
  EXPECT_EQ(c.motor, 0.0f);
  EXPECT_GT(a.m_busEngine->pitch(), 0.9f);  // revving up, gradually
  c.gaz->setValue(0);
  f.frames(1000);
  EXPECT_NEAR(a.m_busEngine->pitch(), 0.5f, 0.01f);  // back to tick-over, not to silence
}

// Holding an arrow turns the steering its way at every speed, by less the faster the bus goes,
// and the bus follows.
TEST(DriveFeel, ArrowsSteerTheirWayAtEverySpeed) {
  struct Case {
    float speed;  // speed units to reach before holding the arrow; < 0: top speed
    const char* arrow;
    float sign;
  };
  const Case cases[] = {{0, "SagOk", 1},   {0, "SolOk", -1},   {100, "SagOk", 1},
                        {100, "SolOk", -1}, {200, "SagOk", 1}, {200, "SolOk", -1},
                        {-1, "SagOk", 1},   {-1, "SolOk", -1}};
  float lastStep = 1e9f;
  for (const Case& k : cases) {
    Flat f(2, 1);
    SimpleCarController& c = f.bus();
    if (k.speed > 0) {
      ASSERT_TRUE(f.driveTo(k.speed, 120.0f)) << k.speed;
    } else if (k.speed < 0) {
      f.driveTo(1e9f, 100.0f);
    }
    const float speed = c.currentSpeed;
    const float heading = engine::toEuler(c.transform().rotation()).y;
    ASSERT_TRUE(f.ui().press("Bus2/Canvas/" + std::string(k.arrow)));
    f.frames(1);
    const float first = c.steering;
    EXPECT_GT(first * k.sign, 0.0f) << k.arrow << " at " << speed;
    if (k.sign > 0) {
      EXPECT_LT(first, lastStep + 1e-6f) << "the step grows with speed at " << speed;
      lastStep = first;
    }
    for (int i = 0; i < 50; ++i) {
      const float before = c.steering;
      f.frames(1);
      ASSERT_GT((c.steering - before) * k.sign, 0.0f) << k.arrow << " at " << speed;
    }
    if (speed > 10) {
      float turned = engine::toEuler(c.transform().rotation()).y - heading;
      turned = std::remainder(turned, 360.0f);
      EXPECT_GT(turned * k.sign, 1.0f) << k.arrow << " at " << speed << " turned " << turned;
    }
    ASSERT_TRUE(f.ui().release("Bus2/Canvas/" + std::string(k.arrow)));
  }
}

// Throttle held against a wall beyond a long, low kerb (a pavement): the bus leans on the wall
// and stands, straight on or at an angle, rather than hopping on its wheels.
TEST(DriveFeel, PushingAgainstAWallDoesNotShake) {
  for (int number : {0, 2, 4})
    for (float steer : {0.0f, 8.0f}) {
      Flat f(number, 0, feel_test::Box{{0, 0, 40}, {120, 6, 1}},
             feel_test::Box{{0, 0, 37.5f}, {245, 0.15f, 4}});
      SimpleCarController& c = f.bus();
      f.ui().setAxis("Horizontal", steer);
      c.gaz->setValue(1);
      f.frames(300);
      f.ui().setAxis("Horizontal", 0);
      f.frames(600);  // at the wall and settled against it
      const engine::Vec3 at = c.transform().position();
      ASSERT_GT(at.z, 25.0f) << "bus " << number << " never reached the wall";
      float most = 0, mostTurn = 0, mostSpeed = 0;
      engine::Vec3 last = at;
      engine::Quat lastRot = c.transform().rotation();
      for (int i = 0; i < 200; ++i) {
        f.frames(1);
        most = std::max(most, glm::length(c.transform().position() - last));
        mostTurn = std::max(
            mostTurn, glm::degrees(glm::angle(c.transform().rotation() * glm::inverse(lastRot))));
        mostSpeed = std::max(mostSpeed, c.currentSpeed);
        last = c.transform().position();
        lastRot = c.transform().rotation();
      }
      EXPECT_LT(most, 0.003f) << "bus " << number << " steer " << steer;
      EXPECT_LT(mostTurn, 0.05f) << "bus " << number << " steer " << steer;
      EXPECT_LT(mostSpeed, 1.0f) << "bus " << number << " steer " << steer;
    }
}
