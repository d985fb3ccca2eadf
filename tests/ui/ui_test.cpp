// The touch interface on the real engine: widgets on a live scene, input pushed between frames
// and delivered in the input phase of whole frames.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

// Writes down which of its operations ran, in order.
class Recorder : public Behaviour {
 public:
  const OperationTable& operations() const override {
    static const OperationTable table = OperationTable::of<Recorder>({
        {"Press", &Recorder::Press},
        {"Release", &Recorder::Release},
        {"Click", &Recorder::Click},
        {"Changed", &Recorder::Changed},
    });
    return table;
  }
  void Press() { calls.push_back("press"); }
  void Release() { calls.push_back("release"); }
  void Click() { calls.push_back("click"); }
  void Changed() { calls.push_back("changed"); }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.registerScene(0, "ui", [this](Scene& s) {
      canvas_ = &s.createObject("Canvas");
      canvas_->addComponent<Canvas>();
    });
    engine_.loadSceneNow(0);
    ui_ = &engine_.scene()->system<UiSystem>();
  }

  Scene& scene() { return *engine_.scene(); }

  // An object under `parent` (the canvas by default) placed with its top-left corner at `at`.
  SceneObject& place(const std::string& name, Vec2 at, Vec2 size, SceneObject* parent = nullptr) {
    SceneObject& o = scene().createObject(name, parent ? parent : canvas_);
    o.addComponent<UiRect>(Layout::at(Vec2(0.0f), at, size));
    return o;
  }

  Recorder& recorder(const std::string& name = "Rec") {
    return scene().createObject(name).addComponent<Recorder>();
  }

  Button& button(const std::string& name, Vec2 at, Vec2 size, Recorder& rec) {
    Button& b = place(name, at, size).addComponent<Button>();
    b.onPress.bind(rec, "Press");
    b.onRelease.bind(rec, "Release");
    b.onClick.bind(rec, "Click");
    return b;
  }

  void touch(int finger, PointerPhase phase, Vec2 at) {
    ui_->input().push(PointerEvent{finger, phase, at});
  }
  void key(Key k, bool down) { ui_->input().push(KeyEvent{k, down}); }
  void frame() { engine_.frame(0.02f); }

  Engine engine_;
  SceneObject* canvas_ = nullptr;
  UiSystem* ui_ = nullptr;
};

// ------------------------------------------------------------------------------------ fingers

TEST_F(UiTest, TwoFingersHoldThePedalAndTurnTheWheelAtOnce) {
  Recorder& pedal = recorder("PedalRec");
  SliderSettings ss;
  ss.direction = Direction::BottomToTop;
  Slider& gaz = place("Gaz", {1100, 400}, {100, 200}).addComponent<Slider>(ss);
  gaz.onPress.bind(pedal, "Press");
  gaz.onRelease.bind(pedal, "Release");
  SteeringWheel& wheel = place("Wheel", {100, 400}, {200, 200}).addComponent<SteeringWheel>();
  const Vec2 hub(200, 500);

  touch(1, PointerPhase::Down, {1150, 450});  // a quarter of the way from the top
  touch(2, PointerPhase::Down, hub + Vec2(0, -90));
  frame();
  EXPECT_FLOAT_EQ(gaz.value(), 0.75f);
  EXPECT_EQ(pedal.calls, Calls{"press"});

  // Finger 2 turns a quarter clockwise while finger 1 moves over the wheel's side of the screen:
  // each finger keeps talking to the widget it went down on.
  touch(2, PointerPhase::Move, hub + Vec2(64, -64));
  touch(2, PointerPhase::Move, hub + Vec2(90, 0));
  touch(1, PointerPhase::Move, {1150, 590});
  frame();
  EXPECT_NEAR(wheel.angle(), 90.0f, 1e-3f);
  EXPECT_NEAR(ui_->axis("Horizontal"), 90.0f / 450.0f * 35.0f, 1e-4f);
  EXPECT_NEAR(gaz.value(), 0.05f, 1e-5f);

  touch(1, PointerPhase::Up, {1150, 590});
  frame();
  EXPECT_EQ(pedal.calls, (Calls{"press", "release"}));
  EXPECT_TRUE(wheel.held());
  EXPECT_NEAR(wheel.angle(), 90.0f, 1e-3f);  // still held by finger 2: no return to centre
}

TEST_F(UiTest, ButtonPressReleaseAndClickFollowTheFingerThatPressed) {
  struct Case {
    const char* name;
    std::vector<PointerEvent> events;
    Calls expected;
  };
  // Button covers x 100..300, y 100..200.
  const Vec2 in(150, 150), in2(250, 180), out(600, 600);
  const std::vector<Case> cases = {
      {"tap",
       {{0, PointerPhase::Down, in}, {0, PointerPhase::Up, in2}},
       {"press", "release", "click"}},
      {"slide off then lift",
       {{0, PointerPhase::Down, in}, {0, PointerPhase::Move, out}, {0, PointerPhase::Up, out}},
       {"press", "release"}},
      {"slide off and back",
       {{0, PointerPhase::Down, in}, {0, PointerPhase::Move, out}, {0, PointerPhase::Up, in}},
       {"press", "release", "click"}},
      {"press elsewhere, lift over it",
       {{0, PointerPhase::Down, out}, {0, PointerPhase::Move, in}, {0, PointerPhase::Up, in}},
       {}},
      {"cancelled over it",
       {{0, PointerPhase::Down, in}, {0, PointerPhase::Cancel, in}},
       {"press", "release"}},
      {"second down of the same finger",
       {{0, PointerPhase::Down, in}, {0, PointerPhase::Down, in}, {0, PointerPhase::Up, in}},
       {"press", "release", "press", "release", "click"}},
      {"another finger lifting changes nothing",
       {{3, PointerPhase::Down, in}, {4, PointerPhase::Up, in}},
       {"press"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder& rec = recorder();
    const std::string name = "B" + std::to_string(n++);
    Button& b = button(name, {100, 100}, {200, 100}, rec);
    for (const PointerEvent& e : c.events) touch(e.finger, e.phase, e.position);
    frame();
    EXPECT_EQ(rec.calls, c.expected);
    // Done with it: make room for the next case's button at the same spot.
    b.object().setActive(false);
    frame();
  }
}

TEST_F(UiTest, ReleaseWithoutClickEvenWhenTheFingerIsStillHeldOnEachFrame) {
  // The release belongs to the lift, not to leaving: a held horn keeps sounding off the button.
  Recorder& rec = recorder();
  Button& horn = button("Horn", {100, 100}, {100, 100}, rec);
  touch(0, PointerPhase::Down, {150, 150});
  frame();
  EXPECT_TRUE(horn.held());
  EXPECT_EQ(horn.color(), horn.settings().pressed);
  touch(0, PointerPhase::Move, {900, 600});
  frame();
  frame();
  EXPECT_EQ(rec.calls, Calls{"press"});
  touch(0, PointerPhase::Up, {900, 600});
  frame();
  EXPECT_EQ(rec.calls, (Calls{"press", "release"}));
  EXPECT_FALSE(horn.held());
  EXPECT_EQ(horn.color(), horn.settings().normal);
}

TEST_F(UiTest, NonInteractableButtonSwallowsTheTouchAndLooksDisabled) {
  Recorder& below = recorder("Below");
  Recorder& above = recorder("Above");
  button("Below", {100, 100}, {200, 200}, below);
  Button& top = button("Above", {150, 150}, {100, 100}, above);
  top.setInteractable(false);
  EXPECT_EQ(top.color(), top.settings().disabled);

  touch(0, PointerPhase::Down, {200, 200});
  touch(0, PointerPhase::Up, {200, 200});
  frame();
  EXPECT_TRUE(above.calls.empty());
  EXPECT_TRUE(below.calls.empty());  // covered, not reached through the disabled one

  // Locked while held (the door button locks itself on click): let go still runs, click does not.
  top.setInteractable(true);
  touch(0, PointerPhase::Down, {200, 200});
  frame();
  top.setInteractable(false);
  touch(0, PointerPhase::Up, {200, 200});
  frame();
  EXPECT_EQ(above.calls, (Calls{"press", "release"}));
}

TEST_F(UiTest, HiddenWidgetsAreNotHitAndAHeldOneLetsGo) {
  Recorder& below = recorder("Below");
  Recorder& above = recorder("Above");
  button("Below", {100, 100}, {200, 200}, below);
  SceneObject& panel = place("Panel", {0, 0}, {1280, 720});
  SceneObject& topObj = scene().createObject("Above", &panel);
  topObj.addComponent<UiRect>(Layout::at(Vec2(0.0f), {150, 150}, {100, 100}));
  Button& top = topObj.addComponent<Button>();
  top.onPress.bind(above, "Press");
  top.onRelease.bind(above, "Release");
  top.onClick.bind(above, "Click");

  struct Case {
    const char* name;
    std::function<void()> hide, show;
  };
  const std::vector<Case> cases = {
      {"own object inactive", [&] { topObj.setActive(false); }, [&] { topObj.setActive(true); }},
      {"parent inactive", [&] { panel.setActive(false); }, [&] { panel.setActive(true); }},
      {"component disabled", [&] { top.setEnabled(false); }, [&] { top.setEnabled(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    below.calls.clear();
    c.hide();
    touch(0, PointerPhase::Down, {200, 200});
    touch(0, PointerPhase::Up, {200, 200});
    frame();
    EXPECT_EQ(below.calls, (Calls{"press", "release", "click"}));
    c.show();
  }
  EXPECT_TRUE(above.calls.empty());

  // Hidden while a finger holds it: released at the next input phase, without a click, and the
  // finger's later lift goes nowhere.
  touch(0, PointerPhase::Down, {200, 200});
  frame();
  panel.setActive(false);
  frame();
  EXPECT_EQ(above.calls, (Calls{"press", "release"}));
  EXPECT_FALSE(top.held());
  panel.setActive(true);
  touch(0, PointerPhase::Up, {200, 200});
  frame();
  EXPECT_EQ(above.calls, (Calls{"press", "release"}));
}

TEST_F(UiTest, TopmostReceiverWinsAcrossCanvasesAndSiblings) {
  Recorder& first = recorder("First");
  Recorder& later = recorder("Later");
  Recorder& overlay = recorder("Overlay");
  button("First", {100, 100}, {200, 200}, first);
  button("Later", {100, 100}, {200, 200}, later);  // later sibling draws on top
  // An overlay canvas made earlier would draw below, but its sort order puts it on top.
  SceneObject& hud = scene().createObject("Hud");
  CanvasSettings cs;
  cs.sortOrder = 5;
  hud.addComponent<Canvas>(cs);
  SceneObject& ob = scene().createObject("Overlay", &hud);
  ob.addComponent<UiRect>(Layout::at(Vec2(0.0f), {250, 250}, {100, 100}));
  Button& ov = ob.addComponent<Button>();
  ov.onClick.bind(overlay, "Click");
  // A picture on top that does not block lets touches through; one that blocks swallows them.
  Image& pic = place("Picture", {100, 100}, {100, 100}).addComponent<Image>();

  const auto tapAt = [&](Vec2 p) {
    touch(0, PointerPhase::Down, p);
    touch(0, PointerPhase::Up, p);
    frame();
  };
  tapAt({150, 150});
  tapAt({260, 260});
  EXPECT_TRUE(first.calls.empty());
  EXPECT_EQ(later.calls, (Calls{"press", "release", "click"}));
  EXPECT_EQ(overlay.calls, Calls{"click"});

  ImageSettings blocking;
  blocking.blocksTouches = true;
  pic.setEnabled(false);
  place("Blocker", {100, 100}, {100, 100}).addComponent<Image>(blocking);
  later.calls.clear();
  tapAt({150, 150});
  EXPECT_TRUE(later.calls.empty());
  ASSERT_FALSE(ui_->drawList().empty());
  EXPECT_EQ(ui_->drawList().back().widget, &ov);  // drawn last, above the lower canvas
}

// ------------------------------------------------------------------------------------ sliders

TEST_F(UiTest, SliderClampsRoundsAndReportsChanges) {
  struct Case {
    float min, max;
    bool whole;
    float set;
    float expected;
  };
  const std::vector<Case> cases = {
      {0, 1, false, 0.25f, 0.25f},   {0, 1, false, 1.5f, 1.0f},      {0, 1, false, -3.0f, 0.0f},
      {-1, 1, true, 0.4f, 0.0f},     {-1, 1, true, 0.5f, 1.0f},      {-1, 1, true, -0.6f, -1.0f},
      {-1, 1, true, 7.0f, 1.0f},     {0, 3000, false, 1e9f, 3000},   {2, 2, false, 5.0f, 2.0f},
      {0, 1, false, INFINITY, 1.0f}, {0, 1, false, -INFINITY, 0.0f},
  };
  Recorder& rec = recorder();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    SliderSettings ss;
    ss.min = c.min;
    ss.max = c.max;
    ss.wholeNumbers = c.whole;
    ss.value = c.min;
    Slider& s = place("S" + std::to_string(n++), {0, 0}, {100, 20}).addComponent<Slider>(ss);
    s.onValueChanged.bind(rec, "Changed");
    rec.calls.clear();
    s.setValue(c.set);
    EXPECT_EQ(s.value(), c.expected);
    EXPECT_EQ(rec.calls.size(), c.expected != c.min ? 1u : 0u);  // only a real change reports
    s.setValue(c.set);
    EXPECT_EQ(rec.calls.size(), c.expected != c.min ? 1u : 0u);
  }
}

TEST_F(UiTest, GearLeverSnapsToWholePositionsUnderTheFinger) {
  SliderSettings ss;
  ss.min = -1;
  ss.max = 1;
  ss.wholeNumbers = true;
  ss.direction = Direction::BottomToTop;
  Recorder& rec = recorder();
  Slider& vites = place("Vites", {500, 300}, {60, 300}).addComponent<Slider>(ss);
  vites.onValueChanged.bind(rec, "Changed");
  EXPECT_EQ(vites.value(), 0.0f);
  EXPECT_EQ(vites.normalizedValue(), 0.5f);

  touch(0, PointerPhase::Down, {530, 590});  // near the bottom: reverse
  frame();
  EXPECT_EQ(vites.value(), -1.0f);
  touch(0, PointerPhase::Move, {530, 460});  // just below the middle: still neutral territory
  touch(0, PointerPhase::Move, {530, 100});  // far above the lever: clamped to forward
  touch(0, PointerPhase::Up, {530, 100});
  frame();
  EXPECT_EQ(vites.value(), 1.0f);
  EXPECT_EQ(rec.calls, (Calls{"changed", "changed", "changed"}));  // -1, 0, 1
}

TEST_F(UiTest, PedalReleaseBindingMayResetItsOwnSlider) {
  // The game's pedal release puts both pedals back to 0 from inside the release binding.
  class Pedals : public Behaviour {
   public:
    const OperationTable& operations() const override {
      static const OperationTable t = OperationTable::of<Pedals>({{"PedalBirak", &Pedals::Birak}});
      return t;
    }
    void Birak() {
      gaz->setValue(0.0f);
      ++releases;
    }
    Slider* gaz = nullptr;
    int releases = 0;
  };
  Pedals& p = scene().createObject("Bus").addComponent<Pedals>();
  Recorder& rec = recorder();
  Slider& gaz = place("Gaz", {0, 0}, {100, 100}).addComponent<Slider>();
  p.gaz = &gaz;
  gaz.onRelease.bind(p, "PedalBirak");
  gaz.onValueChanged.bind(rec, "Changed");
  touch(0, PointerPhase::Down, {80, 50});
  touch(0, PointerPhase::Up, {80, 50});
  frame();
  EXPECT_EQ(gaz.value(), 0.0f);
  EXPECT_EQ(p.releases, 1);
  EXPECT_EQ(rec.calls, (Calls{"changed", "changed"}));
}

TEST_F(UiTest, ScrollBarAsProgressBar) {
  ScrollBarSettings ss;
  ss.handleSize = 0.0f;
  ScrollBar& bar = place("Bar", {100, 600}, {1000, 20}).addComponent<ScrollBar>(ss);
  for (const auto& [set, expected] : std::vector<std::pair<float, float>>{
           {0.5f, 0.5f}, {1.2f, 1.0f}, {-0.1f, 0.0f}, {1.0f, 1.0f}}) {
    bar.setHandleSize(set);
    EXPECT_EQ(bar.handleSize(), expected);
  }
  bar.setHandleSize(0.25f);
  bar.setValue(1.0f);
  const Rect h = bar.handleRect(bar.screenRect());
  EXPECT_FLOAT_EQ(h.x, 850.0f);
  EXPECT_FLOAT_EQ(h.w, 250.0f);
  // Dragging centres the handle under the finger.
  touch(0, PointerPhase::Down, {100 + 125 + 375, 610});
  frame();
  EXPECT_FLOAT_EQ(bar.value(), 0.5f);
}

// ------------------------------------------------------------------------------------ bindings

TEST_F(UiTest, BindingToADestroyedTargetIsDroppedAndTheRestStillRun) {
  Recorder& stays = recorder();
  Button& b = place("B", {0, 0}, {100, 100}).addComponent<Button>();
  {
    // A target in a scene of its own, destroyed before the button is used.
    auto other = std::make_unique<Scene>(engine_, 7, "other");
    Recorder& gone = other->createObject("Gone").addComponent<Recorder>();
    other->goLive();
    b.onClick.bind(gone, "Click");
  }
  b.onClick.bind(stays, "Click");
  EXPECT_EQ(b.onClick.size(), 2u);
  EXPECT_TRUE(ui_->tap("Canvas/B"));
  EXPECT_EQ(stays.calls, Calls{"click"});
  EXPECT_EQ(b.onClick.size(), 1u);
}

TEST_F(UiTest, BindingsMadeWhileFiringWaitForTheNextFire) {
  class Rebinder : public Behaviour {
   public:
    const OperationTable& operations() const override {
      static const OperationTable t = OperationTable::of<Rebinder>({{"Again", &Rebinder::Again}});
      return t;
    }
    void Again() {
      ++runs;
      list->bind(*this, "Again");
    }
    Bindings* list = nullptr;
    int runs = 0;
  };
  Bindings list;
  Rebinder& r = scene().createObject("R").addComponent<Rebinder>();
  r.list = &list;
  list.bind(r, "Again");
  list.fire();
  EXPECT_EQ(r.runs, 1);
  list.fire();
  EXPECT_EQ(r.runs, 3);
}

// ------------------------------------------------------------------------------------ steering

TEST_F(UiTest, SteeringWheelDeliversHorizontalInSteerDegrees) {
  SteeringWheel& wheel = place("Wheel", {100, 100}, {200, 200}).addComponent<SteeringWheel>();
  const Vec2 hub(200, 200);
  const auto at = [&](float deg) {
    const float r = glm::radians(deg);
    return hub + 80.0f * Vec2(std::cos(r), std::sin(r));
  };
  // Round the left side of the wheel through the +-180 degree bearing: a short clockwise drag
  // (up on the left side), not a near-full turn the other way.
  touch(0, PointerPhase::Down, at(160));
  touch(0, PointerPhase::Move, at(-160));
  frame();
  EXPECT_NEAR(wheel.angle(), 40.0f, 1e-3f);

  // Two full turns clockwise in 30-degree steps: stops at the 450-degree lock.
  for (float d = -160; d <= 560; d += 30) touch(0, PointerPhase::Move, at(d));
  frame();
  EXPECT_FLOAT_EQ(wheel.angle(), 450.0f);
  EXPECT_FLOAT_EQ(ui_->axis("Horizontal"), 35.0f);
  // At the lock, turning back unwinds at once rather than paying back the overturn.
  touch(0, PointerPhase::Move, at(530));
  frame();
  EXPECT_NEAR(wheel.angle(), 420.0f, 1e-3f);
  // A finger crossing the hub does not spin it.
  touch(0, PointerPhase::Move, hub + Vec2(1, 1));
  frame();
  EXPECT_NEAR(wheel.angle(), 420.0f, 1e-3f);

  // Released: back to centre at 900 degrees a second, 18 per 0.02 s frame, never past it.
  touch(0, PointerPhase::Up, at(530));
  frame();
  EXPECT_NEAR(wheel.angle(), 402.0f, 1e-3f);
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(wheel.angle(), 0.0f);
  EXPECT_EQ(ui_->axis("Horizontal"), 0.0f);

  // Counter-clockwise is a left turn; hiding the wheel zeroes the axis (arrow mode takes over).
  touch(0, PointerPhase::Down, at(0));
  touch(0, PointerPhase::Move, at(-90));
  frame();
  EXPECT_NEAR(ui_->axis("Horizontal"), -7.0f, 1e-4f);
  wheel.object().setActive(false);
  EXPECT_EQ(ui_->axis("Horizontal"), 0.0f);
  EXPECT_EQ(ui_->axis("Vertical"), 0.0f);  // never set
}

TEST_F(UiTest, ScriptedSteeringHoldsUntilReleased) {
  SteeringWheel& wheel = place("Wheel", {100, 100}, {200, 200}).addComponent<SteeringWheel>();
  EXPECT_TRUE(ui_->setAxis("Horizontal", 14.0f));
  EXPECT_FLOAT_EQ(wheel.angle(), 180.0f);
  EXPECT_FLOAT_EQ(ui_->axis("Horizontal"), 14.0f);
  frame();
  frame();
  EXPECT_FLOAT_EQ(ui_->axis("Horizontal"), 14.0f);  // held: does not return
  EXPECT_TRUE(ui_->setAxis("Horizontal", 99.0f));
  EXPECT_FLOAT_EQ(ui_->axis("Horizontal"), 35.0f);  // the wheel's lock
  EXPECT_TRUE(ui_->release("Canvas/Wheel"));
  frame();
  EXPECT_LT(ui_->axis("Horizontal"), 35.0f);

  // With no wheel shown the axis is set directly.
  wheel.object().setActive(false);
  EXPECT_TRUE(ui_->setAxis("Horizontal", -3.0f));
  EXPECT_FLOAT_EQ(ui_->axis("Horizontal"), -3.0f);
  LogCapture log;
  EXPECT_FALSE(ui_->setAxis("Horizontal", NAN));
  EXPECT_TRUE(log.contains("\"Horizontal\""));
}

// ------------------------------------------------------------------------------------ joystick

TEST_F(UiTest, JoystickStaysInTheUnitCircleAndRecentres) {
  Joystick& stick = place("Stick", {1000, 400}, {200, 200}).addComponent<Joystick>();
  const Vec2 c(1100, 500);
  struct Case {
    Vec2 finger;
    Vec2 expected;
  };
  const std::vector<Case> cases = {
      {c + Vec2(50, 0), {0.5f, 0.0f}},
      {c + Vec2(0, -100), {0.0f, 1.0f}},  // up is positive
      {c + Vec2(0, 300), {0.0f, -1.0f}},
      {c + Vec2(-300, -300), {-0.70710677f, 0.70710677f}},
  };
  touch(0, PointerPhase::Down, c);
  frame();
  for (const Case& k : cases) {
    touch(0, PointerPhase::Move, k.finger);
    frame();
    EXPECT_NEAR(stick.horizontal(), k.expected.x, 1e-5f);
    EXPECT_NEAR(stick.vertical(), k.expected.y, 1e-5f);
  }
  EXPECT_NEAR(stick.knobCentre(stick.screenRect()).x, c.x - 70.710678f, 1e-3f);
  touch(0, PointerPhase::Up, c + Vec2(-300, -300));
  frame();
  EXPECT_EQ(stick.value(), Vec2(0.0f));

  EXPECT_TRUE(ui_->setJoystick("Canvas/Stick", {3.0f, 4.0f}));
  EXPECT_NEAR(stick.horizontal(), 0.6f, 1e-6f);
  EXPECT_NEAR(stick.vertical(), 0.8f, 1e-6f);
  frame();
  EXPECT_NEAR(stick.horizontal(), 0.6f, 1e-6f);  // held by the script across frames
  EXPECT_TRUE(ui_->release("Canvas/Stick"));
  EXPECT_EQ(stick.value(), Vec2(0.0f));
}

// ------------------------------------------------------------------------------------ layout

TEST_F(UiTest, LayoutRectsFollowTheWindowSize) {
  SceneObject& corner = scene().createObject("Corner", canvas_);  // 20 in from bottom-right
  corner.addComponent<UiRect>(Layout::at({1, 1}, {-20, -20}, {150, 100}));
  SceneObject& panel = scene().createObject("Panel", canvas_);  // fills, 10 in from each edge
  panel.addComponent<UiRect>(Layout::fill(10));
  SceneObject& child = scene().createObject("Child", &panel);  // centred in the panel
  child.addComponent<UiRect>(Layout{});
  SceneObject& bare = scene().createObject("Bare", &child);  // no UiRect: takes its parent's
  bare.addComponent<Label>();

  struct Case {
    Vec2 window;
    Rect corner, panel, child;
  };
  // 2560x1080: the height ratio 1.5 is the smaller, so reference units are 1.5 pixels.
  const std::vector<Case> cases = {
      {{1280, 720}, {1110, 600, 150, 100}, {10, 10, 1260, 700}, {590, 310, 100, 100}},
      {{2560, 1080}, {2305, 900, 225, 150}, {15, 15, 2530, 1050}, {1205, 465, 150, 150}},
      {{640, 640}, {555, 580, 75, 50}, {5, 5, 630, 630}, {295, 295, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.x) + "x" + std::to_string(c.window.y));
    ui_->input().setScreenSize(c.window);
    const auto expectRect = [&](const SceneObject& o, const Rect& want) {
      const Rect r = ui_->rectOf(o);
      EXPECT_NEAR(r.x, want.x, 1e-3f) << o.name();
      EXPECT_NEAR(r.y, want.y, 1e-3f) << o.name();
      EXPECT_NEAR(r.w, want.w, 1e-3f) << o.name();
      EXPECT_NEAR(r.h, want.h, 1e-3f) << o.name();
    };
    expectRect(corner, c.corner);
    expectRect(panel, c.panel);
    expectRect(child, c.child);
    expectRect(bare, c.child);
  }
  // Touches land in the scaled rects.
  ui_->input().setScreenSize({2560, 1080});
  Recorder& rec = recorder();
  Button& b = corner.addComponent<Button>();
  b.onClick.bind(rec, "Click");
  touch(0, PointerPhase::Down, {2520, 1040});
  touch(0, PointerPhase::Up, {2520, 1040});
  frame();
  EXPECT_EQ(rec.calls, Calls{"click"});
}

// The draw list is kept between frames; every change that alters what is shown or where is seen
// by the next touch and the next drawing all the same.
TEST_F(UiTest, TheKeptDrawListFollowsEveryChange) {
  Recorder& rec = recorder();
  Button& a = button("A", {100, 100}, {100, 100}, rec);
  const auto shown = [&] {
    std::vector<std::string> names;
    for (const DrawItem& d : ui_->drawList()) names.push_back(d.widget->object().name());
    return names;
  };
  frame();
  EXPECT_EQ(shown(), (std::vector<std::string>{"A"}));
  // Moved in place: the touch finds it where it now is.
  a.object().getComponent<UiRect>()->layout.offset = {400, 100};
  touch(1, PointerPhase::Down, {450, 150});
  touch(1, PointerPhase::Up, {450, 150});
  frame();
  EXPECT_EQ(rec.calls, (Calls{"press", "release", "click"}));
  EXPECT_FLOAT_EQ(a.screenRect().x, 400.0f);
  // Shown from a binding in the middle of a frame: drawn and hit at once.
  SceneObject& later = place("Later", {700, 100}, {50, 50});
  later.addComponent<Image>();
  later.setActive(false);
  frame();
  later.setActive(true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"A", "Later"}));
  // Another parent, another place.
  SceneObject& box = place("Box", {0, 300}, {300, 300});
  later.transform().setParent(&box.transform(), false);
  EXPECT_FLOAT_EQ(ui_->rectOf(later).y, 400.0f);
  later.setActive(false);
  EXPECT_EQ(shown(), (std::vector<std::string>{"A"}));
  // A resized window lays out again.
  ui_->input().setScreenSize({640, 360});
  EXPECT_FLOAT_EQ(a.screenRect().x, 200.0f);
}

TEST_F(UiTest, ScaleModes) {
  struct Case {
    ScaleMode mode;
    Vec2 window;
    float scale;
  };
  const std::vector<Case> cases = {
      {ScaleMode::Fit, {2560, 1080}, 1.5f},
      {ScaleMode::Fit, {1280, 1440}, 1.0f},
      {ScaleMode::MatchWidth, {2560, 1080}, 2.0f},
      {ScaleMode::MatchHeight, {1280, 1440}, 2.0f},
  };
  for (const Case& c : cases) {
    CanvasSettings cs;
    cs.scaleMode = c.mode;
    EXPECT_FLOAT_EQ(Canvas(cs).scaleFor(c.window), c.scale);
  }
}

// ------------------------------------------------------------------------------------ listing

TEST_F(UiTest, ListsEveryWidgetPathAndRefusesHiddenControls) {
  Recorder& rec = recorder();
  SceneObject& panel = place("Panel", {0, 0}, {400, 400});
  panel.addComponent<Image>();
  SceneObject& ok = scene().createObject("Ok", &panel);
  ok.addComponent<Button>().onClick.bind(rec, "Click");
  scene().createObject("Caption", &ok).addComponent<Label>();
  place("Gaz", {500, 0}, {50, 200}).addComponent<Slider>();
  panel.setActive(false);

  const std::vector<WidgetInfo> all = ui_->widgets();
  std::vector<std::string> listed;
  for (const WidgetInfo& w : all)
    listed.push_back(w.path + " " + std::string(widgetKindName(w.kind)) +
                     (w.shown ? "" : " hidden"));
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "Canvas/Panel Image hidden", "Canvas/Panel/Ok Button hidden",
                        "Canvas/Panel/Ok/Caption Label hidden", "Canvas/Gaz Slider"}));
  EXPECT_EQ(ui_->find<Button>("Canvas/Panel/Ok"), ok.getComponent<Button>());

  LogCapture log;
  struct Refusal {
    bool result;
    const char* line;
  };
  const std::vector<Refusal> refusals = {
      {ui_->tap("Canvas/Panel/Ok"), "ui: cannot tap \"Canvas/Panel/Ok\": it is hidden"},
      {ui_->press("Canvas/Nope"), "ui: cannot press \"Canvas/Nope\": no object at that path"},
      {ui_->press("Canvas/Panel/Ok/Caption"),
       "ui: cannot press \"Canvas/Panel/Ok/Caption\": no control on that object"},
      {ui_->setSlider("Canvas/Gaz", NAN), "ui: cannot set slider \"Canvas/Gaz\" to nan"},
      {ui_->setJoystick("Canvas/Gaz", {0, 0}),
       "ui: cannot set joystick \"Canvas/Gaz\": it is a Slider"},
      {ui_->release("Canvas/Gaz"),
       "ui: cannot release \"Canvas/Gaz\": it was not pressed by a script"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(r.result) << r.line;
    EXPECT_EQ(log.count(r.line), 1) << r.line;
  }
  EXPECT_TRUE(rec.calls.empty());
  panel.setActive(true);
  EXPECT_TRUE(ui_->tap("Canvas/Panel/Ok"));
  EXPECT_EQ(rec.calls, Calls{"click"});

  // An option image with its button on the same object: the path reaches the button.
  SceneObject& day = place("Day", {600, 0}, {100, 100});
  day.addComponent<Image>();
  day.addComponent<Button>().onClick.bind(rec, "Click");
  EXPECT_TRUE(ui_->press("Canvas/Day"));
  EXPECT_TRUE(ui_->release("Canvas/Day"));
  EXPECT_EQ(rec.calls, (Calls{"click", "click"}));
}

// ------------------------------------------------------------------------------------ timing

TEST_F(UiTest, ScriptCallsInsideAFrameWaitForTheNextInputPhase) {
  // A script running as a behaviour taps in its frame hook; the click lands in the next input
  // phase, like a touch would, and not in the middle of the frame's updates.
  class Script : public Behaviour {
   public:
    void onFrame() override {
      UiSystem& ui = scene().system<UiSystem>();
      if (time().frameCount == 1) {
        tapped = ui.tap("Canvas/B");
        clicksAtTap = rec->calls.size();
      }
      // Press and release in one hook: the release must find the press queued before it.
      if (time().frameCount == 3)
        pressedAndReleased = ui.press("Canvas/B") && ui.release("Canvas/B");
    }
    Recorder* rec = nullptr;
    bool pressedAndReleased = false;
    bool tapped = false;
    size_t clicksAtTap = 99;
  };
  Recorder& rec = recorder();
  button("B", {0, 0}, {100, 100}, rec);
  Script& script = scene().createObject("Script").addComponent<Script>();
  script.rec = &rec;
  frame();  // frame 0 starts the script
  frame();  // frame 1 taps
  EXPECT_TRUE(script.tapped);
  EXPECT_EQ(script.clicksAtTap, 0u);
  EXPECT_TRUE(rec.calls.empty());
  frame();
  EXPECT_EQ(rec.calls, (Calls{"press", "release", "click"}));
  rec.calls.clear();
  frame();  // frame 3 presses and releases
  frame();
  EXPECT_TRUE(script.pressedAndReleased);
  EXPECT_EQ(rec.calls, (Calls{"press", "release", "click"}));

  // Between frames it acts at once.
  rec.calls.clear();
  EXPECT_TRUE(ui_->press("Canvas/B"));
  EXPECT_EQ(rec.calls, Calls{"press"});
  EXPECT_TRUE(ui_->release("Canvas/B"));
  EXPECT_EQ(rec.calls, (Calls{"press", "release", "click"}));
}

// ------------------------------------------------------------------------------------ keys

TEST_F(UiTest, KeyStateAdvancesOncePerFrame) {
  key(Key::Escape, true);
  key(Key::Escape, true);  // auto-repeat
  key(Key::Left, true);
  frame();
  EXPECT_TRUE(ui_->backPressed());
  EXPECT_TRUE(ui_->keyHeld(Key::Escape));
  EXPECT_TRUE(ui_->keyWentDown(Key::Left));
  frame();
  EXPECT_FALSE(ui_->backPressed());  // one frame only, though still held
  EXPECT_TRUE(ui_->keyHeld(Key::Escape));

  key(Key::Escape, false);
  key(Key::Space, true);  // down and up between two frames: not lost
  key(Key::Space, false);
  key(Key::A, false);  // up of a key never down
  frame();
  EXPECT_FALSE(ui_->keyHeld(Key::Escape));
  EXPECT_TRUE(ui_->keyWentUp(Key::Escape));
  EXPECT_TRUE(ui_->keyWentDown(Key::Space) && ui_->keyWentUp(Key::Space));
  EXPECT_FALSE(ui_->keyHeld(Key::Space));
  EXPECT_FALSE(ui_->keyWentUp(Key::A));
  EXPECT_TRUE(ui_->keyHeld(Key::Left));
  frame();
  EXPECT_FALSE(ui_->keyWentUp(Key::Escape));
}

TEST_F(UiTest, KeyNamesRoundTrip) {
  for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
    const Key k = static_cast<Key>(i);
    EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
  }
  EXPECT_EQ(keyFromName("escape"), Key::Escape);
  EXPECT_EQ(keyFromName("q"), Key::Q);
  EXPECT_EQ(keyFromName("Unknown"), std::nullopt);
  EXPECT_EQ(keyFromName("Esc"), std::nullopt);
  EXPECT_EQ(keyFromName(""), std::nullopt);
}

// ------------------------------------------------------------------------------------ host input

TEST_F(UiTest, EngineWideInputOutlivesSceneLoads) {
  Input shared;
  engine_.provide(&shared);
  EXPECT_EQ(&ui_->input(), &shared);
  shared.push(KeyEvent{Key::Up, true});
  frame();
  EXPECT_TRUE(ui_->keyHeld(Key::Up));
  engine_.loadSceneNow(0);
  UiSystem& fresh = engine_.scene()->system<UiSystem>();
  frame();
  EXPECT_TRUE(fresh.keyHeld(Key::Up));
  EXPECT_FALSE(fresh.keyWentDown(Key::Up));
  engine_.provide<Input>(nullptr);
}

TEST_F(UiTest, BadHostInputIsLoggedNotFatal) {
  Recorder& rec = recorder();
  button("B", {0, 0}, {100, 100}, rec);
  LogCapture log;
  touch(0, PointerPhase::Down, {NAN, 10});
  ui_->input().setScreenSize({-5, 100});
  EXPECT_EQ(log.count("ui pointer event of finger 0 ignored: position is not finite"), 1);
  EXPECT_TRUE(log.contains("ui window size -5"));
  EXPECT_EQ(ui_->screenSize(), Vec2(1280, 720));

  // A scene that never drains the queue cannot make it grow without bound.
  for (size_t i = 0; i < Input::kMaxQueued + 10; ++i) key(Key::A, i % 2 == 0);
  EXPECT_EQ(log.count("ui input queue full (4096 events waiting); dropping input until a "
                      "scene's UiSystem drains it"),
            1);
  frame();
  EXPECT_TRUE(rec.calls.empty());
}

}  // namespace
