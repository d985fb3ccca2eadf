// Pictures of the lines in the real drive scene, rendered off-screen: people waiting at a stop,
// people walking to the open door, a passenger seated in the bus, the result panel on a small and a wide phone screen. The
// checks are coarse (the people and the panel are there, the panel fits the screen); the
// pictures are for looking at.
//
// With KORVANTA_SHOT_DIR set, every picture is also written there as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "support/offscreen.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/Passenger/YolcuHareket.h"
#include "game/Script/BitirPanel.h"
#include "game/Script/DurakController.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/gl/gl.h"
#include "platform/window/window.h"

using engine::Bitmap;
using engine::Vec3;

namespace {

constexpr int kMaxW = 2400;
constexpr int kMaxH = 1080;

engine::Renderer& renderer() {
  return test_support::offscreenRenderer(kMaxW, kMaxH);
}

// A drive on line 0 with bus 2 (12 m): `stage` runs inside it and may move the bus and the
// camera; the picture is taken right after.
Bitmap shot(const std::string& name, int w, int h,
            const std::function<void(app::Host&, engine::Scene&)>& stage) {
  static int serial = 0;
  const std::filesystem::path prefs =
      std::filesystem::temp_directory_path() /
      ("korvanta_lineshot_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".db");
  Bitmap image;
  {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs.string();
    options.scene = content::kDrive;
    app::Host host(options);
    host.prefs().setInt(keys::OtobusSec, 2);
    host.prefs().setInt(keys::HatSec, 0);
    host.input().setScreenSize({static_cast<float>(w), static_cast<float>(h)});
    host.start();
    for (int i = 0; i < 10; ++i) host.frame(app::kHeadlessFrame);
    engine::Scene& scene = *host.engine().scene();
    stage(host, scene);
    renderer().render(scene, w, h);
    image = renderer().readPixels(w, h);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefs.string() + suffix);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", image);
  return image;
}

template <class T>
T& need(T* p) {
  if (!p) std::abort();
  return *p;
}

SimpleCarController& bus() {
  return need(need(SimpleCarController::player).getComponent<SimpleCarController>());
}

DurakController& line() {
  for (engine::SceneObject* h : OyunKurulum::oyunscp->Hatlar)
    if (h && h->activeInHierarchy()) return *h->getComponent<DurakController>();
  std::abort();
}

// Frames until `seconds` of game time passed.
void run(app::Host& host, double seconds) {
  const int n = static_cast<int>(seconds / app::kHeadlessFrame + 0.5);
  for (int i = 0; i < n; ++i) host.frame(app::kHeadlessFrame);
}

// Stands the bus in the lane beside stop `i`, doors as asked.
void standAtStop(app::Host& host, int i, bool doorsOpen) {
  const engine::Transform& p = *line().HedefNoktalar[static_cast<size_t>(i)];
  engine::SceneObject& bus = *SimpleCarController::player;
  const Vec3 right = p.rotation() * Vec3(1, 0, 0);
  bus.transform().setPositionAndRotation(p.position() - right * 3.6f + Vec3(0, 0.1f, 0),
                                         p.rotation());
  run(host, 1.0);
  if (::bus().kapiB != doorsOpen) ::bus().kapiac();
}

void aim(engine::Scene& scene, Vec3 from, Vec3 at) {
  engine::SceneObject* cam = scene.find("Kamera");
  ASSERT_NE(cam, nullptr);
  cam->transform().setPosition(from);
  cam->transform().lookAt(at);
}

int countColour(const Bitmap& img, engine::Color c, float tolerance) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const engine::Color p = img.pixel(x, y);
      n += std::fabs(p.x - c.x) < tolerance && std::fabs(p.y - c.y) < tolerance &&
           std::fabs(p.z - c.z) < tolerance;
    }
  return n;
}

// Aims the camera at the stop of line 0 with the most people waiting, from the road, facing
// them as they face it; with `hidePeople` the same view with the passengers switched off.
void atBusiestStop(app::Host& host, engine::Scene& scene, bool hidePeople) {
  DurakController& dc = line();
  size_t best = 1;
  int most = -1;
  for (size_t i = 1; i + 1 < dc.HedefNoktalar.size(); ++i) {
    int n = 0;
    for (const auto& o : scene.objects())
      if (o->getComponent<YolcuHareket>() && o->activeInHierarchy() &&
          glm::length(o->transform().position() - dc.HedefNoktalar[i]->position()) < 1.0f)
        ++n;
    if (n > most) most = n, best = i;
  }
  const engine::Transform& p = *dc.HedefNoktalar[best];
  run(host, 0.5);
  aim(scene, p.transformPoint({0.8f, 1.6f, 3.2f}), p.transformPoint({0, 1.1f, 0}));
  for (const char* path : {"Bus2/Canvas", "Hud"})
    if (engine::SceneObject* o = scene.find(path)) o->setActive(false);
  if (hidePeople)
    for (const auto& o : scene.objects())
      if (o->getComponent<YolcuHareket>()) o->setActive(false);
}

}  // namespace

TEST(LineShots, PeopleWaitAtAStop) {
  const Bitmap img = shot("stop_waiting", 960, 540, [](app::Host& h, engine::Scene& s) {
    atBusiestStop(h, s, false);
  });
  const Bitmap empty = shot("stop_empty", 960, 540, [](app::Host& h, engine::Scene& s) {
    atBusiestStop(h, s, true);
  });
  // The people fill a good part of the view.
  int differ = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    differ += img.rgba[i] != empty.rgba[i] || img.rgba[i + 1] != empty.rgba[i + 1] ||
              img.rgba[i + 2] != empty.rgba[i + 2];
  EXPECT_GT(differ, 960 * 540 / 25);
}

TEST(LineShots, PassengersWalkToTheDoor) {
  int walking = 0;
  shot("walking_to_door", 960, 540, [&](app::Host& host, engine::Scene& scene) {
    standAtStop(host, 1, true);
    run(host, 1.2);
    Vec3 people(0.0f);
    for (const auto& o : scene.objects())
      if (auto* y = o->getComponent<YolcuHareket>(); y && o->activeInHierarchy() && !y->binmis &&
                                                      need(o->getComponent<engine::Animator>()).isInState("Yuru")) {
        ++walking;
        people += o->transform().position();
      }
    if (walking == 0) return;
    people /= static_cast<float>(walking);
    // From the pavement, out beyond the people and a little ahead, looking between them and
    // the open door they walk to.
    const engine::Transform& bus = SimpleCarController::player->transform();
    const Vec3 door = ::bus().YolcuHedef[0]->position();
    Vec3 out = people - bus.position();
    out.y = 0;
    out = glm::normalize(out);
    aim(scene, people + out * 4.0f + bus.forward() * 3.5f + Vec3(0, 1.6f, 0),
        (people + door) * 0.5f + Vec3(0, 0.9f, 0));
    for (const char* path : {"Bus2/Canvas", "Hud"})
      if (engine::SceneObject* o = scene.find(path)) o->setActive(false);
  });
  EXPECT_GE(walking, 1);
}

TEST(LineShots, APassengerSitsInTheBus) {
  int seated = 0;
  shot("seated_inside", 960, 540, [&](app::Host& host, engine::Scene& scene) {
    standAtStop(host, 1, true);
    run(host, 12.0);
    seated = bus().KoltukIndex;
    // From the front of the aisle, behind the driver, back down the bus: the first riders take
    // the front seats.
    const engine::Transform& bus = SimpleCarController::player->transform();
    aim(scene, bus.transformPoint({0.1f, 1.95f, 5.3f}), bus.transformPoint({0.0f, 0.8f, 0.0f}));
    for (const char* path : {"Bus2/Canvas", "Hud"})
      if (engine::SceneObject* o = scene.find(path)) o->setActive(false);
  });
  EXPECT_GE(seated, 2);
}

TEST(LineShots, ARiderSeenFromTheAisleSits) {
  int seated = 0;
  shot("seated_side", 960, 540, [&](app::Host& host, engine::Scene& scene) {
    standAtStop(host, 1, true);
    run(host, 12.0);
    seated = bus().KoltukIndex;
    if (seated == 0) return;
    // From the aisle behind the first rider and across, where a standing passenger would be.
    const engine::Transform& b = SimpleCarController::player->transform();
    const Vec3 seat = b.inverseTransformPoint(bus().Koltuk[0]->position());
    const float across = seat.x > 0 ? -1.0f : 1.0f;
    aim(scene, b.transformPoint({seat.x + across * 1.3f, seat.y + 1.3f, seat.z - 1.2f}),
        b.transformPoint({seat.x, seat.y + 0.45f, seat.z + 0.3f}));
    for (const char* path : {"Bus2/Canvas", "Hud"})
      if (engine::SceneObject* o = scene.find(path)) o->setActive(false);
  });
  EXPECT_GE(seated, 1);
}

class ResultPanelShots : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ResultPanelShots, TheResultPanelFitsTheScreen) {
  const auto [w, h] = GetParam();
  const Bitmap img =
      shot("result_panel_" + std::to_string(w) + "x" + std::to_string(h), w, h,
           [&](app::Host& host, engine::Scene&) {
             DurakController& dc = line();
             SimpleCarController::player->transform().setPosition(
                 dc.HedefNoktalar.back()->position() + Vec3(0, 0.1f, -3));
             run(host, 1.0);
             SimpleCarController::yolcugelir = 180;
             SimpleCarController::hasar = 20;
             run(host, 2.5);
             ASSERT_TRUE(need(need(need(dc.finobj).getComponent<BitirPanel>()).BitisEkrani)
                             .activeInHierarchy());
           });
  // The card's dark blue is there, and none of it is cut off at the screen's edges.
  const engine::Color card{0.07f, 0.09f, 0.13f, 1};
  EXPECT_GT(countColour(img, card, 0.03f), w * h / 8);
  for (int x = 0; x < w; ++x)
    for (int y : {0, h - 1}) {
      const engine::Color p = img.pixel(x, y);
      ASSERT_FALSE(std::fabs(p.x - card.x) < 0.02f && std::fabs(p.y - card.y) < 0.02f &&
                   std::fabs(p.z - card.z) < 0.02f)
          << "the panel touches the edge at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, ResultPanelShots,
                         ::testing::Values(std::pair{800, 480}, std::pair{2400, 1080}),
                         [](const auto& p) {
                           return std::to_string(p.param.first) + "x" +
                                  std::to_string(p.param.second);
                         });
