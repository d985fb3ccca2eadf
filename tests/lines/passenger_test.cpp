// Passengers: when they start walking, how they pass their waypoints, which seat they take,
// what a full bus does, and the boarding message's count and closing.

#include <gtest/gtest.h>

#include "lines_fixture.h"

namespace lines_test {
namespace {

engine::SceneObject& takeFromPool(Stage& st) { return st.spare(); }

bool walking(engine::SceneObject& p) {
  auto& a = Stage::need(p.getComponent<engine::Animator>());
  return a.getBool("YurumeB") && a.applyRootMotion();
}

struct Approach {
  const char* name;
  float distance;  // metres from the bus's origin
  bool doorsOpen;
  bool walks;
};

class Boarding : public ::testing::TestWithParam<Approach> {};

TEST_P(Boarding, APassengerWalksOnlyWhenTheBusIsCloseWithOpenDoors) {
  const Approach a = GetParam();
  Stage st({straightLine(6, 1)});
  st.start();
  st.setDoors(a.doorsOpen);
  st.frames(1);
  const Vec3 bus = st.bus().object().transform().position();
  engine::SceneObject& p = takeFromPool(st);
  // Beside the bus on its kerb side, level with its origin.
  p.transform().setPosition(bus + Vec3(a.distance, 0, 0));
  p.setActive(true);
  st.frames(1);
  EXPECT_EQ(walking(p), a.walks);
  const Vec3 before = p.transform().position();
  st.frames(10);
  EXPECT_EQ(glm::length(p.transform().position() - before) > 0.1f, a.walks);
}

INSTANTIATE_TEST_SUITE_P(Passengers, Boarding,
                         ::testing::Values(Approach{"Near", 4.99f, true, true},
                                           Approach{"JustTooFar", 5.01f, true, false},
                                           Approach{"DoorsClosed", 2.0f, false, false}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Passengers, AWaypointIsPassedOnlyWithinAQuarterMetre) {
  for (auto [offset, next] : {std::pair{0.249f, 1}, std::pair{0.2501f, 0}}) {
    Stage st({straightLine(6, 1)});
    st.start();
    st.setDoors(true);
    engine::SceneObject& p = takeFromPool(st);
    const Vec3 door = st.bus().YolcuHedef[0]->position();
    p.transform().setPosition(door + Vec3(0, 0, offset));
    p.setActive(true);
    st.frames(1);
    EXPECT_EQ(Stage::need(p.getComponent<YolcuHareket>()).hedefIndex, next) << offset;
  }
}

TEST(Passengers, SeatsFillInOrderAndTheNextTakesTheSeatARiderLeftFree) {
  Stage st({straightLine(8, 2)});
  st.start();
  SimpleCarController& bus = st.bus();
  std::vector<engine::SceneObject*> riders;
  for (int i = 0; i < 3; ++i) riders.push_back(&st.seatOne());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(riders[static_cast<size_t>(i)]->parent(), &bus.Koltuk[static_cast<size_t>(i)]->object());
    EXPECT_TRUE(Stage::need(riders[static_cast<size_t>(i)]->getComponent<YolcuHareket>()).binmis);
  }
  EXPECT_EQ(bus.KoltukIndex, 3);
  EXPECT_EQ(bus.binmisyolcu, riders);
  // Riders walk to their seats and then ride with the bus.
  st.run(8.0);
  for (engine::SceneObject* r : riders)
    EXPECT_TRUE(Stage::need(r->getComponent<YolcuHareket>()).oturuyor());
  st.placeBus({0, 0.05f, 10});
  st.frames(1);
  EXPECT_LT(glm::length(riders[1]->transform().position() - bus.Koltuk[1]->position()), 1e-3f);

  bus.YolcuIndir();  // three aboard: exactly one leaves, the first seated
  EXPECT_EQ(riders[0]->parent(), nullptr);
  EXPECT_EQ(bus.KoltukIndex, 2);
  // The seat left free is the newcomer's, not the seat count's (seat 2, where the third rider
  // still sits); the one after takes the next seat nobody holds.
  engine::SceneObject& next = st.seatOne();
  EXPECT_EQ(next.parent(), &bus.Koltuk[0]->object());
  EXPECT_EQ(st.seatOne().parent(), &bus.Koltuk[3]->object());
  EXPECT_EQ(riders[2]->parent(), &bus.Koltuk[2]->object());
  EXPECT_EQ(bus.KoltukIndex, 4);
}

TEST(Passengers, WithNoSeatLeftAPassengerWaitsAndBoardsOnceOneIsFree) {
  Stage st({straightLine(6, 1)});
  st.start();
  SimpleCarController& bus = st.bus();
  bus.Koltuk.resize(1);  // a bus with one seat
  engine::SceneObject& first = st.seatOne();
  ASSERT_EQ(first.parent(), &bus.Koltuk[0]->object());
  engine::SceneObject& second = st.seatOne();
  st.frames(20);
  auto& w = Stage::need(second.getComponent<YolcuHareket>());
  EXPECT_FALSE(w.binmis);
  EXPECT_FALSE(second.transform().isChildOf(bus.object().transform()));
  EXPECT_FALSE(walking(second));
  EXPECT_EQ(bus.KoltukIndex, 1);

  bus.YolcuIndirSon();
  st.frames(1);
  EXPECT_TRUE(w.binmis);
  EXPECT_EQ(second.parent(), &bus.Koltuk[0]->object());
}

TEST(Passengers, AStopsWaitingPassengersWalkAboardTogether) {
  Stage st({straightLine(6, 1)});
  st.start();
  st.startLine();
  SimpleCarController& bus = st.bus();
  // Stand the bus in the lane beside stop 1 (3.6 m east of the lane), doors open.
  const Vec3 stop = st.stops().HedefNoktalar[1]->position();
  st.placeBus({stop.x - 3.6f, 0.05f, stop.z});
  st.frames(5);
  size_t waiting = 0;
  for (const auto& o : st.scene().objects())
    if (o->getComponent<YolcuHareket>() && o->activeInHierarchy() &&
        glm::length(o->transform().position() - stop) < 2.0f)
      ++waiting;
  ASSERT_GE(waiting, 2u);  // a pick-up-only stop
  st.setDoors(true);
  st.run(3.0);
  int walkingNow = 0;
  for (const auto& o : st.scene().objects())
    if (YolcuHareket* w = o->getComponent<YolcuHareket>();
        w && o->activeInHierarchy() && !w->binmis && walking(*o))
      ++walkingNow;
  EXPECT_GE(walkingNow + bus.KoltukIndex, 2) << "passengers walk at the same time";
  st.run(12.0);
  EXPECT_EQ(static_cast<size_t>(bus.KoltukIndex), waiting);
  for (engine::SceneObject* r : bus.binmisyolcu)
    EXPECT_TRUE(Stage::need(r->getComponent<engine::Animator>()).isInState("Otur"));
}

TEST(Passengers, WalkersQueueBehindEachOtherInsteadOfWalkingThrough) {
  Stage st({straightLine(6, 1)});
  st.start();
  SimpleCarController& bus = st.bus();
  st.setDoors(true);
  st.frames(1);
  // Three passengers fanned out on the pavement, all making for the door: their paths meet
  // there, so the later ones must wait for the way to clear.
  const Vec3 door = bus.YolcuHedef[0]->position();
  const Vec3 out = bus.object().transform().right();
  const Vec3 along = bus.object().transform().forward();
  std::vector<engine::SceneObject*> file;
  const float spread[] = {0.0f, 0.7f, -0.8f};
  for (int i = 0; i < 3; ++i) {
    engine::SceneObject& p = st.spare();
    p.transform().setPosition(door + out * (1.5f + 0.35f * static_cast<float>(i)) +
                              along * spread[i]);
    p.setActive(true);
    file.push_back(&p);
  }
  float closest = 1e9f;
  for (int f = 0; f < 400 && bus.KoltukIndex < 3; ++f) {
    st.frames(1);
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        if (Stage::need(file[static_cast<size_t>(i)]->getComponent<YolcuHareket>()).binmis ||
            Stage::need(file[static_cast<size_t>(j)]->getComponent<YolcuHareket>()).binmis)
          continue;  // seated
        Vec3 d = file[static_cast<size_t>(i)]->transform().position() -
                 file[static_cast<size_t>(j)]->transform().position();
        d.y = 0;
        closest = std::min(closest, glm::length(d));
      }
  }
  EXPECT_EQ(bus.KoltukIndex, 3);
  // They never walk into one another (without waiting their turn they come within 0.36 m).
  EXPECT_GE(closest, 0.45f);
  // The file boards in its order.
  EXPECT_EQ(bus.binmisyolcu, file);
}

TEST(Passengers, TheBoardingMessageCountsABurstAndClosesAfterItsFirst) {
  Stage st({straightLine(8, 2)});
  st.start();
  SimpleCarController& bus = st.bus();
  const double t0 = st.now();
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    st.seatOne();
    shown.push_back(bus.uyariTxt->text());
    st.run(1.0 - Stage::kStep);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Boarding Passenger 1", "Boarding Passenger 2",
                                             "Boarding Passenger 3"}));
  st.run(t0 + 3.6 - st.now());
  EXPECT_FALSE(bus.Uyari->activeSelf());
  EXPECT_EQ(bus.binenYolcu, 0);
  st.run(t0 + 4.0 - st.now());
  st.seatOne();
  EXPECT_EQ(bus.uyariTxt->text(), "Boarding Passenger 1");
  EXPECT_TRUE(bus.Uyari->activeSelf());
  // The second boarding's closing (due 4.5 s) hides this newer message early.
  st.run(t0 + 4.6 - st.now());
  EXPECT_FALSE(bus.Uyari->activeSelf());
}

}  // namespace
}  // namespace lines_test
