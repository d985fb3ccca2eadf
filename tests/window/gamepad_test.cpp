// Game controllers reach the input queue through the window: SDL's virtual joystick stands in
// for a real controller, plugged in before or after the window opens and pulled out while held.

#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace {

using engine::Key;

// Returns the new device index, or a negative value on failure, which the caller checks. The
// joystick subsystem must already be initialized.
int attachPad() {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "test pad";
  return SDL_JoystickAttachVirtualEx(&d);
}

std::unique_ptr<engine::Window> openWindow() {
  engine::WindowSettings s;
  s.offscreen = true;
  s.vsync = false;
  s.width = 64;
  s.height = 64;
  return engine::Window::open(s);
}

}  // namespace

TEST(Gamepad, ButtonsSticksAndTriggersFromAPluggedController) {
  for (const bool beforeWindow : {true, false}) {
    SCOPED_TRACE(beforeWindow ? "plugged in before the window opened" : "plugged in later");
    // SDL ignores controllers while no window has focus, and an off-screen one never has.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Started here rather than left to the window, because the first pass attaches its pad before
    // a window exists. The quit at the end of the loop body balances it.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    int index = beforeWindow ? attachPad() : -1;
    auto window = openWindow();
    ASSERT_TRUE(window);
    engine::Input input;
    window->pumpEvents(input);
    // The window has already pumped events once without the pad, so in this pass it must notice a
    // controller arriving while it runs.
    if (!beforeWindow) index = attachPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    // The test's own handle, used only to set the virtual pad's state; the results are read back
    // through the window and input.
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_TRUE(joy) << SDL_GetError();
    // Lets the window take in the new device before any button or axis changes.
    window->pumpEvents(input);

    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // The negative end of the raw range is one step longer than the positive: -32768 / 32767 would
    // be about -1.00003, yet exactly -1 is expected within float rounding.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away: up
    // About half of full travel, 0.50002 or 0.5 depending on the divisor, so the check below
    // allows 0.001.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTX, 16384);
    window->pumpEvents(input);
    input.beginFrame();
    EXPECT_TRUE(input.held(Key::PadA));
    EXPECT_TRUE(input.held(Key::PadUp));
    EXPECT_FLOAT_EQ(input.padAxes().rightTrigger, 1.0f);
    EXPECT_FLOAT_EQ(input.padAxes().leftStick.x, -1.0f);
    EXPECT_FLOAT_EQ(input.padAxes().leftStick.y, 1.0f);
    EXPECT_NEAR(input.padAxes().rightStick.x, 0.5f, 0.001f);
    EXPECT_EQ(input.padAxes().leftTrigger, 0.0f);

    // Only the D-pad is released, to show that one button going up leaves A held.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
    window->pumpEvents(input);
    input.beginFrame();
    EXPECT_TRUE(input.wentUp(Key::PadUp));
    EXPECT_TRUE(input.held(Key::PadA));

    // Pulled out with A held and the trigger down: both let go.
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    window->pumpEvents(input);
    input.beginFrame();
    EXPECT_TRUE(input.wentUp(Key::PadA));
    EXPECT_FALSE(input.held(Key::PadA));
    EXPECT_EQ(input.padAxes(), engine::PadAxes{});
    // The window goes before the subsystem quits, and the next pass starts with neither window nor
    // pad.
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
}

// Calls setPadAxes directly, without SDL: sticks are limited to -1..1, so 3 becomes 1 and -2
// becomes -1, and a trigger below 0 becomes 0.
TEST(Gamepad, AxesOutsideTheirRangeAreClamped) {
  engine::Input input;
  engine::PadAxes a;
  a.leftStick = {3.0f, -2.0f};
  a.leftTrigger = -1.0f;
  // NaN fails every ordered comparison, so it can slip through a simple clamp; it must read back
  // as 0.
  a.rightTrigger = std::numeric_limits<float>::quiet_NaN();
  input.setPadAxes(a);
  EXPECT_EQ(input.padAxes().leftStick, engine::Vec2(1.0f, -1.0f));
  EXPECT_EQ(input.padAxes().leftTrigger, 0.0f);
  EXPECT_EQ(input.padAxes().rightTrigger, 0.0f);
}
