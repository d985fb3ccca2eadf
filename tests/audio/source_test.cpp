// Audio sources on the silent device: what the game asks for, and what reaches the device.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "audio/audio_fixture.h"
#include "platform/core/log.h"

namespace {

using engine::AudioSource;
using engine::PlayState;
using testing_audio::AudioFixture;
using testing_audio::tone;

// Turns one letter of a sequence into a call on the source. A letter outside the three does
// nothing, so a new operation needs its case here before a sequence can use it.
void apply(AudioSource& s, char op) {
  switch (op) {
    case 'p':
      s.play();
      break;
    case 'z':
      s.pause();
      break;
    case 's':
      s.stop();
      break;
  }
}

// One row: the calls to make, then the state and the number of starts expected once all of them
// are done. "pzp" counts one start because play after pause resumes; "psp" counts two because stop
// rewinds and the next play begins anew. Pause or stop on a source that never played leaves it
// stopped with no start.
struct Sequence {
  const char* ops;  // p play, z pause, s stop
  PlayState state;
  uint32_t starts;  // clip starts from the beginning
};

// Resume versus restart is what keeps a held horn or a re-entered indicator sounding right.
const Sequence kSequences[] = {
    {"p", PlayState::Playing, 1},   {"pz", PlayState::Paused, 1},   {"pzp", PlayState::Playing, 1},
    {"pp", PlayState::Playing, 2},  {"s", PlayState::Stopped, 0},   {"z", PlayState::Stopped, 0},
    {"psp", PlayState::Playing, 2}, {"pzs", PlayState::Stopped, 1}, {"pzz", PlayState::Paused, 1},
    {"pss", PlayState::Stopped, 1},
};

TEST(AudioSource, PlayPauseStopInOneFrameReachTheDeviceAsOnePush) {
  for (const Sequence& seq : kSequences) {
    SCOPED_TRACE(seq.ops);
    // A fresh fixture for each sequence, since starts and pushes are running totals.
    AudioFixture f;
    f.load();
    AudioSource& s = f.addSource();
    s.setClip(tone(440, 1.0f));
    // No frame passes between the calls, so the device can see only what is left at the frame's
    // end. The single push also creates the voice, which is why even "s" and "z" expect one.
    for (const char* c = seq.ops; *c; ++c) apply(s, *c);
    f.frames(1);
    EXPECT_EQ(s.state(), seq.state);
    EXPECT_EQ(s.startCount(), seq.starts);
    const auto& heard = f.heard(s);
    EXPECT_EQ(heard.pushes, 1);
    EXPECT_EQ(heard.state.state, seq.state);
    EXPECT_EQ(heard.state.starts, seq.starts);
  }
}

TEST(AudioSource, OneCallPerFrameGivesTheSameStatesAndOnePushPerChange) {
  for (const Sequence& seq : kSequences) {
    SCOPED_TRACE(seq.ops);
    AudioFixture f;
    f.load();
    AudioSource& s = f.addSource();
    s.setClip(tone(440, 1.0f));
    // This frame makes the voice before any call, which accounts for the one push added to the
    // changes at the end.
    f.frames(1);
    int changes = 0;
    PlayState before = s.state();
    uint32_t startsBefore = s.startCount();
    for (const char* c = seq.ops; *c; ++c) {
      apply(s, *c);
      // The start count matters as much as the state: in "pp" the second play leaves the state at
      // Playing, yet it restarts the clip and must be pushed. In "pzz" the second pause alters
      // neither, so three calls give two changes and three pushes in all.
      changes += s.state() != before || s.startCount() != startsBefore;
      before = s.state();
      startsBefore = s.startCount();
      f.frames(1);
    }
    EXPECT_EQ(s.state(), seq.state);
    EXPECT_EQ(f.heard(s).state.state, seq.state);
    EXPECT_EQ(f.heard(s).pushes, 1 + changes);  // the first is the voice's creation
  }
}

TEST(AudioSource, PauseHoldsThePositionAndTheSettingsStopRewinds) {
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  auto clip = tone(440, 1.0f);
  s.setClip(clip);
  s.setVolume(0.8f);
  s.setLoop(true);
  s.play();
  f.frames(11);  // heard from the end of the first frame on: 10 frames of 0.02 s
  EXPECT_NEAR(s.playhead(), 0.2f, 1e-5f);
  s.pause();
  f.frames(10);
  EXPECT_NEAR(s.playhead(), 0.2f, 1e-5f);
  EXPECT_EQ(s.clip(), clip);
  EXPECT_EQ(s.volume(), 0.8f);
  EXPECT_TRUE(s.loop());
  s.play();
  // Six frames add only 0.1 s because the frame that resumes does not advance the playhead, just
  // like the one that starts it: 0.2 + 5 * 0.02 = 0.3.
  f.frames(6);
  EXPECT_NEAR(s.playhead(), 0.3f, 1e-5f);
  EXPECT_EQ(s.startCount(), 1u);
  s.stop();
  // Read before another frame runs: stop() rewinds within the call.
  EXPECT_EQ(s.playhead(), 0.0f);
  f.frames(1);
  EXPECT_EQ(f.heard(s).state.state, PlayState::Stopped);
  EXPECT_EQ(f.heard(s).state.volume, 0.8f);
}

TEST(AudioSource, AClipThatDoesNotLoopEndsAfterItsLengthOverThePitch) {
  struct Case {
    float pitch;
    // Both limits keep clear of the exact end where it falls on a whole frame (25 or 50), because
    // rounding in the summed frame times could tip it either way. At pitch 2 the end lies between
    // frames 12 and 13, so those two can be used directly.
    int stillPlaying;  // frames of 0.02 s after the starting one
    int stopped;
  };
  // A 0.5 s clip lasts 25 frames at pitch 1, 12.5 at pitch 2 and 50 at pitch 0.5.
  for (const Case& c : {Case{1.0f, 24, 26}, Case{2.0f, 12, 13}, Case{0.5f, 49, 51}}) {
    SCOPED_TRACE(c.pitch);
    AudioFixture f;
    f.load();
    AudioSource& s = f.addSource();
    s.setClip(tone(440, 0.5f));
    s.setPitch(c.pitch);
    s.play();
    f.frames(1 + c.stillPlaying);
    EXPECT_TRUE(s.isPlaying());
    f.frames(c.stopped - c.stillPlaying);
    EXPECT_EQ(s.state(), PlayState::Stopped);
    EXPECT_EQ(f.heard(s).state.state, PlayState::Stopped);
  }
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  s.setClip(tone(440, 0.5f));
  s.setLoop(true);
  s.play();
  // Thirty frames after the starting one are 0.6 s, so the 0.5 s clip has wrapped once and stands
  // at 0.1 s.
  f.frames(1 + 30);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.playhead(), 0.1f, 1e-4f);
}

TEST(AudioSource, PitchZeroOrBelowFreezesButKeepsPlayingAndTheExactValue) {
  // The engine sound's pitch is the rev needle's angle: 0 at rest.
  for (float pitch : {0.0f, -0.3f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(pitch);
    AudioFixture f;
    f.load();
    AudioSource& s = f.addSource();
    s.setClip(tone(440, 0.5f));
    s.play();
    f.frames(6);
    const float at = s.playhead();
    s.setPitch(pitch);
    // These frames last 2 s, four times the clip's length, so a playhead that still moved would
    // have ended the source. The position is compared exactly because a frozen one must not drift
    // at all.
    f.frames(100);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.playhead(), at);
    // NaN is unequal even to itself, so the equality check would fail although the right value had
    // arrived.
    if (std::isnan(pitch)) {
      EXPECT_TRUE(std::isnan(f.heard(s).state.pitch));
    } else {
      EXPECT_EQ(f.heard(s).state.pitch, pitch);
    }
    s.setPitch(1.0f);
    f.frames(2);
    EXPECT_GT(s.playhead(), at);
  }
}

TEST(AudioSource, VolumeIsClampedToZeroToOne) {
  // NaN needs a row because an ordinary clamp built on comparisons can hand it back unchanged;
  // here it must become silence, while infinity becomes full volume.
  const std::pair<float, float> cases[] = {{0.8f, 0.8f},
                                           {0.0f, 0.0f},
                                           {1.0f, 1.0f},
                                           {1.7f, 1.0f},
                                           {-0.2f, 0.0f},
                                           {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                           {std::numeric_limits<float>::infinity(), 1.0f}};
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  for (auto [in, out] : cases) {
    s.setVolume(in);
    EXPECT_EQ(s.volume(), out) << in;
  }
}

// A behaviour that drives a pitch from the physics step, as the bus's drive loop does.
class PitchDriver : public engine::Behaviour {
 public:
  explicit PitchDriver(AudioSource& s) : source(&s) {}
  // The time differs from step to step, so each step writes a new pitch and none can be skipped as
  // unchanged.
  void onPhysicsStep() override { source->setPitch(static_cast<float>(time().time)); }
  AudioSource* source;
};

TEST(AudioSource, APitchWrittenEveryPhysicsStepReachesTheDeviceOncePerFrame) {
  AudioFixture f;
  AudioSource* s = nullptr;
  f.load([&](engine::Scene&) {
    // The fixture sets its bus before it calls this builder, so sources can already be added here.
    s = &f.addSource();
    f.bus->addComponent<PitchDriver>(*s);
  });
  s->setClip(tone(440, 1.0f));
  s->setLoop(true);
  s->play();
  f.frames(1);  // start-ups run; the voice is made
  const int before = f.heard(*s).pushes;
  // Fifty steps write fifty pitches, but only ten pushes may follow, one for each frame's end.
  f.frames(10, 0.1f);  // five steps in each
  EXPECT_EQ(f.heard(*s).pushes, before + 10);
  EXPECT_FLOAT_EQ(f.heard(*s).state.pitch, s->pitch());
  // Nothing changes without steps: no pushes at all.
  f.frames(5, 0.0f);
  EXPECT_EQ(f.heard(*s).pushes, before + 10);
}

TEST(AudioSource, OneShotsPlayOnTopWhateverTheSourceDoes) {
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  auto door = tone(300, 0.4f, 22050, "door");
  auto valve = tone(900, 0.2f, 22050, "valve");
  s.setClip(door);
  s.stop();
  s.playOneShot(door, 0.8f);
  s.playOneShot(valve, 0.3f);
  f.frames(1);
  EXPECT_EQ(s.state(), PlayState::Stopped);  // the shots do not start the source
  EXPECT_EQ(s.oneShotCount(), 2);
  EXPECT_EQ(s.lastOneShot().clip, valve);
  EXPECT_FLOAT_EQ(s.lastOneShot().volume, 0.3f);
  const auto& heard = f.heard(s);
  ASSERT_EQ(heard.oneShots.size(), 2u);
  EXPECT_EQ(heard.oneShots[0].clip, door);
  EXPECT_FLOAT_EQ(heard.oneShots[0].volume, 0.8f);
  EXPECT_EQ(heard.oneShots[1].clip, valve);

  // The source's volume scales the shot; a negative scale is silence, not an error.
  s.setVolume(0.5f);
  // Leaves the source paused before the shots are asked for, the other state besides stopped in
  // which they must still sound.
  s.play();
  s.pause();
  s.playOneShot(door, 0.8f);
  s.playOneShot(door, -1.0f);
  f.frames(1);
  // The device's count and list run on across frames: two shots from before plus two now, so the
  // new ones sit at indices 2 and 3. The first of them is heard at 0.5 * 0.8 = 0.4.
  EXPECT_EQ(f.heard(s).oneShotCount, 4);
  EXPECT_FLOAT_EQ(f.heard(s).oneShots[2].volume, 0.4f);
  EXPECT_EQ(f.heard(s).oneShots[3].volume, 0.0f);
  EXPECT_EQ(s.state(), PlayState::Paused);
}

TEST(AudioSource, TheSilentDeviceKeepsOnlyRecentShotsButCountsAll) {
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  auto clip = tone(440, 0.2f);
  for (int i = 0; i < 100; ++i) {
    // Each shot has a volume of its own, so finding 0.99 at the back of the list shows that the
    // oldest were dropped and the newest kept.
    s.playOneShot(clip, static_cast<float>(i) / 100.0f);
    f.frames(1);
  }
  EXPECT_EQ(f.heard(s).oneShotCount, 100);
  ASSERT_EQ(f.heard(s).oneShots.size(), engine::SilentDevice::kHistory);
  EXPECT_FLOAT_EQ(f.heard(s).oneShots.back().volume, 0.99f);
}

TEST(AudioSource, ANewClipStopsTheSourceTheSameClipDoesNot) {
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  auto a = tone(440, 1.0f);
  s.setClip(a);
  s.play();
  f.frames(3);
  s.setClip(a);
  EXPECT_TRUE(s.isPlaying());
  s.setClip(tone(220, 1.0f));
  // Checked without a frame in between: setting another clip stops and rewinds the source within
  // the call. A null clip is accepted too, and the device learns of it at the next frame's end.
  EXPECT_EQ(s.state(), PlayState::Stopped);
  EXPECT_EQ(s.playhead(), 0.0f);
  s.setClip(nullptr);
  f.frames(1);
  EXPECT_EQ(f.heard(s).state.clip, nullptr);
}

TEST(AudioSource, AnInactiveObjectIsSilentAndDropsOneShots) {
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  s.setClip(tone(440, 1.0f));
  s.setLoop(true);
  s.play();
  f.frames(2);
  const int pushes = f.heard(s).pushes;
  f.bus->setActive(false);
  // Silenced inside the call: no frame end will push an inactive source.
  EXPECT_EQ(s.state(), PlayState::Stopped);
  EXPECT_EQ(f.heard(s).pushes, pushes + 1);
  EXPECT_EQ(f.heard(s).state.state, PlayState::Stopped);
  // Dropped for good, not queued: the source does not count it, and it must not sound when the
  // object is active again. The play() after it is remembered, but the playhead stays at 0 until
  // then.
  s.playOneShot(s.clip(), 1.0f);
  s.play();  // recorded, heard once active again
  f.frames(3);
  EXPECT_EQ(s.oneShotCount(), 0);
  EXPECT_EQ(f.heard(s).state.state, PlayState::Stopped);
  EXPECT_EQ(s.playhead(), 0.0f);
  f.bus->setActive(true);
  f.frames(1);
  EXPECT_EQ(f.heard(s).state.state, PlayState::Playing);
  EXPECT_EQ(f.heard(s).oneShotCount, 0);
}

// Makes its sources at start-up the way the bus's sound set does, and leaves two playing.
class SoundSet : public engine::Behaviour {
 public:
  void onStart() override {
    auto clip = tone(440, 1.0f);
    for (int i = 0; i < 10; ++i) {
      AudioSource& s = object().addComponent<AudioSource>();
      s.setClip(clip);
      s.setVolume(1.0f);
      s.setLoop(true);
      s.play();
      sources.push_back(&s);
    }
    // Runs after all ten have been started, so eight of them play and stop within the same
    // start-up and only the first two remain playing.
    for (size_t i = 2; i < sources.size(); ++i) sources[i]->stop();
  }
  std::vector<AudioSource*> sources;
};

TEST(AudioSource, SourcesMadeAtStartUpLiveAndDieWithTheirScene) {
  AudioFixture f;
  SoundSet* set = nullptr;
  f.load([&](engine::Scene&) { set = &f.bus->addComponent<SoundSet>(); });
  // The sources exist only once onStart has run, which takes this first frame.
  f.frames(1);
  ASSERT_EQ(set->sources.size(), 10u);
  EXPECT_EQ(f.silent().voiceCount(), 10);
  for (size_t i = 0; i < set->sources.size(); ++i) {
    const auto& heard = f.heard(*set->sources[i]);
    EXPECT_EQ(heard.pushes, 1) << i;  // play-then-stop in one frame never reached the device
    EXPECT_EQ(heard.state.state, i < 2 ? PlayState::Playing : PlayState::Stopped) << i;
    EXPECT_TRUE(heard.state.loop);
  }
  // Loading the scene again destroys the old objects and with them their voices. The builder adds
  // a new SoundSet, but no frame has run its onStart yet, so the device must hold no voice at all.
  // The source pointers read above are dead from here on.
  f.engine.loadSceneNow(0);
  EXPECT_EQ(f.silent().voiceCount(), 0);
}

TEST(AudioSource, WithoutADeviceTheSceneRunsSilentAndQuiet) {
  engine::LogCapture log;
  engine::Engine e;
  AudioSource* s = nullptr;
  e.registerScene(0, "bare", [&](engine::Scene& scene) {
    s = &scene.createObject("a").addComponent<AudioSource>();
  });
  e.loadSceneNow(0);
  s->setClip(tone(440, 0.1f));
  s->play();
  s->playOneShot(s->clip(), 1.0f);
  // The source keeps its own time: 0.2 s of frames outlast the 0.1 s clip and stop it although no
  // device reports an end. The shot is still counted, and nothing is logged.
  for (int i = 0; i < 10; ++i) e.frame(0.02f);
  EXPECT_EQ(s->state(), PlayState::Stopped);  // 0.1 s clip has run out
  EXPECT_EQ(s->oneShotCount(), 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST(AudioSourceDeath, PlayingWithoutAClipNamesTheObject) {
  AudioFixture f;
  f.load();
  AudioSource& s = f.addSource();
  // The call runs in a child process, so its death leaves this source intact for the next check.
  // The pattern is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(s.play(), "play\\(\\) on the audio source of \"Bus\" without a clip");
  EXPECT_DEATH(s.playOneShot(nullptr, 1.0f), "playOneShot on the audio source of \"Bus\"");
}

TEST(AudioClipDeath, BadClipsAreRefusedWithTheirName) {
  EXPECT_DEATH(engine::AudioClip::make("horn", 1000, {0.0f}), "\"horn\": sample rate 1000");
  EXPECT_DEATH(engine::AudioClip::make("horn", 22050, {}), "\"horn\" has no samples");
  // The sample is named by its index from 0, so the bad second value is reported as sample 1.
  EXPECT_DEATH(engine::AudioClip::make("horn", 22050, {0.0f, std::nanf("")}),
               "\"horn\": sample 1 is not finite");
}

}  // namespace
