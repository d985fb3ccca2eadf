#pragma once
// Running the game in a window, and off-screen pictures of headless runs.

#include "app/host.h"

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

}  // namespace app
