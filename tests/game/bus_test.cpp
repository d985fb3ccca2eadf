// The player's bus on real physics: drive loop, pedals, gear, both steering modes, lamps,
// equipment lock-outs and the sound set.

#include <gtest/gtest.h>

#include <cmath>

#include "drive_fixture.h"
#include "game/keys.h"

using drive_fixture::DriveFixture;
using engine::PlayState;

namespace {

struct Bus : DriveFixture {
  explicit Bus(int oklar = 0, int hava = 0) {
    prefs().setInt(keys::OtobusSec, 0);
    prefs().setInt(keys::Oklar, oklar);
    prefs().setInt(keys::HavaSec, hava);
    start();
    steps(100);  // the bus settles on its springs: standing still from here on
  }
  SimpleCarController& c() { return bus(); }
  PlayerAudio& a() { return *refs().audio; }
  engine::Wheel& wheel(size_t axle, bool left) {
    return left ? *c().axleInfos[axle].leftWheel : *c().axleInfos[axle].rightWheel;
  }
  float yaw(engine::Transform* t) { return engine::toEuler(t->localRotation()).y; }
};

}  // namespace

TEST(BusDrive, FullThrottleGivesFullTorqueThatFallsAsSpeedRises) {
  Bus b;
  b.c().gaz->setValue(1);
  b.steps(1);
  EXPECT_FLOAT_EQ(b.c().devir, 2500 - b.c().currentSpeed);
  EXPECT_NEAR(b.c().motor, 2500, 1.0f);
  EXPECT_EQ(b.wheel(1, true).motorTorque(), b.c().motor);  // the driven axle
  EXPECT_EQ(b.wheel(0, true).motorTorque(), 0.0f);         // the steering axle is not driven
  b.steps(250);  // 5 s
  EXPECT_GT(b.c().currentSpeed, 20.0f);
  EXPECT_FLOAT_EQ(b.c().motor, 2500 - b.c().currentSpeed);
  // Half throttle: the torque is gone once the speed reaches maxTorque x throttle.
  b.c().maxTorque = b.c().currentSpeed / 0.5f * 0.9f;
  b.c().gaz->setValue(0.5f);
  b.steps(1);
  EXPECT_EQ(b.c().devir, 0.0f);
  EXPECT_EQ(b.c().motor, 0.0f);
}

TEST(BusDrive, NeutralRevsWithoutTorqueAndReverseNegatesIt) {
  Bus b;
  b.c().vites->setValue(0);
  b.c().gaz->setValue(1);
  b.steps(50);
  EXPECT_GT(b.c().devir, 2400.0f);
  EXPECT_EQ(b.c().motor, 0.0f);
  EXPECT_EQ(b.wheel(1, false).motorTorque(), 0.0f);
  EXPECT_LT(b.c().currentSpeed, 1.0f);
  // The rev needle and the engine pitch climb gradually towards the revs.
  const float needle = b.yaw(b.c().needle2);
  EXPECT_GT(needle, 0.0f);
  EXPECT_NEAR(b.a().m_busEngine->pitch(), needle / 100.0f, 1e-4f);

  b.c().vites->setValue(-1);  // fires vitesdegis through the lever's binding
  b.steps(1);
  EXPECT_FLOAT_EQ(b.c().motor, -b.c().devir);
  for (auto* r : b.c().geriSinyal) EXPECT_EQ(r->sharedMaterial(), b.c().headlightOn);
  b.steps(100);
  EXPECT_LT(b.c().axleInfos[0].leftWheel->transform().forward().z, 1.01f);
  EXPECT_LT(b.bus().object().transform().position().z, -0.5f);  // it backs up
  b.c().vites->setValue(0);
  for (auto* r : b.c().geriSinyal) EXPECT_EQ(r->sharedMaterial(), b.c().headlightOff);
}

TEST(BusDrive, NeedlesAndBusSoundFollowTheSpeed) {
  Bus b;
  EXPECT_LT(b.c().currentSpeed, 1.0f);  // standing still reads below 0.1 m/s
  EXPECT_NEAR(b.a().m_busSound->pitch(), 0.5f, 0.01f);
  b.c().gaz->setValue(1);
  b.steps(300);
  const float v = b.c().currentSpeed;
  EXPECT_NEAR(b.yaw(b.c().needle), std::fmod(v * 1.5f, 360.0f), 0.05f);
  EXPECT_NEAR(b.a().m_busSound->pitch(), v / 100 + 0.5f, 1e-5f);
  // The speed is the body's motion over the step before (it was read at the step's start).
  EXPECT_NEAR(v, 10 * glm::length(SimpleCarController::rg->velocity()), 0.5f);
}

TEST(BusDrive, BrakeTorqueComesFromThePedalOnEveryBrakingAxle) {
  Bus b;
  b.c().gaz->setValue(1);
  b.steps(300);
  b.c().gaz->setValue(0);
  b.c().fren->setValue(20000);
  b.steps(1);
  for (size_t axle : {0u, 1u})
    for (bool left : {true, false}) EXPECT_EQ(b.wheel(axle, left).brakeTorque(), 20000.0f);
  b.steps(500);
  EXPECT_LT(b.c().currentSpeed, 1.0f);  // below 0.1 m/s: stopped
}

TEST(BusPedals, BrakeLampsAndTheAirValveRule) {
  Bus b;
  auto* brake = b.c().fren;
  ASSERT_TRUE(b.ui().press("Otobusler/Bus0/Canvas/Fren"));
  for (auto* r : b.c().arkaFarlar) EXPECT_EQ(r->sharedMaterial(), b.c().brakelightOn);
  ASSERT_TRUE(b.ui().release("Otobusler/Bus0/Canvas/Fren"));
  for (auto* r : b.c().arkaFarlar) EXPECT_EQ(r->sharedMaterial(), b.c().brakelightOff);
  EXPECT_EQ(brake->value(), 0.0f);
  // Standing still: the release used up the valve for 15 s.
  EXPECT_FALSE(b.c().ventil);
  const int shots = b.a().m_ventil1->oneShotCount() + b.a().m_ventil2->oneShotCount();
  b.c().PedalBirak();
  EXPECT_EQ(b.a().m_ventil1->oneShotCount() + b.a().m_ventil2->oneShotCount(), shots);
  const double released = b.engine().clock().time;
  b.runUntil(released + 15.0 - 0.1);
  EXPECT_FALSE(b.c().ventil);
  b.runUntil(released + 15.0 + 0.05);
  EXPECT_TRUE(b.c().ventil);

  // Over many releases at a standstill all three outcomes turn up, each volume 0.3.
  int v1 = 0, v2 = 0, none = 0;
  for (int i = 0; i < 60; ++i) {
    const int a1 = b.a().m_ventil1->oneShotCount(), a2 = b.a().m_ventil2->oneShotCount();
    b.c().ventil = true;
    b.c().PedalBirak();
    if (b.a().m_ventil1->oneShotCount() > a1) {
      ++v1;
      EXPECT_FLOAT_EQ(b.a().m_ventil1->lastOneShot().volume, 0.3f);
      EXPECT_EQ(b.a().m_ventil1->lastOneShot().clip, b.a().busVentil1);
    } else if (b.a().m_ventil2->oneShotCount() > a2) {
      ++v2;
      EXPECT_EQ(b.a().m_ventil2->lastOneShot().clip, b.a().busVentil2);
    } else {
      ++none;
    }
  }
  EXPECT_GT(v1, 5);
  EXPECT_GT(v2, 5);
  EXPECT_GT(none, 5);

  // Moving at 0.4 m/s or more: no valve and the flag stays as it was.
  b.c().gaz->setValue(1);
  b.steps(100);
  ASSERT_GE(b.c().currentSpeed, 4.0f);
  b.c().ventil = true;
  const int before = b.a().m_ventil1->oneShotCount() + b.a().m_ventil2->oneShotCount();
  b.c().PedalBirak();
  EXPECT_TRUE(b.c().ventil);
  EXPECT_EQ(b.a().m_ventil1->oneShotCount() + b.a().m_ventil2->oneShotCount(), before);
  EXPECT_EQ(b.c().gaz->value(), 0.0f);
}

TEST(BusSteering, WheelModeTakesTheAxisAsDegreesEveryStep) {
  Bus b(0);
  EXPECT_TRUE(b.c().steerCanvas->activeSelf());
  EXPECT_FALSE(b.c().oklarA->activeSelf());
  EXPECT_FALSE(b.c().oklarB->activeSelf());
  ASSERT_TRUE(b.ui().setAxis("Horizontal", 20));
  b.steps(1);
  EXPECT_FLOAT_EQ(b.c().steering, 20);
  EXPECT_FLOAT_EQ(b.wheel(0, true).steerAngle(), 20);
  EXPECT_EQ(b.wheel(1, true).steerAngle(), 0);  // the rear axle does not steer
  EXPECT_NEAR(b.yaw(&b.c().direksiyon->transform()), 320.0f, 1e-2f);  // 20 x 16 = 320
  ASSERT_TRUE(b.ui().setAxis("Horizontal", -5));
  b.steps(1);
  EXPECT_FLOAT_EQ(b.c().steering, -5);
}

TEST(BusSteering, ArrowModeAtAStandstill) {
  Bus b(1);
  EXPECT_FALSE(b.c().steerCanvas->activeSelf());
  EXPECT_TRUE(b.c().oklarA->activeSelf());
  ASSERT_TRUE(b.ui().press("Otobusler/Bus0/Canvas/SagOk"));
  b.steps(10);
  EXPECT_NEAR(b.c().steering, 2.0f, 1e-3f);  // 0.2 a step
  b.steps(200);
  // The limit comes before the increment: the wheels get 35.2 every step.
  EXPECT_NEAR(b.c().steering, 35.2f, 1e-3f);
  EXPECT_NEAR(b.wheel(0, false).steerAngle(), 35.2f, 1e-3f);
  ASSERT_TRUE(b.ui().release("Otobusler/Bus0/Canvas/SagOk"));
  b.steps(20);
  // Released at a standstill it stays turned, at the limit (no return without speed).
  EXPECT_NEAR(b.c().steering, 35.0f, 1e-2f);
  ASSERT_TRUE(b.ui().press("Otobusler/Bus0/Canvas/SolOk"));
  b.steps(1);
  EXPECT_NEAR(b.c().steering, 34.8f, 1e-2f);  // limited to 35, then -0.2
}

TEST(BusSteering, ArrowModeWhileMovingFollowsTheSpeedTerms) {
  Bus b(1);
  b.c().gaz->setValue(1);
  b.steps(150);
  // A held arrow's step keeps its sign and shrinks with speed: half of it at 70 speed units.
  auto step = [&](float dondurme) { return dondurme / (1 + b.c().currentSpeed / 70); };
  b.c().SagBas();
  for (int i = 0; i < 5; ++i) {
    const float before = engine::clampf(b.c().steering, -35, 35);
    b.steps(1);
    EXPECT_NEAR(b.c().steering, before + step(0.2f), 1e-4f);
  }
  b.c().Birak();
  for (int i = 0; i < 5; ++i) {
    const float before = engine::clampf(b.c().steering, -35, 35);
    b.steps(1);
    const float k = engine::clamp01(b.c().currentSpeed / 1000);
    EXPECT_NEAR(b.c().steering, before - before * k, 1e-4f);
  }
  b.c().SolBas();
  const float before = engine::clampf(b.c().steering, -35, 35);
  b.steps(1);
  EXPECT_NEAR(b.c().steering, before + step(-0.2f), 1e-4f);
  // Both held: the last pressed arrow's step.
  b.c().SagBas();
  b.c().SolBas();
  const float both = engine::clampf(b.c().steering, -35, 35);
  b.steps(1);
  EXPECT_NEAR(b.c().steering, both + step(-0.2f), 1e-4f);
}

TEST(BusSteering, PositiveSteeringTurnsRight) {
  Bus b(0);
  b.ui().setAxis("Horizontal", 25);
  b.c().gaz->setValue(1);
  b.steps(400);
  EXPECT_GT(b.bus().object().transform().position().x, 1.0f);
}

TEST(BusSound, OnlyTheDrivingLoopsPlayAfterStartUpAndRainAddsItsLoop) {
  for (int hava : {0, 1}) {
    Bus b(0, hava);
    PlayerAudio& a = b.a();
    EXPECT_EQ(a.m_busSound->state(), PlayState::Playing);
    EXPECT_EQ(a.m_busEngine->state(), PlayState::Playing);
    for (auto* s : {a.m_busHorn, a.m_busSignal, a.m_busWiper, a.m_busTek, a.m_checkSound,
                    a.m_successSound, a.m_ventil1, a.m_ventil2}) {
      EXPECT_EQ(s->state(), PlayState::Stopped) << s->clip()->name;
      EXPECT_TRUE(s->loop());
      EXPECT_EQ(s->volume(), 1.0f);
    }
    if (hava == 1) {
      ASSERT_NE(a.m_rainSound, nullptr);
      EXPECT_EQ(a.m_rainSound->state(), PlayState::Playing);
      EXPECT_EQ(a.m_rainSound->clip(), a.rainSound);
    } else {
      EXPECT_EQ(a.m_rainSound, nullptr);
    }
  }
}

TEST(BusEquipment, IndicatorTable) {
  Bus b;
  auto& c = b.c();
  auto lit = [&](const std::vector<engine::MeshRenderer*>& lamps) {
    return lamps.front()->sharedMaterial() == c.lrsignalOn;
  };
  auto tick = [&] { return b.a().m_busSignal->state(); };
  c.SolSinyal();
  EXPECT_EQ(c.Sinyal, SimpleCarController::solacik);
  EXPECT_TRUE(lit(c.solSinyal));
  EXPECT_FALSE(lit(c.sagSinyal));
  EXPECT_EQ(tick(), PlayState::Playing);
  c.Dortluler();  // hazards over the left indicator: both sides lit
  EXPECT_EQ(c.Sinyal, SimpleCarController::dortluacik);
  EXPECT_TRUE(lit(c.solSinyal) && lit(c.sagSinyal));
  c.SolSinyal();  // left over hazards: the right side goes dark, the tick plays again
  const uint32_t starts = b.a().m_busSignal->startCount();
  EXPECT_EQ(c.Sinyal, SimpleCarController::solacik);
  EXPECT_FALSE(lit(c.sagSinyal));
  EXPECT_EQ(starts, b.a().m_busSignal->startCount());
  c.SagSinyal();
  EXPECT_EQ(c.Sinyal, SimpleCarController::sagacik);
  EXPECT_TRUE(lit(c.sagSinyal));
  EXPECT_FALSE(lit(c.solSinyal));
  c.Dortluler();
  c.Dortluler();  // again: everything dark and the tick paused
  EXPECT_EQ(c.Sinyal, SimpleCarController::hepsikapali);
  EXPECT_FALSE(lit(c.solSinyal) || lit(c.sagSinyal));
  EXPECT_EQ(tick(), PlayState::Paused);
  c.SagSinyal();
  c.SagSinyal();
  EXPECT_EQ(c.Sinyal, SimpleCarController::hepsikapali);
  EXPECT_EQ(tick(), PlayState::Paused);
}

TEST(BusEquipment, TheLitIndicatorPulsesOnGameTime) {
  Bus b;
  b.c().SolSinyal();
  auto emission = [&] { return b.c().lrsignalOn->emission; };
  b.runUntil(2.5);
  EXPECT_NEAR(emission().x, 16, 1e-3f);
  EXPECT_NEAR(emission().y, 16, 1e-3f);
  EXPECT_NEAR(emission().z, 4, 1e-3f);
  EXPECT_NEAR(emission().w, 4, 1e-3f);
  b.runUntil(3.0);
  EXPECT_NEAR(emission().x, 0, 1e-3f);
  EXPECT_NEAR(emission().w, 0, 1e-3f);
  b.runUntil(3.26);
  EXPECT_NEAR(emission().w, 2.08f, 1e-2f);
  // Switched off, the glow keeps its last value.
  b.c().SolSinyal();
  const engine::Color last = emission();
  b.steps(7);
  EXPECT_EQ(emission(), last);
}

TEST(BusEquipment, HeadLampsToggleTheLampsAndTheBeam) {
  Bus b;
  b.c().OnFarlar();
  EXPECT_EQ(b.c().onFarlar[0]->sharedMaterial(), b.c().headlightOn);
  EXPECT_EQ(b.c().OnIsik->intensity, 5.0f);
  b.c().OnFarlar();
  EXPECT_EQ(b.c().onFarlar[1]->sharedMaterial(), b.c().headlightOff);
  EXPECT_EQ(b.c().OnIsik->intensity, 0.0f);
}

TEST(BusEquipment, WiperAndDoorButtonsLockForTheirTime) {
  Bus b;
  const char* wiper = "Otobusler/Bus0/Canvas/Silecek";
  const char* door = "Otobusler/Bus0/Canvas/Kapi";
  ASSERT_TRUE(b.ui().tap(wiper));
  ASSERT_TRUE(b.ui().tap(door));
  const double t0 = b.engine().clock().time;
  EXPECT_TRUE(b.c().silecekB);
  EXPECT_TRUE(b.c().kapiB);  // open from the moment of the press
  EXPECT_EQ(b.a().m_busWiper->state(), PlayState::Playing);
  EXPECT_FLOAT_EQ(b.a().m_busWiper->volume(), 0.8f);
  EXPECT_EQ(b.a().m_busTek->lastOneShot().clip, b.a().busDoor);
  EXPECT_FLOAT_EQ(b.a().m_busTek->lastOneShot().volume, 0.8f);
  // Locked: taps are refused and change nothing.
  EXPECT_FALSE(b.c().WiperButton->interactable());
  EXPECT_FALSE(b.ui().tap(wiper));
  EXPECT_FALSE(b.ui().tap(door));
  EXPECT_TRUE(b.c().silecekB);
  b.runUntil(t0 + 2.9);
  EXPECT_FALSE(b.c().WiperButton->interactable());
  b.runUntil(t0 + 3.05);
  EXPECT_TRUE(b.c().WiperButton->interactable());
  EXPECT_FALSE(b.c().KapiButton->interactable());
  b.runUntil(t0 + 3.55);
  EXPECT_TRUE(b.c().KapiButton->interactable());
  // The animation controllers toggled on their triggers.
  EXPECT_TRUE(b.c().Silecekler->isInState("Acik"));
  EXPECT_TRUE(b.c().solkapilar[0]->isInState("Acik"));
  EXPECT_TRUE(b.c().sagkapilar[0]->isInState("Acik"));
  ASSERT_TRUE(b.ui().tap(wiper));
  ASSERT_TRUE(b.ui().tap(door));
  EXPECT_FALSE(b.c().silecekB);
  EXPECT_FALSE(b.c().kapiB);
  EXPECT_EQ(b.a().m_busWiper->state(), PlayState::Paused);
  b.steps(1);
  EXPECT_TRUE(b.c().Silecekler->isInState("Kapali"));
  EXPECT_TRUE(b.c().solkapilar[0]->isInState("Kapali"));
}

TEST(BusEquipment, HornSoundsWhileHeldAndTheWarningClosers) {
  Bus b;
  ASSERT_TRUE(b.ui().press("Otobusler/Bus0/Canvas/Korna"));
  EXPECT_EQ(b.a().m_busHorn->state(), PlayState::Playing);
  ASSERT_TRUE(b.ui().release("Otobusler/Bus0/Canvas/Korna"));
  EXPECT_EQ(b.a().m_busHorn->state(), PlayState::Paused);
  b.c().Uyari->setActive(true);
  b.c().binenYolcu = 3;
  b.c().UyariKapat();
  EXPECT_FALSE(b.c().Uyari->activeSelf());
  EXPECT_EQ(b.c().binenYolcu, 3);
  b.c().Uyari->setActive(true);
  b.c().UyariKapat2();
  EXPECT_FALSE(b.c().Uyari->activeSelf());
  EXPECT_EQ(b.c().binenYolcu, 0);
}

TEST(BusActivation, PublishesShowsTheOverlayAndChoosesTheWarningLanguage) {
  DriveFixture f;
  f.prefs().setInt(keys::OtobusSec, 0);
  f.prefs().setString(keys::dilsecimi, "tr");
  engine::LogCapture log;
  f.start();
  EXPECT_EQ(log.count("dilsecimiyaptm"), 1);
  EXPECT_TRUE(f.bus().canvas->activeInHierarchy());
  EXPECT_EQ(f.bus().aktifDil()[1], "Kaza Yaptınız!");
  EXPECT_EQ(SimpleCarController::rg->centerOfMass(), f.bus().cofmass);
}
