// The articulated bus bending through a junction turn of line 0, driven there by the autopilot:
// seen by the chase camera, from above and from the kerb side. From above, the rear section
// wears its own part of the paint. With KORVANTA_SHOT_DIR set the pictures are written there to
// look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/autopilot.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/physics/joint.h"
#include "platform/render/render.h"
#include "support/offscreen.h"
#include "support/pixels.h"

namespace articulated_shots_test {

namespace {

constexpr int kW = 480;
constexpr int kH = 270;

engine::Bitmap shoot(engine::Scene& scene, const std::string& name) {
  engine::Renderer& r = test_support::offscreenRenderer(kW, kH);
  r.render(scene, kW, kH);
  engine::Bitmap image = r.readPixels(kW, kH);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", image);
  return image;
}

void look(engine::Transform& camera, engine::Vec3 eye, engine::Vec3 at, engine::Vec3 up) {
  camera.setPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(at - eye), up));
}

}  // namespace

TEST(ArticulatedShots, BendsThroughAJunctionTurn) {
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() /
                                      ("korvanta_artic_" + std::to_string(getpid()) + ".db");
  {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs.string();
    options.scene = content::kDrive;
    app::Host host(options);
    host.prefs().setInt(keys::OtobusSec, 4);
    host.prefs().setInt("Otobus4", 1);
    host.prefs().setInt(keys::HatSec, 0);
    host.start();
    for (int i = 0; i < 3; ++i) host.frame(app::kHeadlessFrame);  // the line lays itself out
    std::ostringstream log;
    app::Autopilot pilot(host.engine(), log);
    engine::Scene& scene = *host.engine().scene();
    auto* rear = scene.find("Bus4/ArkaBolum");
    ASSERT_NE(rear, nullptr);
    auto* joint = rear->getComponent<engine::HingeJoint>();
    SimpleCarController* driven = scene.find("Bus4")->getComponent<SimpleCarController>();
    ASSERT_TRUE(joint && driven);
    // Into the first sharp turn: the rear section well bent, the bus still rolling.
    int frames = 0;
    for (; frames < 60 * 400; ++frames) {
      ASSERT_EQ(pilot.step(), app::Autopilot::State::Running) << pilot.failure() << log.str();
      host.frame(app::kHeadlessFrame);
      if (std::fabs(joint->angle()) > 25.0f && driven->currentSpeed > 10.0f) break;
    }
    ASSERT_LT(frames, 60 * 400) << "no sharp turn on line 0";

    shoot(scene, "bus4_turn_chase");
    engine::SceneObject* bus = scene.find("Bus4");
    auto cameras = scene.findAll<engine::Camera>();
    ASSERT_FALSE(cameras.empty());
    for (engine::SceneObject* o : {scene.find("Hud"), scene.find("Bus4/Canvas")})
      if (o) o->setActive(false);
    engine::Transform& cam = cameras[0]->object().transform();
    const engine::Transform& t = bus->transform();
    const engine::Vec3 hinge = t.transformPoint({0, 1.5f, -0.6f});
    look(cam, hinge + engine::Vec3(0, 30.0f, 0), hinge, t.forward());
    const engine::Bitmap above = shoot(scene, "bus4_turn_above");
    look(cam, hinge + t.right() * 16.0f + engine::Vec3(0, 2.0f, 0), hinge, {0, 1, 0});
    shoot(scene, "bus4_turn_side");

    // From above, the rear section draws its own share of the paint where its body is: hidden,
    // a good third of the red roof goes with it.
    auto paint = [](const engine::Bitmap& img) {
      int n = 0;
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          const engine::Color p = img.pixel(x, y);
          n += p.x > 0.5f && p.y < 0.3f && p.z < 0.3f;
        }
      return n;
    };
    const float bent = joint->angle();
    look(cam, hinge + engine::Vec3(0, 30.0f, 0), hinge, t.forward());
    rear->setActive(false);
    const engine::Bitmap frontOnly = shoot(scene, "bus4_turn_above_front_only");
    std::printf("bus 4 from above: %d paint pixels, %d without the rear section; bent %.1f deg\n",
                paint(above), paint(frontOnly), bent);
    EXPECT_GT(paint(above), 1000);
    EXPECT_LT(paint(frontOnly), paint(above) * 0.7f);
  }
  for (const char* suffix : {"", "-wal", "-shm", ".settings.json"})
    std::filesystem::remove(prefs.string() + suffix);
}

}  // namespace articulated_shots_test
