// Serving a stop: when the bus's stand in a stop zone schedules the drop-off, who leaves and
// where, fares, messages in the chosen language, and the shared warning panel's closings.

#include <gtest/gtest.h>

#include "game/keys.h"
#include "lines_fixture.h"

namespace lines_test {
namespace {

// A line of six points 40 m apart: stop 2 picks up and drops, 3 drops only, 4 is the last stop.
struct Served {
  Stage st{{straightLine(6, 1)}};
  Carrier* carrier = nullptr;

  explicit Served(const char* language = nullptr) {
    if (language) st.prefs().setString(keys::dilsecimi, language);
    st.start();
    st.startLine();
    engine::RigidBody& rb = Stage::need(SimpleCarController::rg);
    rb.setKinematic(true);
    carrier = &st.bus().object().addComponent<Carrier>();
  }
  Vec3 point(int i) { return st.stops().HedefNoktalar[static_cast<size_t>(i)]->position(); }
  // Puts the bus in the lane beside point i, moving north at `speed` m/s.
  void standAt(int i, float speed = 0.0f) {
    const Vec3 p = point(i);
    st.placeBus({p.x - 3.6f, 0.05f, p.z});
    carrier->velocity = {0, 0, speed};
  }
  void seat(int n) {
    for (int k = 0; k < n; ++k) st.seatOne();
  }
};

struct Stand {
  const char* name;
  float speed;  // m/s
  bool doorsOpen;
  bool served;
};

class StopCondition : public ::testing::TestWithParam<Stand> {};

TEST_P(StopCondition, TheDropOffNeedsASpeedBelowOneWithOpenDoors) {
  const Stand c = GetParam();
  Served s;
  s.seat(2);
  s.st.setDoors(c.doorsOpen);
  s.standAt(3, c.speed);
  s.st.run(1.6);
  EXPECT_EQ(s.st.bus().KoltukIndex, c.served ? 1 : 2);
  EXPECT_EQ(s.st.bus().inebilir, !c.served);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopCondition,
                         ::testing::Values(Stand{"Creeping", 0.95f, true, true},
                                           Stand{"TooFast", 1.05f, true, false},
                                           Stand{"DoorsShut", 0.0f, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Stops, OpeningTheDoorsAfterStoppingServesTheStopOnceForEachEntry) {
  Served s;
  s.seat(4);
  SimpleCarController& bus = s.st.bus();
  s.st.setDoors(false);
  s.standAt(3);
  s.st.run(2.0);
  EXPECT_EQ(bus.KoltukIndex, 4);
  s.st.setDoors(true);  // the first step with open doors schedules; 1 s later riders leave
  s.st.run(0.9);
  EXPECT_EQ(bus.KoltukIndex, 4);
  s.st.run(0.2);
  EXPECT_EQ(bus.KoltukIndex, 3);  // four aboard: one leaves
  s.st.run(5.0);                  // standing on serves nothing more
  EXPECT_EQ(bus.KoltukIndex, 3);

  // Out of the zone and back in: served again.
  s.standAt(0);
  s.st.run(0.2);
  s.standAt(3);
  s.st.run(1.2);
  EXPECT_EQ(bus.KoltukIndex, 2);
}

TEST(Stops, ThreeRidersAtADropOffStopLeaveOneTheFirstSeatedByTheStop) {
  Served s("tr");
  s.seat(3);
  SimpleCarController& bus = s.st.bus();
  engine::SceneObject* first = bus.binmisyolcu.front();
  engine::SceneObject* second = bus.binmisyolcu[1];
  s.standAt(3);
  s.st.run(1.1);
  ASSERT_EQ(bus.KoltukIndex, 2);
  EXPECT_EQ(bus.binmisyolcu.front(), second);
  EXPECT_FLOAT_EQ(SimpleCarController::yolcugelir, 20.0f);
  EXPECT_EQ(bus.uyariTxt->text(), "İnen Yolcu 1");
  EXPECT_TRUE(bus.Uyari->activeSelf());
  // Set down on the stop's kerb beside the bus (see below), at the stop's height; standing up.
  const Vec3 at = first->transform().position(), stop = s.point(3);
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_GE(at.x, stop.x);
  EXPECT_LE(glm::length(Vec3(at.x - stop.x, 0, at.z - stop.z)), 8.0f);
  EXPECT_FLOAT_EQ(at.y, stop.y);
  s.st.frames(1);
  EXPECT_TRUE(Stage::need(first->getComponent<engine::Animator>()).isInState("Kalk"));
  // A set-down rider never boards again, though the bus stands by with open doors.
  s.st.run(3.0);
  EXPECT_EQ(first->parent(), nullptr);
}

TEST(Stops, AtTheLastStopEveryRiderLeavesAndAnEmptyBusStillHearsTheMessage) {
  {
    Served s;
    s.seat(5);
    s.standAt(4);
    s.st.run(1.1);
    EXPECT_EQ(s.st.bus().KoltukIndex, 0);
    EXPECT_TRUE(s.st.bus().binmisyolcu.empty());
    EXPECT_FLOAT_EQ(SimpleCarController::yolcugelir, 100.0f);
    EXPECT_EQ(s.st.bus().uyariTxt->text(), "Dropping Passenger 5");
  }
  {
    Served s;
    s.st.setDoors(true);
    s.standAt(4);
    s.st.run(1.1);
    EXPECT_TRUE(s.st.bus().Uyari->activeSelf());
    EXPECT_EQ(s.st.bus().uyariTxt->text(), "Dropping Passenger 0");
    EXPECT_FLOAT_EQ(SimpleCarController::yolcugelir, 0.0f);
  }
}

// Every rider set down at the last stop steps off onto the pavement clear of where the stop's
// waiting row stands (six, the most a stop has), of the boarding door and of each other.
TEST(Stops, RidersSetDownStandClearOfTheWaitingRowTheDoorAndEachOther) {
  Served s;
  s.seat(8);
  SimpleCarController& bus = s.st.bus();
  const std::vector<engine::SceneObject*> riders = bus.binmisyolcu;
  s.standAt(4);
  s.st.frames(1);
  DurakController& dc = s.st.stops();
  const engine::Transform& point = *dc.HedefNoktalar[4];
  const float kapi =
      bus.object().transform().inverseTransformPoint(bus.YolcuHedef[0]->position()).z;
  std::vector<Vec3> row;
  for (int i = 0; i < 6; ++i)
    for (float nudge : {-0.5f, 0.5f})
      row.push_back(bekleyisYeri(point, dc.Cepler[4], i, 6, nudge, nudge, kapi));
  s.st.run(1.1);
  ASSERT_TRUE(bus.binmisyolcu.empty());
  auto ground = [](Vec3 a, Vec3 b) { return glm::length(Vec3(a.x - b.x, 0, a.z - b.z)); };
  for (size_t i = 0; i < riders.size(); ++i) {
    const Vec3 at = riders[i]->transform().position();
    SCOPED_TRACE("rider " + std::to_string(i));
    EXPECT_GE(at.x, s.point(4).x) << "on the pavement, not in the road";
    for (Vec3 r : row) EXPECT_GE(ground(at, r), YolcuHareket::kAralik);
    EXPECT_GE(ground(at, bus.YolcuHedef[0]->position()), 1.5f);
    for (size_t j = i + 1; j < riders.size(); ++j)
      EXPECT_GE(ground(at, riders[j]->transform().position()), YolcuHareket::kAralik);
  }
}

TEST(Stops, AnEmptyBusAtADropOffStopShowsNothing) {
  Served s;
  s.st.setDoors(true);
  s.standAt(3);
  s.st.run(1.1);
  EXPECT_FALSE(s.st.bus().Uyari->activeSelf());
  EXPECT_FALSE(s.st.bus().inebilir);  // the stop was served, with nobody to set down
}

TEST(Stops, EveryClosingHidesThePanelWhateverItShows) {
  Served s("de");
  SimpleCarController& bus = s.st.bus();
  const double t0 = s.st.now();
  bus.KazaYaptiniz();
  EXPECT_EQ(bus.uyariTxt->text(), "Du bist abgestürzt!");
  s.st.run(2.0);
  bus.YolcuIndirSon();  // nobody aboard: the message with 0
  EXPECT_EQ(bus.uyariTxt->text(), "Passagier aussteigen 0");
  s.st.run(t0 + 3.55 - s.st.now());
  EXPECT_FALSE(bus.Uyari->activeSelf());  // the crash message's closing
  s.st.run(2.1);                          // the drop-off's own closing finds it hidden
  EXPECT_FALSE(bus.Uyari->activeSelf());
}

}  // namespace
}  // namespace lines_test
