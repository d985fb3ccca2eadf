// Every bus in the drive scene wears its authored body, seen from behind and from the kerb side,
// by day and at night. With KORVANTA_SHOT_DIR set the pictures are written there to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "support/offscreen.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/keys.h"
#include "platform/core/log.h"
#include "platform/gl/gl.h"
#include "platform/render/render.h"
#include "platform/window/window.h"
#include "support/pixels.h"

namespace bus_bodies_test {

namespace {

constexpr int kW = 480;
constexpr int kH = 270;

engine::Renderer& renderer() {
  return test_support::offscreenRenderer(kW, kH);
}

// The eye must differ from the target and not stand straight above or below it, or the view
// direction has no usable length or sideways axis. No frame runs between placing the camera and
// rendering, so nothing can move it in between.
void shoot(engine::Scene& scene, engine::Transform& camera, engine::Vec3 eye, engine::Vec3 at,
           const std::string& name) {
  camera.setPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(at - eye), {0, 1, 0}));
  renderer().render(scene, kW, kH);
  const engine::Bitmap image = renderer().readPixels(kW, kH);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", image);
}

}  // namespace

TEST(BusBodies, EveryBusWearsItsAuthoredShell) {
  for (int bus = 0; bus < 6; ++bus)
    for (int night = 0; night < 2; ++night) {
      // The process id and bus * 2 + night keep the files apart: bus 3 at night gets number 7, by
      // day 6.
      const std::filesystem::path prefs =
          std::filesystem::temp_directory_path() /
          ("korvanta_body_" + std::to_string(getpid()) + "_" + std::to_string(bus * 2 + night) +
           ".db");
      {
        // Created before the host, so that messages logged while the scene loads are captured too.
        engine::LogCapture log;
        app::Options options;
        options.headless = true;
        options.prefsPath = prefs.string();
        options.scene = content::kDrive;
        app::Host host(options);
        // The choices must be stored before start(), which brings up the scene that reads them.
        host.prefs().setInt(keys::OtobusSec, bus);
        host.prefs().setInt(std::string("Otobus") + std::to_string(bus), 1);
        host.prefs().setInt(keys::ZamanSec, night);
        host.start();
        for (int i = 0; i < 60; ++i) host.frame(app::kHeadlessFrame);
        engine::Scene& scene = *host.engine().scene();
        const std::string root = "Bus" + std::to_string(bus);
        // An expectation rather than an assertion, so the pictures are still taken when the body
        // is missing.
        EXPECT_NE(scene.find(root + "/Kasa/Kasa"), nullptr) << root;
        for (const std::string& line : log.lines())
          EXPECT_EQ(line.find("model "), std::string::npos) << line;
        engine::SceneObject* b = scene.find(root);
        auto cameras = scene.findAll<engine::Camera>();
        // Stops here before the bus and the first camera are dereferenced below.
        ASSERT_TRUE(b && !cameras.empty());
        // Hides the overlays that would cover the bus; a path that is not found is skipped.
        for (engine::SceneObject* o : {scene.find("Hud"), scene.find(root + "/Canvas")})
          if (o) o->setActive(false);
        engine::Transform& t = b->transform();
        const engine::Vec3 mid = t.position() + engine::Vec3(0, 1.5f, 0);
        const std::string tag = root + (night ? "_night" : "_day");
        engine::Transform& cam = cameras[0]->object().transform();
        // Both views are laid out along the bus's own axes, so they hold whichever way it faces.
        // This eye ends up 16 units behind, 4 to the right and 1.5 + 2.5 = 4 above the bus's
        // position.
        shoot(scene, cam, mid - t.forward() * 16.0f + t.right() * 4.0f + engine::Vec3(0, 2.5f, 0),
              mid, tag + "_behind");
        shoot(scene, cam, mid + t.right() * 15.0f + t.forward() * 2.0f + engine::Vec3(0, 1.0f, 0),
              mid, tag + "_side");
      }
      // Runs after the inner block has destroyed the host. The empty suffix is the database
      // itself, the others its SQLite side files; removing one that does not exist is no error.
      for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(prefs.string() + suffix);
    }
}

}  // namespace bus_bodies_test
