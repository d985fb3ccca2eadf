// The one window a drawing benchmark draws into: 1280x720 with no vertical sync, off-screen when
// there is no display, opened on first use and kept for the whole run.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/window/window.h"

namespace bench {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The window, or null when none could be opened; owned here, valid until the program exits.
inline engine::Window* window() {
  static std::unique_ptr<engine::Window> w = [] {
    engine::WindowSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.vsync = false;
    s.offscreen = std::getenv("DISPLAY") == nullptr;
    return engine::Window::open(s);
  }();
  return w.get();
}

}  // namespace bench
