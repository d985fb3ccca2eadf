#pragma once
// One off-screen window and renderer per picture size for a whole test program: EGL start-up
// is slow, so pictures share them. Fails the running test and aborts when there is no GL.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "platform/gl/gl.h"
#include "platform/window/window.h"

namespace test_support {

// The renderer of an off-screen window `width` x `height` pixels; lives until the program ends.
inline engine::Renderer& offscreenRenderer(int width, int height) {
  struct Surface {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
  };
  static std::map<std::pair<int, int>, Surface> surfaces;
  Surface& s = surfaces[{width, height}];
  if (!s.window) {
    engine::WindowSettings ws;
    ws.width = width;
    ws.height = height;
    ws.offscreen = true;
    ws.vsync = false;
    s.window = engine::Window::open(ws);
    if (s.window) s.renderer = engine::Renderer::create();
  }
  if (!s.renderer) {
    ADD_FAILURE() << "no off-screen GL";
    std::abort();
  }
  return *s.renderer;
}

}  // namespace test_support
