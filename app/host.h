#pragma once
// Everything the game needs around the engine: the stored preferences, the devices and the
// scenes. The window, the headless driver and tests all start the game through a Host.

#include <memory>
#include <string>

#include "app/options.h"
#include "platform/ads/local.h"
#include "platform/ads/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/system/system.h"
#include "platform/ui/ui.h"
#include "game/player_settings.h"

namespace app {

// Headless runs step the loop by this fixed frame time.
inline constexpr float kHeadlessFrame = 1.0f / 60.0f;

// The ad configuration of --script runs: every load delivers, after about a second.
inline constexpr engine::LocalAdConfig kScriptAds{true, 1.0f, 1.0f, 0.0f};

// The local ad service's configuration for these options: --ads over the settings file's
// "service" (over kScriptAds instead for --script runs), over the defaults.
engine::LocalAdConfig adConfig(const Options& options, const engine::AdSettings& settings);

// The level file the options name, or the shipped city.
std::string levelPath(const Options& options);

class Host {
 public:
  // Opens the stored preferences (options.prefsPath, else the user's data directory), the sound
  // output (silent when headless) and the input queue, and registers every scene. Nothing is
  // loaded until start().
  explicit Host(const Options& options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads the options' start scene at once.
  void start();
  // One frame of `dt` seconds.
  void frame(float dt) { engine_->frame(dt); }

  engine::Engine& engine() { return *engine_; }
  engine::Prefs& prefs() { return *prefs_; }
  // The queue the window pushes touches, mouse and keys into.
  engine::Input& input() { return input_; }
  engine::AudioDevice& audio() { return *audio_; }
  // The advertising service every screen's ads come from.
  engine::LocalAdService& ads() { return *ads_; }
  const Options& options() const { return options_; }
  // The player's settings (settings file beside the preferences), applied by the host.
  PlayerSettings& playerSettings() { return *settings_; }
  // Opens the store page: only logs when headless.
  engine::UrlOpener& urls() { return *urls_; }

 private:
  Options options_;
  std::unique_ptr<engine::Prefs> prefs_;
  std::unique_ptr<engine::AudioDevice> audio_;
  engine::Input input_;
  std::unique_ptr<engine::Engine> engine_;
  engine::AdSettings adSettings_;
  std::unique_ptr<engine::LocalAdService> ads_;
  std::unique_ptr<PlayerSettings> settings_;
  std::unique_ptr<engine::UrlOpener> urls_;
  std::unique_ptr<engine::Rumble> rumble_;
};

}  // namespace app
