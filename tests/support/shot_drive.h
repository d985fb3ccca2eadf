#pragma once
// The drive scene on a real headless host with a store of its own in the temporary folder, for
// picture tests: the camera rig is switched off and the scene shot from any point, overlays
// hidden. With KORVANTA_SHOT_DIR set, each picture is also written there as a PNG.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/host.h"
#include "content/scenes.h"
#include "game/Script/CameraFollow.h"
#include "game/keys.h"
#include "platform/core/math.h"
#include "support/offscreen.h"

namespace test_support {

struct ShotDrive {
  // Bus `bus` at `zaman` (0 day, 1 night), after its start-up frame; `tag` keeps stores apart.
  ShotDrive(const std::string& tag, int zaman, int bus = 0) : busNumber(bus) {
    prefs = std::filesystem::temp_directory_path() /
            ("korvanta_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(zaman) + "_" +
             std::to_string(bus) + ".db");
    app::Options o;
    o.headless = true;
    o.prefsPath = prefs.string();
    o.scene = content::kDrive;
    host = std::make_unique<app::Host>(o);
    host->prefs().setInt(keys::OtobusSec, bus);
    host->prefs().setInt("Otobus" + std::to_string(bus), 1);
    host->prefs().setInt(keys::ZamanSec, zaman);
    host->start();
    host->frame(app::kHeadlessFrame);
  }
  ~ShotDrive() {
    host.reset();
    for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(prefs.string() + tail);
  }
  engine::Scene& scene() { return *host->engine().scene(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) host->frame(app::kHeadlessFrame);
  }
  // The picture from `eye` looking at `at`, `width` x `height`. With `settle`, one frame runs
  // first: scenery shown by distance follows where the camera was last frame.
  engine::Bitmap shoot(const std::string& name, engine::Vec3 eye, engine::Vec3 at, int width,
                       int height, bool settle) {
    engine::SceneObject* cam = scene().find("Kamera");
    cam->getComponent<CameraFollow>()->setEnabled(false);
    cam->transform().setPositionAndRotation(eye, engine::lookRotation(glm::normalize(at - eye)));
    for (const std::string& path : {std::string("Hud"), "Bus" + std::to_string(busNumber) + "/Canvas"})
      if (engine::SceneObject* o = scene().find(path)) o->setActive(false);
    if (settle) frames(1);
    engine::Renderer& r = offscreenRenderer(width, height);
    r.render(scene(), width, height);
    engine::Bitmap image = r.readPixels(width, height);
    if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
      engine::writePng(std::string(dir) + "/" + name + ".png", image);
    return image;
  }

  int busNumber = 0;
  std::filesystem::path prefs;
  std::unique_ptr<app::Host> host;
};

// Pixels of `img` for which `pred` holds.
inline int pixels(const engine::Bitmap& img, auto&& pred) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += pred(img.pixel(x, y));
  return n;
}

}  // namespace test_support
