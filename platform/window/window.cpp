/*
 * Opens one SDL window with an OpenGL ES 3.0 context, translates SDL events into pushes on an
 * Input, and takes it all down again in reverse. open() checks the settings, starts SDL video and
 * builds the window step by step, giving back null at the first step that fails. After that the
 * caller alternates pumpEvents() and swap(); each pump drains SDL's queue, then measures the
 * window again. What must persist between events, such as finger slots, the mouse button and
 * controllers with their held keys, lives in Handles, which keeps SDL types out of the header.
 */
#include "platform/window/window.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace engine {

// Sanitizer builds: keeps the GL driver loaded to the end (driver_pin.cpp).
void pinGlDriver();

struct Window::Handles {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // SDL finger ids are arbitrary 64-bit numbers; the interface wants small ones from 1.
  std::vector<SDL_FingerID> fingers;
  // Left button state from the last button event; motion is forwarded only while it is set, so
  // hovering produces no pointer events.
  bool mouseDown = false;
  // Game controllers plugged in now; the one that moved last gives the analog controls.
  struct Pad {
    // Owned by this entry but as a plain pointer: erasing a Pad does not close it, so removal and
    // the destructor call SDL_GameControllerClose themselves.
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    // Keys pressed and not yet released, each at most once, kept so that unplugging can release
    // them.
    std::vector<Key> held;
    // Running state of this controller: SDL reports one axis at a time, while Input is given the
    // full set.
    PadAxes axes;
  };
  std::vector<Pad> pads;
  // Instance id of the controller whose axes were last sent, or -1 for none.
  SDL_JoystickID activePad = -1;
  // Records whether the controller subsystem started, so the destructor only quits what was begun.
  bool padsReady = false;

  // Returns null for an id that is not open. The pointer goes into the vector, so adding or
  // erasing a pad invalidates it; look it up afresh for each event.
  Pad* pad(SDL_JoystickID id) {
    for (Pad& p : pads)
      if (p.id == id) return &p;
    return nullptr;
  }

  // Gives a finger its number, index + 1, which it keeps until it lifts. A free slot holds -1 and
  // the lowest one is reused: with A on 1 and B on 2, lifting A and touching with C gives C number
  // 1 while B stays 2. Erasing entries instead would renumber fingers still down. Without claim,
  // an unknown finger yields -1.
  int fingerSlot(SDL_FingerID id, bool claim) {
    for (size_t i = 0; i < fingers.size(); ++i)
      if (fingers[i] == id) return static_cast<int>(i) + 1;
    if (!claim) return -1;
    for (size_t i = 0; i < fingers.size(); ++i)
      if (fingers[i] == -1) {
        fingers[i] = id;
        return static_cast<int>(i) + 1;
      }
    fingers.push_back(id);
    return static_cast<int>(fingers.size());
  }
};

namespace {

// Letters and digits are mapped by offset, so Key must keep A to Z and Num0 to Num9 in unbroken
// runs: SDLK_c is 2 past SDLK_a and becomes Key::A + 2. Keys outside the table, keypad digits
// among them, become Unknown, which pumpEvents drops.
Key mapKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z)
    return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(k - SDLK_0));
  switch (k) {
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return Key::Escape;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return Key::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return Key::Control;
    case SDLK_LALT:
    case SDLK_RALT:
      return Key::Alt;
    default:
      return Key::Unknown;
  }
}

// Buttons without a counterpart here give Unknown, and the caller then ignores both press and
// release.
Key mapPadButton(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return Key::PadA;
    case SDL_CONTROLLER_BUTTON_B: return Key::PadB;
    case SDL_CONTROLLER_BUTTON_X: return Key::PadX;
    case SDL_CONTROLLER_BUTTON_Y: return Key::PadY;
    case SDL_CONTROLLER_BUTTON_BACK: return Key::PadBack;
    case SDL_CONTROLLER_BUTTON_START: return Key::PadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Key::PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Key::PadRightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return Key::PadLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return Key::PadRightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::PadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::PadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::PadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::PadRight;
    default: return Key::Unknown;
  }
}

// SDL's axes run from -32768 to 32767, sticks with y down.
float padAxis(Sint16 v) { return std::max(-1.0f, static_cast<float>(v) / 32767.0f); }

}  // namespace

std::unique_ptr<Window> Window::open(const WindowSettings& s) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(s.pageScale >= 0.25f && s.pageScale <= 4.0f)) {
    log("window: page scale " + std::to_string(s.pageScale) + " is not 0.25 to 4");
    return nullptr;
  }
  if (!s.fullscreen && (s.width < 1 || s.height < 1 || s.width > 16384 || s.height > 16384)) {
    log("window: size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
        " is not 1x1 to 16384x16384");
    return nullptr;
  }
  // Hints outlive the window, so an earlier off-screen window must not decide for this one.
  if (s.offscreen)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  // Fingers arrive as fingers; the mouse must not echo them.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // SDL chooses its video driver here, so the driver hint has to be set before this call.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log(std::string("window: no display could be opened (") + SDL_GetError() +
        "); run with SDL_VIDEODRIVER=offscreen for a headless screenshot");
    return nullptr;
  }
  // The attributes apply to windows and contexts created later, so they must come before
  // SDL_CreateWindow. The sizes are minimums: a depth of 0 asks for no depth buffer but does not
  // rule one out.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depth ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

  const char* driver = SDL_GetCurrentVideoDriver();
  // Asks which driver is really running, which can differ from the settings; offscreen() later
  // reports this answer.
  const bool offscreen = driver && std::string(driver) == "offscreen";
  // With no display SDL falls back to its off-screen driver on its own; a player asking for a
  // window must hear that there is none rather than get an invisible one. Choosing the
  // off-screen driver by name (SDL_VIDEODRIVER=offscreen) still works.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool askedOffscreen = asked && std::string(asked) == "offscreen";
  if (!s.offscreen && !askedOffscreen && (offscreen || (driver && std::string(driver) == "dummy"))) {
    log("window: no display could be opened (only the off-screen driver is available); run with "
        "SDL_VIDEODRIVER=offscreen for a headless screenshot");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // No high-DPI backing store: pointer positions and drawable pixels stay one space.
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (s.fullscreen && !offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (offscreen) flags |= SDL_WINDOW_HIDDEN;
  // The constructor is private, so std::make_unique cannot be used.
  auto w = std::unique_ptr<Window>(new Window());
  w->sdl_ = std::make_unique<Handles>();
  w->offscreen_ = offscreen;
  w->pageScale_ = s.pageScale;
  w->sdl_->window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, s.width, s.height, flags);
  if (!w->sdl_->window) {
    log(std::string("window: cannot open a ") + std::to_string(s.width) + "x" +
        std::to_string(s.height) + " window (" + SDL_GetError() + ")");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Video has already been quit above; with no handles the destructor returns early and does not
    // quit it a second time.
    w->sdl_.reset();
    return nullptr;
  }
  w->sdl_->context = SDL_GL_CreateContext(w->sdl_->window);
  if (!w->sdl_->context) {
    log(std::string("window: no OpenGL ES 3.0 context (") + SDL_GetError() + ")");
    return nullptr;  // the destructor closes the window
  }
  SDL_GL_MakeCurrent(w->sdl_->window, w->sdl_->context);
  pinGlDriver();
  // Controllers are welcome but not needed: without them the window works the same.
  w->sdl_->padsReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!w->sdl_->padsReady)
    log(std::string("window: game controllers are unavailable (") + SDL_GetError() + ")");
  // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(s.vsync && !offscreen ? 1 : 0);
  w->refreshSize();
  return w;
}

// Order matters: controllers are closed before their subsystem quits, the context goes before its
// window, and video goes last. Null checks let it also clean up after an open() that got a window
// but no context.
Window::~Window() {
  if (!sdl_) return;
  for (Handles::Pad& p : sdl_->pads) SDL_GameControllerClose(p.controller);
  if (sdl_->padsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (sdl_->context) SDL_GL_DeleteContext(sdl_->context);
  if (sdl_->window) SDL_DestroyWindow(sdl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::refreshSize() {
#ifdef __EMSCRIPTEN__
  // The page sizes the canvas (it fills the screen and follows turns and resizes); the drawn
  // pixels follow it at the chosen scale.
  double cssW = 0.0, cssH = 0.0;
  if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS &&
      cssW >= 1.0 && cssH >= 1.0) {
    // A canvas 800 by 600 page pixels at scale 1.5 is drawn at 1200 by 900.
    const int w = static_cast<int>(std::lround(cssW * pageScale_));
    const int h = static_cast<int>(std::lround(cssH * pageScale_));
    int now = 0, nowH = 0;
    SDL_GetWindowSize(sdl_->window, &now, &nowH);
    // Resized only on a real change, since this runs on every pump and setting a canvas's size
    // clears it.
    if (w != now || h != nowH) SDL_SetWindowSize(sdl_->window, w, h);
  }
#endif
  SDL_GL_GetDrawableSize(sdl_->window, &width_, &height_);
  // Falls back to the window size when the drawable size is not positive.
  if (width_ <= 0 || height_ <= 0) SDL_GetWindowSize(sdl_->window, &width_, &height_);
}

void Window::swap() {
  SDL_GL_SwapWindow(sdl_->window);
}

void Window::makeCurrent() {
  SDL_GL_MakeCurrent(sdl_->window, sdl_->context);
}

bool Window::pumpEvents(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        sdl_->mouseDown = e.type == SDL_MOUSEBUTTONDOWN;
        input.push(
            PointerEvent{0, sdl_->mouseDown ? PointerPhase::Down : PointerPhase::Up,
                         Vec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !sdl_->mouseDown) break;
        input.push(
            PointerEvent{0, PointerPhase::Move,
                         Vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only a touch-down may claim a slot; motion or lift from a finger with none is dropped
        // below.
        const int slot = sdl_->fingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (slot < 0) break;
        // Finger positions come as fractions of the window.
        const Vec2 at(e.tfinger.x * static_cast<float>(width_),
                      e.tfinger.y * static_cast<float>(height_));
        const PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                                   : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                            : PointerPhase::Move;
        input.push(PointerEvent{slot, phase, at});
        // Freed after the Up event is pushed, so a later touch may take the number.
        if (e.type == SDL_FINGERUP) sdl_->fingers[static_cast<size_t>(slot - 1)] = -1;
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: {
        // Sent for controllers present at start-up too; each is opened once.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
        // Here the event carries a device index, converted above to the instance id that the other
        // controller events use.
        if (sdl_->pad(id)) break;
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
          sdl_->pads.push_back(Handles::Pad{c, id, {}, {}});
        } else {
          log(std::string("window: a game controller could not be opened (") + SDL_GetError() +
              ")");
        }
        break;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        // What a controller held when it went is let go, so no pedal or horn sticks.
        Handles::Pad* p = sdl_->pad(e.cdevice.which);
        if (!p) break;
        for (Key k : p->held) input.push(KeyEvent{k, false});
        SDL_GameControllerClose(p->controller);
        // p points at another pad or past the end after this, so the check below compares the
        // event's id.
        sdl_->pads.erase(sdl_->pads.begin() + (p - sdl_->pads.data()));
        if (sdl_->activePad == e.cdevice.which) {
          sdl_->activePad = -1;
          // Clears the axes the lost controller last sent; another controller takes over when it
          // next moves.
          input.setPadAxes(PadAxes{});
        }
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        Handles::Pad* p = sdl_->pad(e.cbutton.which);
        const Key k = mapPadButton(e.cbutton.button);
        if (!p || k == Key::Unknown) break;
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        // Erasing first serves both cases: a release removes the key, and a repeated press still
        // leaves one entry.
        std::erase(p->held, k);
        if (down) p->held.push_back(k);
        input.push(KeyEvent{k, down});
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        Handles::Pad* p = sdl_->pad(e.caxis.which);
        if (!p) break;
        // -32768 / 32767 falls just below -1, so padAxis clamps it.
        const float v = padAxis(e.caxis.value);
        switch (e.caxis.axis) {
          case SDL_CONTROLLER_AXIS_LEFTX: p->axes.leftStick.x = v; break;
          // Flipped so that up is positive: a stick pushed fully down reads 32767 and is stored as
          // -1.
          case SDL_CONTROLLER_AXIS_LEFTY: p->axes.leftStick.y = -v; break;
          case SDL_CONTROLLER_AXIS_RIGHTX: p->axes.rightStick.x = v; break;
          case SDL_CONTROLLER_AXIS_RIGHTY: p->axes.rightStick.y = -v; break;
          case SDL_CONTROLLER_AXIS_TRIGGERLEFT: p->axes.leftTrigger = std::max(0.0f, v); break;
          case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: p->axes.rightTrigger = std::max(0.0f, v); break;
          default: break;
        }
        sdl_->activePad = p->id;
        // Sends the whole set, replacing whatever another controller sent before.
        input.setPadAxes(p->axes);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Auto-repeat is skipped, so a held key gives one press.
        if (e.key.repeat) break;
        const Key k = mapKey(e.key.keysym.sym);
        if (k != Key::Unknown) input.push(KeyEvent{k, e.type == SDL_KEYDOWN});
        break;
      }
      default:
        break;
    }
  }
  // Measured after the queue is empty, so finger positions above were scaled by the size from the
  // previous refresh.
  refreshSize();
  input.setScreenSize(Vec2(static_cast<float>(width_), static_cast<float>(height_)));
  // The flag is not cleared here, so once closing is requested later pumps return false as well.
  return !closeRequested_;
}

}  // namespace engine
