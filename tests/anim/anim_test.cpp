// Animator controllers driven through whole engine frames: doors, wipers, walking passengers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/anim/anim.h"
#include "platform/core/engine.h"
#include "support/scene_fixture.h"

namespace {

using engine::Animator;
using engine::AnimatorController;
using engine::AnimParameterKind;
using engine::AnimState;
using engine::Transform;
using engine::Vec3;

using Fixture = test_support::SceneFixture;

// A door leaf on child "Kanat": still while closed, swings to 90 degrees in 1 s and back. The
// closed state is a still one so that a fresh scene does not play the closing swing.
std::shared_ptr<const AnimatorController> doorController(const std::string& trigger) {
  // Finds the leaf by name under whichever root it is given, so one controller can pose many
  // doors. The pose functions hold it by copy, as they outlive this call.
  auto leaf = [](Transform& root, float degrees) {
    root.findChild("Kanat")->setLocalEulerAngles(Vec3(0.0f, degrees, 0.0f));
  };
  engine::AnimatorControllerSettings s;
  s.name = "door";
  s.parameters = {{trigger, AnimParameterKind::Trigger, false}};
  // The pose functions get the progress through the state as t. "open" maps 0 to 1 onto 0 to 90
  // degrees and "closing" maps it back; "closed" ignores t.
  s.states = {
      {"closed", 1.0f, false, [leaf](Transform& r, float) { leaf(r, 0.0f); }},
      {"open", 1.0f, false, [leaf](Transform& r, float t) { leaf(r, 90.0f * t); }},
      {"closing", 1.0f, false, [leaf](Transform& r, float t) { leaf(r, 90.0f * (1.0f - t)); }}};
  // Nothing leads back to "closed": a door that has swung shut rests at the end of "closing", and
  // its next trigger takes it from there to "open". None of the three waits for its state to
  // finish.
  s.transitions = {{"closed", "open", {{trigger, true}}},
                   {"open", "closing", {{trigger, true}}},
                   {"closing", "open", {{trigger, true}}}};
  return AnimatorController::make(s);
}

// Plain pointers into the scene, which owns both objects; they are good only while that scene is
// loaded.
struct Door {
  engine::SceneObject* frame = nullptr;
  Animator* animator = nullptr;
  float angle() const { return frame->transform().findChild("Kanat")->localEulerAngles().y; }
};

// The leaf must exist under the name "Kanat" before the animator first poses it, because the pose
// dereferences the result of the search unchecked.
Door makeDoor(engine::Scene& s, const char* name,
              const std::shared_ptr<const AnimatorController>& c) {
  Door d;
  d.frame = &s.createObject(name);
  s.createObject("Kanat", d.frame);
  d.animator = &d.frame->addComponent<Animator>(c);
  return d;
}

TEST(Animator, DoorsToggleOnTheirTriggerAndDoorsSharingAControllerMoveApart) {
  Fixture f;
  // Both doors get this same pointer. The current state, its time and the set triggers belong to
  // each Animator, which is why only the left one moves below.
  auto left = doorController("SolAcKapat");
  Door a, b;
  f.load([&](engine::Scene& s) {
    a = makeDoor(s, "SolKapi1", left);
    b = makeDoor(s, "SolKapi2", left);
  });
  f.frames(5);
  EXPECT_TRUE(a.animator->isInState("closed"));
  EXPECT_NEAR(a.angle(), 0.0f, 1e-3f);

  a.animator->setTrigger("SolAcKapat");
  a.animator->setTrigger("SolAcKapat");  // a flag, not a counter: one flip
  // The frame that takes the transition also advances the new state. With frames of 0.02 s, this
  // one and the 25 after it make 26 * 0.02 = 0.52 s, hence 46.8 degrees rather than 45.
  f.frames(1);
  EXPECT_EQ(a.animator->currentState(), "open");
  EXPECT_FALSE(a.animator->isTriggerSet("SolAcKapat"));
  f.frames(25);
  EXPECT_NEAR(a.angle(), 45.0f * 26.0f / 25.0f, 0.01f);  // 0.52 s of a 1 s swing
  f.frames(60);
  EXPECT_NEAR(a.angle(), 90.0f, 1e-3f);  // holds the end pose
  EXPECT_TRUE(a.animator->isInState("open"));
  EXPECT_TRUE(b.animator->isInState("closed"));
  EXPECT_NEAR(b.angle(), 0.0f, 1e-3f);

  a.animator->setTrigger("SolAcKapat");
  // 55 frames are 1.1 s, past the end of the 1 s swing, so t is held at 1 and the angle is 90 * (1
  // - 1) = 0.
  f.frames(55);
  EXPECT_TRUE(a.animator->isInState("closing"));
  EXPECT_NEAR(a.angle(), 0.0f, 1e-3f);
  a.animator->setTrigger("SolAcKapat");
  f.frames(1);
  EXPECT_TRUE(a.animator->isInState("open"));
  // Closed to open, open to closing, closing to open. The doubled `setTrigger` at the start added
  // no fourth.
  EXPECT_EQ(a.animator->transitionCount(), 3);
}

TEST(Animator, WipersSweepInALoopUntilTheTriggerParksThem) {
  Fixture f;
  // The parked pose has to write the zero angle itself; without it the arm would stay wherever the
  // sweep was interrupted.
  AnimState parked{"parked", 1.0f, false,
                   [](Transform& r, float) { r.setLocalEulerAngles(Vec3(0.0f, 0.0f, 0.0f)); }};
  // The sine is 0 at both ends of a pass and 1 in the middle, so consecutive passes join without a
  // jump.
  AnimState sweeping{"sweeping", 1.2f, true, [](Transform& r, float t) {
                       // out and back once per pass
                       r.setLocalEulerAngles(Vec3(0.0f, 0.0f, 80.0f * std::sin(3.14159265f * t)));
                     }};
  // `makeToggle` needs no transition list: the one trigger leads from the first state to the
  // second and back, and the first is where the animator starts.
  auto c = AnimatorController::makeToggle("wiper", "silecekackapat", parked, sweeping);
  Animator* wiper = nullptr;
  engine::SceneObject* arm = nullptr;
  f.load([&](engine::Scene& s) {
    arm = &s.createObject("Silecekler");
    wiper = &arm->addComponent<Animator>(c);
  });
  wiper->setTrigger("silecekackapat");
  f.frames(150);  // 3 s: two and a half passes
  EXPECT_TRUE(wiper->isInState("sweeping"));
  // In a looping state the normalized time is not wrapped: 3 s / 1.2 s = 2.5, where the whole part
  // counts finished passes.
  EXPECT_NEAR(wiper->normalizedTime(), 2.5f, 1e-3f);
  EXPECT_NEAR(arm->transform().localEulerAngles().z, 80.0f, 0.01f);  // mid-pass: fully out
  wiper->setTrigger("silecekackapat");
  // One frame is enough, so the trigger cuts the sweep off in mid-pass instead of waiting for the
  // pass to end.
  f.frames(1);
  EXPECT_TRUE(wiper->isInState("parked"));
  EXPECT_NEAR(arm->transform().localEulerAngles().z, 0.0f, 1e-3f);
  // 4 s, several times the parked state's 1 s duration: running out of time alone does not leave a
  // state.
  f.frames(200);
  EXPECT_TRUE(wiper->isInState("parked"));
}

TEST(Animator, ATriggerWaitsForATransitionThatCanTakeIt) {
  // A door that must finish swinging before it can turn back: the trigger pressed mid-swing
  // is kept, then consumed the moment the swing ends.
  engine::AnimatorControllerSettings s;
  s.name = "slowdoor";
  s.parameters = {{"SagAcKapat", AnimParameterKind::Trigger, false}};
  // Without pose functions these states only keep time; the test reads the state and the trigger,
  // not an angle.
  s.states = {{"closed", 1.0f, false, {}, Vec3(0.0f), 0.0f},
              {"open", 1.0f, false, {}, Vec3(0.0f), 0.0f}};
  // The last value is the exit time. Both it and the condition must be met, so a trigger set
  // earlier stays set until the state has run that long.
  s.transitions = {{"closed", "open", {{"SagAcKapat", true}}, 1.0f},
                   {"open", "closed", {{"SagAcKapat", true}}, 1.0f}};
  auto c = AnimatorController::make(s);
  Fixture f;
  Animator* door = nullptr;
  f.load([&](engine::Scene& sc) { door = &sc.createObject("SagKapi").addComponent<Animator>(c); });
  // 1.2 s in "closed" is already past the exit time, so the first press is taken on the very next
  // frame.
  f.frames(60);
  door->setTrigger("SagAcKapat");
  f.frames(1);
  EXPECT_TRUE(door->isInState("open"));
  f.frames(20);
  door->setTrigger("SagAcKapat");
  // By now "open" has run 1 + 20 + 20 = 41 frames, or 0.82 s, short of its exit time. The 15
  // frames that follow bring the total to 1.12 s since it opened.
  f.frames(20);
  EXPECT_TRUE(door->isInState("open"));
  EXPECT_TRUE(door->isTriggerSet("SagAcKapat"));
  f.frames(15);  // past 1 s in "open"
  EXPECT_TRUE(door->isInState("closed"));
  EXPECT_FALSE(door->isTriggerSet("SagAcKapat"));

  // resetTrigger takes back a press that no transition has used yet.
  door->setTrigger("SagAcKapat");
  door->resetTrigger("SagAcKapat");
  // 2 s takes "closed" well past its exit time, so a trigger that was still set would have opened
  // the door.
  f.frames(100);
  EXPECT_TRUE(door->isInState("closed"));
}

// A passenger: standing <-> walking on "YurumeB", walking moves 1.5 m/s forward.
std::shared_ptr<const AnimatorController> walkerController() {
  engine::AnimatorControllerSettings s;
  s.name = "yolcu";
  s.parameters = {{"YurumeB", AnimParameterKind::Bool, false}};
  s.states = {{"idle", 2.0f, true, {}, Vec3(0.0f), 0.0f},
              {"walk", 1.0f, true, {}, Vec3(0.0f, 0.0f, 1.5f), 0.0f}};
  // An exit time of -1 means none. Unlike a trigger, a bool is not used up by a transition, so
  // each direction tests the opposite value; testing the same one both ways would make the states
  // alternate.
  s.transitions = {{"idle", "walk", {{"YurumeB", true}}, -1.0f},
                   {"walk", "idle", {{"YurumeB", false}}, -1.0f}};
  return AnimatorController::make(s);
}

TEST(Animator, WalkingMovesThePassengerOnlyWithRootMotionOn) {
  struct Case {
    bool walking;
    bool rootMotion;
    const char* state;
    float metres;  // after 1 s
  };
  const Case cases[] = {
      {true, true, "walk", 1.5f},
      {true, false, "walk", 0.0f},
      {false, true, "idle", 0.0f},
      {false, false, "idle", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.rootMotion ? " with motion" : " without motion"));
    Fixture f;
    Animator* a = nullptr;
    engine::SceneObject* p = nullptr;
    f.load([&](engine::Scene& s) {
      p = &s.createObject("Yolcu");
      p->transform().setPosition(Vec3(3.0f, 0.0f, 4.0f));
      // The walk velocity is along the object's own z axis. Turned 90 degrees it becomes world +x,
      // so the checks expect x to change and z to stay at 4.
      p->transform().setEulerAngles(Vec3(0.0f, 90.0f, 0.0f));  // facing +x
      a = &p->addComponent<Animator>(walkerController());
    });
    a->setBool("YurumeB", c.walking);
    a->setApplyRootMotion(c.rootMotion);
    // 50 frames are 1 s, giving 1.5 m. The tolerance of 1 mm requires the first frame, which
    // switches from "idle" to "walk", to move the passenger as well: 49 frames would give only
    // 1.47 m.
    f.frames(50);
    EXPECT_EQ(a->currentState(), c.state);
    EXPECT_EQ(a->getBool("YurumeB"), c.walking);
    const Vec3 pos = p->transform().position();
    EXPECT_NEAR(pos.x, 3.0f + c.metres, 1e-3f);
    EXPECT_NEAR(pos.z, 4.0f, 1e-3f);
  }
}

TEST(Animator, TurningMotionTurnsTheObjectAboutItsUp) {
  engine::AnimatorControllerSettings s;
  s.name = "turner";
  // The last value is the turning speed in degrees per second: 100 frames are 2 s, and 2 * 45 = 90
  // degrees. The state has no transitions and simply loops.
  s.states = {{"turn", 1.0f, true, {}, Vec3(0.0f), 45.0f}};
  Fixture f;
  Animator* a = nullptr;
  f.load([&](engine::Scene& sc) {
    a = &sc.createObject("o").addComponent<Animator>(AnimatorController::make(s));
  });
  a->setApplyRootMotion(true);
  f.frames(100);
  EXPECT_NEAR(a->transform().eulerAngles().y, 90.0f, 0.01f);
}

TEST(Animator, SwappingTheControllerStartsOverInItsDefaultState) {
  // Shares no state or parameter name with the walker, so anything carried over by the swap would
  // show. No default state is named, which makes the first one, "sit", the default.
  engine::AnimatorControllerSettings seated;
  seated.name = "oturan";
  seated.parameters = {{"KalkB", AnimParameterKind::Bool, false}};
  seated.states = {{"sit", 1.0f, true, {}, Vec3(0.0f), 0.0f},
                   {"stand", 0.5f, false, {}, Vec3(0.0f), 0.0f}};
  seated.transitions = {{"sit", "stand", {{"KalkB", true}}, -1.0f}};
  auto sitting = AnimatorController::make(seated);

  Fixture f;
  Animator* a = nullptr;
  f.load([&](engine::Scene& s) {
    a = &s.createObject("Yolcu").addComponent<Animator>(walkerController());
  });
  a->setBool("YurumeB", true);
  a->setApplyRootMotion(true);
  f.frames(30);
  ASSERT_TRUE(a->isInState("walk"));

  // The swap takes effect at once: the checks that follow run before another frame does, and the
  // new parameters already hold their declared values.
  a->setController(sitting);
  EXPECT_EQ(a->currentState(), "sit");
  EXPECT_EQ(a->stateTime(), 0.0f);
  EXPECT_FALSE(a->getBool("KalkB"));
  EXPECT_TRUE(a->applyRootMotion());  // a setting of the animator, not of the controller
  const Vec3 seatedAt = a->transform().position();
  // Root motion is still on, but "sit" has no velocity, so the position must stay exactly equal.
  // The 30 frames add 0.6 s of state time.
  f.frames(30);
  EXPECT_EQ(a->transform().position(), seatedAt);
  EXPECT_NEAR(a->stateTime(), 0.6f, 1e-4f);
  a->setController(sitting);  // the same one again: nothing starts over
  EXPECT_NEAR(a->stateTime(), 0.6f, 1e-4f);
  a->setBool("KalkB", true);
  f.frames(1);
  EXPECT_TRUE(a->isInState("stand"));

  a->setController(nullptr);
  EXPECT_EQ(a->currentState(), "");
  f.frames(5);  // nothing to run, nothing fails
}

// Inactivity pauses the swing and does not reset it: 10 frames give 0.2 s, and the 100 inactive
// ones add nothing.
TEST(Animator, AnInactiveObjectDoesNotAnimate) {
  Fixture f;
  Door d;
  f.load([&](engine::Scene& s) { d = makeDoor(s, "Kapi", doorController("SolAcKapat")); });
  d.animator->setTrigger("SolAcKapat");
  f.frames(10);
  d.frame->setActive(false);
  f.frames(100);
  EXPECT_NEAR(d.animator->stateTime(), 0.2f, 1e-4f);
  d.frame->setActive(true);
  // 0.9 s more makes 1.1 s, past the end of the swing. Had the state started over on activation,
  // the leaf would only be at 81 degrees.
  f.frames(45);
  EXPECT_NEAR(d.angle(), 90.0f, 1e-3f);
}

TEST(AnimatorDeath, MisusedParametersNameTheObjectAndTheParameter) {
  Fixture f;
  Animator* a = nullptr;
  Animator* bare = nullptr;
  f.load([&](engine::Scene& s) {
    a = &s.createObject("Yolcu").addComponent<Animator>(walkerController());
    bare = &s.createObject("Bos").addComponent<Animator>();
  });
  // `EXPECT_DEATH` runs its statement in a child process, so the animators here survive each
  // misuse and can serve the next check. The text is matched as a regular expression against the
  // error output.
  EXPECT_DEATH(a->setBool("KalkB", true),
               "\"Yolcu\": controller \"yolcu\" has no parameter \"KalkB\"");
  EXPECT_DEATH(a->setTrigger("YurumeB"), "parameter \"YurumeB\" is a bool, not a trigger");
  EXPECT_DEATH(bare->getBool("YurumeB"), "\"Bos\" has no controller");
}

TEST(AnimatorControllerDeath, BadDefinitionsAreRefusedWithTheirPlace) {
  // A definition with nothing wrong in it, so that each refusal can come only from the one thing
  // its case spoils.
  auto base = [] {
    engine::AnimatorControllerSettings s;
    s.name = "kapi";
    s.parameters = {{"SolAcKapat", AnimParameterKind::Trigger, false}};
    s.states = {{"closed", 1.0f, false, {}, Vec3(0.0f), 0.0f},
                {"open", 1.0f, false, {}, Vec3(0.0f), 0.0f}};
    return s;
  };
  struct Case {
    std::function<void(engine::AnimatorControllerSettings&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {[](auto& s) { s.states.clear(); }, "\"kapi\": has no states"},
      {[](auto& s) { s.states[1].name = "closed"; }, "state \"closed\" is declared twice"},
      {[](auto& s) { s.states[0].duration = 0.0f; }, "state \"closed\" needs a positive duration"},
      {[](auto& s) { s.parameters.push_back(s.parameters[0]); },
       "parameter \"SolAcKapat\" is declared twice"},
      {[](auto& s) { s.defaultState = "ajar"; }, "default state \"ajar\" does not exist"},
      {[](auto& s) {
         // Only the target is missing here: the condition uses a declared trigger, so the refusal
         // must be about the state name.
         s.transitions = {{"closed", "ajar", {{"SolAcKapat", true}}, -1.0f}};
       },
       "transition \"closed\" -> \"ajar\" names a state that does not exist"},
      {[](auto& s) {
         // No conditions and no exit time: nothing would say when to take such a transition, so it
         // is refused.
         s.transitions = {{"closed", "open", {}, -1.0f}};
       },
       "transition \"closed\" -> \"open\" needs a condition or an exit time"},
      {[](auto& s) {
         s.transitions = {{"closed", "open", {{"SagAcKapat", true}}, -1.0f}};
       },
       "tests \"SagAcKapat\", which is not declared"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, as `spoil` changes it in place and the damage would otherwise pile
    // up.
    auto s = base();
    c.spoil(s);
    EXPECT_DEATH(AnimatorController::make(s), c.message);
  }
}

}  // namespace
