/*
 * Builds the main menu scene around one Giris object, which receives pointers to the labels,
 * images, sliders and panels and is bound by operation name to the buttons. The studio is built
 * first: it places a model and a camera per bus and a map per line, and records their picture
 * names in Giris, which the panels then read. Panels are appended to Paneller in a fixed order,
 * and their position there is their number. While the scene runs, Vitrin reads the browsed bus and
 * the state of panel 0 from Giris to decide which model turns and which camera redraws.
 */
#include "content/main_menu.h"

#include <array>
#include <cmath>
#include <string>

#include "content/bus_model.h"
#include "content/level.h"
#include "content/menu_pictures.h"
#include "content/screen_kit.h"
#include "game/Script/Giris.h"
#include "game/player_settings.h"
#include "platform/ads/settings.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"

namespace content {

using engine::Color;
using engine::Layout;
using engine::SceneObject;
using engine::Vec2;

// The cameras that draw a picture and the images that show it meet only through this name, so both
// sides must get it from here.
std::string busPictureName(int bus) { return "#otobus" + std::to_string(bus); }
std::string linePictureName(int line) { return "#hat" + std::to_string(line); }

namespace {

constexpr Color kCard{1, 1, 1, 1};  // option cards are drawn white: the menu tints the chosen one
constexpr Color kGlyph{0.12f, 0.15f, 0.22f, 1};

// A panel filling the content area, hidden as authored, with its title label.
SceneObject& panel(engine::Scene& s, SceneObject& area, const char* name, engine::Label*& title) {
  // The panel is already inactive when it is returned, and the callers go on adding children to
  // it. The title label comes back through the reference so that the caller can store it in its
  // g.text slot.
  SceneObject& p = kit::box(s, area, name, Layout::fill());
  p.addComponent<engine::Image>(engine::ImageSettings{"", kit::kPanel, true});
  title = &kit::label(s, p, "Baslik", Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 14}, {-40, 62}}, "",
                      46);
  p.setActive(false);
  return p;
}

// An option card: a button whose image child carries the tint and a glyph on top.
engine::Image* optionCard(engine::Scene& s, SceneObject& p, Giris& g, const char* name,
                          const char* op, Vec2 at, Vec2 size, const char* glyph, Color tint) {
  // The button itself is transparent at rest and darkens by a quarter when pressed. The visible
  // colour belongs to the Resim child, whose image is returned so the menu can retint it when the
  // choice changes.
  SceneObject& o = kit::box(s, p, name, Layout::at({0, 0}, at, size));
  engine::ButtonSettings bs;
  bs.normal = {1, 1, 1, 0};
  bs.pressed = {0, 0, 0, 0.25f};
  o.addComponent<engine::Button>(bs).onClick.bind(g, op);
  engine::Image& img = kit::image(s, o, "Resim", Layout::fill(), tint);
  kit::label(s, o, "Simge", Layout::fill(), glyph, 58, kGlyph);
  return &img;
}

// The slider starts at its upper limit. It spans y + 14 to y + 66, so its centre at y + 40 matches
// that of a caption placed at y + 8 with height 64: for y = 74 both are centred on 114.
engine::Slider& settingSlider(engine::Scene& s, SceneObject& p, Giris& g, const char* name,
                              const char* op, float y, float lo, float hi) {
  SceneObject& o = kit::box(s, p, name, Layout::at({0, 0}, {430, y + 14}, {390, 52}));
  engine::SliderSettings ss;
  ss.min = lo;
  ss.max = hi;
  ss.value = hi;
  ss.background = {0.06f, 0.08f, 0.13f, 1};
  ss.fill = kit::kAccent;
  auto& slider = o.addComponent<engine::Slider>(ss);
  slider.onValueChanged.bind(g, op);
  return slider;
}

// The bus panel's turntable: while it is open the browsed bus turns and its picture is drawn
// afresh every frame; the colour preview shows the browsed bus too.
class Vitrin : public engine::Behaviour {
 public:
  // Must be set right after the component is added, because onFrame uses it without a null check.
  Giris* menu = nullptr;
  // Models and cameras run parallel to the menu's otobusImg: index i means the same bus in all
  // three, so they have to be filled together.
  std::vector<engine::Transform*> models;
  std::vector<engine::Camera*> cameras;
  float degreesPerSecond = 24.0f;

  void onFrame() override {
    // Panel 0 is the bus panel. The empty test covers a menu whose panels have not been added yet,
    // since this object is created before them.
    const bool open = !menu->Paneller.empty() && menu->Paneller[0]->activeSelf();
    // A negative selection turns into a huge index here, so it matches no camera and fails both
    // size checks below.
    const auto n = static_cast<size_t>(menu->otobusSecimNo);
    // Every camera's flag is rewritten each frame, so browsing to another bus or closing the panel
    // also stops the camera that was drawing before.
    for (size_t i = 0; i < cameras.size(); ++i) cameras[i]->targetEveryFrame = open && i == n;
    if (open && n < models.size()) {
      engine::Transform& m = *models[n];
      // Scaling by the frame time keeps the speed independent of the frame rate: 24 degrees per
      // second is a full turn in 15 seconds, or 0.4 degrees per frame at 60 frames per second.
      m.setLocalEulerAngles(m.localEulerAngles() + engine::Vec3(0, degreesPerSecond * time().deltaTime, 0));
    }
    // This stays outside the open test because the preview sits on the options panel, not on the
    // bus panel.
    if (menu->ColorBus && n < menu->otobusImg.size()) menu->ColorBus->setPicture(menu->otobusImg[n]);
  }
};

// Sets up what the menu's pictures are drawn from: the light, a model with its own camera for each
// bus, and a map for each line. Names are pushed in index order, so otobusImg[i] and hatImg[i]
// belong to bus i and line i.
void buildStudio(engine::Scene& s, Giris& g, const Level* level) {
  // Lit like a bright overcast day, from the front right, so every panel of the body reads.
  SceneObject& sunObj = s.createObject("Isik");
  sunObj.transform().setLocalEulerAngles({40, -140, 0});
  auto& sun = sunObj.addComponent<engine::Light>();
  sun.type = engine::LightType::Directional;
  sun.intensity = 0.45f;
  auto& env = s.system<engine::Environment>();
  env.ambientIntensity = 0.9f;

  auto paint = engine::makeMaterial("VitrinBoya", {0.86f, 0.86f, 0.84f, 1});
  const BusTunings tunings = loadBusTunings(defaultBusTuningPath());
  const auto models = buildBusModels(s, tunings, paint);
  auto& vitrin = s.createObject("Vitrin").addComponent<Vitrin>();
  vitrin.menu = &g;
  for (int i = 0; i < kBusCount; ++i) {
    const BusTuning& t = tunings[static_cast<size_t>(i)];
    SceneObject& m = *models[static_cast<size_t>(i)];
    // Far apart, so each picture camera sees its own bus only.
    const engine::Vec3 at(200.0f * static_cast<float>(i), -500.0f, 0.0f);
    m.transform().setPosition(at);
    m.transform().setLocalEulerAngles({0, -35, 0});
    // The camera is a separate object rather than a child of the bus, so it stays put while Vitrin
    // turns the model in front of it.
    SceneObject& camObj = s.createObject("OtobusKamera" + std::to_string(i));
    auto& cam = camObj.addComponent<engine::Camera>();
    cam.fieldOfView = 24.0f;
    cam.nearClip = 0.5f;
    // The next bus stands 200 m away, beyond this far plane, so it is clipped even where it lies
    // in the camera's direction.
    cam.farClip = 80.0f;
    cam.clearToSky = false;
    // Zero alpha leaves the area around the bus transparent, so the panel behind the picture shows
    // through.
    cam.clearColor = {0, 0, 0, 0};
    cam.targetPicture = busPictureName(i);
    cam.targetWidth = 640;
    cam.targetHeight = 320;
    // Half the diagonal of the footprint is the radius the body sweeps while turning, so the
    // framing holds at any heading. A body 12 m long and 2.5 m wide gives about 6.13 m, and d
    // becomes about 21 m.
    const float reach = 0.5f * std::sqrt(t.size.z * t.size.z + t.size.x * t.size.x);
    const engine::Vec3 centre = at + engine::Vec3(0, t.size.y * 0.5f, 0);
    const float d = 3.1f * reach + 2.0f;  // the whole body inside the 2:1 frame, a little margin
    // The direction vector has a length of about 1.006, so after the 0.95 factor the camera stands
    // roughly 0.955 d from the centre, mostly along +z, a little to +x and raised.
    camObj.transform().setPosition(centre + engine::Vec3(0.25f * d, 0.32f * d, 0.92f * d) * 0.95f);
    camObj.transform().lookAt(centre);
    g.otobusImg.push_back(busPictureName(i));
    vitrin.models.push_back(&m.transform());
    vitrin.cameras.push_back(&cam);
  }

  // Without a level the map has no lines, the loop does nothing and hatImg stays empty, which the
  // line panel has to allow for.
  const CityMap map = menuCityMap(level);
  for (size_t i = 0; i < map.lines.size(); ++i) {
    const std::string name = linePictureName(static_cast<int>(i));
    buildLineMap(s, map, i, {-20000.0f - 20000.0f * static_cast<float>(i), -500.0f, 0.0f}, name);
    g.hatImg.push_back(name);
  }
}

}  // namespace

void buildMainMenu(engine::Scene& s, const Level* level) {
  SceneObject& menuObj = s.createObject("Giris");
  Giris& g = menuObj.addComponent<Giris>(engine::adUnits(s.engine()));
  if (const auto* ads = s.engine().findService<engine::AdSettings>())
    if (auto it = ads->extra.find("storePage"); it != ads->extra.end()) g.magazaAdresi = it->second;
  // The labels are stored by index below, so the vector must have its full size first. Slots 0 to
  // 23 are each filled by the time this function ends; a new caption needs a larger size here.
  g.text.assign(24, nullptr);
  // Has to run before the panels are built, because the line panel takes its first picture from
  // g.hatImg.
  buildStudio(s, g, level);

  SceneObject& canvas = kit::canvas(s);
  kit::image(s, canvas, "Arkaplan", Layout::fill(), kit::kBackground);
  const kit::Balances balances = kit::balanceBar(s, canvas);
  g.txt = {balances.diamonds, balances.cash};

  // The main buttons down the left edge; the start button stands out.
  SceneObject& column = kit::box(s, canvas, "Menu", Layout{{0, 0}, {0, 1}, {0, 0}, {30, 110},
                                                           {330, -176}});
  struct Main {
    const char* name;
    const char* op;
    Color colour;
  };
  const Main mains[] = {{"OyunuBaslat", "ButtonOyunuBaslat", kit::kAccent},
                        {"Garaj", "ButtonGaraj", kit::kButton},
                        {"Oduller", "ButtonOduller", kit::kButton},
                        {"Ayarlar", "ButtonAyarlar", kit::kButton},
                        {"Degerlendir", "ButtonDegerlendir", kit::kButton}};
  // The position in mains is also the g.text slot, so reordering the buttons moves their captions
  // too. Rows are 110 apart and 96 high, leaving a gap of 14.
  for (int i = 0; i < 5; ++i) {
    const Main& m = mains[i];
    kit::Captioned b = kit::button(s, column, m.name,
                                   Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 110.0f * i}, {0, 96}},
                                   m.colour, "", 36);
    b.button->onClick.bind(g, m.op);
    g.text[static_cast<size_t>(i)] = b.caption;
  }

  // One panel at a time in the content area; the welcome message waits behind them.
  SceneObject& area =
      kit::box(s, canvas, "Icerik", Layout{{0, 0}, {1, 1}, {0, 0}, {390, 110}, {-420, -176}});
  {
    // This box stays active and is not added to Paneller, so the bus panel keeps number 0.
    SceneObject& hello = kit::box(s, area, "Hosgeldin", Layout::fill());
    hello.addComponent<engine::Image>(engine::ImageSettings{"", {1, 1, 1, 0.04f}, false});
    kit::image(s, hello, "Resim", Layout::at({0.5f, 0}, {0, 20}, {600, 300}), {1, 1, 1, 1},
               busPictureName(0));
    g.text[15] = &kit::label(s, hello, "Yazi", Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 330}, {-60, 190}},
                             "", 36, kit::kText, engine::TextAlign::Top, true);
  }

  engine::Label* title = nullptr;
  // 0: bus selection.
  {
    SceneObject& p = panel(s, area, "OtobusPanel", title);
    g.text[5] = title;
    g.otobusSecimImg = &kit::image(s, p, "Resim", Layout::at({0.5f, 0}, {0, 84}, {640, 320}),
                                   {1, 1, 1, 1}, busPictureName(0));
    // The overlay has the same anchor, offset and size as the bus picture, so it dims exactly that
    // area.
    SceneObject& lock = kit::box(s, p, "Kilit", Layout::at({0.5f, 0}, {0, 84}, {640, 320}));
    lock.addComponent<engine::Image>(engine::ImageSettings{"", {0.02f, 0.03f, 0.06f, 0.6f}, false});
    // The padlock is made of a glyph for the shackle and a plain rectangle for the body, so it
    // needs no picture file.
    kit::label(s, lock, "Halka", Layout::at({0.5f, 0.5f}, {0, -58}, {150, 150}), "\u2229", 150,
               {0.95f, 0.78f, 0.3f, 1});
    kit::image(s, lock, "Govde", Layout::at({0.5f, 0.5f}, {0, 28}, {120, 92}),
               {0.95f, 0.78f, 0.3f, 1});
    lock.setActive(false);
    g.Lock = &lock;
    kit::button(s, p, "Geri", Layout::at({0, 1}, {30, -24}, {130, 96}), kit::kButton, "\u25C0", 44)
        .button->onClick.bind(g, "OtobusSecBack");
    auto next = kit::button(s, p, "Ileri", Layout::at({0, 1}, {180, -24}, {330, 96}), kit::kButton,
                            "", 36);
    next.button->onClick.bind(g, "OtobusSecNext");
    g.text[6] = next.caption;
    kit::button(s, p, "Sec", Layout::at({1, 1}, {-30, -24}, {220, 96}), kit::kGo, "\u2713", 54)
        .button->onClick.bind(g, "OtobusSectim");
    // The order of these push_back calls sets the panel numbers. Vitrin relies on the bus panel
    // being number 0, so nothing may be added before it.
    g.Paneller.push_back(&p);
  }
  // 1: line selection.
  {
    SceneObject& p = panel(s, area, "HatPanel", title);
    g.text[7] = title;
    g.hatSecimImg = &kit::image(s, p, "Resim", Layout::at({0.5f, 0}, {0, 84}, {640, 320}),
                                {1, 1, 1, 1}, g.hatImg.empty() ? "" : g.hatImg[0]);
    kit::button(s, p, "Geri", Layout::at({0, 1}, {30, -24}, {130, 96}), kit::kButton, "\u25C0", 44)
        .button->onClick.bind(g, "HatSecBack");
    auto next = kit::button(s, p, "Ileri", Layout::at({0, 1}, {180, -24}, {330, 96}), kit::kButton,
                            "", 36);
    next.button->onClick.bind(g, "HatSecNext");
    g.text[8] = next.caption;
    kit::button(s, p, "Sec", Layout::at({1, 1}, {-30, -24}, {220, 96}), kit::kGo, "\u2713", 54)
        .button->onClick.bind(g, "HatSectim");
    g.Paneller.push_back(&p);
  }
  // 2: run options, shown in the state the start-up resets them to (day, clear, red, wheel).
  {
    SceneObject& p = panel(s, area, "SecenekPanel", title);
    g.text[9] = title;
    auto caption = [&](size_t entry, float y) {
      g.text[entry] = &kit::label(s, p, "Baslik" + std::to_string(entry),
                                  Layout::at({0, 0}, {30, y}, {250, 96}), "", 32, kit::kText,
                                  engine::TextAlign::Left, true);
    };
    const Vec2 card{140, 96};
    caption(10, 90);
    g.Day = optionCard(s, p, g, "Gunduz", "GunduzSec", {290, 90}, card, "\u2600",
                       {1, 1, 0.47058824f, 1});
    g.Night = optionCard(s, p, g, "Gece", "GeceSec", {445, 90}, card, "\u263E", kCard);
    caption(11, 200);
    g.Clean = optionCard(s, p, g, "Temiz", "TemizSec", {290, 200}, card, "\u263C",
                         {0, 1, 0.39215687f, 1});
    g.Rainy = optionCard(s, p, g, "Yagmur", "YagmurSec", {445, 200}, card, "\u2602", kCard);
    caption(12, 310);
    // The tint equals the Kirmizi button's red, in line with the reset state. Vitrin replaces the
    // picture each frame with that of the browsed bus, while the tint is left alone there.
    g.ColorBus = &kit::image(s, p, "Renk", Layout::at({0, 0}, {290, 310}, {200, 100}),
                             {0.6784314f, 0.11372549f, 0.09411765f, 1}, busPictureName(0));
    const struct {
      const char* name;
      const char* op;
      Color c;
    } paints[] = {{"Kirmizi", "RedSec", {0.6784314f, 0.11372549f, 0.09411765f, 1}},
                  {"Mavi", "BlueSec", {0.09411765f, 0.34901962f, 0.6784314f, 1}},
                  {"Sari", "YellowSec", {0.6784314f, 0.627451f, 0.09411765f, 1}},
                  {"Yesil", "GreenSec", {0.40392157f, 0.6039216f, 0.09411765f, 1}}};
    for (int i = 0; i < 4; ++i)
      kit::button(s, p, paints[i].name, Layout::at({0, 0}, {510 + 84.0f * i, 320}, {76, 80}),
                  paints[i].c, "", 20)
          .button->onClick.bind(g, paints[i].op);
    g.Steer = optionCard(s, p, g, "Direksiyon", "DireksiyonSec", {290, 420}, card, "\u2295",
                         {1, 0.84705883f, 0, 1});
    g.Arrow = optionCard(s, p, g, "Oklar", "OklarSec", {445, 420}, card, "\u25C0\u25B6", kCard);
    auto start =
        kit::button(s, p, "Basla", Layout::at({1, 1}, {-30, -24}, {230, 96}), kit::kAccent, "", 40);
    start.button->onClick.bind(g, "StartGame");
    g.text[13] = start.caption;
    g.Paneller.push_back(&p);
  }
  // 3: rewards.
  {
    SceneObject& p = panel(s, area, "OdulPanel", title);
    g.text[14] = title;
    kit::label(s, p, "Elmas", Layout::at({0.5f, 0}, {-40, 90}, {200, 180}), "\u25C6", 170,
               kit::kDiamond);
    kit::label(s, p, "Arti", Layout::at({0.5f, 0}, {100, 120}, {140, 120}), "+1", 80, kit::kText);
    g.text[16] = &kit::label(s, p, "Mesaj", Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 290}, {-60, 110}},
                             " ", 32, kit::kText, engine::TextAlign::Centre, true);
    auto watch =
        kit::button(s, p, "Izle", Layout::at({0.5f, 1}, {0, -24}, {460, 96}), kit::kGo, "", 38);
    watch.button->onClick.bind(g, "ButtonReklamIzle");
    g.text[17] = watch.caption;
    g.Paneller.push_back(&p);
  }
  // 4: settings, with the language buttons (each language named in itself).
  {
    SceneObject& p = panel(s, area, "AyarPanel", title);
    g.text[18] = title;
    auto caption = [&](size_t entry, float y) {
      g.text[entry] = &kit::label(s, p, "Baslik" + std::to_string(entry),
                                  Layout::at({0, 0}, {30, y + 8}, {380, 64}), "", 30, kit::kText,
                                  engine::TextAlign::Left, true);
    };
    // Five rows 64 apart above the language buttons.
    caption(19, 74);
    g.kaliteSlider = &settingSlider(s, p, g, "Kalite", "KaliteDegisti", 74, 0.5f, 1.0f);
    caption(20, 138);
    g.mesafeSlider = &settingSlider(s, p, g, "Mesafe", "MesafeDegisti", 138, 150.0f, 1000.0f);
    caption(21, 202);
    {
      // The vibration switch is a button with a lamp image inside. Giris gets both pointers, the
      // button to receive the press and the lamp to show the state.
      SceneObject& sw = kit::box(s, p, "Titresim", Layout::at({0, 0}, {430, 212}, {150, 56}));
      engine::ButtonSettings bs;
      bs.normal = {0.06f, 0.08f, 0.13f, 1};
      bs.pressed = {0.1f, 0.12f, 0.18f, 1};
      g.titresimButon = &sw.addComponent<engine::Button>(bs);
      g.titresimButon->onClick.bind(g, "TitresimDegistir");
      g.titresimIsik = &kit::image(s, sw, "Isik", Layout::fill(8), {0.3f, 0.85f, 0.4f, 1});
    }
    caption(22, 266);
    g.sesSlider = &settingSlider(s, p, g, "Ses", "SesDegisti", 266, 0.0f, 1.0f);
    // The number in this name lies past the end of g.text, whose last slot is 23, so the caption
    // has its own pointer instead of an indexed slot.
    g.dugmeBaslik = &kit::label(s, p, "Baslik28", Layout::at({0, 0}, {30, 338}, {380, 64}), "", 30,
                                kit::kText, engine::TextAlign::Left, true);
    g.dugmeSlider = &settingSlider(s, p, g, "Dugme", "DugmeDegisti", 330, PlayerSettings::kMinButtonSize,
                                   PlayerSettings::kMaxButtonSize);
    g.text[23] = &kit::label(s, p, "Baslik23", Layout::at({0, 0}, {30, 392}, {380, 52}), "", 30,
                             kit::kText, engine::TextAlign::Left, true);
    const struct {
      const char* name;
      const char* op;
      const char* caption;
    } langs[] = {{"Tr", "ButtonTr", "Türkçe"},  {"En", "ButtonEn", "English"},
                 {"De", "ButtonDe", "Deutsch"}, {"Es", "ButtonEs", "Español"},
                 {"It", "ButtonIt", "Italiano"}, {"Fr", "ButtonFr", "Français"}};
    // Buttons 128 wide every 136 leave gaps of 8; the sixth runs from 710 to 838. Their captions
    // are not kept in g.text, as they stay the same in every language.
    for (int i = 0; i < 6; ++i)
      kit::button(s, p, langs[i].name, Layout::at({0, 1}, {30 + 136.0f * i, -24}, {128, 64}),
                  kit::kButton, langs[i].caption, 24)
          .button->onClick.bind(g, langs[i].op);
    g.Paneller.push_back(&p);
  }
}

}  // namespace content
