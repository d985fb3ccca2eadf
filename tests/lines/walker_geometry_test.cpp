// A full stop boarding every bus: six passengers waiting in their row walk to the door, along
// the aisle and into their seats, the last of them while the bus drives off. At no frame do two people stand or walk within a body's width
// of each other, and nobody on the way passes through a seat other than their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "lines_fixture.h"

namespace lines_test {
namespace {

constexpr float kBody = 0.5f;  // metres across the shoulders of the broadest figure

// The seat's solid parts (cushion and back) as one box in the seat's own frame.
struct Box {
  Vec3 lo{1e9f}, hi{-1e9f};
  bool holds(Vec3 p) const {
    return p.x > lo.x && p.x < hi.x && p.y > lo.y - 0.2f && p.y < hi.y && p.z > lo.z &&
           p.z < hi.z;
  }
};

Box seatBox(const engine::Transform& seat) {
  Box b;
  for (int i = 0; i < seat.childCount(); ++i) {
    const engine::Transform& part = seat.child(i);
    const auto* r = part.object().getComponent<engine::MeshRenderer>();
    if (!r || !r->mesh()) continue;
    b.lo = glm::min(b.lo, part.localPosition() + r->mesh()->boundsMin());
    b.hi = glm::max(b.hi, part.localPosition() + r->mesh()->boundsMax());
  }
  return b;
}

struct Halt {
  int bus;
  float shortBy;  // metres the bus stands short of its bay
};

class FullStop : public ::testing::TestWithParam<Halt> {};

TEST_P(FullStop, SixBoardWithoutTouchingEachOtherOrTheSeats) {
  const Halt h = GetParam();
  Stage st({straightLine(6, 1)}, h.bus);
  st.start();
  DurakController& dc = st.stops();
  const engine::Transform& point = *dc.HedefNoktalar[1];
  SimpleCarController& bus = st.bus();
  st.placeBus(dc.Cepler[1]->position() + Vec3(0, 0.05f, -h.shortBy));
  st.frames(5);

  // The widest scatter the lay-out can draw, pushing neighbours together.
  std::vector<engine::SceneObject*> people;
  for (int i = 0; i < 6; ++i) {
    engine::SceneObject& p = st.spare();
    const float nudge = i % 2 ? -0.4f : 0.4f;
    p.transform().setPositionAndRotation(bekleyisYeri(point, dc.Cepler[1], i, 6, nudge, nudge),
                                         point.rotation());
    p.setActive(true);
    people.push_back(&p);
  }
  st.frames(1);
  st.setDoors(true);

  std::vector<Box> boxes;
  for (engine::Transform* s : bus.Koltuk) boxes.push_back(seatBox(*s));
  float closest = 1e9f;
  double aboardAt = -1.0;
  const double t0 = st.now();
  auto walker = [](engine::SceneObject* p) -> YolcuHareket& {
    return Stage::need(p->getComponent<YolcuHareket>());
  };
  bool allSeated = false;
  for (int f = 0; f < 2000 && !allSeated; ++f) {
    st.frames(1);
    allSeated = true;
    bool allAboard = true;
    for (size_t i = 0; i < people.size(); ++i) {
      YolcuHareket& w = walker(people[i]);
      allSeated = allSeated && w.oturuyor();
      allAboard = allAboard && w.binmis;
      if (!w.ayakta()) continue;
      const Vec3 at = people[i]->transform().position();
      for (size_t j = i + 1; j < people.size(); ++j) {
        if (!walker(people[j]).ayakta()) continue;
        Vec3 d = at - people[j]->transform().position();
        d.y = 0;
        closest = std::min(closest, glm::length(d));
      }
      for (size_t s = 0; s < bus.Koltuk.size(); ++s) {
        if (bus.Koltuk[s] == w.koltuk()) continue;
        ASSERT_FALSE(boxes[s].holds(bus.Koltuk[s]->inverseTransformPoint(at)))
            << "passenger " << i << " walks through seat " << s << " at frame " << f;
      }
    }
    if (allAboard && aboardAt < 0) aboardAt = st.now() - t0;
    // Once everybody is aboard the bus drives off, as a player does; those still on their
    // way to a seat walk on inside it.
    if (allAboard) {
      engine::Transform& tr = bus.object().transform();
      tr.setPosition(tr.position() + tr.forward() * 0.15f);
    }
  }
  ASSERT_TRUE(allSeated) << "all six walk to their seats and sit";
  EXPECT_GE(closest, kBody);
  // Seated on the first six seats, each on its own.
  for (size_t i = 0; i < people.size(); ++i) {
    const engine::Transform* seat = walker(people[i]).koltuk();
    EXPECT_LT(glm::length(people[i]->transform().position() - seat->position()), 1e-3f);
  }
  EXPECT_EQ(bus.KoltukIndex, 6);
  std::cout << "bus " << h.bus << ": six aboard in " << aboardAt << " s, closest " << closest
            << " m\n";
}

INSTANTIATE_TEST_SUITE_P(Passengers, FullStop,
                         ::testing::Values(Halt{0, 0}, Halt{1, 0}, Halt{2, 0}, Halt{3, 0},
                                           Halt{4, 0}, Halt{5, 0}, Halt{2, 1.2f}),
                         [](const auto& c) {
                           return "Bus" + std::to_string(c.param.bus) +
                                  (c.param.shortBy > 0 ? "Short" : "");
                         });

}  // namespace
}  // namespace lines_test
