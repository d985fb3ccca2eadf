#pragma once
// The game's window: an SDL window with an OpenGL ES 3.0 context, or an off-screen surface of the
// same kind for headless screenshots (SDL's offscreen video driver, EGL without a display).
// It turns SDL's mouse, finger, key and game controller events into the interface's input
// queue; controllers may be plugged in and out at any time.

#include <memory>
#include <string>

namespace engine {

class Input;

struct WindowSettings {
  std::string title = "Korvanta";
  int width = 1280;         // pixels, 1..16384; ignored when fullscreen
  int height = 720;         // pixels, 1..16384; ignored when fullscreen
  bool fullscreen = false;  // the desktop's resolution
  bool vsync = true;        // swap waits for the display (never off-screen)
  bool offscreen = false;   // no visible window: render into an EGL surface
  // The window's own depth buffer. A renderer that finds none draws the world into a target
  // of its own at every image quality (it does so below full resolution anyway), so a game
  // window can go without one: a window-sized buffer the driver need not keep.
  bool depth = true;
  // Browser page only: the canvas fills the page and draws this many pixels per page pixel
  // (0.25..4); width and height are then ignored. 1 draws page pixels, the device's pixel
  // ratio draws every screen pixel.
  float pageScale = 1.0f;
};

class Window {
 public:
  // Opens the window and makes its GL context current. When no display (or no GL ES 3.0) can be
  // had, logs one line saying why and returns nullptr. Bad sizes are refused the same way.
  static std::unique_ptr<Window> open(const WindowSettings& settings);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Size of the drawable area in pixels as of the last pumpEvents (or opening).
  int width() const { return width_; }
  int height() const { return height_; }
  bool offscreen() const { return offscreen_; }

  // Shows the frame drawn since the last swap. Read pixels back before this, not after.
  void swap();
  // Makes this window's GL context the current one again, after another window was opened:
  // a renderer draws into whichever context is current.
  void makeCurrent();
  // Moves the events SDL has gathered into `input`: mouse as finger 0, touch fingers from 1,
  // keys mapped to the interface's keys (the platform's back button reads as Escape), game
  // controller buttons as the Pad keys and their sticks and triggers as the pad axes (a
  // controller unplugged lets go of what it held), and the window size. Returns false once the player has asked to close the window.
  bool pumpEvents(Input& input);
  // True once the window was asked to close.
  bool closeRequested() const { return closeRequested_; }

 private:
  Window() = default;
  void refreshSize();
  struct Handles;
  std::unique_ptr<Handles> sdl_;
  int width_ = 0;
  int height_ = 0;
  float pageScale_ = 1.0f;
  bool offscreen_ = false;
  bool closeRequested_ = false;
};

}  // namespace engine
