// Desktop keys work the bus through its own controls.

#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "game/keys.h"

using drive_fixture::DriveFixture;
using engine::Key;

namespace {

// The choices go into the store before start(), which builds the scene from them; set later they
// would miss the build. Fifty frames of 0.02 s then give the bus one second before the first key.
struct Keys : DriveFixture {
  explicit Keys(int oklar = 0) {
    prefs().setInt(keys::OtobusSec, 0);
    prefs().setInt(keys::Oklar, oklar);
    start();
    steps(50);
  }
  void key(Key k, bool down) { ui().input().push(engine::KeyEvent{k, down}); }
  // Press and release fall in separate frames, so two taps in a row are two distinct presses.
  void tapKey(Key k) {
    key(k, true);
    steps(1);
    key(k, false);
    steps(1);
  }
};

}  // namespace

TEST(KeyboardControls, PedalsGearAndSteering) {
  Keys k;
  k.key(Key::W, true);
  k.key(Key::D, true);
  k.steps(100);
  EXPECT_EQ(k.bus().gaz->value(), 1.0f);
  EXPECT_GT(k.bus().currentSpeed, 5.0f);
  EXPECT_GT(k.bus().steering, 30.0f);  // 45 degrees a second, up to 35
  k.key(Key::W, false);
  k.key(Key::D, false);
  k.key(Key::S, true);
  k.steps(2);
  EXPECT_EQ(k.bus().gaz->value(), 0.0f);  // released through PedalBirak
  EXPECT_EQ(k.bus().fren->value(), k.bus().fren->maxValue());
  EXPECT_EQ(k.bus().arkaFarlar[0]->sharedMaterial(), k.bus().brakelightOn);
  // S stays held for these two seconds, so the steering returns while the bus is braking.
  k.steps(100);
  EXPECT_EQ(k.bus().steering, 0.0f);  // the wheel came back to centre
  k.key(Key::S, false);
  // Two presses take the lever to -1, where the reversing lamps must wear the lit material.
  k.tapKey(Key::F);
  k.tapKey(Key::F);
  EXPECT_EQ(k.bus().vites->value(), -1.0f);
  EXPECT_EQ(k.bus().geriSinyal[0]->sharedMaterial(), k.bus().headlightOn);
}

TEST(KeyboardControls, ButtonsKeepTheirLockOuts) {
  Keys k;
  k.tapKey(Key::O);
  EXPECT_TRUE(k.bus().kapiB);
  k.tapKey(Key::O);  // locked for 3.5 s
  EXPECT_TRUE(k.bus().kapiB);
  // This comes within the door's lock-out, which must not hold back the signal or the camera.
  k.tapKey(Key::Q);
  EXPECT_EQ(k.bus().Sinyal, SimpleCarController::solacik);
  k.tapKey(Key::C);
  EXPECT_TRUE(k.refs().camera->icGorunum());
}

TEST(KeyboardControls, ArrowModeHoldsTheArrows) {
  Keys k(1);
  k.key(Key::A, true);
  k.steps(10);
  EXPECT_TRUE(k.bus().solSteer);
  // Left is negative, the opposite sign to the D key's steering.
  EXPECT_LT(k.bus().steering, -1.5f);
  k.key(Key::A, false);
  k.steps(1);
  EXPECT_FALSE(k.bus().solSteer);
}
