#pragma once
// Running the game in a window, and off-screen pictures of headless runs.

#include <chrono>
#include <memory>

#include "app/host.h"
#include "platform/gl/gl.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace engine {
class Renderer;
}

namespace app {

// The player's image quality and drawing distance, as the settings panel leaves them; called
// after each frame's update.
void applySettings(Host& host, engine::Renderer& renderer);

// Opens the window (or says why not and returns 2), then runs frames at the display's pace
// until the player closes it or --frames have passed; writes --screenshot after the last frame.
int runWindow(const Options& options);

// Renders the host's current scene off-screen at the options' window size and writes it to
// `path` as PNG. Returns false, after one log line, when there is no off-screen GL or the file
// cannot be written.
bool writeOffscreenScreenshot(Host& host, const std::string& path);

// A window that shows a script's frames as they are made, at 60 frames a second of real time.
class ScriptWatcher {
 public:
  // Opens the window and its renderer, or says why not and returns nullptr.
  static std::unique_ptr<ScriptWatcher> open(const Options& options);
  // Draws the host's scene and waits out the rest of the frame's 1/60 s. Closing the window
  // stops the drawing; the script runs on headless to its end.
  void show(Host& host);

 private:
  ScriptWatcher() = default;
  std::unique_ptr<engine::Window> window_;
  std::unique_ptr<engine::Renderer> renderer_;
  engine::Input events_;  // the window's own events; the script's fingers and keys drive the game
  std::chrono::steady_clock::time_point due_;
  bool open_ = true;
};

// The script --autopilot plays.
inline constexpr const char* kAutopilotDemo =
    "load scene 0\nwait 1 frame\nautopilot line 0 bus 0 within 900s\nwait 3s\n";

}  // namespace app
