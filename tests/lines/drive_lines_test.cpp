// The lines inside the real drive scene: the setup's chosen line lays itself out around the
// chosen bus, every bus can take passengers aboard, and each drive pays only its own fares.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "drive/drive_fixture.h"
#include "game/Script/BitirPanel.h"
#include "game/Script/DurakController.h"
#include "game/Script/OyunKurulum.h"
#include "game/keys.h"

namespace {

using drive_test::Drive;
using engine::Vec3;

DurakController& chosenLine() {
  if (!OyunKurulum::oyunscp) throw std::runtime_error("no drive scene");
  for (engine::SceneObject* h : OyunKurulum::oyunscp->Hatlar)
    if (h && h->activeInHierarchy())
      if (auto* dc = h->getComponent<DurakController>()) return *dc;
  throw std::runtime_error("no line is active");
}

TEST(DriveLines, TheChosenLineLaysItselfOutAroundTheChosenBus) {
  const int lineCount = [] {
    Drive d;
    d.prefs().setInt(keys::OtobusSec, 0);
    d.start();
    return static_cast<int>(OyunKurulum::oyunscp->Hatlar.size());
  }();
  ASSERT_GE(lineCount, 2);
  for (int line = 0; line < lineCount; ++line) {
    Drive d;
    d.prefs().setInt(keys::OtobusSec, line % 6);
    d.prefs().setInt(keys::HatSec, line);
    d.start();
    d.frames(2);
    DurakController& dc = chosenLine();
    EXPECT_EQ(dc.object().name(), "Hat" + std::to_string(line));
    const Vec3 bus = d.bus(line % 6).object().transform().position();
    EXPECT_LT(glm::length(bus - dc.HedefNoktalar[0]->position()), 0.2f);
    EXPECT_EQ(dc.durakcalisma, static_cast<int>(dc.HedefNoktalar.size()) - 1);
    EXPECT_TRUE(d.object("Hat" + std::to_string(line) + "/Yol").activeInHierarchy());
    // Only the chosen line is on.
    for (int other = 0; other < lineCount; ++other) {
      if (other == line) continue;
      EXPECT_FALSE(d.object("Hat" + std::to_string(other)).activeSelf());
    }
  }
}

TEST(DriveLines, PassengersWaitWithinReachOfABusStandingInTheBay) {
  Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.start();
  for (engine::SceneObject* h : OyunKurulum::oyunscp->Hatlar) {
    ASSERT_NE(h, nullptr);
    const DurakController* dc = h->getComponent<DurakController>();
    ASSERT_NE(dc, nullptr);
    const size_t L = dc->HedefNoktalar.size();
    for (size_t i = 1; i + 1 < L; ++i) {
      engine::SceneObject* bay = d.scene().find(h->name() + "/Cepler/Cep" + std::to_string(i));
      ASSERT_NE(bay, nullptr) << h->name() << " point " << i;
      const Vec3 wait = dc->HedefNoktalar[i]->position();
      const Vec3 stand = bay->transform().position();
      // A bus whose origin stands on the bay reaches every passenger scattered around the point
      // (up to 0.5 m each way), and the point is off the carriageway, beyond the kerb.
      EXPECT_LT(glm::length(wait - stand) + 0.71f, 5.0f) << h->name() << " point " << i;
      EXPECT_GT(glm::length(wait - stand), 2.0f) << h->name() << " point " << i;
      EXPECT_GT(wait.y, stand.y + 0.1f) << h->name() << " point " << i << " is not on the pavement";
    }
  }
}

TEST(DriveLines, EveryBusHasReachableDoorWaypointsAndASeatForEachPlaceOfItsCapacity) {
  Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.start();
  for (int n = 0; n < 6; ++n) {
    SimpleCarController& bus = d.bus(n);
    const engine::Transform& origin = bus.object().transform();
    ASSERT_EQ(bus.YolcuHedef.size(), 2u) << "bus " << n;
    // Passengers walk only while within 5 m of the bus's origin: both waypoints lie inside that.
    for (engine::Transform* w : bus.YolcuHedef)
      EXPECT_LT(glm::length(w->position() - origin.position()), 4.5f) << "bus " << n;
    const int capacity = content::defaultBusTunings()[static_cast<size_t>(n)].capacity;
    EXPECT_EQ(static_cast<int>(bus.Koltuk.size()), capacity) << "bus " << n;
    std::set<std::tuple<int, int>> places;
    for (engine::Transform* k : bus.Koltuk) {
      const Vec3 p = origin.inverseTransformPoint(k->position());
      places.insert({static_cast<int>(std::lround(p.x * 10)), static_cast<int>(std::lround(p.z * 10))});
      // The inside waypoint is not on a seat.
      EXPECT_GT(glm::length(k->position() - bus.YolcuHedef[1]->position()), 0.5f) << "bus " << n;
    }
    EXPECT_EQ(static_cast<int>(places.size()), capacity) << "bus " << n << ": seats share places";
  }
}

TEST(DriveLines, EachDriveOfARunPaysOnlyItsOwnFares) {
  Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.prefs().setInt(keys::HatSec, 0);
  d.start();
  d.frames(2);
  // The first drive earns fares and takes damage...
  SimpleCarController::yolcugelir += 120;
  SimpleCarController::hasar += 10;
  // ...and the second drive of the same run starts from nothing.
  d.start();
  d.frames(2);
  EXPECT_FLOAT_EQ(SimpleCarController::yolcugelir, 0);
  EXPECT_FLOAT_EQ(SimpleCarController::hasar, 0);
  EXPECT_FLOAT_EQ(SimpleCarController::ceza, 0);
  SimpleCarController::yolcugelir += 40;
  BitirPanel* found = chosenLine().finobj->getComponent<BitirPanel>();
  ASSERT_NE(found, nullptr);
  BitirPanel& panel = *found;
  panel.Hesapla();
  EXPECT_EQ(panel.txt[0]->text(), "+40");
  EXPECT_EQ(panel.txt[4]->text(), "+40");
}

}  // namespace
