// Pictures of the real drive scene, rendered off-screen (llvmpipe) the way the window shows it:
// the stored choices of paint, time of day and weather must be visible, not only set. Checks
// compare colour counts and brightness between pictures rather than exact bytes, so a Mesa
// update or a tweak of the town does not break them.
//
// With KORVANTA_SHOT_DIR set, every picture is also written there as a PNG to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "support/offscreen.h"
#include "support/pixels.h"
#include "support/shot_drive.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/gl/gl.h"
#include "platform/window/window.h"

namespace drive_scene_test {

using engine::Bitmap;
using engine::Color;

namespace {

constexpr int kW = 640;
constexpr int kH = 360;

// One off-screen window and renderer for the whole program: EGL start-up is slow.
engine::Renderer& renderer() {
  return test_support::offscreenRenderer(kW, kH);
}

struct Choice {
  const char* key;
  int value;
};

// The drive scene with the first bus and `choices` stored beforehand in a prefs file of its own,
// after two seconds of play (the bus settles on its springs, the chase camera catches up).
Bitmap drive(const std::string& name, std::vector<Choice> choices, bool overlay = true) {
  static int serial = 0;
  const std::filesystem::path prefs =
      std::filesystem::temp_directory_path() /
      ("korvanta_shot_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".db");
  Bitmap image;
  {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs.string();
    options.scene = content::kDrive;
    app::Host host(options);
    host.prefs().setInt(keys::OtobusSec, 0);
    for (const Choice& c : choices) host.prefs().setInt(c.key, c.value);
    host.start();
    for (int i = 0; i < 120; ++i) host.frame(app::kHeadlessFrame);
    engine::Scene& scene = *host.engine().scene();
    if (!overlay)
      for (const char* path : {"Hud", "Bus0/Canvas"}) {
        engine::SceneObject* canvas = scene.find(path);
        if (!canvas)
          ADD_FAILURE() << "no " << path << " in the drive scene";
        else
          canvas->setActive(false);
      }
    renderer().render(scene, kW, kH);
    image = renderer().readPixels(kW, kH);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefs.string() + suffix);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", image);
  return image;
}

using test_pixels::luminance;
using test_pixels::meanLuminance;

// Hue in degrees 0..360 and saturation 0..1 of an RGB colour.
std::pair<float, float> hueSaturation(Color c) {
  const float hi = std::max({c.x, c.y, c.z}), lo = std::min({c.x, c.y, c.z});
  if (hi <= 0 || hi == lo) return {0.0f, 0.0f};
  const float d = hi - lo;
  float h = hi == c.x ? (c.y - c.z) / d : hi == c.y ? 2 + (c.z - c.x) / d : 4 + (c.x - c.y) / d;
  h *= 60;
  if (h < 0) h += 360;
  return {h, d / hi};
}

// Pixels of a strong colour near `hue`: the paint in light or shade, not the paler town around.
int pixelsOfHue(const Bitmap& img, float hue) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Color c = img.pixel(x, y);
      const auto [h, s] = hueSaturation(c);
      const float off = std::abs(std::remainder(h - hue, 360.0f));
      n += off < 12 && s > 0.7f && std::max({c.x, c.y, c.z}) > 0.15f;
    }
  return n;
}

int differingPixels(const Bitmap& a, const Bitmap& b) {
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
  return n;
}

}  // namespace

TEST(DriveScene, ShowsATownRatherThanABlankFrame) {
  // The world alone, without the control overlay, so the variety has to come from the town.
  const Bitmap world = drive("day_world", {}, false);
  // Coarse colours (4 bits a channel) in each quarter of the frame: a blank, washed-out or
  // half-drawn frame has a handful at most somewhere.
  for (int q = 0; q < 4; ++q) {
    std::vector<int> counts(4096, 0);
    const int x0 = (q % 2) * kW / 2, y0 = (q / 2) * kH / 2;
    for (int y = y0; y < y0 + kH / 2; ++y)
      for (int x = x0; x < x0 + kW / 2; ++x) {
        const uint8_t* p = &world.rgba[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4];
        ++counts[static_cast<size_t>((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4)];
      }
    const auto distinct = std::count_if(counts.begin(), counts.end(), [](int n) { return n > 0; });
    const int largest = *std::max_element(counts.begin(), counts.end());
    EXPECT_GT(distinct, 10) << "quarter " << q;
    // No one colour fills a quarter: not all sky, nor a wall pressed against the lens.
    EXPECT_LT(largest, kW * kH / 4 * 3 / 4) << "quarter " << q;
  }
}

TEST(DriveScene, BusWearsTheStoredPaint) {
  // "RenkSec" 0..3 and the hue of each paint: red (173,29,24), blue (24,89,173),
  // yellow (173,160,24), green (103,154,24).
  const struct {
    const char* name;
    float hue;
  } paints[] = {{"red", 2}, {"blue", 214}, {"yellow", 55}, {"green", 83}};
  std::vector<Bitmap> shots;
  for (int i = 0; i < 4; ++i)
    shots.push_back(drive(std::string("paint_") + paints[i].name, {{keys::RenkSec, i}}));
  // Each paint's hue is clearly more common in its own picture than in any other: the sky and
  // the town are the same in all four, so the difference is the bus.
  const int clearly = kW * kH / 200;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      if (i == j) continue;
      EXPECT_GT(pixelsOfHue(shots[i], paints[i].hue),
                pixelsOfHue(shots[j], paints[i].hue) + clearly)
          << paints[i].name << " paint against " << paints[j].name;
    }
}

// The pixels that show clear sky in a daytime picture: light, and clearly blue.
std::vector<size_t> skyPixels(const Bitmap& day) {
  std::vector<size_t> out;
  for (int y = 0; y < day.height; ++y)
    for (int x = 0; x < day.width; ++x) {
      const Color c = day.pixel(x, y);
      const auto [h, s] = hueSaturation(c);
      if (h > 200 && h < 230 && s > 0.25f && c.z > 0.6f)
        out.push_back(static_cast<size_t>(y) * static_cast<size_t>(day.width) +
                      static_cast<size_t>(x));
    }
  return out;
}

// Mean luminance and saturation of `img` over the pixels `at`.
std::pair<float, float> meanOver(const Bitmap& img, const std::vector<size_t>& at) {
  double lum = 0, sat = 0;
  for (size_t i : at) {
    const Color c = img.pixel(static_cast<int>(i % static_cast<size_t>(img.width)),
                              static_cast<int>(i / static_cast<size_t>(img.width)));
    lum += luminance(c);
    sat += hueSaturation(c).second;
  }
  const double n = static_cast<double>(std::max<size_t>(at.size(), 1));
  return {static_cast<float>(lum / n), static_cast<float>(sat / n)};
}

TEST(DriveScene, NightIsDarkAndRainChangesTheLook) {
  const Bitmap day = drive("day", {}), night = drive("night", {{keys::ZamanSec, 1}}),
               rain = drive("rain", {{keys::HavaSec, 1}}),
               nightRain = drive("night_rain", {{keys::ZamanSec, 1}, {keys::HavaSec, 1}});
  const std::vector<size_t> sky = skyPixels(day);
  ASSERT_GT(sky.size(), 500u) << "the view shows too little sky to judge it";
  const auto [daySky, daySaturation] = meanOver(day, sky);

  // Night: the whole frame is clearly darker (only lamps light the road) and the sky goes
  // almost black.
  EXPECT_LT(meanLuminance(night), 0.6f * meanLuminance(day));
  EXPECT_LT(meanOver(night, sky).first, 0.3f * daySky);
  EXPECT_LT(meanOver(nightRain, sky).first, 0.3f * daySky);

  // Rain by day: a grey sky, a dimmer sun, and streaks changing much of the frame.
  const auto [rainSky, rainSaturation] = meanOver(rain, sky);
  EXPECT_LT(rainSaturation, 0.5f * daySaturation);
  EXPECT_LT(meanLuminance(rain), meanLuminance(day));
  EXPECT_GT(differingPixels(day, rain), kW * kH / 4);
  // At night the rain still shows as streaks in front of the town.
  EXPECT_GT(differingPixels(night, nightRain), kW * kH / 200);
}

// Pixels clearly darker (by a fifth of their brightness and more) in `b` than in `a`, and
// clearly brighter.
std::pair<int, int> darkerBrighter(const Bitmap& a, const Bitmap& b) {
  int darker = 0, brighter = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const float la = luminance(a.pixel(x, y)), lb = luminance(b.pixel(x, y));
      darker += lb < la * 0.8f - 0.01f;
      brighter += lb > la * 1.2f + 0.01f;
    }
  return {darker, brighter};
}

// While the bus drives, each frame's shadows come from the city's kept map and what moves drawn
// over it: the last frame is the picture a renderer that never saw the drive draws, so no shadow
// lags behind the bus, and the kept map is drawn again on few frames.
TEST(DriveScene, ShadowsKeepUpWithTheDrivingBus) {
  test_support::ShotDrive drive("shot_drive", 0);
  drive.frames(59);
  ASSERT_TRUE(SimpleCarController::player);
  auto* bus = SimpleCarController::player->getComponent<SimpleCarController>();
  ASSERT_TRUE(bus && bus->gaz);
  bus->gaz->setValue(1);
  engine::Scene& scene = drive.scene();
  // The sun high over the street, so that the bus's shadow falls beside it, not under a wall's.
  engine::Light* sun = scene.system<engine::Environment>().sun();
  ASSERT_TRUE(sun);
  sun->transform().setEulerAngles({70, 30, 0});
  engine::Renderer& kept = renderer();
  kept.setShadows(true);
  // Two seconds of driving, drawn every fifth frame: pictures are what costs here.
  constexpr int kFrames = 24;
  int redrawn = 0;
  const engine::Vec3 start = SimpleCarController::player->transform().position();
  for (int i = 0; i < kFrames; ++i) {
    drive.frames(5);
    kept.render(scene, kW, kH);
    redrawn += kept.stats().shadowStaticDrawn > 0;
  }
  const Bitmap driven = kept.readPixels(kW, kH);
  kept.setShadows(false);
  EXPECT_GT(glm::length(SimpleCarController::player->transform().position() - start), 1.0f);
  EXPECT_LT(redrawn, kFrames / 4);
  engine::RendererSettings settings;
  settings.shadows = true;
  auto fresh = engine::Renderer::create(settings);
  ASSERT_TRUE(fresh);
  fresh->render(scene, kW, kH);
  const Bitmap first = fresh->readPixels(kW, kH);
  EXPECT_EQ(differingPixels(driven, first), 0);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR")) {
    engine::writePng(std::string(dir) + "/driven_shadows.png", driven);
    engine::writePng(std::string(dir) + "/fresh_shadows.png", first);
  }
}

TEST(DriveScene, SunShadowsFallByDayOnlyAndOnlyDarken) {
  struct Case {
    const char* name;
    std::vector<Choice> choices;
    bool shadowsShow;
  };
  const Case cases[] = {{"day", {}, true},
                        {"rain", {{keys::HavaSec, 1}}, true},
                        {"night", {{keys::ZamanSec, 1}}, false}};
  for (const Case& c : cases) {
    const Bitmap plain = drive(std::string(c.name) + "_world", c.choices, false);
    renderer().setShadows(true);
    const Bitmap shaded = drive(std::string(c.name) + "_shadows", c.choices, false);
    renderer().setShadows(false);
    const auto [darker, brighter] = darkerBrighter(plain, shaded);
    if (c.shadowsShow) {
      // The bus and the buildings throw shadows over a good part of the street...
      EXPECT_GT(darker, kW * kH / 50) << c.name;
    } else {
      // ...and without a sun nothing changes.
      EXPECT_EQ(differingPixels(plain, shaded), 0) << c.name;
    }
    // A shadow never lights anything up.
    EXPECT_LT(brighter, kW * kH / 1000) << c.name;
  }
}

}  // namespace drive_scene_test
