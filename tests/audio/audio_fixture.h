#pragma once
// An engine with an audio device, one scene built by the test, stepped by whole frames.

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace testing_audio {

// A sine of `hz` lasting `seconds`; whole cycles, so it loops cleanly.
inline std::shared_ptr<const engine::AudioClip> tone(float hz, float seconds, int rate = 22050,
                                                     const char* name = "tone") {
  std::vector<float> s(static_cast<size_t>(std::lround(seconds * static_cast<float>(rate))));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) /
                           static_cast<float>(rate));
  return engine::AudioClip::make(name, rate, std::move(s));
}

struct AudioFixture {
  // The device is declared first so it outlives the engine's scene, as the host's does.
  explicit AudioFixture(
      std::unique_ptr<engine::AudioDevice> d = std::make_unique<engine::SilentDevice>())
      : device(std::move(d)) {
    engine.provide<engine::AudioDevice>(device.get());
  }
  // Builds scene 0 with one object "Bus" (plus whatever `build` adds) and loads it now.
  void load(std::function<void(engine::Scene&)> build = {}) {
    engine.registerScene(0, "test", [this, build](engine::Scene& s) {
      bus = &s.createObject("Bus");
      if (build) build(s);
    });
    engine.loadSceneNow(0);
  }
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  engine::AudioSource& addSource() { return bus->addComponent<engine::AudioSource>(); }
  engine::SilentDevice& silent() { return static_cast<engine::SilentDevice&>(*device); }
  // What the silent device last heard from `source`; the source must have had a frame end.
  const engine::SilentDevice::VoiceRecord& heard(const engine::AudioSource& source) {
    const auto* r = silent().voice(source.voice());
    EXPECT_NE(r, nullptr) << "the source has no voice on the device";
    static const engine::SilentDevice::VoiceRecord none;
    return r ? *r : none;
  }

  std::unique_ptr<engine::AudioDevice> device;
  engine::Engine engine;
  engine::SceneObject* bus = nullptr;
};

}  // namespace testing_audio
