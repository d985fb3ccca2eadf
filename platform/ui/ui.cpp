/*
 * Lays out a scene's widgets, routes pointers to them and lets scripts work the same controls by
 * path. An active canvas is registered with the scene's UiSystem, which flattens the canvases into
 * a cached list, back to front, that hit testing and rectangle lookups read. Events wait in Input
 * until processInput takes them, lets go of hidden widgets, runs postponed script actions and then
 * delivers the events. A control that takes a finger keeps it until it lifts, wherever it wanders.
 * Script actions asked for between processInput and endFrame wait for the next processInput;
 * otherwise they run at once.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

namespace {

bool finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

std::string quoted(std::string_view s) {
  return "\"" + clipped(s) + "\"";
}

// Anchors are shares of the parent, while size and offset are reference units times scale. In a
// 200x100 parent at the origin, with both anchors and the pivot at 0.5, size 50x20, offset (10, 0)
// and scale 2, the size is 100x40, the pivot lands at (120, 50) and the corner at (70, 30).
Rect place(const Layout& l, const Rect& parent, float scale) {
  const Vec2 origin(parent.x, parent.y);
  const Vec2 a0 = origin + l.anchorMin * parent.size();
  const Vec2 a1 = origin + l.anchorMax * parent.size();
  const Vec2 span = a1 - a0;
  // With anchors apart, size is added to the stretch between them: a span of 200 and a size of -20
  // at scale 1 give 180. A negative size larger than the span stops at zero.
  const Vec2 size = glm::max(span + l.size * scale, Vec2(0.0f));
  const Vec2 pivotAt = a0 + span * l.pivot + l.offset * scale;
  const Vec2 corner = pivotAt - l.pivot * size;
  return Rect{corner.x, corner.y, size.x, size.y};
}

// Share of the track from its minimum end to `at`, 0..1.
float alongTrack(Direction d, Vec2 at, const Rect& r) {
  float f = 0.0f;
  switch (d) {
    case Direction::LeftToRight:
      f = r.w > 0.0f ? (at.x - r.x) / r.w : 0.0f;
      break;
    case Direction::RightToLeft:
      f = r.w > 0.0f ? 1.0f - (at.x - r.x) / r.w : 0.0f;
      break;
    case Direction::BottomToTop:
      f = r.h > 0.0f ? (r.y + r.h - at.y) / r.h : 0.0f;
      break;
    case Direction::TopToBottom:
      f = r.h > 0.0f ? (at.y - r.y) / r.h : 0.0f;
      break;
  }
  // A point past either end of the track counts as that end, which lets a drag run outside the
  // widget.
  return clamp01(f);
}

// Bearing of `p` around `c` in degrees; with y down, growing clockwise on screen.
float bearing(Vec2 p, Vec2 c) {
  return glm::degrees(std::atan2(p.y - c.y, p.x - c.x));
}

// Brings a turn into the range above -180 up to 180, the short way round: 350 becomes -10, and
// -180 becomes 180.
float wrap180(float deg) {
  deg = std::fmod(deg, 360.0f);
  if (deg > 180.0f) deg -= 360.0f;
  if (deg <= -180.0f) deg += 360.0f;
  return deg;
}

// clang-format off
constexpr std::string_view kKeyNames[] = {
    "Unknown",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
    "Left", "Right", "Up", "Down",
    "Space", "Enter", "Escape", "Backspace", "Tab", "Shift", "Control", "Alt",
    "PadA", "PadB", "PadX", "PadY", "PadBack", "PadStart", "PadLeftShoulder", "PadRightShoulder",
    "PadLeftStick", "PadRightStick", "PadUp", "PadDown", "PadLeft", "PadRight"};
// clang-format on
static_assert(std::size(kKeyNames) == static_cast<size_t>(Key::Count));

// Numbers canvases in order of creation, across all scenes; it settles the drawing order of those
// with equal sortOrder.
uint64_t nextCanvasOrder = 0;

}  // namespace

// ------------------------------------------------------------------------------------ layout

UiRect::UiRect(const Layout& l) : layout(l) {
  KV_CHECK(finite(l.anchorMin) && finite(l.anchorMax) && finite(l.pivot) && finite(l.offset) &&
               finite(l.size),
           "UiRect layout must be finite");
}

Canvas::Canvas(const CanvasSettings& settings) : settings_(settings), order_(nextCanvasOrder++) {
  // scaleFor divides by both sides, whichever scale mode is chosen.
  KV_CHECK(settings.referenceSize.x > 0.0f && settings.referenceSize.y > 0.0f,
           "CanvasSettings.referenceSize must be positive");
}

Canvas::~Canvas() {
  // Deactivation hooks do not run at teardown; the system outlives us and must not keep a
  // dangling canvas.
  if (registered_) registered_->removeCanvas(*this);
}

// Pixels per reference unit. For a 1920x1080 area and a 1280x1080 reference the ratios are 1.5 and
// 1: MatchWidth gives 1.5, while Fit takes the smaller, 1, so the whole reference area stays
// inside.
float Canvas::scaleFor(Vec2 screen) const {
  const Vec2 ratio = screen / settings_.referenceSize;
  switch (settings_.scaleMode) {
    case ScaleMode::MatchWidth:
      return ratio.x;
    case ScaleMode::MatchHeight:
      return ratio.y;
    case ScaleMode::Fit:
      break;
  }
  return std::min(ratio.x, ratio.y);
}

void Canvas::onActivate() {
  // Kept for the destructor, which then needs no lookup through the scene.
  registered_ = &scene().system<UiSystem>();
  registered_->addCanvas(*this);
}

void Canvas::onDeactivate() {
  if (registered_) registered_->removeCanvas(*this);
  registered_ = nullptr;
}

// ------------------------------------------------------------------------------------ bindings

void Bindings::bind(Behaviour& target, std::string_view name) {
  // The target is held weakly, so a binding does not keep it alive. The operation is looked up
  // once, here, and its address is kept for every later fire.
  list_.push_back(Binding{target.weak<Behaviour>(), &target.operation(name)});
}

void Bindings::fire() {
  // A binding may bind, clear or fire this very list; run a snapshot.
  const std::vector<Binding> snapshot = list_;
  bool dead = false;
  for (const Binding& b : snapshot) {
    // Checked just before each run, since an earlier binding of the same snapshot may have
    // destroyed this target.
    if (Behaviour* t = b.target.get()) {
      b.op->run(*t);
    } else {
      dead = true;
    }
  }
  // Dead entries are found afresh in the live list, because the bindings just run may have changed
  // it and snapshot positions no longer count.
  if (dead) std::erase_if(list_, [](const Binding& b) { return !b.target; });
}

// ------------------------------------------------------------------------------------ widgets

std::string_view widgetKindName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::Label:
      return "Label";
    case WidgetKind::Image:
      return "Image";
    case WidgetKind::Button:
      return "Button";
    case WidgetKind::Slider:
      return "Slider";
    case WidgetKind::ScrollBar:
      return "ScrollBar";
    case WidgetKind::SteeringWheel:
      return "SteeringWheel";
    case WidgetKind::Joystick:
      return "Joystick";
  }
  return "Widget";
}

Rect Widget::screenRect() const {
  return ui().rectOf(object());
}

UiSystem& Widget::ui() const {
  return scene().system<UiSystem>();
}

Label::Label(const LabelSettings& settings) : s_(settings) {
  KV_CHECK(settings.fontSize > 0.0f, "LabelSettings.fontSize must be positive");
}

void Label::setFontSize(float size) {
  KV_CHECK(size > 0.0f, "Label font size must be positive");
  s_.fontSize = size;
}

Image::Image(const ImageSettings& settings) : s_(settings) {}

Button::Button(const ButtonSettings& settings) : s_(settings) {
  setInteractable(settings.interactable);
}

Color Button::color() const {
  // Disabled wins over held, and held over switched on.
  if (!interactable()) return s_.disabled;
  return held() ? s_.pressed : on_ ? s_.on : s_.normal;
}

void Button::pointerDown(std::optional<Vec2> /*at*/, const Rect& /*rect*/) {
  onPress.fire();
}

void Button::pointerUp(bool over, bool cancelled) {
  // A pressed button is always let go, so a held horn stops even if the finger wandered off.
  onRelease.fire();
  // Asked after onRelease has run, so a release binding that hides or disables the button also
  // prevents the click.
  if (over && !cancelled && interactable() && shown()) onClick.fire();
}

namespace {
// Brings a value into min..max, and to a whole number if asked. Rounding can step outside limits
// that are not whole, hence the second clamp: with max 2.6, a value of 2.6 rounds to 3 and comes
// back to 2.6.
float fitSlider(const SliderSettings& s, float v) {
  v = clampf(v, s.min, s.max);
  if (s.wholeNumbers) v = clampf(std::round(v), s.min, s.max);
  return v;
}
}  // namespace

Slider::Slider(const SliderSettings& settings) : s_(settings) {
  KV_CHECK(
      std::isfinite(settings.min) && std::isfinite(settings.max) && settings.min <= settings.max,
      "SliderSettings needs finite min <= max");
  KV_CHECK(!std::isnan(settings.value), "SliderSettings.value is NaN");
  // Stored directly rather than through setValue, so a starting value fires no binding.
  value_ = fitSlider(s_, settings.value);
  setInteractable(settings.interactable);
}

void Slider::setValue(float v) {
  KV_CHECK(!std::isnan(v), "Slider " + object().path() + " set to NaN");
  v = fitSlider(s_, v);
  // Compared after fitting: pushing a slider further past its end fires nothing, and a binding
  // that writes the same value back does not loop.
  if (v == value_) return;
  // Stored before firing, so the bindings read the new value.
  value_ = v;
  onValueChanged.fire();
}

// Share of the range, 0..1; a slider whose min equals its max reads 0 instead of dividing by zero.
float Slider::normalizedValue() const {
  return s_.max > s_.min ? (value_ - s_.min) / (s_.max - s_.min) : 0.0f;
}

void Slider::pointerDown(std::optional<Vec2> at, const Rect& rect) {
  // Press first: the brake pedal lights its lamps before the value reaches the wheels.
  onPress.fire();
  // A script's press carries no position and leaves the value alone. The widget's visibility is
  // asked for again because the press bindings may have hidden it.
  if (at && shown()) setFromPosition(*at, rect);
}

void Slider::pointerMove(Vec2 at, const Rect& rect) {
  if (interactable()) setFromPosition(at, rect);
}

void Slider::pointerUp(bool /*over*/, bool /*cancelled*/) {
  onRelease.fire();
}

// Maps the finger straight to a value: for a range of 10..20 running left to right on a track at x
// 100 and 200 wide, a finger at x 150 is a quarter along and gives 12.5. setValue then does the
// rounding.
void Slider::setFromPosition(Vec2 at, const Rect& rect) {
  setValue(s_.min + alongTrack(s_.direction, at, rect) * (s_.max - s_.min));
}

ScrollBar::ScrollBar(const ScrollBarSettings& settings) : s_(settings) {
  KV_CHECK(!std::isnan(settings.value) && !std::isnan(settings.handleSize),
           "ScrollBarSettings has a NaN");
  // The settings copy doubles as the live state, so both numbers are clamped to 0..1 before
  // anything reads them.
  s_.value = clamp01(settings.value);
  s_.handleSize = clamp01(settings.handleSize);
  setInteractable(settings.interactable);
}

void ScrollBar::setValue(float v) {
  KV_CHECK(!std::isnan(v), "ScrollBar " + object().path() + " set to NaN");
  v = clamp01(v);
  if (v == s_.value) return;
  s_.value = v;
  onValueChanged.fire();
}

void ScrollBar::setHandleSize(float size) {
  KV_CHECK(!std::isnan(size), "ScrollBar " + object().path() + " handle size NaN");
  s_.handleSize = clamp01(size);
}

// The handle fills handleSize of the bar, and value shares out the room left over. On a bar 200
// long with handleSize 0.25 and value 0.5, the handle is 50 long and starts 75 from the minimum
// end.
Rect ScrollBar::handleRect(const Rect& bar) const {
  const bool across =
      s_.direction == Direction::LeftToRight || s_.direction == Direction::RightToLeft;
  const float length = across ? bar.w : bar.h;
  const float handle = length * s_.handleSize;
  const float from = (length - handle) * s_.value;  // distance from the minimum end
  Rect r = bar;
  switch (s_.direction) {
    case Direction::LeftToRight:
      r.x = bar.x + from;
      r.w = handle;
      break;
    case Direction::RightToLeft:
      // For the two reversed directions the minimum end is the far edge, so both the distance and
      // the handle's own length are taken off it.
      r.x = bar.x + bar.w - from - handle;
      r.w = handle;
      break;
    case Direction::BottomToTop:
      r.y = bar.y + bar.h - from - handle;
      r.h = handle;
      break;
    case Direction::TopToBottom:
      r.y = bar.y + from;
      r.h = handle;
      break;
  }
  return r;
}

void ScrollBar::pointerDown(std::optional<Vec2> at, const Rect& rect) {
  if (at && shown()) setFromPosition(*at, rect);
}

void ScrollBar::pointerMove(Vec2 at, const Rect& rect) {
  if (interactable()) setFromPosition(at, rect);
}

void ScrollBar::setFromPosition(Vec2 at, const Rect& rect) {
  // A full-size handle has nowhere to go.
  if (s_.handleSize >= 1.0f) return;
  const float f = alongTrack(s_.direction, at, rect);
  // Undoes handleRect so that the handle's middle comes under the finger. With handleSize 0.25, a
  // finger at 0.5 gives (0.5 - 0.125) / 0.75 = 0.5; one nearer to an end than half a handle goes
  // outside 0..1 and setValue clamps it.
  setValue((f - s_.handleSize * 0.5f) / (1.0f - s_.handleSize));
}

SteeringWheel::SteeringWheel(const SteeringWheelSettings& settings) : s_(settings) {
  KV_CHECK(!settings.axis.empty(), "SteeringWheelSettings.axis is empty");
  // UiSystem::setAxis divides by maxAxisValue to turn an axis value into an angle.
  KV_CHECK(settings.maxAngle > 0.0f && settings.maxAxisValue > 0.0f,
           "SteeringWheelSettings.maxAngle and maxAxisValue must be positive");
  KV_CHECK(settings.returnSpeed >= 0.0f, "SteeringWheelSettings.returnSpeed must not be negative");
}

// The one place where the angle changes, for drags, scripts and the return to centre alike, so the
// named axis is always written along with it.
void SteeringWheel::setAngle(float degrees) {
  KV_CHECK(!std::isnan(degrees), "SteeringWheel " + object().path() + " turned to NaN");
  angle_ = clampf(degrees, -s_.maxAngle, s_.maxAngle);
  ui().writeAxis(s_.axis, axisValue());
}

void SteeringWheel::onDeactivate() {
  // A hidden wheel must not leave the bus steering.
  grip_.reset();
  // A wheel already at centre writes nothing and leaves the axis as it stands.
  if (angle_ != 0.0f) setAngle(0.0f);
}

void SteeringWheel::pointerDown(std::optional<Vec2> at, const Rect& rect) {
  // Forgetting the last bearing makes the first move only record where the finger is, so grabbing
  // the rim at any point does not turn the wheel.
  grip_.reset();
  if (at) pointerMove(*at, rect);
}

void SteeringWheel::pointerMove(Vec2 at, const Rect& rect) {
  if (!interactable()) return;
  const Vec2 c = rect.centre();
  // Near the hub the bearing swings wildly with tiny moves; hold it until the finger is out.
  const float hub = 0.1f * 0.5f * std::min(rect.w, rect.h);
  if (glm::length(at - c) < hub) return;
  const float b = bearing(at, c);
  // Turns by the change in bearing, the short way: from 170 to -170 is a raw step of -340 but a
  // turn of 20. Summing such steps lets the wheel go past half a turn.
  if (grip_) setAngle(angle_ + wrap180(b - *grip_));
  // Recorded even when setAngle stopped at the limit, so turning back takes effect at once instead
  // of first unwinding the overshoot.
  grip_ = b;
}

// Moves the angle towards zero by returnSpeed degrees per second without crossing it. At speed 90
// and dt 0.1 the step is 9: -20 becomes -11, and 5 becomes 0. A speed of 0 means the wheel snaps
// back at once.
void SteeringWheel::returnToCentre(float dt) {
  if (angle_ == 0.0f) return;
  const float step = s_.returnSpeed * dt;
  if (s_.returnSpeed <= 0.0f || std::abs(angle_) <= step) {
    setAngle(0.0f);
  } else {
    setAngle(angle_ - std::copysign(step, angle_));
  }
}

Joystick::Joystick(const JoystickSettings& settings) : s_(settings) {
  KV_CHECK(settings.handleRange > 0.0f, "JoystickSettings.handleRange must be positive");
  KV_CHECK(settings.deadZone >= 0.0f && settings.deadZone < 1.0f,
           "JoystickSettings.deadZone must be in 0..1");
}

// Keeps the direction and limits the length to 1, so (3, 4) becomes (0.6, 0.8). Below deadZone the
// stick reads zero; above it the value is not rescaled, so with a zone of 0.2 the smallest
// deflection that gets through is 0.2.
void Joystick::setValue(Vec2 v) {
  KV_CHECK(!std::isnan(v.x) && !std::isnan(v.y), "Joystick " + object().path() + " set to NaN");
  // In double: the length of a huge deflection overflows a float, and v / inf would centre it.
  const double len = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
  if (len > 1.0)
    v = Vec2(static_cast<float>(v.x / len), static_cast<float>(v.y / len));
  if (len < static_cast<double>(s_.deadZone)) v = Vec2(0.0f);
  value_ = v;
}

Vec2 Joystick::knobCentre(const Rect& rect) const {
  const float radius = 0.5f * std::min(rect.w, rect.h) * s_.handleRange;
  // The value's y points up and the screen's down, hence the sign. The radius matches the one in
  // pointerMove, which keeps the knob under the finger until it reaches full deflection.
  return rect.centre() + Vec2(value_.x, -value_.y) * radius;
}

void Joystick::onDeactivate() {
  // A stick hidden while deflected would otherwise keep reporting its last value.
  value_ = Vec2(0.0f);
}

void Joystick::pointerDown(std::optional<Vec2> at, const Rect& rect) {
  if (at) pointerMove(*at, rect);
}

void Joystick::pointerMove(Vec2 at, const Rect& rect) {
  if (!interactable()) return;
  const float radius = 0.5f * std::min(rect.w, rect.h) * s_.handleRange;
  if (radius <= 0.0f) return;
  // In a 200x200 rectangle with handleRange 0.5 the radius is 50, so a finger 25 pixels above the
  // centre gives (0, 0.5) once y is turned round.
  const Vec2 d = (at - rect.centre()) / radius;
  setValue(Vec2(d.x, -d.y));
}

void Joystick::pointerUp(bool /*over*/, bool /*cancelled*/) {
  value_ = Vec2(0.0f);
}

// ------------------------------------------------------------------------------------ input

std::string_view keyName(Key key) {
  const auto i = static_cast<size_t>(key);
  return i < std::size(kKeyNames) ? kKeyNames[i] : "Unknown";
}

// Ignores case, so "padstart" finds PadStart. The search starts at 1, so the name "Unknown" gives
// nullopt like a name that is not in the table.
std::optional<Key> keyFromName(std::string_view name) {
  for (size_t i = 1; i < std::size(kKeyNames); ++i) {
    const std::string_view k = kKeyNames[i];
    if (k.size() != name.size()) continue;
    bool same = true;
    for (size_t c = 0; c < k.size() && same; ++c)
      same = std::tolower(static_cast<unsigned char>(k[c])) ==
             std::tolower(static_cast<unsigned char>(name[c]));
    if (same) return static_cast<Key>(i);
  }
  return std::nullopt;
}

// Pointer and key events share one limit. The first event dropped is logged and the rest are
// silent until beginFrame empties the queues, so an undrained queue does not flood the log.
bool Input::roomFor() {
  if (pointers_.size() + keys_.size() < kMaxQueued) return true;
  if (!overflowLogged_) {
    log("ui input queue full (" + std::to_string(kMaxQueued) +
        " events waiting); dropping input until a scene's UiSystem drains it");
    overflowLogged_ = true;
  }
  return false;
}

void Input::push(const PointerEvent& e) {
  if (!finite(e.position)) {
    log("ui pointer event of finger " + std::to_string(e.finger) +
        " ignored: position is not finite");
    return;
  }
  if (e.phase > PointerPhase::Cancel) return;
  if (roomFor()) pointers_.push_back(e);
}

void Input::push(const KeyEvent& e) {
  // Keeps the queue to keys that beginFrame can use as an index without checking them again.
  if (e.key == Key::Unknown || e.key >= Key::Count) return;
  if (roomFor()) keys_.push_back(e);
}

void Input::setScreenSize(Vec2 pixels) {
  if (!finite(pixels) || pixels.x < 0.0f || pixels.y < 0.0f) {
    log("ui window size " + std::to_string(pixels.x) + "x" + std::to_string(pixels.y) +
        " ignored: both sides must be finite and not negative");
    return;
  }
  screen_ = pixels;
}

void Input::setPadAxes(const PadAxes& axes) {
  // A NaN or infinite reading counts as a centred stick or a released trigger. Sticks are held to
  // -1..1 and triggers to 0..1.
  auto fit = [](float v, float lo) { return std::isfinite(v) ? std::clamp(v, lo, 1.0f) : 0.0f; };
  pad_.leftStick = Vec2(fit(axes.leftStick.x, -1.0f), fit(axes.leftStick.y, -1.0f));
  pad_.rightStick = Vec2(fit(axes.rightStick.x, -1.0f), fit(axes.rightStick.y, -1.0f));
  pad_.leftTrigger = fit(axes.leftTrigger, 0.0f);
  pad_.rightTrigger = fit(axes.rightTrigger, 0.0f);
}

bool Input::state(Key k, uint8_t bit) const {
  const auto i = static_cast<size_t>(k);
  return i < keyState_.size() && (keyState_[i] & bit) != 0;
}

// Turns the queued key events into this frame's states and hands over the pointer events. Down and
// up marks last one frame, while held carries over. A key that goes down and up within one frame
// ends with both marks and not held, so a quick tap is still seen.
std::vector<PointerEvent> Input::beginFrame() {
  for (uint8_t& s : keyState_) s &= kHeld;
  for (const KeyEvent& e : keys_) {
    uint8_t& s = keyState_[static_cast<size_t>(e.key)];
    // Auto-repeat downs of a held key, and ups of a key we never saw go down, change nothing.
    if (e.down && !(s & kHeld)) s = static_cast<uint8_t>(s | kHeld | kDown);
    if (!e.down && (s & kHeld)) s = static_cast<uint8_t>((s & ~kHeld) | kUp);
  }
  keys_.clear();
  overflowLogged_ = false;
  // Leaves an empty queue behind, so an event pushed while these are being handled waits for the
  // next frame.
  return std::exchange(pointers_, {});
}

// ------------------------------------------------------------------------------------ system

UiSystem::UiSystem(Scene& scene) : scene_(&scene) {}

// Looked up at each call, so an Input registered with the engine later takes over from the
// system's own.
Input& UiSystem::input() const {
  if (Input* in = scene_->engine().findService<Input>()) return *in;
  return own_;
}

void UiSystem::addCanvas(Canvas& c) {
  drawStale_ = true;
  // Adding a canvas twice has no further effect; it would otherwise be collected and hit twice.
  if (std::find(canvases_.begin(), canvases_.end(), &c) == canvases_.end()) canvases_.push_back(&c);
}

void UiSystem::removeCanvas(Canvas& c) {
  drawStale_ = true;
  std::erase(canvases_, &c);
}

// Refreshes the draw list first, so a rectangle is current even after a change made earlier in the
// same frame. Objects that show no widget are missing from that cache and are worked out by
// climbing to the nearest canvas and placing each UiRect on the way back down.
Rect UiSystem::rectOf(const SceneObject& object) const {
  drawList();
  if (auto it = drawnRects_.find(&object); it != drawnRects_.end()) return it->second;
  const Vec2 screen = screenSize();
  std::vector<const SceneObject*> chain;
  const Canvas* canvas = nullptr;
  for (const SceneObject* o = &object; o; o = o->parent()) {
    if ((canvas = o->getComponent<Canvas>())) break;
    chain.push_back(o);
  }
  Rect r{0.0f, 0.0f, screen.x, screen.y};
  // An object under no canvas gets the whole screen.
  if (!canvas) return r;
  r = canvasRect(*canvas);
  const float scale = canvas->scaleFor(r.size());
  // Outermost first, since each rectangle is placed within the one above it; objects without a
  // UiRect pass their parent's on.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (const UiRect* u = (*it)->getComponent<UiRect>()) r = place(u->layout, r, scale);
  return r;
}

// Walks depth first and adds parents before children and earlier siblings before later ones, so
// whatever comes later lies on top. An inactive object drops its whole subtree. root lets the
// starting canvas past the check that stops at nested ones.
void UiSystem::collect(const SceneObject& o, const Rect& parent, float scale, bool root) const {
  if (!o.activeInHierarchy()) return;
  if (!root && o.getComponent<Canvas>()) return;  // a nested canvas is a layer of its own
  Rect r = parent;
  if (const UiRect* u = o.getComponent<UiRect>()) {
    r = place(u->layout, parent, scale);
    // Kept beside a copy of its values, so drawList can tell when the live layout has been edited.
    drawnLayouts_.emplace_back(u, u->layout);
  }
  bool drawn = false;
  for (const auto& c : o.components())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->isActive()) {
      draw_.push_back({w, r, scale});
      drawn = true;
    }
  // Several widgets on one object share its rectangle, so one entry per object is enough.
  if (drawn) drawnRects_.emplace(&o, r);
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) collect(t.child(i).object(), r, scale, false);
}

const std::vector<DrawItem>& UiSystem::drawList() const {
  const Vec2 screen = screenSize();
  const uint64_t revision = scene_->structureRevision();
  // A layout edited in place changes nothing the revision sees: compare the few shown ones.
  const auto same = [](const Layout& a, const Layout& b) {
    return a.anchorMin == b.anchorMin && a.anchorMax == b.anchorMax && a.pivot == b.pivot &&
           a.offset == b.offset && a.size == b.size;
  };
  // The revision is compared before the kept UiRect pointers are followed, so the pointers are
  // read only while the scene's structure is unchanged. A layout edit, a new screen size or a
  // stale mark also leads to a full rebuild.
  if (!drawStale_ && revision == drawnRevision_ && screen == drawnScreen_ &&
      std::all_of(drawnLayouts_.begin(), drawnLayouts_.end(),
                  [&](const auto& d) { return same(d.first->layout, d.second); }))
    return draw_;
  drawStale_ = false;
  drawnLayouts_.clear();
  drawnRevision_ = revision;
  drawnScreen_ = screen;
  draw_.clear();
  drawnRects_.clear();
  // Sorted in a copy: low sortOrder first, which puts it at the back, and older canvases behind
  // newer ones of the same order.
  std::vector<Canvas*> order = canvases_;
  std::sort(order.begin(), order.end(), [](const Canvas* a, const Canvas* b) {
    return a->settings_.sortOrder != b->settings_.sortOrder
               ? a->settings_.sortOrder < b->settings_.sortOrder
               : a->order_ < b->order_;
  });
  for (const Canvas* c : order) {
    if (!c->isActive()) continue;
    const Rect area = canvasRect(*c);
    collect(c->object(), area, c->scaleFor(area.size()), true);
  }
  return draw_;
}

// The area a canvas lays out in: on a screen 1080 high with a bottom inset of 100 it gets the top
// 980 pixels, unless it asked for the full window. An inset as large as the screen leaves a height
// of 1, so a scale taken from the height does not become zero.
Rect UiSystem::canvasRect(const Canvas& canvas) const {
  const Vec2 screen = screenSize();
  if (canvas.settings().fullWindow) return Rect{0.0f, 0.0f, screen.x, screen.y};
  return Rect{0.0f, 0.0f, screen.x, std::max(1.0f, screen.y - std::min(bottomInset_, screen.y))};
}

void UiSystem::setBottomInset(float pixels) {
  // A negative or non-finite inset counts as none.
  const float inset = std::isfinite(pixels) ? std::max(0.0f, pixels) : 0.0f;
  if (inset == bottomInset_) return;
  bottomInset_ = inset;
  drawStale_ = true;  // every canvas but the full-window ones lays out anew
}

// An axis nobody has written yet reads 0, the same as one at rest.
float UiSystem::axis(std::string_view name) const {
  for (const auto& [n, v] : axes_)
    if (n == name) return v;
  return 0.0f;
}

void UiSystem::writeAxis(std::string_view name, float value) {
  for (auto& [n, v] : axes_)
    if (n == name) {
      v = value;
      return;
    }
  axes_.emplace_back(std::string(name), value);
}

// --- pointer handling

void UiSystem::capture(int finger, Widget& w, std::optional<Vec2> at) {
  // Listed before the press bindings run, so a script release called from one of them can find it.
  captures_.push_back(Capture{finger, w.weak<Widget>()});
  w.held_ = true;  // before the press bindings, so they see it held
  w.pointerDown(at, rectOf(w.object()));
}

void UiSystem::releaseCapture(size_t index, std::optional<bool> over, bool cancelled) {
  // Copied out and erased before pointerUp, whose bindings may themselves change the capture list
  // and shift the index.
  const Capture c = captures_[index];
  captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(index));
  Widget* w = c.widget.get();
  // A widget destroyed while held has nothing left to notify; its entry is simply gone.
  if (!w) return;
  // Cleared before the release bindings, which therefore see the widget as let go and may press it
  // again.
  w->held_ = false;
  w->pointerUp(over.value_or(false), cancelled);
}

void UiSystem::pointerDown(int finger, Vec2 at) {
  // A second down without an up means we missed the lift; let the old widget go first.
  for (size_t i = 0; i < captures_.size(); ++i)
    if (captures_[i].finger == finger) {
      releaseCapture(i, false, true);
      break;
    }
  const std::vector<DrawItem>& items = drawList();
  // From the back of the list, where the topmost widget is.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    Widget& w = *it->widget;
    if (!w.receivesTouches() || !it->rect.contains(at)) continue;
    // Topmost receiver takes the touch; a disabled or already-held one swallows it.
    if (w.interactable() && !w.held() && w.kind() != WidgetKind::Label &&
        w.kind() != WidgetKind::Image)
      capture(finger, w, at);
    // Leaving at once also matters because the press bindings may have rebuilt the list this loop
    // walks.
    return;
  }
}

// Goes to the widget that holds the finger even when the point lies outside it. A finger that took
// no control on its way down is ignored, so sliding onto a button does not press it.
void UiSystem::pointerMove(int finger, Vec2 at) {
  for (size_t i = 0; i < captures_.size(); ++i) {
    if (captures_[i].finger != finger) continue;
    if (Widget* w = captures_[i].widget.get()) w->pointerMove(at, rectOf(w->object()));
    return;
  }
}

void UiSystem::pointerUp(int finger, Vec2 at, bool cancelled) {
  for (size_t i = 0; i < captures_.size(); ++i) {
    if (captures_[i].finger != finger) continue;
    const Widget* w = captures_[i].widget.get();
    // Only a lift on a widget that is still shown counts as over it, which Button needs for a
    // click.
    const bool over = w && w->shown() && rectOf(w->object()).contains(at);
    releaseCapture(i, over, cancelled);
    return;
  }
}

void UiSystem::processInput() {
  inFrame_ = true;
  std::vector<PointerEvent> events = input().beginFrame();

  // Widgets hidden or gone since the last phase let their fingers go (released, no click).
  for (size_t i = 0; i < captures_.size();) {
    const Widget* w = captures_[i].widget.get();
    if (!w) {
      // Neither this branch nor the next advances i: both erase the entry, and the following one
      // moves into its place.
      captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!w->shown()) {
      releaseCapture(i, false, true);
    } else {
      ++i;
    }
  }

  // Taken out as a whole before running. The frame is already marked as begun, so an action asked
  // for by one of these goes into the fresh list and runs in the next processInput rather than
  // extending this loop.
  std::vector<std::function<void()>> actions = std::exchange(pending_, {});
  for (auto& a : actions) a();

  // Delivered in the order they arrived, so a down and an up in the same frame still make a full
  // click.
  for (const PointerEvent& e : events) {
    switch (e.phase) {
      case PointerPhase::Down:
        pointerDown(e.finger, e.position);
        break;
      case PointerPhase::Move:
        pointerMove(e.finger, e.position);
        break;
      case PointerPhase::Up:
        pointerUp(e.finger, e.position, false);
        break;
      case PointerPhase::Cancel:
        pointerUp(e.finger, e.position, true);
        break;
    }
  }

  const float dt = scene_->engine().clock().deltaTime;
  // Last, so a wheel let go this frame starts back at once. One held by a script counts as held
  // and keeps its angle.
  for (const DrawItem& item : drawList())
    if (item.widget->kind() == WidgetKind::SteeringWheel && !item.widget->held())
      static_cast<SteeringWheel*>(item.widget)->returnToCentre(dt);
}

void UiSystem::endFrame() {
  // Leaves postponed actions in the list; they wait for the next processInput.
  inFrame_ = false;
}

// --- programmatic control

void UiSystem::act(std::function<void()> action) {
  if (inFrame_) {
    // Put off so that a call made in the middle of a frame does not change widgets under the code
    // that is still handling it.
    pending_.push_back(std::move(action));
  } else {
    action();
  }
}

Widget* UiSystem::find(std::string_view path) const {
  SceneObject* o = scene_->find(path);
  return o ? o->getComponent<Widget>() : nullptr;
}

// Lists every widget in the scene, hidden and disabled ones included, parents before children;
// unlike drawList it does not depend on canvases.
std::vector<WidgetInfo> UiSystem::widgets() const {
  std::vector<WidgetInfo> out;
  std::function<void(const Transform&)> walk = [&](const Transform& t) {
    const SceneObject& o = t.object();
    for (const auto& c : o.components())
      if (const auto* w = dynamic_cast<const Widget*>(c.get()))
        out.push_back({o.path(), w->kind(), w->shown(), w->interactable()});
    for (int i = 0; i < t.childCount(); ++i) walk(t.child(i));
  };
  for (const Transform* root : scene_->roots()) walk(*root);
  return out;
}

// Finds the control a script wants to work, or logs why it cannot and returns null. Labels and
// images are passed over, so an object with both an Image and a Button yields the Button.
Widget* UiSystem::controlFor(std::string_view path, std::string_view what) const {
  const std::string head = "ui: cannot " + std::string(what) + " " + quoted(path) + ": ";
  SceneObject* o = scene_->find(path);
  if (!o) {
    log(head + "no object at that path");
    return nullptr;
  }
  Widget* control = nullptr;
  for (const auto& c : o->components())
    if (auto* w = dynamic_cast<Widget*>(c.get());
        w && w->kind() != WidgetKind::Label && w->kind() != WidgetKind::Image) {
      control = w;
      break;
    }
  if (!control) {
    log(head + "no control on that object");
    return nullptr;
  }
  if (!control->shown()) {
    log(head + "it is hidden");
    return nullptr;
  }
  if (!control->interactable()) {
    log(head + "it is not interactable");
    return nullptr;
  }
  return control;
}

// True means the press was accepted. Within a frame it runs later and is dropped silently if the
// widget has been hidden, disabled or taken by then.
bool UiSystem::press(std::string_view path) {
  Widget* w = controlFor(path, "press");
  if (!w) return false;
  if (w->held()) {
    log("ui: cannot press " + quoted(path) + ": it is already held");
    return false;
  }
  act([this, ref = w->weak<Widget>()] {
    Widget* x = ref.get();
    // The frame may have hidden or disabled it since the call.
    if (!x || !x->shown() || !x->interactable() || x->held()) return;
    // Script presses use negative finger numbers, counted down so that each is distinct; release
    // tells them from other touches by that sign.
    capture(nextScriptFinger_--, *x, std::nullopt);
  });
  return true;
}

bool UiSystem::release(std::string_view path) {
  const SceneObject* o = scene_->find(path);
  if (!o) {
    log("ui: cannot release " + quoted(path) + ": no object at that path");
    return false;
  }
  // Looked up when it runs: a press queued earlier in the same frame must be found.
  auto letGo = [this, o, p = std::string(path)] {
    for (size_t i = 0; i < captures_.size(); ++i) {
      const Widget* w = captures_[i].widget.get();
      if (captures_[i].finger < 0 && w && &w->object() == o) {
        // Counts as a lift over the widget, so a button that is still shown and enabled also
        // clicks.
        releaseCapture(i, true, false);
        return true;
      }
    }
    log("ui: cannot release " + quoted(p) + ": it was not pressed by a script");
    return false;
  };
  if (inFrame_) {
    pending_.push_back([letGo] { letGo(); });
    // The outcome is not known yet; if nothing turns out to be held, only the log tells.
    return true;
  }
  return letGo();
}

// Press and release in one action, so onPress, onRelease and onClick follow each other with no
// frame in between.
bool UiSystem::tap(std::string_view path) {
  Widget* w = controlFor(path, "tap");
  if (!w) return false;
  if (w->held()) {
    log("ui: cannot tap " + quoted(path) + ": it is already held");
    return false;
  }
  act([this, ref = w->weak<Widget>()] {
    Widget* x = ref.get();
    if (!x || !x->shown() || !x->interactable() || x->held()) return;
    capture(nextScriptFinger_--, *x, std::nullopt);
    releaseCapture(captures_.size() - 1, true, false);
  });
  return true;
}

bool UiSystem::setSlider(std::string_view path, float value) {
  // Infinity is let through, since the slider clamps it to one of its ends.
  if (std::isnan(value)) {
    log("ui: cannot set slider " + quoted(path) + " to nan");
    return false;
  }
  Widget* w = controlFor(path, "set slider");
  if (!w) return false;
  if (w->kind() != WidgetKind::Slider) {
    log("ui: cannot set slider " + quoted(path) + ": it is a " +
        std::string(widgetKindName(w->kind())));
    return false;
  }
  // Changes the value without capturing the slider, so onValueChanged may fire but onPress and
  // onRelease do not.
  act([ref = w->weak<Slider>(), value] {
    if (Slider* s = ref.get()) s->setValue(value);
  });
  return true;
}

// Steers through the wheels when there are any, so that they turn on screen along with the axis.
// Without a shown, enabled wheel of that name the axis is written directly, and it keeps the value
// until something writes it again.
bool UiSystem::setAxis(std::string_view name, float value) {
  if (!std::isfinite(value)) {
    log("ui: cannot set axis " + quoted(name) + " to " + std::to_string(value));
    return false;
  }
  std::vector<WeakRef<SteeringWheel>> wheels;
  for (const DrawItem& item : drawList())
    if (item.widget->kind() == WidgetKind::SteeringWheel && item.widget->interactable()) {
      auto* wheel = static_cast<SteeringWheel*>(item.widget);
      if (wheel->settings().axis == name) wheels.push_back(wheel->weak<SteeringWheel>());
    }
  if (wheels.empty()) {
    act([this, n = std::string(name), value] { writeAxis(n, value); });
    return true;
  }
  act([this, wheels, value] {
    for (const auto& ref : wheels) {
      SteeringWheel* wheel = ref.get();
      if (!wheel || !wheel->shown()) continue;
      // Held by a script finger from here on, or returnToCentre would undo the angle; release lets
      // it go. A wheel already held is turned without a second capture.
      if (!wheel->held()) capture(nextScriptFinger_--, *wheel, std::nullopt);
      // With maxAxisValue 1 and maxAngle 120, a value of 0.5 turns the wheel to 60 degrees; a
      // value of 2 asks for 240 and is clamped to 120.
      wheel->setAngle(value / wheel->settings().maxAxisValue * wheel->settings().maxAngle);
    }
  });
  return true;
}

// Deflects a stick and keeps it there until release, which centres it again. Later calls move the
// stick under the capture the first one made.
bool UiSystem::setJoystick(std::string_view path, Vec2 value) {
  if (!finite(value)) {
    log("ui: cannot set joystick " + quoted(path) + ": value is not finite");
    return false;
  }
  Widget* w = controlFor(path, "set joystick");
  if (!w) return false;
  if (w->kind() != WidgetKind::Joystick) {
    log("ui: cannot set joystick " + quoted(path) + ": it is a " +
        std::string(widgetKindName(w->kind())));
    return false;
  }
  act([this, ref = w->weak<Joystick>(), value] {
    Joystick* j = ref.get();
    if (!j || !j->shown()) return;
    if (!j->held()) capture(nextScriptFinger_--, *j, std::nullopt);
    j->setValue(value);
  });
  return true;
}

}  // namespace engine
