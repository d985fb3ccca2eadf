#include "app/host.h"

#include "content/assets.h"
#include "content/level.h"
#include "content/scenes.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace app {

engine::LocalAdConfig adConfig(const Options& options, const engine::AdSettings& settings) {
  // Scripts must see the same answers on every machine, whatever a player put in the file.
  engine::LocalAdConfig c = options.script.empty() ? settings.service.value_or(engine::LocalAdConfig{})
                                                   : kScriptAds;
  if (!options.ads.empty()) {
    std::string why;
    if (auto parsed = engine::parseLocalAdConfig(options.ads, c, &why)) c = *parsed;
  }
  return c;
}

Host::Host(const Options& options) : options_(options) {
  engine::PrefsSettings prefsSettings;
  prefsSettings.path = options.prefsPath.empty() ? engine::defaultPrefsPath() : options.prefsPath;
  prefs_ = engine::Prefs::open(prefsSettings);
#ifdef __EMSCRIPTEN__
  // A page's files live in memory; the page copies them to the browser's storage (app/web).
  prefs_->setAfterWrite(
      [] { EM_ASM({ if (Module["korvantaPersist"]) Module["korvantaPersist"](); }); });
#endif
  if (options.headless) audio_ = std::make_unique<engine::SilentDevice>();
  else audio_ = engine::openAudioDevice();

  engine::EngineSettings settings;
  settings.seed = options.seed;
  engine_ = std::make_unique<engine::Engine>(settings);
  engine_->provide<engine::Prefs>(prefs_.get());
  engine_->provide<engine::AudioDevice>(audio_.get());
  engine_->provide<engine::Input>(&input_);
  adSettings_ = engine::loadAdSettings(content::assetPath("settings/ads.json"));
  engine::LocalAdSettings local;
  local.seed = options.seed;
  local.config = adConfig(options, adSettings_);
#ifdef __EMSCRIPTEN__
  local.workerThread = false;  // a page runs on one thread
#endif
  ads_ = std::make_unique<engine::LocalAdService>(*engine_, local);
  engine_->provide<engine::AdService>(ads_.get());
  engine_->provide<engine::AdSettings>(&adSettings_);
  settings_ = PlayerSettings::open(PlayerSettings::pathBeside(prefsSettings.path));
  settings_->adoptStoredButtonSize(*prefs_);
  audio_->setMasterGain(settings_->values().volume);
  engine_->provide<PlayerSettings>(settings_.get());
  if (options.headless) {
    urls_ = std::make_unique<engine::LoggingUrlOpener>();
    rumble_ = std::make_unique<engine::NoRumble>();
  } else {
    urls_ = engine::platformUrlOpener();
    rumble_ = engine::controllerRumble();
  }
  engine_->provide<engine::UrlOpener>(urls_.get());
  engine_->provide<engine::Rumble>(rumble_.get());
  content::registerScenes(*engine_, levelPath(options));
}

std::string levelPath(const Options& options) {
  return options.levelPath.empty() ? content::defaultLevelPath() : options.levelPath;
}

Host::~Host() {
  // Scenes go before the services their objects use; the ad service holds on to the engine, so
  // it is withdrawn first (its overlays in the last scene are told it is gone).
  engine_->provide<engine::AdService>(nullptr);
  engine_->provide<engine::AdSettings>(nullptr);
  ads_.reset();
  engine_.reset();
}

void Host::start() { engine_->loadSceneNow(options_.scene); }

}  // namespace app
