#pragma once
// What the game asks of the device beyond drawing, sound and input: opening a web or store
// address, and making a connected controller rumble. Both are engine-wide services; headless
// runs and tests get the logging / silent kinds, the window the SDL-backed ones.

#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Addresses the game may hand to the platform: "https://" or "http://" followed by a host,
// with no spaces or control characters. Anything else (another scheme, a file, a command line)
// is refused, since the address comes from a settings file.
bool isOpenableUrl(std::string_view url);

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Asks the platform to show `url` in its browser or store. A refused address is logged
  // ("open url: refused ...") and returns false; so does a platform that cannot open it.
  virtual bool open(const std::string& url) = 0;
};

// Only logs "open url: <address>": headless runs and tests. Keeps the last address opened.
class LoggingUrlOpener : public UrlOpener {
 public:
  bool open(const std::string& url) override;
  const std::string& last() const { return last_; }
  int count() const { return count_; }

 private:
  std::string last_;
  int count_ = 0;
};

// The platform's own opener (SDL_OpenURL: the desktop's browser, a phone's store), never a
// shell. Needs SDL's video subsystem (the window) to be up.
std::unique_ptr<UrlOpener> platformUrlOpener();

class Rumble {
 public:
  virtual ~Rumble() = default;
  // Shakes a connected controller at `strength` (0..1) for `seconds`; without one, nothing.
  virtual void rumble(float strength, float seconds) = 0;
};

// No controller: nothing happens. Counts the requests for tests.
class NoRumble : public Rumble {
 public:
  void rumble(float strength, float seconds) override;
  int count() const { return count_; }
  float lastStrength() const { return last_; }

 private:
  int count_ = 0;
  float last_ = 0.0f;
};

// The first game controller SDL sees, opened when a rumble is asked for (so a controller
// plugged in mid-game works); devices without rumble ignore it. Starts SDL's game-controller
// subsystem; when that fails it logs once and behaves like NoRumble.
std::unique_ptr<Rumble> controllerRumble();

}  // namespace engine
