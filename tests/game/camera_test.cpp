// The camera rig: chase and inside views, joystick limits, preset buttons and the smoothing.

#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "game/keys.h"

using drive_fixture::DriveFixture;

namespace {

struct Rig : DriveFixture {
  Rig() {
    prefs().setInt(keys::OtobusSec, 0);
    start();
  }
  CameraFollow& cam() { return *refs().camera; }
};

}  // namespace

TEST(Camera, SettlesAtTheOffsetAndClosesItsShareOfTheGapEachStep) {
  Rig r;
  EXPECT_FALSE(r.cam().icGorunum());
  const engine::Vec3 offset = r.cam().ofset();
  EXPECT_NEAR(offset.y, 2.0f, 1e-5f);
  EXPECT_NEAR(offset.z, -10.0f, 1e-5f);  // the bus's distance
  engine::Transform& t = r.cam().transform();
  const engine::Transform& target = *r.bus().target;
  const auto goal = [&] { return target.position() + target.rotation() * offset; };
  const float before = glm::length(goal() - t.position());
  r.steps(1);
  // 0.5 x 0.02 of the gap closed in the step (the bus barely moves while standing).
  EXPECT_NEAR(glm::length(goal() - t.position()), before * 0.99f, before * 0.002f + 1e-3f);
  r.steps(3000);
  EXPECT_LT(glm::length(goal() - t.position()), 0.05f);
  // It looks at the look-at point.
  const engine::Vec3 toTarget = glm::normalize(target.position() - t.position());
  EXPECT_GT(glm::dot(t.forward(), toTarget), 0.9999f);
}

TEST(Camera, OutsideYawIsUnlimitedInsideItStopsAt45) {
  Rig r;
  r.ui().setJoystick("Hud/Joystick", {1, 0});
  r.steps(500);  // 10 s at 5 degrees a second
  EXPECT_NEAR(r.cam().yatayAci(), 50.0f, 0.2f);
  r.cam().iccamera();
  EXPECT_TRUE(r.cam().icGorunum());
  EXPECT_EQ(r.cam().yatayAci(), 0.0f);
  EXPECT_EQ(r.cam().dikeyAci(), 10.0f);
  r.steps(600);
  EXPECT_EQ(r.cam().yatayAci(), 45.0f);
  // Pitch: joystick up lowers the pitch, limited to -20 inside.
  r.ui().setJoystick("Hud/Joystick", {0, 1});
  r.steps(1000);
  EXPECT_EQ(r.cam().dikeyAci(), -20.0f);
}

TEST(Camera, ViewSwitchResetsAnglesMovesTheLookAtPointAndHandlesDriverAndWiper) {
  Rig r;
  r.cam().iccamera();
  EXPECT_EQ(r.cam().transform().parent(), &r.bus().object().transform());
  EXPECT_FALSE(r.bus().sofor->activeSelf());
  EXPECT_FLOAT_EQ(r.refs().audio->m_busWiper->volume(), 0.8f);
  EXPECT_LT(glm::length(r.bus().target->position() - r.bus().ictarget->position()), 1e-4f);
  EXPECT_NEAR(r.cam().ofset().z, -0.1f, 1e-5f);
  r.cam().iccamera();
  EXPECT_EQ(r.cam().transform().parent(), nullptr);
  EXPECT_TRUE(r.bus().sofor->activeSelf());
  EXPECT_EQ(r.refs().audio->m_busWiper->volume(), 0.0f);
  EXPECT_EQ(r.cam().yatayAci(), 0.0f);
  EXPECT_EQ(r.cam().dikeyAci(), 0.0f);
  EXPECT_NEAR(r.cam().ofset().y, 2.0f, 1e-5f);
}

TEST(Camera, PresetButtons) {
  struct Case {
    void (CameraFollow::*button)();
    float yaw, pitchOutside, pitchInside;
  };
  const Case cases[] = {{&CameraFollow::buton1, 0, 0, 10},
                        {&CameraFollow::buton2, -45, -20, 0},
                        {&CameraFollow::buton3, 45, -20, 0},
                        {&CameraFollow::buton4, 180, -20, 0}};
  Rig r;
  for (const Case& c : cases) {
    (r.cam().*c.button)();
    EXPECT_EQ(r.cam().yatayAci(), c.yaw);
    EXPECT_EQ(r.cam().dikeyAci(), c.pitchOutside);
  }
  // Button 4 outside shows the bus from the front.
  r.steps(3000);
  const engine::Vec3 fromBus = r.cam().transform().position() - r.bus().object().transform().position();
  EXPECT_GT(glm::dot(fromBus, r.bus().object().transform().forward()), 5.0f);
  r.cam().iccamera();
  for (const Case& c : cases) {
    (r.cam().*c.button)();
    EXPECT_EQ(r.cam().dikeyAci(), c.pitchInside);
  }
  r.steps(1);  // inside, the next step limits button 4's 180 to 45
  EXPECT_EQ(r.cam().yatayAci(), 45.0f);
}
