/*
 * Two device services: opening web addresses and shaking a controller. Both openers put an address
 * through the same check first, which logs what it turns away, so a refused one is neither counted
 * nor handed to SDL. The controller is looked for when a rumble is asked for, kept open between
 * requests, and closed before its SDL subsystem is quit.
 */
#include "platform/system/system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace engine {

bool isOpenableUrl(std::string_view url) {
  size_t rest = 0;
  if (url.starts_with("https://")) rest = 8;
  else if (url.starts_with("http://")) rest = 7;
  else return false;
  if (url.size() <= rest || url[rest] == '/') return false;  // no host
  return std::none_of(url.begin(), url.end(), [](char c) {
    // Unsigned, since a byte of 0x80 or more would be negative in a signed char and count as below
    // 0x20; here it passes.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

namespace {
bool refuse(const std::string& url) {
  if (isOpenableUrl(url)) return false;
  engine::log("open url: refused '" + url + "' (only http and https addresses are opened)");
  return true;
}
}  // namespace

bool LoggingUrlOpener::open(const std::string& url) {
  if (refuse(url)) return false;
  last_ = url;
  ++count_;
  engine::log("open url: " + url);
  return true;
}

namespace {

class SdlUrlOpener : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    if (refuse(url)) return false;
    if (SDL_OpenURL(url.c_str()) != 0) {
      engine::log("open url: " + url + " could not be opened: " + SDL_GetError());
      return false;
    }
    engine::log("open url: " + url);
    return true;
  }
};

class SdlRumble : public Rumble {
 public:
  SdlRumble() : ok_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    if (!ok_) engine::log(std::string("rumble: no game controllers: ") + SDL_GetError());
  }
  ~SdlRumble() override {
    if (pad_) SDL_GameControllerClose(pad_);
    if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SdlRumble(const SdlRumble&) = delete;
  SdlRumble& operator=(const SdlRumble&) = delete;

  void rumble(float strength, float seconds) override {
    // Negated comparisons, so that a NaN strength or duration also returns here, before the casts
    // below.
    if (!ok_ || !(strength > 0.0f) || !(seconds > 0.0f)) return;
    if (pad_ && !SDL_GameControllerGetAttached(pad_)) {
      SDL_GameControllerClose(pad_);
      pad_ = nullptr;
    }
    if (!pad_)
      for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
        if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
    if (!pad_) return;
    // Capped before the cast to 16 bits: 0.5 gives 32767, and 3.0 gives 65535 just as 1.0 does.
    const auto level = static_cast<Uint16>(std::min(strength, 1.0f) * 65535.0f);
    const auto ms = static_cast<Uint32>(std::min(seconds, 10.0f) * 1000.0f);
    SDL_GameControllerRumble(pad_, level, level, ms);  // -1 where the pad has no motor: fine
  }

 private:
  bool ok_;
  SDL_GameController* pad_ = nullptr;
};

}  // namespace

std::unique_ptr<UrlOpener> platformUrlOpener() { return std::make_unique<SdlUrlOpener>(); }

void NoRumble::rumble(float strength, float /*seconds*/) {
  ++count_;
  last_ = strength;
}

std::unique_ptr<Rumble> controllerRumble() { return std::make_unique<SdlRumble>(); }

}  // namespace engine
