// Pictures of the house ads as the player sees them: a full-screen card and a rewarded card over
// the drive scene, and the banner strip under the main menu. With KORVANTA_SHOT_DIR set, each is
// also written there as a PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "support/offscreen.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/keys.h"
#include "platform/gl/gl.h"
#include "platform/window/window.h"
#include "support/pixels.h"

namespace ads_test {

namespace {

constexpr int kW = 640;
constexpr int kH = 360;

engine::Renderer& renderer() {
  return test_support::offscreenRenderer(kW, kH);
}

struct Shot {
  engine::Bitmap plain;  // the scene before the ad
  engine::Bitmap ad;     // with it
};

enum class Kind { FullScreen, Rewarded, Banner };

Shot take(const std::string& name, Kind kind) {
  const std::filesystem::path prefs =
      std::filesystem::temp_directory_path() /
      ("korvanta_adshot_" + std::to_string(getpid()) + name + ".db");
  Shot shot;
  {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs.string();
    options.scene = kind == Kind::Banner ? content::kMainMenu : content::kDrive;
    options.ads = "fill=1,delay=1,errors=0";
    app::Host host(options);
    host.prefs().setInt(keys::OtobusSec, 0);  // a drive with a bus, as the menu leaves it
    host.start();
    for (int i = 0; i < 60; ++i) host.frame(app::kHeadlessFrame);
    engine::Scene& scene = *host.engine().scene();
    renderer().render(scene, kW, kH);
    shot.plain = renderer().readPixels(kW, kH);
    auto& receiver = scene.createObject("ShotReceiver").addComponent<engine::Behaviour>();
    engine::LocalAdService& ads = host.ads();
    engine::FullScreenAd full;
    engine::RewardedAd rewarded;
    if (kind == Kind::FullScreen)
      ads.loadFullScreen("house-test/full-screen", {}, receiver,
                         [&](engine::FullScreenAd a, auto) { full = a; });
    if (kind == Kind::Rewarded)
      ads.loadRewarded("house-test/rewarded", {}, receiver,
                       [&](engine::RewardedAd a, auto) { rewarded = a; });
    if (kind == Kind::Banner)
      ads.loadBanner(ads.createBanner("house-test/banner", engine::BannerSize::ScreenWidth,
                                      engine::BannerPosition::Bottom),
                     {});
    for (int i = 0; i < 120; ++i) host.frame(app::kHeadlessFrame);
    if (full) ads.show(full);
    if (rewarded) ads.show(rewarded, receiver, [](const engine::AdReward&) {});
    for (int i = 0; i < 240; ++i) host.frame(app::kHeadlessFrame);  // 4 s into the card
    renderer().render(scene, kW, kH);
    shot.ad = renderer().readPixels(kW, kH);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefs.string() + suffix);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", shot.ad);
  return shot;
}

float meanLuminance(const engine::Bitmap& img, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += test_pixels::luminance(img.pixel(x, y));
  return static_cast<float>(sum / ((x1 - x0) * (y1 - y0)));
}

// Cards: the scene around the card is dimmed, the card itself is light, its header coloured.
TEST(AdPictures, CardsCoverTheSceneWithTheirCard) {
  for (Kind kind : {Kind::FullScreen, Kind::Rewarded}) {
    const Shot s = take(kind == Kind::FullScreen ? "ad-full-screen" : "ad-rewarded", kind);
    SCOPED_TRACE(kind == Kind::FullScreen ? "full-screen" : "rewarded");
    // The left edge, outside the card (820 of 1280 reference units wide, centred).
    const float around = meanLuminance(s.ad, 0, 0, 60, kH);
    EXPECT_LT(around, 0.35f * meanLuminance(s.plain, 0, 0, 60, kH));
    // The card's body below the header, right of the picture: mostly the light card.
    EXPECT_GT(meanLuminance(s.ad, 420, 200, 520, 240), 0.7f);
    // The header band: one strong colour.
    // The card is 410 x 260 pixels here (820 x 520 reference units at half scale), centred.
    const engine::Color header = s.ad.pixel(kW / 2 - 40, kH / 2 - 100);
    const float hi = std::max({header.x, header.y, header.z});
    const float lo = std::min({header.x, header.y, header.z});
    EXPECT_GT(hi - lo, 0.3f);
    if (kind == Kind::Rewarded) {
      // The progress bar along the card's bottom edge is orange and 40 % filled after 4 s.
      const int y = kH / 2 + 127;
      const engine::Color filled = s.ad.pixel(kW / 2 - 190, y);
      const engine::Color empty = s.ad.pixel(kW / 2 + 190, y);
      EXPECT_GT(filled.x, 0.8f);
      EXPECT_LT(filled.z, 0.3f);
      EXPECT_GT(empty.z, 0.7f);
    }
  }
}

// The banner: a dark strip along the bottom with its accent and its words, where the menu was.
TEST(AdPictures, BannerStripSitsUnderTheMenu) {
  const Shot s = take("ad-banner", Kind::Banner);
  // The strip is 9 % of the window's height: 32 pixels here.
  const int top = kH - 30, bottom = kH - 2;
  EXPECT_LT(meanLuminance(s.ad, 40, top, 200, bottom), 0.15f);  // left of the words: dark
  const engine::Color accent = s.ad.pixel(2, kH - 16);
  EXPECT_GT(std::max({accent.x, accent.y, accent.z}) - std::min({accent.x, accent.y, accent.z}),
            0.3f);
  int bright = 0;  // the words, centred
  for (int y = top; y < bottom; ++y)
    for (int x = kW / 2 - 60; x < kW / 2 + 60; ++x)
      bright += test_pixels::luminance(s.ad.pixel(x, y)) > 0.8f;
  EXPECT_GT(bright, 40);
  // What stood there before is gone or moved up.
  double change = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < kW; ++x) {
      const engine::Color a = s.ad.pixel(x, y), b = s.plain.pixel(x, y);
      change += std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z);
    }
  EXPECT_GT(change / ((bottom - top) * kW), 0.05);
}

}  // namespace

}  // namespace ads_test
