// Fingers on the real drive overlay: each finger owns what it pressed.

#include <gtest/gtest.h>

#include <cstdlib>

#include "content/scenes.h"
#include "game/Script/PlayerAudio.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"

namespace {

template <class T>
T& must(T* p) {
  if (!p) std::abort();  // the scene lacks what the test is about
  return *p;
}

struct Overlay {
  std::unique_ptr<engine::Prefs> prefs = engine::Prefs::open({});
  engine::SilentDevice audio;
  engine::Input input;
  engine::Engine e;
  Overlay() {
    prefs->setInt(keys::OtobusSec, 0);
    e.provide<engine::Prefs>(prefs.get());
    e.provide<engine::AudioDevice>(&audio);
    e.provide<engine::Input>(&input);
    content::registerScenes(e);
    e.loadSceneNow(content::kDrive);
    e.frame(0.02f);
  }
  engine::Rect rect(const char* path) {
    return must(e.scene()->system<engine::UiSystem>().find(path)).screenRect();
  }
  void finger(int id, engine::PointerPhase phase, engine::Vec2 at) {
    input.push(engine::PointerEvent{id, phase, at});
  }
  SimpleCarController& bus() {
    return must(must(SimpleCarController::player).getComponent<SimpleCarController>());
  }
};

}  // namespace

TEST(Touch, ThrottleAndSteeringWheelHeldByTwoFingersAtOnce) {
  Overlay o;
  const engine::Rect gas = o.rect("Bus0/Canvas/Gaz");
  const engine::Rect wheel = o.rect("Bus0/Canvas/Direksiyon");
  const engine::Vec2 c = wheel.centre();
  const float r = wheel.h * 0.4f;
  // Finger 1 pushes the throttle to the top; finger 2 grabs the wheel's rim and turns it right.
  o.finger(1, engine::PointerPhase::Down, {gas.centre().x, gas.y + 1});
  o.finger(2, engine::PointerPhase::Down, {c.x, c.y - r});
  o.finger(2, engine::PointerPhase::Move, {c.x + r * 0.7f, c.y - r * 0.7f});
  o.finger(2, engine::PointerPhase::Move, {c.x + r, c.y});
  o.e.frame(0.02f);
  EXPECT_GT(o.bus().gaz->value(), 0.95f);
  EXPECT_GT(o.bus().steering, 1.0f);  // a quarter turn of the wheel, in steer degrees
  for (int i = 0; i < 100; ++i) o.e.frame(0.02f);
  EXPECT_GT(o.bus().currentSpeed, 5.0f);
  // Lifting the throttle finger releases the pedal (and only it): the wheel stays held.
  o.finger(1, engine::PointerPhase::Up, {gas.centre().x, gas.y + 1});
  o.e.frame(0.02f);
  EXPECT_EQ(o.bus().gaz->value(), 0.0f);
  EXPECT_GT(o.bus().steering, 1.0f);
}

TEST(Touch, AFingerSlidingOffTheHornStillReleasesIt) {
  Overlay o;
  const engine::Rect horn = o.rect("Bus0/Canvas/Korna");
  o.finger(3, engine::PointerPhase::Down, horn.centre());
  o.e.frame(0.02f);
  PlayerAudio& a = must(must(SimpleCarController::player).getComponent<PlayerAudio>());
  EXPECT_EQ(a.m_busHorn->state(), engine::PlayState::Playing);
  o.finger(3, engine::PointerPhase::Move, {horn.centre().x, horn.y + horn.h * 4});
  o.finger(3, engine::PointerPhase::Up, {horn.centre().x, horn.y + horn.h * 4});
  o.e.frame(0.02f);
  EXPECT_EQ(a.m_busHorn->state(), engine::PlayState::Paused);
}
