// Game controllers work the bus through its own controls, as the keys do.

#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "game/keys.h"

using drive_fixture::DriveFixture;
using engine::Key;

namespace {

struct Pad : DriveFixture {
  explicit Pad(int oklar = 0) {
    prefs().setInt(keys::OtobusSec, 0);
    prefs().setInt(keys::Oklar, oklar);
    start();
    steps(50);
  }
  void axes(float gas, float brake, float steer, engine::Vec2 look = engine::Vec2(0.0f)) {
    engine::PadAxes a;
    a.rightTrigger = gas;
    a.leftTrigger = brake;
    a.leftStick.x = steer;
    a.rightStick = look;
    ui().input().setPadAxes(a);
  }
  void press(Key k) {
    ui().input().push(engine::KeyEvent{k, true});
    steps(1);
    ui().input().push(engine::KeyEvent{k, false});
    steps(1);
  }
};

}  // namespace

TEST(GamepadControls, TriggersArePedalsAndTheLeftStickSteers) {
  Pad p;
  p.axes(0.1f, 0.0f, 0.05f);  // inside the dead zone: nothing happens
  p.steps(5);
  EXPECT_EQ(p.bus().gaz->value(), 0.0f);
  EXPECT_EQ(p.bus().steering, 0.0f);
  p.axes(0.575f, 0.0f, 0.0f);  // half the travel past the dead zone: half the pedal
  p.steps(2);
  EXPECT_NEAR(p.bus().gaz->value(), 0.5f * p.bus().gaz->maxValue(), 0.01f);
  p.axes(1.0f, 0.0f, 1.0f);
  p.steps(100);
  EXPECT_EQ(p.bus().gaz->value(), p.bus().gaz->maxValue());
  EXPECT_GT(p.bus().currentSpeed, 5.0f);
  EXPECT_GT(p.bus().steering, 30.0f);
  p.axes(0.0f, 1.0f, 0.0f);  // off the throttle onto the brake
  p.steps(2);
  EXPECT_EQ(p.bus().gaz->value(), 0.0f);  // released through PedalBirak
  EXPECT_EQ(p.bus().fren->value(), p.bus().fren->maxValue());
  EXPECT_EQ(p.bus().arkaFarlar[0]->sharedMaterial(), p.bus().brakelightOn);
  p.axes(0.0f, 0.0f, 0.0f);
  p.steps(100);
  EXPECT_EQ(p.bus().fren->value(), 0.0f);
  EXPECT_EQ(p.bus().steering, 0.0f);  // the stick let go of the wheel, which came back
}

TEST(GamepadControls, ButtonsWorkTheBusAndTheCamera) {
  Pad p;
  p.press(Key::PadA);
  EXPECT_TRUE(p.bus().kapiB);
  p.press(Key::PadA);  // the door button's lock-out holds for a controller too
  EXPECT_TRUE(p.bus().kapiB);
  p.press(Key::PadLeftShoulder);
  EXPECT_EQ(p.bus().Sinyal, SimpleCarController::solacik);
  p.press(Key::PadDown);
  p.press(Key::PadDown);
  EXPECT_EQ(p.bus().vites->value(), -1.0f);
  p.press(Key::PadY);
  EXPECT_TRUE(p.refs().camera->icGorunum());
  p.axes(0.0f, 0.0f, 0.0f, {1.0f, 0.0f});  // the right stick holds the camera joystick
  p.steps(2);
  EXPECT_GT(p.refs().joystick->horizontal(), 0.9f);
  p.axes(0.0f, 0.0f, 0.0f);
  p.steps(2);
  EXPECT_EQ(p.refs().joystick->horizontal(), 0.0f);
}

TEST(GamepadControls, ArrowModeHoldsAnArrowWhileTheStickIsOver) {
  Pad p(1);
  p.axes(0.0f, 0.0f, -1.0f);
  p.steps(10);
  EXPECT_TRUE(p.bus().solSteer);
  EXPECT_LT(p.bus().steering, -1.5f);
  p.axes(0.0f, 0.0f, 0.0f);
  p.steps(1);
  EXPECT_FALSE(p.bus().solSteer);
}
