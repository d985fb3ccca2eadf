// Cost of the touch interface on a crowded overlay: building the draw list the renderer walks
// every frame, and one frame's input phase with two fingers dragging (throttle and wheel) and a
// button tapped. The overlay has a grid of buttons with captions, three pedal sliders, a wheel and
// a joystick, nested two panels deep like the drive scene's controls.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace {

using namespace engine;

class Sink : public Behaviour {
 public:
  const OperationTable& operations() const override {
    static const OperationTable table = OperationTable::of<Sink>({{"Hit", &Sink::Hit}});
    return table;
  }
  void Hit() { ++hits; }
  int hits = 0;
};

void buildOverlay(Scene& s, int buttons) {
  Sink& sink = s.createObject("Sink").addComponent<Sink>();
  SceneObject& canvas = s.createObject("Canvas");
  canvas.addComponent<Canvas>();
  SceneObject& panel = s.createObject("Panel", &canvas);
  panel.addComponent<UiRect>(Layout::fill(0));
  SceneObject& grid = s.createObject("Grid", &panel);
  grid.addComponent<UiRect>(Layout::at({0, 0}, {0, 0}, {800, 720}));
  for (int i = 0; i < buttons; ++i) {
    SceneObject& b = s.createObject("B" + std::to_string(i), &grid);
    const float x = static_cast<float>(i % 20) * 40.0f, y = static_cast<float>(i / 20) * 40.0f;
    b.addComponent<UiRect>(Layout::at({0, 0}, {x, y}, {36, 36}));
    b.addComponent<Image>();
    b.addComponent<Button>().onClick.bind(sink, "Hit");
    s.createObject("Caption", &b).addComponent<Label>(LabelSettings{.text = "B"});
  }
  SliderSettings pedal;
  pedal.direction = Direction::BottomToTop;
  for (int i = 0; i < 3; ++i) {
    SceneObject& p = s.createObject("Pedal" + std::to_string(i), &panel);
    p.addComponent<UiRect>(
        Layout::at({1, 1}, {-20.0f - 120.0f * static_cast<float>(i), -20}, {100, 250}));
    p.addComponent<Slider>(pedal).onValueChanged.bind(sink, "Hit");
  }
  SceneObject& wheel = s.createObject("Wheel", &panel);
  wheel.addComponent<UiRect>(Layout::at({0, 1}, {850, -20}, {250, 250}));
  wheel.addComponent<SteeringWheel>();
  SceneObject& stick = s.createObject("Stick", &panel);
  stick.addComponent<UiRect>(Layout::at({1, 0}, {-20, 20}, {200, 200}));
  stick.addComponent<Joystick>();
}

void BM_DrawList(benchmark::State& state) {
  Engine engine;
  const int buttons = static_cast<int>(state.range(0));
  engine.registerScene(0, "ui", [&](Scene& s) { buildOverlay(s, buttons); });
  engine.loadSceneNow(0);
  UiSystem& ui = engine.scene()->system<UiSystem>();
  size_t items = 0;
  for (auto _ : state) items = ui.drawList().size();
  state.counters["items"] = static_cast<double>(items);
}

void BM_InputFrame(benchmark::State& state) {
  Engine engine;
  const int buttons = static_cast<int>(state.range(0));
  engine.registerScene(0, "ui", [&](Scene& s) { buildOverlay(s, buttons); });
  engine.loadSceneNow(0);
  UiSystem& ui = engine.scene()->system<UiSystem>();
  Input& in = ui.input();
  const Vec2 pedal(1280 - 20 - 50, 720 - 20 - 125), hub(850 + 125, 720 - 20 - 125);
  in.push(PointerEvent{1, PointerPhase::Down, pedal});
  in.push(PointerEvent{2, PointerPhase::Down, hub + Vec2(0, -100)});
  engine.frame(1.0f / 60);
  float t = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      t += 0.05f;
      in.push(PointerEvent{1, PointerPhase::Move, pedal + Vec2(0, 100.0f * std::sin(t))});
      in.push(PointerEvent{2, PointerPhase::Move, hub + 100.0f * Vec2(std::sin(t), -std::cos(t))});
    }
    in.push(PointerEvent{3, PointerPhase::Down, {18, 18}});
    in.push(PointerEvent{3, PointerPhase::Up, {18, 18}});
    ui.processInput();  // the input phase alone, without the rest of the frame
    ui.endFrame();
  }
}

}  // namespace

// Time is the cost of one draw-list build / one input phase.
BENCHMARK(BM_DrawList)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputFrame)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
