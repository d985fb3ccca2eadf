// Navigation agents on the real engine (physics and nav only): how they pull away, follow, brake
// and turn, measured step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"

#pragma GCC diagnostic ignored "-Wnull-dereference"

using engine::Vec3;

namespace {

struct Track {
  engine::Engine eng{engine::EngineSettings{.seed = 7}};
  std::vector<engine::NavAgent*> cars;
  std::vector<Vec3> lane;
  engine::NavSystem* nav = nullptr;

  // A lane north from the origin, then a right-hand quarter circle of radius 9 m, then east; one
  // car per entry of `starts` (metres along the first straight), facing north.
  Track(std::vector<float> starts, engine::NavAgentSettings s = {}) {
    for (float z = 0; z <= 100; z += 5) lane.push_back({0, 0, z});
    for (int i = 1; i < 6; ++i) {
      const float a = 0.5f * 3.14159265f * static_cast<float>(i) / 6.0f;
      lane.push_back({9.0f - 9.0f * std::cos(a), 0, 100.0f + 9.0f * std::sin(a)});
    }
    for (float x = 9; x <= 200; x += 5) lane.push_back({x, 0, 109});
    eng.registerScene(0, "nav", [&](engine::Scene& sc) {
      nav = &sc.system<engine::NavSystem>();
      nav->addLane(lane, false);
      for (float z : starts) {
        engine::SceneObject& o = sc.createObject("Car");
        o.transform().setPosition({0, 0, z});
        cars.push_back(&o.addComponent<engine::NavAgent>(s));
      }
    });
    eng.loadSceneNow(0);
    eng.frame(0.02f);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(0.02f);
  }
};

}  // namespace

TEST(NavAgent, SettingsAreChecked) {
  engine::NavAgentSettings s;
  EXPECT_EQ(engine::validate(s), "");
  s.acceleration = 0;
  EXPECT_NE(engine::validate(s).find("acceleration"), std::string::npos);
  s = {};
  s.maxBraking = 1;
  EXPECT_NE(engine::validate(s).find("maxBraking"), std::string::npos);
}

TEST(NavAgent, PullsAwayAtACarsRateAfterAReactionAndKeepsItsGapBehindALeader) {
  Track t({30, 20});
  engine::NavAgent& lead = *t.cars[0];
  engine::NavAgent& next = *t.cars[1];
  for (auto* c : t.cars) {
    c->setStopped(true);
    c->setDestination(t.lane.back());
    c->setSpeed(7);
  }
  t.step(10);
  lead.setStopped(false);
  next.setStopped(false);
  EXPECT_GE(lead.reactionLeft(), 0.4f);
  EXPECT_LE(lead.reactionLeft(), 1.2f);
  EXPECT_GE(next.reactionLeft(), 0.3f) << "behind a car: a follower's reaction";
  EXPECT_LE(next.reactionLeft(), 1.0f);
  float lastV = 0, maxAcc = 0, minGap = 1e9f;
  for (int i = 0; i < 50 * 20; ++i) {
    t.step();
    maxAcc = std::max(maxAcc, (lead.currentSpeed() - lastV) / 0.02f);
    lastV = lead.currentSpeed();
    const float gap = glm::distance(lead.object().transform().position(),
                                    next.object().transform().position()) - 2 * 2.2f;
    minGap = std::min(minGap, gap);
  }
  EXPECT_LE(maxAcc, 2.6f + 1e-3f);
  EXPECT_GT(lead.currentSpeed(), 6.5f) << "up to its speed";
  EXPECT_GT(minGap, 1.5f) << "never closer than about the standstill gap";
}

TEST(NavAgent, BrakesComfortablyForAStopAndTakesBendsOnItsLane) {
  Track t({0});
  engine::NavAgent& car = *t.cars[0];
  car.setDestination(t.lane.back());
  car.setSpeed(7);
  float lastV = 0, hardest = 0, offLane = 0;
  Vec3 lastPos = car.object().transform().position();
  float minRadius = 1e9f;
  Vec3 lastHeading(0, 0, 1);
  for (int i = 0; i < 50 * 40; ++i) {
    t.step();
    const Vec3 p = car.object().transform().position();
    // Distance to the lane's polyline.
    float best = 1e9f;
    for (size_t k = 0; k + 1 < t.lane.size(); ++k) {
      const Vec3 a = t.lane[k], ab = t.lane[k + 1] - a;
      const float u = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
      best = std::min(best, glm::distance(p, a + ab * u));
    }
    offLane = std::max(offLane, best);
    Vec3 h = car.object().transform().forward();
    const float turn = std::acos(std::clamp(glm::dot(h, lastHeading), -1.0f, 1.0f));
    if (turn > 1e-3f && glm::distance(p, lastPos) > 1e-3f)
      minRadius = std::min(minRadius, glm::distance(p, lastPos) / turn);
    lastHeading = h;
    lastPos = p;
    hardest = std::max(hardest, (lastV - car.currentSpeed()) / 0.02f);
    lastV = car.currentSpeed();
    if (i == 50 * 30) car.setStopped(true);
  }
  EXPECT_LT(offLane, 0.6f) << "keeps to its lane through the bend";
  EXPECT_GE(minRadius, car.settings().turnRadius - 0.05f) << "never tighter than its turning circle";
  EXPECT_LE(hardest, 3.0f + 1e-3f) << "slows for the bend and stops at a comfortable rate";
  EXPECT_LT(car.currentSpeed(), 0.01f);
}

TEST(NavAgent, ReactionTimesFollowTheSeed) {
  auto draws = [](uint64_t seed) {
    engine::Engine eng{engine::EngineSettings{.seed = seed}};
    std::vector<float> out;
    eng.registerScene(0, "nav", [&](engine::Scene& sc) {
      for (int i = 0; i < 5; ++i) {
        engine::SceneObject& o = sc.createObject("Car");
        o.transform().setPosition({100.0f * i, 0, 0});
        sc.system<engine::NavSystem>();
        o.addComponent<engine::NavAgent>();
      }
    });
    eng.loadSceneNow(0);
    eng.frame(0.02f);
    for (auto* a : eng.scene()->findAll<engine::NavAgent>()) {
      a->setStopped(true);
      a->setStopped(false);
      out.push_back(a->reactionLeft());
    }
    return out;
  };
  EXPECT_EQ(draws(3), draws(3));
  EXPECT_NE(draws(3), draws(4));
}

// An obstacle's box may sit off its object's origin (one section of a long vehicle): the car
// queues behind the box, wherever it lies along the object.
TEST(NavAgent, StopsBehindAnObstaclesBoxWhereverItSitsOnItsObject) {
  struct Case {
    float centre;  // of the box along the object's forward axis, metres
    float boxRear;  // where its rear face lands on the lane
  };
  for (const Case c : {Case{0.0f, 46.0f}, Case{-10.0f, 36.0f}}) {
    Track t({10});
    engine::SceneObject& block = t.eng.scene()->createObject("Block");
    block.transform().setPosition({0, 0, 50});
    t.nav->addObstacle(block, {1.3f, 1.5f, 4.0f}, {0, 0, c.centre});
    engine::NavAgent& car = *t.cars[0];
    car.setDestination(t.lane.back());
    car.setSpeed(10);
    t.step(50 * 20);
    const float nose = car.transform().position().z + car.settings().halfLength;
    EXPECT_LT(nose, c.boxRear) << "centre " << c.centre;
    EXPECT_GT(nose, c.boxRear - car.settings().standstillGap - 1.0f) << "centre " << c.centre;
  }
}

// A car standing at a junction's edge behind its own stop line (a red light) is held by that,
// not by the box: traffic crossing its way must not give it precedence there, or it would wait
// for a car that cannot go until its light changes.
TEST(NavSystem, ACarHeldByItsStopLineAtAJunctionDoesNotHoldUpTheCrossingStream) {
  engine::Engine eng{engine::EngineSettings{.seed = 7}};
  engine::NavAgent* held = nullptr;
  engine::NavAgent* crossing = nullptr;
  engine::NavSystem* nav = nullptr;
  std::vector<Vec3> north, east;
  for (float s = -60; s <= 60; s += 5) {
    north.push_back({0, 0, s});
    east.push_back({s, 0, 0});
  }
  eng.registerScene(0, "junction", [&](engine::Scene& sc) {
    nav = &sc.system<engine::NavSystem>();
    nav->addLane(north, false);
    nav->addLane(east, false);
    nav->addJunction({0, 0, 0}, {8, 8});
    // The northbound stop line, just inside the box's edge, facing its lane.
    engine::SceneObject& line = sc.createObject("StopLine");
    line.transform().setPosition({0, 0, -7.5f});
    nav->addObstacle(line, {1.5f, 1.0f, 0.3f});
    engine::SceneObject& a = sc.createObject("Held");
    a.transform().setPosition({0, 0, -30});
    held = &a.addComponent<engine::NavAgent>();
    engine::SceneObject& b = sc.createObject("Crossing");
    b.transform().setPosition({-50, 0, 0});
    b.transform().setEulerAngles({0, 90, 0});
    crossing = &b.addComponent<engine::NavAgent>();
  });
  eng.loadSceneNow(0);
  eng.frame(0.02f);
  auto step = [&](int n) {
    for (int i = 0; i < n; ++i) eng.frame(0.02f);
  };
  held->setDestination(north.back());
  held->setSpeed(8);
  step(50 * 12);  // at the line, standing
  ASSERT_LT(held->currentSpeed(), 0.05f);
  ASSERT_GT(held->standingTime(), 2.0f);
  crossing->setDestination(east.back());
  crossing->setSpeed(8);
  step(50 * 15);
  EXPECT_GT(crossing->transform().position().x, 20.0f) << "through the junction";
  EXPECT_LT(held->transform().position().z, -8.0f) << "still at its line";
}
