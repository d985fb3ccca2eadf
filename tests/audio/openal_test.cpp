// The OpenAL device: opening with fallback, and what a loopback render actually hears.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/audio_fixture.h"
#include "platform/core/log.h"

namespace {

using engine::AudioSource;
using engine::OpenALDevice;
using testing_audio::AudioFixture;
using testing_audio::tone;

// OpenAL reads its configuration once, at its first call: pin it before any test runs, so a
// user's config file cannot change what the loopback renders. The null driver stands in for a
// sound card when the binary is run outside ctest.
const bool kConfigured = [] {
  const auto conf = std::filesystem::temp_directory_path() / "korvanta_test_alsoft.conf";
  std::ofstream(conf) << "[general]\nresampler = linear\nhrtf = false\nstereo-mode = speakers\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  return true;
}();

constexpr int kRate = 44100;

struct Loopback {
  Loopback() : fixture(open()) {
    device = static_cast<OpenALDevice*>(fixture.device.get());
    fixture.load();
  }
  static std::unique_ptr<engine::AudioDevice> open() {
    engine::AudioSettings settings;
    settings.loopback = true;
    settings.loopbackRate = kRate;
    settings.oneShotVoices = 4;
    std::string why;
    auto d = OpenALDevice::open(settings, &why);
    EXPECT_NE(d, nullptr) << why;
    return d;
  }
  // Runs one game frame, then mixes `seconds` of output and returns the left channel.
  std::vector<float> frameAndRender(float seconds = 0.1f) {
    fixture.frames(1);
    std::vector<float> stereo(static_cast<size_t>(seconds * kRate) * 2);
    EXPECT_TRUE(device->renderLoopback(stereo));
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
  }
  AudioFixture fixture;
  OpenALDevice* device = nullptr;
};

float rms(const std::vector<float>& s) {
  double sum = 0.0;
  for (float x : s) sum += double(x) * x;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

// Upward zero crossings per second: the frequency heard.
float frequency(const std::vector<float>& s) {
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) crossings += s[i - 1] < 0.0f && s[i] >= 0.0f;
  return static_cast<float>(crossings) * kRate / static_cast<float>(s.size());
}

TEST(OpenALLoopback, APlayingClipIsHeardAndPausedOrStoppedOnesAreNot) {
  Loopback lb;
  AudioSource& s = lb.fixture.addSource();
  s.setClip(tone(441, 1.0f, kRate));
  s.setLoop(true);
  EXPECT_EQ(rms(lb.frameAndRender()), 0.0f);  // made but never played
  s.play();
  EXPECT_GT(rms(lb.frameAndRender()), 0.1f);
  s.pause();
  lb.frameAndRender(0.01f);  // the mixer may finish its current block
  EXPECT_LT(rms(lb.frameAndRender()), 1e-6f);
  s.play();
  EXPECT_GT(rms(lb.frameAndRender()), 0.1f);
  s.stop();
  lb.frameAndRender(0.01f);
  EXPECT_LT(rms(lb.frameAndRender()), 1e-6f);
  s.play();
  EXPECT_GT(rms(lb.frameAndRender()), 0.1f);
  EXPECT_EQ(lb.device->errorCount(), 0);
}

TEST(OpenALLoopback, PlayingAgainRestartsTheClipFromItsStart) {
  // 0.2 s of tone, then 0.3 s of nothing: where the clip is shows in how loud it is.
  auto toneThenGap = [] {
    std::vector<float> s = tone(441, 0.2f, kRate)->samples;
    s.resize(static_cast<size_t>(0.5f * kRate), 0.0f);
    return engine::AudioClip::make("gap", kRate, std::move(s));
  }();
  Loopback lb;
  AudioSource& s = lb.fixture.addSource();
  s.setClip(toneThenGap);
  s.play();
  EXPECT_GT(rms(lb.frameAndRender(0.15f)), 0.1f);
  lb.frameAndRender(0.1f);
  EXPECT_LT(rms(lb.frameAndRender(0.1f)), 1e-6f);  // in the gap, still playing
  ASSERT_TRUE(s.isPlaying());
  s.play();
  EXPECT_GT(rms(lb.frameAndRender(0.15f)), 0.1f);
}

TEST(OpenALLoopback, PitchChangesWhatIsHeardAndZeroSilencesWithoutAnError) {
  Loopback lb;
  AudioSource& s = lb.fixture.addSource();
  s.setClip(tone(441, 1.0f, kRate));
  s.setLoop(true);
  s.play();
  lb.frameAndRender(0.02f);
  EXPECT_NEAR(frequency(lb.frameAndRender(0.5f)), 441.0f, 10.0f);
  s.setPitch(2.0f);
  lb.frameAndRender(0.02f);
  EXPECT_NEAR(frequency(lb.frameAndRender(0.5f)), 882.0f, 10.0f);
  s.setPitch(0.0f);  // the rev needle at rest
  lb.frameAndRender(0.01f);
  EXPECT_LT(rms(lb.frameAndRender()), 1e-6f);
  EXPECT_TRUE(s.isPlaying());
  s.setPitch(0.5f);
  lb.frameAndRender(0.02f);
  EXPECT_NEAR(frequency(lb.frameAndRender(0.5f)), 220.5f, 10.0f);
  EXPECT_EQ(lb.device->errorCount(), 0);
}

TEST(OpenALLoopback, OneShotsSoundOnAStoppedSourceAndEndOnTheirOwn) {
  Loopback lb;
  AudioSource& s = lb.fixture.addSource();
  auto door = tone(300, 0.2f, kRate, "door");
  s.setClip(door);
  s.stop();
  s.playOneShot(door, 0.8f);
  const float loud = rms(lb.frameAndRender(0.1f));
  EXPECT_GT(loud, 0.05f);
  lb.frameAndRender(0.15f);
  EXPECT_LT(rms(lb.frameAndRender()), 1e-6f);
  // More shots at once than the device has voices for: the oldest are cut, nothing fails.
  for (int i = 0; i < 10; ++i) s.playOneShot(door, 0.1f);
  EXPECT_GT(rms(lb.frameAndRender(0.05f)), 0.0f);
  EXPECT_EQ(lb.device->errorCount(), 0);
}

TEST(OpenALLoopback, AScaledOneShotIsQuieter) {
  Loopback lb;
  AudioSource& s = lb.fixture.addSource();
  auto clip = tone(441, 0.5f, kRate);
  s.playOneShot(clip, 1.0f);
  const float full = rms(lb.frameAndRender(0.2f));
  lb.frameAndRender(0.4f);
  s.playOneShot(clip, 0.3f);
  const float scaled = rms(lb.frameAndRender(0.2f));
  EXPECT_NEAR(scaled / full, 0.3f, 0.02f);
}

// The master gain scales everything, one-shots too; muting silences it and keeps the gain.
TEST(OpenALLoopback, MasterGainScalesAndMutesTheWholeOutput) {
  Loopback lb;
  AudioSource& s = lb.fixture.addSource();
  s.setClip(tone(441, 1.0f, kRate));
  s.setLoop(true);
  s.play();
  const float full = rms(lb.frameAndRender());
  lb.device->setMasterGain(0.5f);
  lb.frameAndRender(0.01f);
  EXPECT_NEAR(rms(lb.frameAndRender()) / full, 0.5f, 0.02f);
  lb.device->setMuted(true);
  s.playOneShot(tone(441, 0.5f, kRate));
  lb.frameAndRender(0.01f);
  EXPECT_LT(rms(lb.frameAndRender()), 1e-6f);
  lb.frameAndRender(0.5f);  // the one-shot ends unheard
  lb.device->setMuted(false);
  lb.frameAndRender(0.01f);
  EXPECT_NEAR(rms(lb.frameAndRender()) / full, 0.5f, 0.02f);
  lb.device->setMasterGain(1.0f);
  lb.frameAndRender(0.01f);
  EXPECT_NEAR(rms(lb.frameAndRender()) / full, 1.0f, 0.02f);
  EXPECT_EQ(lb.device->errorCount(), 0);
}

TEST(OpenALDevice, TheNullDriverPlaysEverythingWithoutErrors) {
  engine::LogCapture log;
  auto device = engine::openAudioDevice();
  ASSERT_TRUE(device->audible()) << (log.lines().empty() ? "" : log.lines()[0]);
  EXPECT_TRUE(log.lines().empty());
  auto* al = static_cast<OpenALDevice*>(device.get());
  {
    AudioFixture f(std::move(device));
    f.load();
    auto clip = tone(440, 0.3f);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 12; ++i) sources.push_back(&f.addSource());
    for (int frame = 0; frame < 60; ++frame) {
      for (size_t i = 0; i < sources.size(); ++i) {
        AudioSource& s = *sources[i];
        s.setClip(i % 3 ? clip : tone(220, 0.2f));  // fresh clips too: buffers come and go
        s.setLoop(i % 2 == 0);
        s.setPitch(static_cast<float>((frame + static_cast<int>(i)) % 5) * 0.5f);  // 0 included
        if (frame % 7 == 0) s.play();
        if (frame % 11 == 0) s.pause();
        if (frame % 13 == 0) s.stop();
        s.playOneShot(clip, 0.5f);
      }
      f.frames(1);
      if (frame == 30) f.bus->setActive(false);
      if (frame == 31) f.bus->setActive(true);
    }
    EXPECT_EQ(al->errorCount(), 0);
  }
}

TEST(OpenALDevice, AnOutputThatDoesNotOpenFallsBackToSilenceWithOneLine) {
  struct Case {
    engine::AudioSettings settings;
    const char* line;
  };
  engine::AudioSettings named;
  named.deviceName = "no such card";
  engine::AudioSettings noVoices;
  noVoices.oneShotVoices = 0;
  engine::AudioSettings badRate;
  badRate.loopback = true;
  badRate.loopbackRate = 100;
  const Case cases[] = {
      {named, "audio: the output device \"no such card\" could not be opened; running silent"},
      {noVoices, "audio: oneShotVoices 0 is outside 1..256; running silent"},
      {badRate, "audio: loopbackRate 100 is outside 8000..192000; running silent"},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    auto device = engine::openAudioDevice(c.settings);
    EXPECT_FALSE(device->audible());
    EXPECT_NE(dynamic_cast<engine::SilentDevice*>(device.get()), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], c.line);
  }
}

TEST(OpenALDeviceDeath, NoWorkingDriverMeansSilenceWithOneLine) {
  // OpenAL picks its drivers once per process, so this runs in a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* before = std::getenv("ALSOFT_DRIVERS");
  const std::string saved = before ? before : "";
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
  EXPECT_EXIT(
      {
        int lines = 0;
        bool audible = true;
        {
          engine::LogCapture log;
          auto device = engine::openAudioDevice();
          audible = device->audible();
          lines = static_cast<int>(log.lines().size());
          for (const auto& l : log.lines()) std::fprintf(stderr, "%s\n", l.c_str());
        }
        std::exit(!audible && lines == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "audio: no output device could be opened; running silent");
  if (before)
    setenv("ALSOFT_DRIVERS", saved.c_str(), 1);
  else
    unsetenv("ALSOFT_DRIVERS");
}

}  // namespace
