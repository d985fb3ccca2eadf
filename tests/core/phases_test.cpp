// The frame's phase order, activation and start-up, as every later behaviour relies on them.

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/core/log.h"

using engine::Scene;
using engine::SceneObject;
using testing_core::EngineFixture;
using testing_core::Recorder;
using Journal = std::vector<std::string>;

TEST(Phases, OneFrameRunsTheHooksInOrder) {
  EngineFixture f;
  f.load([&](Scene& s) { s.createObject("a").addComponent<Recorder>(f.journal, "a"); });
  EXPECT_EQ(f.journal, (Journal{"a.activate"}));  // the scene went live inside loadSceneNow
  f.journal.clear();
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"a.start", "a.physics", "a.frame", "a.after"}));
  f.journal.clear();
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"a.physics", "a.frame", "a.after"}));
}

TEST(Phases, ActivationRunsInsideTheCallAndStartWaitsForTheNextFrame) {
  EngineFixture f;
  SceneObject* late = nullptr;
  f.load([&](Scene& s) {
    late = &s.createObject("late");
    late->addComponent<Recorder>(f.journal, "late");
    late->setActive(false);
  });
  // An object switched off while the scene is built gets neither activation nor hooks.
  f.frames(1);
  EXPECT_TRUE(f.journal.empty());
  late->setActive(true);
  EXPECT_EQ(f.journal, (Journal{"late.activate"}));
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"late.activate", "late.start", "late.physics", "late.frame",
                                "late.after"}));
  // Deactivating and activating again repeats activation but never start-up.
  f.journal.clear();
  late->setActive(false);
  late->setActive(true);
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"late.deactivate", "late.activate", "late.physics", "late.frame",
                                "late.after"}));
}

TEST(Phases, ObjectActivatedDuringAFrameGetsNoHooksBeforeItsStart) {
  struct Activator : engine::Behaviour {
    SceneObject* target = nullptr;
    // Activates b in the middle of the frame phase, once: clearing target keeps later frames from
    // repeating the call.
    void onFrame() override {
      if (target) target->setActive(true);
      target = nullptr;
    }
  };
  EngineFixture f;
  f.load([&](Scene& s) {
    SceneObject& b = s.createObject("b");
    b.addComponent<Recorder>(f.journal, "b");
    b.setActive(false);
    s.createObject("a").addComponent<Activator>().target = &b;
  });
  // b is live before the after-frame phase begins, but its hooks wait until its start has run, so
  // this frame adds b.activate alone.
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"b.activate"}));  // no frame or after-frame hook yet
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"b.activate", "b.start", "b.physics", "b.frame", "b.after"}));
}

// setup is created fourth but activates early, and its extra step switches bus on inside its own
// activation. So bus comes second, ahead of first, which was created before both.
TEST(Phases, EarlyActivationRunsBeforeEveryOtherAndCanActivateObjects) {
  EngineFixture f;
  f.load([&](Scene& s) {
    s.createObject("first").addComponent<Recorder>(f.journal, "first");
    SceneObject& buses = s.createObject("buses");
    SceneObject& bus = s.createObject("bus", &buses);
    bus.addComponent<Recorder>(f.journal, "bus");
    // Switched off here so that the load alone would leave it out; only setup's activation brings
    // it in.
    bus.setActive(false);
    auto& setup = s.createObject("setup").addComponent<Recorder>(f.journal, "setup", true);
    setup.onActivateExtra = [&bus] { bus.setActive(true); };
    s.createObject("last").addComponent<Recorder>(f.journal, "last");
  });
  EXPECT_EQ(f.journal, (Journal{"setup.activate", "bus.activate", "first.activate",
                                "last.activate"}));
  f.journal.clear();
  f.frames(1);
  // Every later phase keeps the activation order.
  EXPECT_EQ(f.only(""), (Journal{"setup.start", "bus.start", "first.start", "last.start",
                                 "setup.physics", "bus.physics", "first.physics", "last.physics",
                                 "setup.frame", "bus.frame", "first.frame", "last.frame",
                                 "setup.after", "bus.after", "first.after", "last.after"}));
}

TEST(Phases, InactiveParentHidesItsChildren) {
  EngineFixture f;
  SceneObject *parent = nullptr, *child = nullptr;
  f.load([&](Scene& s) {
    parent = &s.createObject("p");
    child = &s.createObject("c", parent);
    child->addComponent<Recorder>(f.journal, "c");
  });
  EXPECT_TRUE(child->activeInHierarchy());
  // The parent's switch changes only activeInHierarchy of the child; its own flag stays true,
  // which is why moving it to the root is enough to bring it back.
  parent->setActive(false);
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  // Moving the child out from under the inactive parent activates it.
  child->transform().setParent(nullptr);
  EXPECT_TRUE(child->activeInHierarchy());
  EXPECT_EQ(f.journal, (Journal{"c.activate", "c.deactivate", "c.activate"}));
}

// One run: that many frames of frame seconds each must give physicsHooks physics steps.
struct StepCase {
  float frame;
  int frames;
  int physicsHooks;
};

class PhysicsSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(PhysicsSteps, OwedStepsRunThePhysicsHooks) {
  const StepCase c = GetParam();
  EngineFixture f;
  f.load([&](Scene& s) { s.createObject("a").addComponent<Recorder>(f.journal, "a"); });
  // This frame brings a start entry and a physics step of its own, and leaves no time owed: the
  // zero-length case then expects no step at all.
  f.frames(1);  // start-up frame
  f.journal.clear();
  // Steps are 0.02 long, and unspent time carries over: four frames of 0.01 give 0.04 / 0.02 = 2
  // steps. A stall of 0.3 would owe 15, but only 5 run.
  f.frames(c.frames, c.frame);
  EXPECT_EQ(static_cast<int>(f.only("a.physics").size()), c.physicsHooks);
  // Frame hooks follow the frame count, not the steps: five steps in the stall still give one
  // frame entry.
  EXPECT_EQ(static_cast<int>(f.only("a.frame").size()), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Frames, PhysicsSteps,
                         ::testing::Values(StepCase{0.0f, 3, 0},        // zero-length frames
                                           StepCase{0.06f, 1, 3},       // three steps owed
                                           StepCase{0.01f, 4, 2},       // half a step per frame
                                           StepCase{1.0f / 60, 60, 50},  // one second at 60 Hz
                                           StepCase{0.3f, 1, 5}));      // a stall: capped at 5

TEST(Phases, PhysicsHooksSeeTheStepClock) {
  EngineFixture f;
  std::vector<double> seen;
  struct Probe : engine::Behaviour {
    std::vector<double>* out;
    explicit Probe(std::vector<double>& o) : out(&o) {}
    void onPhysicsStep() override {
      // During a step the clock shows step time, not frame time: the three steps of a 0.06 frame
      // read 0.02, 0.04 and 0.06.
      out->push_back(time().time);
      EXPECT_FLOAT_EQ(time().deltaTime, 0.02f);
      EXPECT_TRUE(time().inPhysicsStep);
    }
  };
  f.load([&](Scene& s) { s.createObject("p").addComponent<Probe>(seen); });
  f.frames(1, 0.06f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NEAR(seen[0], 0.02, 1e-6);
  EXPECT_NEAR(seen[2], 0.06, 1e-6);
  // The frame clock must be put back after the physics phase, or later readers would take 0.02 for
  // the length of a 0.06 frame.
  EXPECT_FALSE(f.engine.clock().inPhysicsStep);
  EXPECT_FLOAT_EQ(f.engine.clock().deltaTime, 0.06f);
}
