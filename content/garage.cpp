/*
 * Builds the showroom scene: light, floor, a turntable carrying the bus models, a camera and the
 * browsing interface. buildGarage creates the objects and hands pointers to the Garage component,
 * whose handlers the buttons call. Each frame the behaviour above it reads the browsed bus number
 * from Garage, turns the platform and eases the camera to a distance that suits that bus's length.
 * The number is the only thing the camera takes from Garage, so browsing needs no call into the
 * camera code.
 */
#include "content/garage.h"

#include <algorithm>
#include <cmath>

#include "content/bus_model.h"
#include "content/screen_kit.h"
#include "game/Script/Garage.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace content {

using engine::Layout;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Turns the platform and keeps the browsed bus framed: longer buses pull the camera back.
class GarajVitrini : public engine::Behaviour {
 public:
  // The three pointers must be set before the scene goes live, because frame() uses them without a
  // check.
  engine::Transform* platform = nullptr;
  engine::Transform* camera = nullptr;
  Garage* garage = nullptr;
  // Bus lengths in metres, in the same order as Garage's otobusler, so one number picks both.
  std::array<float, kBusCount> lengths{};
  float degreesPerSecond = 18.0f;

  // Framed already when the scene goes live, so the first drawn frame shows the bus.
  void onActivate() override { frame(true, 0.0f); }
  void onFrame() override { frame(false, time().deltaTime); }

 private:
  void frame(bool snap, float dt) {
    // Wrapping at 360 keeps the angle small, so a long stay in the garage costs no float
    // precision.
    angle_ = std::fmod(angle_ + degreesPerSecond * dt, 360.0f);
    platform->setLocalEulerAngles({0, angle_, 0});
    // The number indexes a fixed array, so one out of range frames the first or last bus instead
    // of reading past the end.
    const int n = std::clamp(garage->otobusSecimNo, 0, kBusCount - 1);
    // A 12 m bus gives 5 + 1.15 * 12 = 18.8 m.
    const float want = 5.0f + 1.15f * lengths[static_cast<size_t>(n)];
    // Closes a share 4 * dt of the remaining gap, about 7% at 60 frames a second. The cap at 1
    // stops a frame longer than a quarter second from overshooting.
    distance_ = snap ? want : distance_ + (want - distance_) * std::min(1.0f, 4.0f * dt);
    // Aimed a little below the bus, so it stands in the space above the card.
    camera->setPosition({0, 1.5f + 0.3f * distance_, -distance_});
    // At distance 20 the camera stands 7.5 m up and aims at height -0.5.
    camera->lookAt({0, 1.5f - 0.1f * distance_, 0});
  }
  float angle_ = 200.0f;
  float distance_ = 20.0f;
};

}  // namespace

void buildGarage(engine::Scene& s) {
  SceneObject& gObj = s.createObject("Garage");
  Garage& g = gObj.addComponent<Garage>();

  // --- the showroom ---
  auto& env = s.system<engine::Environment>();
  auto sky = engine::makeMaterial("GarajGok", {0.05f, 0.07f, 0.12f, 1});
  sky->horizon = {0.2f, 0.24f, 0.32f, 1};
  sky->lit = false;
  env.sky = sky;
  env.ambientIntensity = 0.7f;
  SceneObject& sunObj = s.createObject("Isik");
  sunObj.transform().setLocalEulerAngles({50, 30, 0});
  auto& sun = sunObj.addComponent<engine::Light>();
  sun.intensity = 0.45f;
  SceneObject& floor = s.createObject("Zemin");
  floor.addComponent<engine::MeshRenderer>(engine::Mesh::plane(200, 200),
                                           engine::makeMaterial("GarajZemin", {0.2f, 0.21f, 0.24f, 1}));
  SceneObject& platform = s.createObject("Platform");
  platform.addComponent<engine::MeshRenderer>(
      engine::Mesh::cylinder(10.5f, 0.1f, 64), engine::makeMaterial("Platform", {0.33f, 0.35f, 0.4f, 1}));
  SceneObject& camObj = s.createObject("Kamera");
  auto& cam = camObj.addComponent<engine::Camera>();
  cam.fieldOfView = 40.0f;
  cam.nearClip = 0.3f;
  cam.farClip = 300.0f;

  auto paint = engine::makeMaterial("GarajBoya", {0.6784314f, 0.11372549f, 0.09411765f, 1});
  const BusTunings tunings = loadBusTunings(defaultBusTuningPath());
  const auto models = buildBusModels(s, tunings, paint);
  auto& vitrin = s.createObject("Vitrin").addComponent<GarajVitrini>();
  for (int i = 0; i < kBusCount; ++i) {
    SceneObject& m = *models[static_cast<size_t>(i)];
    m.transform().setParent(&platform.transform(), false);
    m.transform().setLocalPosition({0, 0.1f, 0});
    // Only bus 0 starts visible, matching the card text filled in below.
    m.setActive(i == 0);
    g.otobusler.push_back(&m);
    vitrin.lengths[static_cast<size_t>(i)] = tunings[static_cast<size_t>(i)].size.z;
  }
  vitrin.platform = &platform.transform();
  vitrin.camera = &camObj.transform();
  vitrin.garage = &g;

  // --- the interface ---
  SceneObject& canvas = kit::canvas(s);
  const kit::Balances balances = kit::balanceBar(s, canvas);
  // Slots: 0 back caption, 1 to 3 row headings, 4 buy caption, 5 status line.
  g.text.assign(6, nullptr);
  // The first two slots are the balances; 2 to 4 are filled by the card rows below.
  g.txt = {balances.diamonds, balances.cash, nullptr, nullptr, nullptr};

  auto back = kit::button(s, canvas, "Geri", Layout::at({0, 0}, {30, 104}, {280, 88}),
                          kit::kButton, "", 36);
  // Handlers are bound by name, so the string has to change along with the handler's name in
  // Garage.
  back.button->onClick.bind(g, "GeriDon");
  g.text[0] = back.caption;
  kit::button(s, canvas, "Onceki", Layout::at({0, 0.5f}, {30, -70}, {110, 150}), kit::kButton,
              "\u25C0", 50)
      .button->onClick.bind(g, "Back");
  kit::button(s, canvas, "Sonraki", Layout::at({1, 0.5f}, {-30, -70}, {110, 150}), kit::kButton,
              "\u25B6", 50)
      .button->onClick.bind(g, "Next");

  SceneObject& card = kit::box(s, canvas, "Kart", Layout::at({0.5f, 1}, {0, -16}, {1100, 212}));
  card.addComponent<engine::Image>(engine::ImageSettings{"", kit::kPanel, true});
  const char* rows[] = {"Model", "Kapasite", "Fiyat"};
  // Row i fills text[i + 1] and txt[i + 2]. Rows start at 12, 60 and 108, which leaves 2 units
  // between boxes 46 high.
  for (int i = 0; i < 3; ++i) {
    SceneObject& row = kit::box(s, card, rows[i], Layout::at({0, 0}, {30, 12 + 48.0f * i}, {760, 46}));
    g.text[static_cast<size_t>(i + 1)] =
        &kit::label(s, row, "Baslik", Layout::at({0, 0.5f}, {0, 0}, {380, 46}), "", 28,
                    {0.75f, 0.8f, 0.9f, 1}, engine::TextAlign::Left);
    g.txt[static_cast<size_t>(i + 2)] =
        &kit::label(s, row, "Deger", Layout::at({0, 0.5f}, {380, 0}, {380, 46}), "", 34,
                    kit::kText, engine::TextAlign::Left);
  }
  // Bus 0's card as the scene shows it before any browsing (bus 0 is always owned).
  g.txt[2]->setText(g.model[0]);
  g.txt[3]->setText(g.kapasite[0]);
  g.txt[4]->setText(g.fiyat[0]);
  g.text[5] = &kit::label(s, card, "Durum", Layout::at({0, 0}, {30, 160}, {760, 44}), "", 32,
                          Garage::kSahip, engine::TextAlign::Left);
  auto buy = kit::button(s, card, "SatinAl", Layout::at({1, 0.5f}, {-30, 0}, {270, 120}), kit::kGo,
                         "", 38);
  buy.button->onClick.bind(g, "SatinAl");
  g.text[4] = buy.caption;
  g.satinAlbuton = &buy.button->object();
  // Hidden at first, since the bus on show is already owned; Garage holds the pointer to bring it
  // back.
  g.satinAlbuton->setActive(false);
}

}  // namespace content
