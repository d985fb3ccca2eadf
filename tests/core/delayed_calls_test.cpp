// Delayed calls by name: timing, order, repetition, and calls that outlive their object.

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/core/log.h"

using engine::Scene;
using testing_core::EngineFixture;
using testing_core::Recorder;
using Journal = std::vector<std::string>;

namespace {

// Two recorders, a created before b, in a live scene with the start-up entries already cleared.
// The scene owns both components, so a and b dangle once another scene replaces it; a test that
// loads one must not call through them afterwards.
struct Scheduled : EngineFixture {
  Recorder* a = nullptr;
  Recorder* b = nullptr;
  Scheduled() {
    load([this](Scene& s) {
      a = &s.createObject("a").addComponent<Recorder>(journal, "a");
      b = &s.createObject("b").addComponent<Recorder>(journal, "b");
    });
    frames(1);  // start-ups done, game time 0.02
    journal.clear();
  }
  // Keeps the entries holding an '@', which only Ping and Pong write, so the phase hooks drop out
  // and the order stays.
  Journal calls() const {
    Journal out;
    for (const auto& j : journal)
      if (j.find('@') != std::string::npos) out.push_back(j);
    return out;
  }
};

}  // namespace

TEST(DelayedCalls, FireAtTheirGameTimeInDueOrderWithTiesFirstScheduledFirst) {
  Scheduled f;
  // Ping is scheduled before Pong but due later, so due time has to outrank scheduling order. The
  // ties go a then b at 0.52 and b then a at 0.12, so a fixed order by object would fail one of
  // them.
  f.a->callLater("Ping", 0.5f);  // due 0.52
  f.b->callLater("Pong", 0.1f);  // due 0.12
  f.b->callLater("Ping", 0.5f);  // due 0.52, scheduled after a's
  f.a->callLater("Pong", 0.1f);  // due 0.12, scheduled after b's
  f.frames(4);                   // t = 0.10
  EXPECT_TRUE(f.calls().empty());
  f.frames(1);  // t = 0.12
  EXPECT_EQ(f.calls(), (Journal{"b.Pong@0.12", "a.Pong@0.12"}));
  f.frames(20);  // t = 0.52
  EXPECT_EQ(f.calls(), (Journal{"b.Pong@0.12", "a.Pong@0.12", "a.Ping@0.52", "b.Ping@0.52"}));
}

TEST(DelayedCalls, RunAfterTheFrameHooksAndBeforeTheAfterFrameHooks) {
  Scheduled f;
  // A zero delay is due at once, at 0.02, yet the call does not run inside callLater: it waits for
  // the next frame, whose clock reads 0.04.
  f.a->callLater("Ping", 0.0f);
  f.frames(1);
  EXPECT_EQ(f.journal, (Journal{"a.physics", "b.physics", "a.frame", "b.frame", "a.Ping@0.04",
                                "a.after", "b.after"}));
}

TEST(DelayedCalls, RepeatingCallsKeepTheirPeriod) {
  Scheduled f;
  f.a->callEvery("Ping", 0.1f, 0.3f);  // 0.12, 0.42, 0.72, 1.02
  f.frames(50, 0.02f);                 // up to t = 1.02
  EXPECT_EQ(f.calls(), (Journal{"a.Ping@0.12", "a.Ping@0.42", "a.Ping@0.72", "a.Ping@1.02"}));
}

TEST(DelayedCalls, RepeatingFasterThanTheFrameRunsOncePerFrame) {
  Scheduled f;
  // The period is a twentieth of a 0.02 frame, so a scheduler that caught up would run about 20
  // calls a frame; three frames must give three.
  f.a->callEvery("Ping", 0.0f, 0.001f);
  f.frames(3);
  EXPECT_EQ(f.calls().size(), 3u);
}

TEST(DelayedCalls, PeriodZeroRunsOnceAndANegativePeriodIsRefused) {
  Scheduled f;
  engine::LogCapture log;
  f.a->callEvery("Ping", 0.0f, 0.0f);
  f.a->callEvery("Pong", 0.0f, -1.0f);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("negative period"));
  EXPECT_TRUE(log.contains("Pong"));
  f.frames(10);
  EXPECT_EQ(f.calls(), (Journal{"a.Ping@0.04"}));
  EXPECT_EQ(f.scene().scheduler().pending(), 0u);
}

TEST(DelayedCalls, CallsOfAnInactiveObjectStillRun) {
  Scheduled f;
  // Due at 0.07, between two frames, so it runs in the first frame past that, at 0.08.
  f.a->callLater("Ping", 0.05f);
  f.a->object().setActive(false);
  f.frames(5);
  EXPECT_EQ(f.calls(), (Journal{"a.Ping@0.08"}));
}

TEST(DelayedCalls, ADestroyedObjectsCallsNeverRun) {
  Scheduled f;
  f.engine.registerScene(1, "next", [](Scene& s) { s.createObject("empty"); });
  f.a->callLater("Ping", 0.1f);
  // Due at 0.02, so it runs once in the coming frame, before the scene is swapped at its end. a's
  // Ping, due at 0.12, is lost with its scene although 20 more frames pass.
  f.b->callEvery("Pong", 0.0f, 0.02f);
  f.engine.loadScene(1);  // takes effect at the end of this frame
  f.frames(1);
  EXPECT_EQ(f.calls(), (Journal{"b.Pong@0.04"}));
  EXPECT_EQ(f.engine.scene()->buildIndex(), 1);
  EXPECT_EQ(f.engine.scene()->scheduler().pending(), 0u);
  f.frames(20);
  EXPECT_EQ(f.calls(), (Journal{"b.Pong@0.04"}));
}

TEST(DelayedCalls, WeakReferencesReadNullOnceTheTargetIsGone) {
  Scheduled f;
  engine::WeakRef<Recorder> ref = f.a->weak<Recorder>();
  EXPECT_EQ(ref.get(), f.a);
  f.engine.registerScene(1, "next", [](Scene&) {});
  f.engine.loadSceneNow(1);
  EXPECT_EQ(ref.get(), nullptr);
}

TEST(DelayedCallsDeathTest, AnUnknownNameFailsLoudlyWhenScheduled) {
  Scheduled f;
  // The recorder's table knows Ping and Pong only. The death must come from callLater itself,
  // since no frame runs after it.
  EXPECT_DEATH(f.a->callLater("NoSuchOperation", 1.0f), "NoSuchOperation");
}

TEST(SceneLoading, TakesEffectAtTheEndOfTheFrameAndTheLastRequestWins) {
  EngineFixture f;
  Journal journal;
  f.engine.registerScene(0, "zero", [&](Scene& s) {
    s.createObject("z").addComponent<Recorder>(journal, "zero");
  });
  f.engine.registerScene(1, "one", [&](Scene& s) {
    s.createObject("o").addComponent<Recorder>(journal, "one");
  });
  f.engine.registerScene(2, "two", [&](Scene& s) {
    s.createObject("t").addComponent<Recorder>(journal, "two");
  });
  f.engine.loadSceneNow(0);
  f.frames(1);
  journal.clear();
  f.engine.loadScene(1);
  f.engine.loadScene(2);
  {
    engine::LogCapture log;
    // No scene 7 is registered: the request is logged and must leave the earlier one for scene 2
    // standing.
    f.engine.loadScene(7);
    EXPECT_TRUE(log.contains("scene 7"));
  }
  f.frames(1);
  // Scene one leaves no entry, so a replaced request never goes live. There is no zero.deactivate
  // either: replacing a scene does not run onDeactivate.
  EXPECT_EQ(journal, (Journal{"zero.physics", "zero.frame", "zero.after", "two.activate"}));
  EXPECT_EQ(f.engine.scene()->name(), "two");
}

TEST(SceneLoading, TeardownHooksRunBeforeTheObjectsGo) {
  EngineFixture f;
  static Recorder* published = nullptr;
  Journal journal;
  f.load([&](Scene& s) {
    published = &s.createObject("bus").addComponent<Recorder>(journal, "bus");
    // Nothing else resets the pointer, so the last check passes only if replacing the scene ran
    // this hook.
    s.atTeardown([] { published = nullptr; });
  });
  EXPECT_NE(published, nullptr);
  f.engine.registerScene(1, "next", [](Scene&) {});
  f.engine.loadSceneNow(1);
  EXPECT_EQ(published, nullptr);
}
