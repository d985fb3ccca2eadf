#pragma once
// The touch interface: canvases, widget layout, labels, images, buttons, sliders, a scroll bar,
// the on-screen steering wheel and joystick, named axes and the keyboard.
//
// Coordinates. Screen rects are in window pixels with the origin at the top-left corner and y
// growing downwards, the same space the host reports pointer positions in. Layout values (offset,
// size, font size) are in reference units of the canvas; a canvas turns them into pixels with one
// scale factor (CanvasSettings::scaleMode).
//
// Shown or hidden is the object's active flag: a widget takes part in drawing and hit-testing
// while its component is active (object active in the hierarchy, component enabled).
//
// Input. The host owns an Input (engine-wide service, Engine::provide<Input>) and pushes pointer
// and key events into it between frames. The scene's UiSystem drains it in the input phase (phase
// 2): key state advances one frame, pointer events are hit-tested against the widgets, and button
// and slider bindings run right there. Without a provided Input the system uses one of its own
// (UiSystem::input()), which is what tests and headless runs push into.
//
// Fingers. Each finger id owns the widget it went down on until it lifts, so one finger can hold
// the throttle while another turns the wheel. The mouse is finger 0; the host numbers touch
// fingers from 1. Negative ids are reserved for programmatic control.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/scene.h"

namespace engine {

class UiSystem;
class Widget;

// ------------------------------------------------------------------------------------ geometry

// An axis-aligned rectangle in window pixels: top-left corner and size.
struct Rect {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  // Inclusive of the left/top edges, exclusive of the right/bottom ones, so adjacent rects never
  // both claim a point.
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  Vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
  Vec2 size() const { return {w, h}; }
};

// Placement of a widget inside its parent rect. Anchors are fractions of the parent rect
// ((0,0) top-left, (1,1) bottom-right); the rect spans the anchor area plus `size`, and its pivot
// sits at the pivot's share of the anchor area plus `offset`. With anchorMin == anchorMax this is
// a fixed-size box whose pivot point is `offset` away from the anchor point; with anchors
// (0,0)-(1,1) and size (0,0) it fills the parent, and a negative size insets it.
struct Layout {
  Vec2 anchorMin{0.5f};  // fraction of the parent rect
  Vec2 anchorMax{0.5f};  // fraction of the parent rect
  Vec2 pivot{0.5f};      // fraction of this rect
  Vec2 offset{0.0f};     // reference units, y down
  Vec2 size{100.0f};     // reference units, added to the anchor area's size

  // A box of `size` whose point at `anchor` (as a fraction of itself) sits at the same fraction
  // of the parent, moved by `offset`: at({1,1}, {-20,-20}, s) keeps a 20-unit margin from the
  // parent's bottom-right corner.
  static Layout at(Vec2 anchor, Vec2 offset, Vec2 size) {
    return Layout{anchor, anchor, anchor, offset, size};
  }
  // Stretches over the parent, `inset` reference units in from every edge.
  static Layout fill(float inset = 0.0f) {
    return Layout{Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(0.0f), Vec2(-2.0f * inset)};
  }
};

// The rect of an object in the interface. An object under a canvas without a UiRect takes its
// parent's rect, so a label or image child fills its button unless it says otherwise.
class UiRect : public Component {
 public:
  explicit UiRect(const Layout& layout = {});
  Layout layout;  // read on every layout pass; change it at any time
};

// How a canvas turns reference units into pixels.
enum class ScaleMode : uint8_t {
  Fit,          // min(width ratio, height ratio): the whole reference area is always on screen
  MatchWidth,   // window width / reference width
  MatchHeight,  // window height / reference height
};

struct CanvasSettings {
  Vec2 referenceSize{1280.0f, 720.0f};  // reference units; both positive
  ScaleMode scaleMode = ScaleMode::Fit;
  int sortOrder = 0;  // higher draws later and so sits on top; ties go by creation order
  // Covers the whole window even where the system keeps a strip clear (UiSystem::bottomInset):
  // for what sits in that strip, or over everything.
  bool fullWindow = false;
};

// The root of an interface: its rect is the whole window. Put it on a root object (or anywhere:
// a canvas always covers the window and starts a new layer).
class Canvas : public Component {
 public:
  explicit Canvas(const CanvasSettings& settings = {});
  ~Canvas() override;
  const CanvasSettings& settings() const { return settings_; }
  // Pixels per reference unit for a window of `screen` pixels.
  float scaleFor(Vec2 screen) const;

  void onActivate() override;
  void onDeactivate() override;

 private:
  friend class UiSystem;
  CanvasSettings settings_;
  uint64_t order_;                  // creation order, to break sortOrder ties
  UiSystem* registered_ = nullptr;  // the system listing us while active
};

// ------------------------------------------------------------------------------------ bindings

// One named operation of one behaviour, resolved when bound (an unknown name aborts there) and
// held weakly: once the target is destroyed the binding is dropped the next time it fires.
struct Binding {
  WeakRef<Behaviour> target;
  const Operation* op = nullptr;  // from the target's static table, valid for the program
};

// The bindings of one event of a widget, run in the order they were bound.
class Bindings {
 public:
  // Binds `target`'s operation `name`; the same pair may be bound twice and then runs twice.
  void bind(Behaviour& target, std::string_view name);
  // Runs every live binding; bindings made while running wait for the next fire().
  void fire();
  // Bindings held, dead ones not yet dropped included.
  size_t size() const { return list_.size(); }
  void clear() { list_.clear(); }

 private:
  std::vector<Binding> list_;
};

// ------------------------------------------------------------------------------------ widgets

enum class WidgetKind : uint8_t {
  Label,
  Image,
  Button,
  Slider,
  ScrollBar,
  SteeringWheel,
  Joystick
};
// "Label", "Image", ... for listings and log lines.
std::string_view widgetKindName(WidgetKind kind);

// Direction in which a slider or scroll bar grows from its minimum to its maximum.
enum class Direction : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// Common base of everything drawn on a canvas.
class Widget : public Component {
 public:
  virtual WidgetKind kind() const = 0;
  // Shown: the object is active in the hierarchy and the component enabled.
  bool shown() const { return isActive(); }
  // A control that is not interactable draws its disabled look and swallows touches without
  // reacting. Labels and images ignore the flag.
  bool interactable() const { return interactable_; }
  void setInteractable(bool on) { interactable_ = on; }
  // True for controls; labels and images only when they block what lies beneath them
  // (a modal panel's background).
  virtual bool receivesTouches() const { return false; }
  // True while a finger (or programmatic press) owns this widget.
  bool held() const { return held_; }
  // Screen rect in window pixels for the current window size; computed on each call.
  Rect screenRect() const;

 protected:
  Widget() = default;
  UiSystem& ui() const;

 private:
  friend class UiSystem;
  // `at` is the finger position in window pixels, or empty for a programmatic press/release
  // (which acts at the widget's own state: a pressed slider keeps its value).
  virtual void pointerDown(std::optional<Vec2> /*at*/, const Rect& /*rect*/) {}
  virtual void pointerMove(Vec2 /*at*/, const Rect& /*rect*/) {}
  // `over`: released over the widget (a programmatic release counts as over); `cancelled`: the
  // finger was taken away (system gesture, widget hidden) rather than lifted.
  virtual void pointerUp(bool /*over*/, bool /*cancelled*/) {}
  bool interactable_ = true;
  bool held_ = false;
};

enum class TextAlign : uint8_t {
  TopLeft,
  Top,
  TopRight,
  Left,
  Centre,
  Right,
  BottomLeft,
  Bottom,
  BottomRight
};

struct LabelSettings {
  std::string text;  // UTF-8
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  float fontSize = 24.0f;  // reference units (line height), positive
  TextAlign align = TextAlign::Centre;
  bool wrap = true;  // break lines at the rect's width
};

class Label : public Widget {
 public:
  explicit Label(const LabelSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::Label; }
  const std::string& text() const { return s_.text; }
  void setText(std::string text) { s_.text = std::move(text); }
  Color color() const { return s_.color; }
  void setColor(Color c) { s_.color = c; }
  float fontSize() const { return s_.fontSize; }
  void setFontSize(float size);
  TextAlign align() const { return s_.align; }
  void setAlign(TextAlign a) { s_.align = a; }
  bool wrap() const { return s_.wrap; }

 private:
  LabelSettings s_;
};

struct ImageSettings {
  std::string picture;                 // picture name as the renderer knows it; empty: plain colour
  Color tint{1.0f, 1.0f, 1.0f, 1.0f};  // multiplies the picture
  bool blocksTouches = false;          // swallow touches that land on it
};

class Image : public Widget {
 public:
  explicit Image(const ImageSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::Image; }
  const std::string& picture() const { return s_.picture; }
  void setPicture(std::string name) { s_.picture = std::move(name); }
  Color tint() const { return s_.tint; }
  void setTint(Color c) { s_.tint = c; }
  bool receivesTouches() const override { return s_.blocksTouches; }

 private:
  ImageSettings s_;
};

struct ButtonSettings {
  std::string picture;  // background picture name; empty: plain colour
  Color normal{1.0f, 1.0f, 1.0f, 1.0f};
  Color pressed{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
  Color on{1.0f, 0.85f, 0.4f, 1.0f};  // instead of normal while what it switches is on
  bool interactable = true;
};

// Press runs when a finger goes down on it, release when that finger lifts or is taken away
// (wherever it is by then), click on a lift over the button while it is interactable.
class Button : public Widget {
 public:
  explicit Button(const ButtonSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::Button; }
  bool receivesTouches() const override { return true; }
  const ButtonSettings& settings() const { return s_; }
  const std::string& picture() const { return s_.picture; }
  void setPicture(std::string name) { s_.picture = std::move(name); }
  // The colour to draw now: disabled, pressed (while held), on or normal.
  Color color() const;
  // Shows that what the button switches is on (head lamps lit, doors open); looks only.
  bool on() const { return on_; }
  void setOn(bool on) { on_ = on; }

  Bindings onPress;
  Bindings onRelease;
  Bindings onClick;

 private:
  void pointerDown(std::optional<Vec2> at, const Rect& rect) override;
  void pointerUp(bool over, bool cancelled) override;
  ButtonSettings s_;
  bool on_ = false;
};

struct SliderSettings {
  float min = 0.0f;  // min <= max, both finite
  float max = 1.0f;
  float value = 0.0f;         // clamped (and rounded) on creation
  bool wholeNumbers = false;  // values are rounded half away from zero
  Direction direction = Direction::LeftToRight;
  bool interactable = true;
  Color background{0.25f, 0.25f, 0.25f, 1.0f};
  Color fill{0.9f, 0.9f, 0.9f, 1.0f};
  Color handle{1.0f, 1.0f, 1.0f, 1.0f};
  std::string picture;  // background picture name, optional
};

// A finger going down sets the value from its position along the slider and drags it from there.
class Slider : public Widget {
 public:
  explicit Slider(const SliderSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::Slider; }
  bool receivesTouches() const override { return true; }
  const SliderSettings& settings() const { return s_; }
  float value() const { return value_; }
  // Clamps to min..max (rounding with wholeNumbers) and fires onValueChanged when the stored
  // value changes, from code as from touch. A NaN is a broken promise.
  void setValue(float v);
  float minValue() const { return s_.min; }
  float maxValue() const { return s_.max; }
  bool wholeNumbers() const { return s_.wholeNumbers; }
  // 0 at min, 1 at max (0 when min == max): how much of the track is filled.
  float normalizedValue() const;

  Bindings onValueChanged;
  Bindings onPress;
  Bindings onRelease;

 private:
  void pointerDown(std::optional<Vec2> at, const Rect& rect) override;
  void pointerMove(Vec2 at, const Rect& rect) override;
  void pointerUp(bool over, bool cancelled) override;
  void setFromPosition(Vec2 at, const Rect& rect);
  SliderSettings s_;
  float value_;
};

struct ScrollBarSettings {
  float value = 0.0f;       // 0..1, position of the handle along the free track
  float handleSize = 0.2f;  // 0..1, share of the track the handle covers
  Direction direction = Direction::LeftToRight;
  bool interactable = true;
  Color background{0.25f, 0.25f, 0.25f, 1.0f};
  Color handle{1.0f, 1.0f, 1.0f, 1.0f};
};

// Dragging centres the handle under the finger. Also serves as a progress bar by its handle size.
class ScrollBar : public Widget {
 public:
  explicit ScrollBar(const ScrollBarSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::ScrollBar; }
  bool receivesTouches() const override { return true; }
  const ScrollBarSettings& settings() const { return s_; }
  float value() const { return s_.value; }
  // Clamped to 0..1; fires onValueChanged when the value changes. A NaN is a broken promise.
  void setValue(float v);
  float handleSize() const { return s_.handleSize; }
  // Clamped to 0..1. A NaN is a broken promise.
  void setHandleSize(float size);
  // The handle's rect inside `bar` (the scroll bar's screen rect).
  Rect handleRect(const Rect& bar) const;

  Bindings onValueChanged;

 private:
  void pointerDown(std::optional<Vec2> at, const Rect& rect) override;
  void pointerMove(Vec2 at, const Rect& rect) override;
  void setFromPosition(Vec2 at, const Rect& rect);
  ScrollBarSettings s_;
};

struct SteeringWheelSettings {
  std::string axis = "Horizontal";  // named axis it drives
  float maxAngle = 450.0f;          // wheel degrees either way from centre, positive
  float maxAxisValue = 35.0f;       // axis value at maxAngle: steer degrees at full lock
  float returnSpeed = 900.0f;       // wheel degrees per second back to centre; 0 snaps at once
  std::string picture;
};

// Dragging around its centre turns it (clockwise on screen is positive, a right turn); the turn
// accumulates over several revolutions up to maxAngle. Released, it returns to centre during the
// following input phases. Its axis value is angle / maxAngle * maxAxisValue.
class SteeringWheel : public Widget {
 public:
  explicit SteeringWheel(const SteeringWheelSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::SteeringWheel; }
  bool receivesTouches() const override { return true; }
  const SteeringWheelSettings& settings() const { return s_; }
  // Wheel angle in degrees, clockwise positive, -maxAngle..maxAngle: how far to draw it turned.
  float angle() const { return angle_; }
  // The value it gives its axis, in the axis' units (steer degrees).
  float axisValue() const { return angle_ / s_.maxAngle * s_.maxAxisValue; }
  // Turns the wheel to `degrees` (clamped) and updates the axis; it still returns to centre when
  // not held.
  void setAngle(float degrees);

  void onDeactivate() override;

 private:
  friend class UiSystem;
  void pointerDown(std::optional<Vec2> at, const Rect& rect) override;
  void pointerMove(Vec2 at, const Rect& rect) override;
  void returnToCentre(float dt);
  SteeringWheelSettings s_;
  float angle_ = 0.0f;
  std::optional<float> grip_;  // finger bearing around the centre at the last event, degrees
};

struct JoystickSettings {
  float handleRange = 1.0f;  // knob travel as a share of half the rect's shorter side, positive
  float deadZone = 0.0f;     // deflections below this (0..1) read as 0
  std::string background;    // picture names
  std::string knob;
};

// Deflection follows the finger, limited to the unit circle; back to (0, 0) when released.
class Joystick : public Widget {
 public:
  explicit Joystick(const JoystickSettings& settings = {});
  WidgetKind kind() const override { return WidgetKind::Joystick; }
  bool receivesTouches() const override { return true; }
  const JoystickSettings& settings() const { return s_; }
  // -1 (left) .. 1 (right).
  float horizontal() const { return value_.x; }
  // -1 (down) .. 1 (up): up on screen is positive.
  float vertical() const { return value_.y; }
  Vec2 value() const { return value_; }
  // Sets the deflection, limited to the unit circle. A NaN is a broken promise.
  void setValue(Vec2 v);
  // Where to draw the knob's centre inside `rect` (the joystick's screen rect), window pixels.
  Vec2 knobCentre(const Rect& rect) const;

  void onDeactivate() override;

 private:
  void pointerDown(std::optional<Vec2> at, const Rect& rect) override;
  void pointerMove(Vec2 at, const Rect& rect) override;
  void pointerUp(bool over, bool cancelled) override;
  JoystickSettings s_;
  Vec2 value_{0.0f};
};

// ------------------------------------------------------------------------------------ input

enum class PointerPhase : uint8_t { Down, Move, Up, Cancel };

// One finger (or the mouse, finger 0) changing, in window pixels.
struct PointerEvent {
  int finger = 0;
  PointerPhase phase = PointerPhase::Down;
  Vec2 position{0.0f};
};

// Keys the game can ask about. The host maps the platform's back button to Escape.
// clang-format off
enum class Key : uint8_t {
  Unknown,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Left, Right, Up, Down,
  Space, Enter, Escape, Backspace, Tab, Shift, Control, Alt,
  // A game controller's buttons, named by their place on the common layout (A is the lower
  // face button); any controller the host knows arrives as these.
  PadA, PadB, PadX, PadY, PadBack, PadStart, PadLeftShoulder, PadRightShoulder,
  PadLeftStick, PadRightStick, PadUp, PadDown, PadLeft, PadRight,
  Count
};
// clang-format on
// "A", "Num1", "Left", "Escape", ...
std::string_view keyName(Key key);
// The key with that name (as keyName writes it, letters in either case), or empty.
std::optional<Key> keyFromName(std::string_view name);

struct KeyEvent {
  Key key = Key::Unknown;
  bool down = true;  // false: released
};

// A game controller's analog controls, each from -1 to 1 (triggers 0 to 1); all zero with no
// controller plugged in. Sticks read x to the right and y up.
struct PadAxes {
  Vec2 leftStick{0.0f};
  Vec2 rightStick{0.0f};
  float leftTrigger = 0.0f;
  float rightTrigger = 0.0f;

  bool operator==(const PadAxes&) const = default;
};

// The queue the host fills between frames, and the keyboard state of the current frame.
// Engine-wide: provide one to the engine so it outlives scene loads.
class Input {
 public:
  // Events wait for the next input phase. Beyond kMaxQueued waiting events new ones are dropped
  // with one log line (a scene without a UiSystem never drains the queue).
  static constexpr size_t kMaxQueued = 4096;
  void push(const PointerEvent& e);
  void push(const KeyEvent& e);

  // The game controller's analog controls as the host last saw them (its buttons arrive as
  // key events). Values outside their range are clamped; a non-finite one reads 0.
  const PadAxes& padAxes() const { return pad_; }
  void setPadAxes(const PadAxes& axes);

  // Window size in pixels, for layout and hit-testing. Defaults to 1280x720.
  Vec2 screenSize() const { return screen_; }
  // Both sides must be positive; anything else is logged and ignored.
  void setScreenSize(Vec2 pixels);

  // Key state as of the last input phase: held now, went down or up during that frame's events.
  // A key pressed and released between two frames reads went-down and went-up but not held.
  bool held(Key k) const { return state(k, kHeld); }
  bool wentDown(Key k) const { return state(k, kDown); }
  bool wentUp(Key k) const { return state(k, kUp); }

  // Applies the queued key events as this frame's and hands over the queued pointer events.
  // Called by the UiSystem at the start of its input phase.
  std::vector<PointerEvent> beginFrame();

 private:
  static constexpr uint8_t kHeld = 1, kDown = 2, kUp = 4;
  bool state(Key k, uint8_t bit) const;
  bool roomFor();
  std::vector<PointerEvent> pointers_;
  std::vector<KeyEvent> keys_;
  std::array<uint8_t, static_cast<size_t>(Key::Count)> keyState_{};
  Vec2 screen_{1280.0f, 720.0f};
  PadAxes pad_;
  bool overflowLogged_ = false;
};

// ------------------------------------------------------------------------------------ system

// One widget as it is drawn this frame.
struct DrawItem {
  Widget* widget;  // valid until the scene changes
  Rect rect;       // window pixels
  float scale;     // pixels per reference unit of its canvas (font sizes, borders)
};

// A widget of the scene for listings, hidden ones included.
struct WidgetInfo {
  std::string path;  // SceneObject::path()
  WidgetKind kind;
  bool shown;
  bool interactable;
};

// The scene's interface: layout, input processing, named axes, keyboard queries and programmatic
// control. Made on first use by scene.system<UiSystem>() (every active Canvas makes it).
//
// Programmatic control (tests, automation scripts) acts through the same code as touches, with a
// finger of its own per widget and no hit-test: a covered widget can still be pressed, a hidden or
// non-interactable one cannot. Called outside a frame (between Engine::frame calls, or from a
// start-up) it takes effect at once and its bindings run inside the call; called between the
// input phase and the end of a frame it waits for the next input phase. A refused call logs one
// line naming the path and returns false.
class UiSystem : public SceneSystem {
 public:
  explicit UiSystem(Scene& scene);
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  Scene& scene() const { return *scene_; }
  // The engine's Input service if one is provided, else this system's own.
  Input& input() const;
  Vec2 screenSize() const { return input().screenSize(); }
  // Pixels along the bottom of the window kept clear (a banner sits there): every canvas but
  // the fullWindow ones lays out, scales and takes touches in the window above them. 0..height.
  float bottomInset() const { return bottomInset_; }
  void setBottomInset(float pixels);

  // --- Layout and drawing ---
  // Every shown widget in drawing order: canvases by sort order, then depth first in sibling
  // order, an object's widgets in the order they were added. Built again only when what is
  // shown changes (Scene::structureRevision), a shown UiRect's layout is edited or the window
  // is resized, so at most once a frame in play. Valid until the next call.
  const std::vector<DrawItem>& drawList() const;
  // Screen rect of any object under a canvas (the whole window for one that is not); a shown
  // widget's comes from the draw list.
  Rect rectOf(const SceneObject& object) const;
  // The rect a canvas covers: the window, less the bottom inset unless it is fullWindow.
  Rect canvasRect(const Canvas& canvas) const;

  // --- Named axes ---
  // The value of a named axis ("Horizontal": steer degrees from the steering wheel); 0 for an
  // axis nothing has set.
  float axis(std::string_view name) const;

  // --- Keyboard, as of this frame's input phase ---
  // While the keyboard is taken (a card over everything has it), these read as untouched;
  // input() still tells the truth, for whatever took it.
  bool keyHeld(Key k) const { return !keyboardTaken_ && input().held(k); }
  bool keyWentDown(Key k) const { return !keyboardTaken_ && input().wentDown(k); }
  bool keyWentUp(Key k) const { return !keyboardTaken_ && input().wentUp(k); }
  bool keyboardTaken() const { return keyboardTaken_; }
  void setKeyboardTaken(bool taken) { keyboardTaken_ = taken; }
  // The back key (Escape, or a game controller's Start) went down this frame.
  bool backPressed() const { return keyWentDown(Key::Escape) || keyWentDown(Key::PadStart); }

  // --- Programmatic control ---
  // The first widget on the object at `path` ("Canvas/Panel/Gaz"), hidden or not, or nullptr.
  Widget* find(std::string_view path) const;
  template <class T>
  T* find(std::string_view path) const {
    SceneObject* o = scene_->find(path);
    return o ? o->getComponent<T>() : nullptr;
  }
  // Every widget of the scene in hierarchy order, hidden ones included.
  std::vector<WidgetInfo> widgets() const;
  // Press and hold / let go / press and let go over it (a click for a button). release() lets
  // go of a control on that object held by an earlier press, setAxis or setJoystick; inside a
  // frame it is checked when it runs (so it finds a press queued just before) and a release with
  // nothing held is then only logged.
  bool press(std::string_view path);
  bool release(std::string_view path);
  bool tap(std::string_view path);
  // Sets a slider's value as a drag would (clamped, rounded, value-changed binding).
  bool setSlider(std::string_view path, float value);
  // Turns and holds the shown, interactable steering wheels that drive `name` so that the axis
  // reads `value` (clamped to their lock; release the wheel's path to let it return); with no
  // such wheel, sets the axis value itself until something else writes it.
  bool setAxis(std::string_view name, float value);
  // Deflects and holds a joystick (limited to the unit circle); release it to recentre.
  bool setJoystick(std::string_view path, Vec2 value);

  // --- Frame hooks ---
  void processInput() override;
  void endFrame() override;

 private:
  friend class Canvas;
  friend class SteeringWheel;
  struct Capture {
    int finger;
    WeakRef<Widget> widget;
  };
  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);
  void writeAxis(std::string_view name, float value);
  // Runs `action` now, or queues it for the next input phase when inside a frame.
  void act(std::function<void()> action);
  Widget* controlFor(std::string_view path, std::string_view what) const;
  void pointerDown(int finger, Vec2 at);
  void pointerMove(int finger, Vec2 at);
  void pointerUp(int finger, Vec2 at, bool cancelled);
  void capture(int finger, Widget& w, std::optional<Vec2> at);
  void releaseCapture(size_t index, std::optional<bool> over, bool cancelled);
  void collect(const SceneObject& o, const Rect& parent, float scale, bool root) const;

  Scene* scene_;
  mutable Input own_;
  std::vector<Canvas*> canvases_;
  mutable std::vector<DrawItem> draw_;
  mutable std::unordered_map<const SceneObject*, Rect> drawnRects_;
  mutable std::vector<std::pair<const UiRect*, Layout>> drawnLayouts_;  // as last laid out
  mutable uint64_t drawnRevision_ = 0;
  mutable Vec2 drawnScreen_{0.0f};
  mutable bool drawStale_ = true;
  std::vector<Capture> captures_;
  std::vector<std::pair<std::string, float>> axes_;
  std::vector<std::function<void()>> pending_;
  bool inFrame_ = false;
  int nextScriptFinger_ = -1;
  float bottomInset_ = 0.0f;
  bool keyboardTaken_ = false;
};

}  // namespace engine
