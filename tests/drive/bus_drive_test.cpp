// Each of the six buses in the real drive scene: chosen by the stored "OtobusSec", complete, and
// tuned so that full throttle and a full brake feel like a city bus.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "content/tuning.h"
#include "drive_fixture.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/PlayerAudio.h"
#include "game/keys.h"

using drive_test::Drive;

namespace {

// The seat counts the garage advertises, bus number = index.
constexpr int kCapacity[content::kBusCount] = {23, 27, 27, 27, 32, 27};

float planarDistance(engine::Vec3 a, engine::Vec3 b) {
  return glm::length(engine::Vec2(a.x - b.x, a.z - b.z));
}

}  // namespace

class EachBus : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    n = GetParam();
    d.prefs().setInt(keys::OtobusSec, n);
    d.start();
  }
  std::string path(const std::string& rest) const { return "Bus" + std::to_string(n) + rest; }
  int n = 0;
  Drive d;
};

TEST_P(EachBus, IsTheOnlyActiveBusAndIsComplete) {
  for (int i = 0; i < content::kBusCount; ++i)
    EXPECT_EQ(d.object("Bus" + std::to_string(i)).activeInHierarchy(), i == n) << "bus " << i;
  SimpleCarController& c = d.bus(n);
  EXPECT_EQ(SimpleCarController::player, &c.object());
  EXPECT_EQ(SimpleCarController::rg, c.object().getComponent<engine::RigidBody>());
  EXPECT_TRUE(c.object().hasTag("Player"));

  EXPECT_EQ(static_cast<int>(c.Koltuk.size()), kCapacity[n]);
  for (size_t i = 1; i < c.Koltuk.size(); ++i)
    EXPECT_GT(glm::length(c.Koltuk[i]->position() - c.Koltuk[i - 1]->position()), 0.3f)
        << "seat " << i << " sits on seat " << i - 1;
  ASSERT_EQ(c.YolcuHedef.size(), 2u);
  EXPECT_TRUE(c.YolcuHedef[0]->isChildOf(c.transform()));
  EXPECT_TRUE(c.target->isChildOf(c.transform()));

  // Axles: steering in front, driven behind it, brakes on all; each wheel poses its visual.
  ASSERT_GE(c.axleInfos.size(), 2u);
  EXPECT_TRUE(c.axleInfos.front().steering);
  EXPECT_FALSE(c.axleInfos.front().motor);
  EXPECT_TRUE(c.axleInfos[1].motor);
  for (const AxleInfo& a : c.axleInfos) {
    EXPECT_TRUE(a.brake);
    for (engine::Wheel* w : {a.leftWheel, a.rightWheel}) {
      ASSERT_NE(w, nullptr);
      ASSERT_GT(w->transform().childCount(), 0);
      EXPECT_NE(w->transform().child(0).object().getComponent<engine::MeshRenderer>(), nullptr);
    }
  }
  // Everything the equipment and the camera reach for is there.
  EXPECT_FALSE(c.solSinyal.empty());
  EXPECT_FALSE(c.sagSinyal.empty());
  EXPECT_FALSE(c.onFarlar.empty());
  EXPECT_FALSE(c.arkaFarlar.empty());
  EXPECT_FALSE(c.geriSinyal.empty());
  EXPECT_FALSE(c.solkapilar.empty());
  EXPECT_FALSE(c.sagkapilar.empty());
  EXPECT_FALSE(c.hatText.empty());
  for (auto* p : {c.needle, c.needle2, c.target, c.ictarget, c.distarget}) EXPECT_NE(p, nullptr);
  for (auto* o :
       {c.direksiyon, c.sofor, c.rainObj, c.canvas, c.Uyari, c.oklarA, c.oklarB, c.steerCanvas})
    EXPECT_NE(o, nullptr);
  EXPECT_NE(c.Silecekler, nullptr);
  EXPECT_NE(c.OnIsik, nullptr);
  EXPECT_EQ(c.OnIsik->intensity, 0.0f);
  EXPECT_NE(c.uyariTxt, nullptr);
  EXPECT_FALSE(c.rainObj->activeSelf());
  EXPECT_FALSE(c.Uyari->activeSelf());

  // The overlay is up in steering-wheel mode, and the camera rig found this bus.
  EXPECT_TRUE(c.canvas->activeInHierarchy());
  EXPECT_TRUE(c.steerCanvas->activeInHierarchy());
  EXPECT_FALSE(c.oklarA->activeInHierarchy());
  EXPECT_EQ(c.vites->value(), 1.0f);
  EXPECT_EQ(c.fren->maxValue(), content::defaultBusTunings()[static_cast<size_t>(n)].brakeMax);
  auto* rig = d.scene().findFirst<CameraFollow>();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->PlayerScp, &c);
  EXPECT_EQ(OyunKurulum::oyunscp->rain, c.rainObj);
}

TEST_P(EachBus, FullThrottleReaches36KmhInTenToTwentySecondsAndFullBrakeStopsWithin25m) {
  SimpleCarController& c = d.bus(n);
  d.frames(50);  // settle on the springs
  EXPECT_LT(c.currentSpeed, 1.0f) << "the bus creeps while standing";

  const engine::Vec3 start = c.transform().position();
  ASSERT_TRUE(d.ui().setSlider(path("/Canvas/Gaz"), 1.0f));
  const double t0 = d.now();
  while (c.currentSpeed < 100.0f && d.now() - t0 < 30.0) d.frames(1);
  const double accel = d.now() - t0;
  EXPECT_GE(accel, 10.0);
  EXPECT_LE(accel, 20.0);
  EXPECT_LT(std::fabs(c.transform().position().x - start.x), 0.5f) << "pulls to one side";

  ASSERT_TRUE(d.ui().setSlider(path("/Canvas/Gaz"), 0.0f));
  ASSERT_TRUE(d.ui().setSlider(path("/Canvas/Fren"), c.fren->maxValue()));
  const engine::Vec3 braking = c.transform().position();
  const double t1 = d.now();
  while (c.currentSpeed > 0.5f && d.now() - t1 < 30.0) d.frames(1);
  const float distance = planarDistance(c.transform().position(), braking);
  EXPECT_LE(distance, 25.0f);
  EXPECT_LT(c.currentSpeed, 0.5f);
  // Held on the brake it stays put.
  const engine::Vec3 stopped = c.transform().position();
  d.frames(100);
  EXPECT_LT(planarDistance(c.transform().position(), stopped), 0.05f);
  EXPECT_GT(c.transform().up().y, 0.99f) << "tipped over";

  std::printf("bus %d: 0-100 speed units in %.2f s over %.1f m; stop from 100 in %.2f s, %.2f m\n",
              n, accel, planarDistance(braking, start), d.now() - t1, distance);
}

INSTANTIATE_TEST_SUITE_P(Buses, EachBus, ::testing::Range(0, content::kBusCount),
                         [](const auto& p) { return "Bus" + std::to_string(p.param); });

// The chase camera's presets orbit at this bus's distance: none may sink under the road.
TEST_P(EachBus, CameraPresetsStayAboveTheRoad) {
  auto& rig = *d.scene().findFirst<CameraFollow>();
  for (const char* preset : {"Kamera1", "Kamera2", "Kamera3", "Kamera4"}) {
    ASSERT_TRUE(d.ui().tap(path(std::string("/Canvas/") + preset)));
    d.frames(150);
    EXPECT_GT(rig.transform().position().y, 0.5f) << preset;
  }
}
