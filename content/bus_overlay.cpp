#include "content/bus_overlay.h"

#include "game/player_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "game/player_settings.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/render/icons.h"

namespace content {

using engine::Color;
using engine::SceneObject;
using engine::Vec2;

namespace {

constexpr float kStep = kTouchTarget + kTouchGap;
constexpr float kMargin = kTouchGap;
const Color kIcon{0.95f, 0.96f, 1.0f, 1.0f};
const Color kIconOn{1.0f, 0.78f, 0.15f, 1.0f};

// The icon font's names, read once for the program.
const engine::IconNames& iconNames() {
  static const engine::IconNames names = engine::IconNames::load(engine::IconNames::defaultPath());
  return names;
}

// The icon `name`, or `fallback` text when the icon names are not there.
std::string icon(const char* name, const char* fallback) {
  std::string t = iconNames().text(name);
  return t.empty() ? fallback : t;
}

SceneObject& widgetObject(engine::Scene& s, SceneObject& parent, const char* name,
                          const engine::Layout& layout) {
  SceneObject& o = s.createObject(name, &parent);
  o.addComponent<engine::UiRect>(layout);
  return o;
}

engine::Label& caption(engine::Scene& s, SceneObject& on, const std::string& text, float size,
                       Color color = kIcon) {
  engine::LabelSettings l;
  l.text = text;
  l.fontSize = size;
  l.color = color;
  l.wrap = false;
  return s.createObject("Yazi", &on).addComponent<engine::Label>(l);
}

engine::Button& button(engine::Scene& s, SceneObject& canvas, const char* name,
                       const std::string& text, Vec2 anchor, Vec2 offset, float textSize = 64.0f) {
  SceneObject& o =
      widgetObject(s, canvas, name, engine::Layout::at(anchor, offset, Vec2(kTouchTarget)));
  engine::ButtonSettings b;
  b.normal = {0.12f, 0.14f, 0.18f, 0.8f};
  b.pressed = {0.35f, 0.4f, 0.5f, 0.9f};
  b.disabled = {0.12f, 0.14f, 0.18f, 0.35f};
  b.on = {0.3f, 0.24f, 0.08f, 0.9f};
  auto& widget = o.addComponent<engine::Button>(b);
  caption(s, o, text, textSize);
  return widget;
}

// A caption standing just above a pedal or lever track, clear of the handle, which at the top
// of its travel stands out above the track by a quarter of the track's width.
// Captions sit over the 3D view, often over a light road or pavement: a dark plate keeps the
// white letters readable, and lets touches through to what is under it.
void plate(SceneObject& on) {
  on.addComponent<engine::Image>(engine::ImageSettings{"", {0.05f, 0.06f, 0.09f, 0.6f}, false});
}

void captionAbove(engine::Scene& s, SceneObject& track, const char* text, float trackWidth) {
  SceneObject& o = widgetObject(
      s, track, "Baslik",
      engine::Layout{{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {0, -trackWidth * 0.25f - 6}, {trackWidth, 40}});
  plate(o);
  caption(s, o, text, 30.0f);
}

engine::Slider& pedal(engine::Scene& s, SceneObject& canvas, const char* name, const char* text,
                      float lo, float hi, Vec2 offset, Vec2 size, Color fill) {
  SceneObject& o = widgetObject(s, canvas, name, engine::Layout::at({1, 1}, offset, size));
  engine::SliderSettings st;
  st.min = lo;
  st.max = hi;
  st.value = lo;
  st.direction = engine::Direction::BottomToTop;
  st.background = {0.1f, 0.1f, 0.12f, 0.75f};
  st.fill = fill;
  auto& slider = o.addComponent<engine::Slider>(st);
  captionAbove(s, o, text, size.x);
  return slider;
}

}  // namespace

float storedButtonScale(engine::Scene& scene) {
  const auto* settings = scene.engine().findService<PlayerSettings>();
  return settings ? settings->values().buttonSize : 1.0f;
}

void buildOverlay(engine::Scene& s, SceneObject& bus, SimpleCarController& c,
                  const BusTuning& tuning, CameraFollow& camera, float buttonScale) {
  // Landscape phone. The reference area shrinks as the buttons grow, so the whole layout keeps
  // its corners: the right thumb works the pedals and the gear lever, the left thumb steers,
  // equipment along the top edge, camera buttons in the top-right corner.
  SceneObject& canvas = s.createObject("Canvas", &bus);
  engine::CanvasSettings cs;
  cs.sortOrder = 1;
  const float k = std::clamp(buttonScale, 1.0f, 1.2f);
  cs.referenceSize = Vec2(1280.0f, 720.0f) / k;
  canvas.addComponent<engine::Canvas>(cs);
  c.canvas = &canvas;

  // Pedals and the gear lever, bottom right: the throttle outermost.
  c.gaz = &pedal(s, canvas, "Gaz", "GAS", 0.0f, 1.0f, {-30, -30}, {120, 240},
                 {0.3f, 0.85f, 0.35f, 0.95f});
  c.fren = &pedal(s, canvas, "Fren", "STOP", tuning.brakeMin, tuning.brakeMax,
                  {-30 - 120 - kTouchGap - 4, -30}, {140, 210}, {0.9f, 0.25f, 0.2f, 0.95f});
  c.fren->onPress.bind(c, "Fren");
  c.fren->onRelease.bind(c, "PedalBirak");
  c.gaz->onRelease.bind(c, "PedalBirak");
  {
    // Starts in forward gear: pressing the throttle moves the bus, as a player expects.
    SceneObject& o = widgetObject(
        s, canvas, "Vites",
        engine::Layout::at({1, 1}, {-30 - 120 - 140 - 2 * (kTouchGap + 4), -30}, {kTouchTarget, 210}));
    engine::SliderSettings st;
    st.min = -1;
    st.max = 1;
    st.value = 1;
    st.wholeNumbers = true;
    st.direction = engine::Direction::BottomToTop;
    st.background = {0.1f, 0.1f, 0.12f, 0.75f};
    st.fill = {0.85f, 0.85f, 0.9f, 0.9f};
    c.vites = &o.addComponent<engine::Slider>(st);
    c.vites->onValueChanged.bind(c, "vitesdegis");
    // The positions beside the lever, level with where the handle stops for each.
    const char* marks[] = {"D", "N", "R"};
    for (int i = 0; i < 3; ++i) {
      SceneObject& m = widgetObject(
          s, o, marks[i],
          engine::Layout{{0.0f, 0.5f * static_cast<float>(i)},
                         {0.0f, 0.5f * static_cast<float>(i)},
                         {1.0f, 0.5f},
                         {-6, 0},
                         {34, 40}});
      plate(m);
      caption(s, m, marks[i], 30.0f);
    }
  }

  // Steering, bottom left.
  {
    SceneObject& o =
        widgetObject(s, canvas, "Direksiyon", engine::Layout::at({0, 1}, {30, -20}, {260, 260}));
    engine::SteeringWheelSettings st;
    st.axis = "Horizontal";
    st.maxAxisValue = 35.0f;
    o.addComponent<engine::SteeringWheel>(st);
    c.steerCanvas = &o;
  }
  auto arrow = [&](const char* name, const char* iconName, const char* text, float x) {
    SceneObject& o =
        widgetObject(s, canvas, name, engine::Layout::at({0, 1}, {x, -50}, {160, 160}));
    engine::ButtonSettings b;
    b.normal = {0.12f, 0.14f, 0.18f, 0.8f};
    b.pressed = {0.35f, 0.4f, 0.5f, 0.9f};
    auto& w = o.addComponent<engine::Button>(b);
    caption(s, o, icon(iconName, text), 110.0f);
    return &w;
  };
  engine::Button& sol = *arrow("SolOk", "chevron_left", "<", 30);
  sol.onPress.bind(c, "SolBas");
  sol.onRelease.bind(c, "Birak");
  engine::Button& sag = *arrow("SagOk", "chevron_right", ">", 30 + 160 + 2 * kTouchGap);
  sag.onPress.bind(c, "SagBas");
  sag.onRelease.bind(c, "Birak");
  c.oklarA = &sol.object();
  c.oklarB = &sag.object();

  // The equipment row along the top edge from the left corner.
  struct Equipment {
    const char* name;
    const char* icon;
    const char* text;  // when the icon font is missing
    const char* op;
  };
  const Equipment row[] = {
      {"Farlar", "highlight", "=D", "OnFarlar"},
      {"SolSinyal", "arrow_left", "\u2039", "SolSinyal"},
      {"Dortlu", "warning", "\u203C", "Dortluler"},
      {"SagSinyal", "arrow_right", "\u203A", "SagSinyal"},
      {"Silecek", "water_drop", "\u203F", "silecekac"},
      {"Kapi", "door_sliding", "|\u2039\u203A|", "kapiac"},
  };
  auto& lamps = bus.addComponent<OverlayLamps>();
  lamps.bus = &c;
  lamps.camera = &camera;
  engine::Button* made[6] = {};
  float x = kMargin;
  for (int i = 0; i < 6; ++i) {
    const Equipment& e = row[i];
    engine::Button& b = button(s, canvas, e.name, icon(e.icon, e.text), {0, 0}, {x, kMargin});
    b.onClick.bind(c, e.op);
    made[i] = &b;
    x += kStep;
  }
  lamps.farlar = made[0];
  lamps.solSinyal = made[1];
  lamps.dortlu = made[2];
  lamps.sagSinyal = made[3];
  lamps.silecek = made[4];
  lamps.kapi = made[5];
  c.WiperButton = made[4];
  c.KapiButton = made[5];
  engine::Button& horn =
      button(s, canvas, "Korna", icon("campaign", "((\u2022))"), {0, 0}, {x, kMargin});
  horn.onPress.bind(c, "korna");
  horn.onRelease.bind(c, "kornabirak");

  // Camera buttons in the top-right corner: the view switch in the corner, the four presets in a
  // row below it, ending at the right edge.
  button(s, canvas, "IcKamera", icon("cameraswitch", "[\u2022]"), {1, 0}, {-kMargin, kMargin})
      .onClick.bind(camera, "iccamera");
  const char* cams[] = {"Kamera1", "Kamera2", "Kamera3", "Kamera4"};
  const char* camOps[] = {"buton1", "buton2", "buton3", "buton4"};
  const char* camText[] = {"1", "2", "3", "4"};
  for (int i = 0; i < 4; ++i)
    button(s, canvas, cams[i], camText[i], {1, 0},
           {-kMargin - kStep * static_cast<float>(3 - i), kMargin + kStep}, 48.0f)
        .onClick.bind(camera, camOps[i]);

  // The speed, top centre under the equipment row, in the chase view.
  {
    SceneObject& panel = widgetObject(
        s, canvas, "Hiz", engine::Layout::at({0.5f, 0}, {0, kMargin + kStep}, {230, 76}));
    engine::ImageSettings bg;
    bg.tint = {0.05f, 0.05f, 0.08f, 0.6f};
    panel.addComponent<engine::Image>(bg);
    lamps.speedText = &caption(s, panel, "0 km/h", 52.0f);
    lamps.speedPanel = &panel;
  }

  // The warning panel below the camera presets; it blocks nothing beneath it.
  SceneObject& uyari = widgetObject(s, canvas, "Uyari",
                                    engine::Layout::at({0.5f, 0}, {0, kMargin + 2 * kStep + 10},
                                                       {720, 80}));
  engine::ImageSettings panel;
  panel.tint = {0.05f, 0.05f, 0.08f, 0.75f};
  uyari.addComponent<engine::Image>(panel);
  engine::LabelSettings text;
  text.fontSize = 34;
  text.color = {1.0f, 0.85f, 0.3f, 1.0f};
  c.uyariTxt = &s.createObject("Text", &uyari).addComponent<engine::Label>(text);
  c.Uyari = &uyari;
  uyari.setActive(false);

  canvas.setActive(false);
}

void OverlayLamps::onFrame() {
  if (!bus) return;
  using S = SimpleCarController;
  // Indicators blink with their lamps, which glow brightest at every half second of game time.
  const double phase = std::fmod(time().time, 1.0);
  const bool blink = phase > 0.25 && phase < 0.75;
  const S::Sinyaller sinyal = bus->Sinyal;
  auto show = [](engine::Button* b, bool on) {
    if (!b) return;
    b->setOn(on);
    if (auto* l = b->object().getComponentInChildren<engine::Label>()) l->setColor(on ? kIconOn : kIcon);
  };
  show(farlar, bus->farlarAcik());
  show(solSinyal, sinyal == S::solacik && blink);
  show(sagSinyal, sinyal == S::sagacik && blink);
  show(dortlu, sinyal == S::dortluacik && blink);
  show(silecek, bus->silecekB);
  show(kapi, bus->kapiB);
  const bool chase = !camera || !camera->icGorunum();
  if (speedPanel && speedPanel->activeSelf() != chase) speedPanel->setActive(chase);
  if (speedText && chase) {
    const int kmh = static_cast<int>(std::lround(bus->currentSpeed * 0.36f));
    speedText->setText(std::to_string(kmh) + " km/h");
  }
}

}  // namespace content
