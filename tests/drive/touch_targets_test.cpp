// The drive overlay as laid out on real phone screens: every control a thumb can hit at least
// 9 mm (48 dp) across on a 6-inch screen and 8 dp from the next, captions clear of handles, the
// camera joystick off the bus, at both button sizes and in both steering modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/bus_overlay.h"
#include "drive_fixture.h"
#include "game/Script/CameraFollow.h"
#include "game/keys.h"
#include "platform/core/log.h"
#include "platform/render/render.h"

using drive_test::Drive;
using drive_test::overlaps;
using engine::Rect;

namespace {

struct Screen {
  int w, h;
};

// Pixels between two rects (0 when they touch or overlap).
float gap(const Rect& a, const Rect& b) {
  const float dx = std::max({0.0f, b.x - (a.x + a.w), a.x - (b.x + b.w)});
  const float dy = std::max({0.0f, b.y - (a.y + a.h), a.y - (b.y + b.h)});
  return std::max(dx, dy);
}

}  // namespace

class TouchTargets : public ::testing::TestWithParam<std::tuple<Screen, float, int>> {};

TEST_P(TouchTargets, AreLargeAndApartOnA6InchPhone) {
  const auto [screen, scale, oklar] = GetParam();
  Drive d;
  d.prefs().setInt(keys::OtobusSec, 2);
  d.prefs().setInt(keys::Oklar, oklar);
  d.settings().setButtonSize(scale);
  d.start();
  d.ui().input().setScreenSize({static_cast<float>(screen.w), static_cast<float>(screen.h)});
  d.frames(2);
  const float ppi = std::hypot(static_cast<float>(screen.w), static_cast<float>(screen.h)) / 6.0f;
  const float nineMm = 9.0f / 25.4f * ppi, eightDp = 8.0f / 160.0f * ppi;

  struct Target {
    std::string path;
    Rect rect;
  };
  std::vector<Target> targets;
  Rect joystick{};
  for (const engine::DrawItem& item : d.ui().drawList()) {
    const engine::WidgetKind k = item.widget->kind();
    if (k == engine::WidgetKind::Label || k == engine::WidgetKind::Image) continue;
    targets.push_back({item.widget->object().path(), item.rect});
    if (k == engine::WidgetKind::Joystick) joystick = item.rect;
  }
  ASSERT_GE(targets.size(), 17u);  // 7 equipment, 5 camera, 3 pedals and lever, steering, stick
  for (size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    EXPECT_GE(std::min(t.rect.w, t.rect.h), nineMm) << t.path << " is small";
    EXPECT_GE(t.rect.x, 0.0f) << t.path;
    EXPECT_GE(t.rect.y, 0.0f) << t.path;
    EXPECT_LE(t.rect.x + t.rect.w, static_cast<float>(screen.w)) << t.path << " leaves the screen";
    EXPECT_LE(t.rect.y + t.rect.h, static_cast<float>(screen.h)) << t.path << " leaves the screen";
    for (size_t j = i + 1; j < targets.size(); ++j)
      EXPECT_GE(gap(t.rect, targets[j].rect), eightDp) << t.path << " and " << targets[j].path;
  }

  // Captions stand clear of their pedal's or lever's handle, which at the end of its travel
  // reaches a quarter of the track's width beyond it.
  for (const char* name : {"Gaz", "Fren", "Vites"}) {
    const std::string track = "Bus2/Canvas/" + std::string(name);
    Rect reach = d.ui().rectOf(d.object(track));
    reach.y -= reach.w * 0.25f;
    reach.h += reach.w * 0.5f;
    for (const engine::DrawItem& item : d.ui().drawList()) {
      if (item.widget->kind() == engine::WidgetKind::Label &&
          item.widget->object().path().rfind(track + "/", 0) == 0) {
        EXPECT_FALSE(overlaps(item.rect, reach)) << item.widget->object().path();
      }
    }
  }

  // The joystick stays off the bus as the chase camera shows it.
  const auto& cam = *d.scene().findFirst<engine::Camera>();
  const engine::Mat4 viewProj =
      cam.projection(static_cast<float>(screen.w) / static_cast<float>(screen.h)) * cam.view();
  const auto& t = content::defaultBusTunings()[2];
  Rect bus{1e9f, 1e9f, 0, 0};
  float right = -1e9f, bottom = -1e9f;
  for (int i = 0; i < 8; ++i) {
    const engine::Vec3 corner((i & 1 ? 0.5f : -0.5f) * t.size.x, i & 2 ? t.size.y : 0.0f,
                              (i & 4 ? 0.5f : -0.5f) * t.size.z);
    const engine::Vec4 c = viewProj * engine::Vec4(d.bus(2).transform().transformPoint(corner), 1);
    const float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(screen.w);
    const float y = (0.5f - c.y / c.w * 0.5f) * static_cast<float>(screen.h);
    bus.x = std::min(bus.x, x);
    bus.y = std::min(bus.y, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  bus.w = right - bus.x;
  bus.h = bottom - bus.y;
  EXPECT_FALSE(overlaps(joystick, bus)) << "the camera joystick covers the bus";
}

INSTANTIATE_TEST_SUITE_P(
    Phones, TouchTargets,
    ::testing::Combine(::testing::Values(Screen{2400, 1080}, Screen{800, 480}),
                       ::testing::Values(1.0f, 1.2f), ::testing::Values(0, 1)),
    [](const auto& p) {
      const Screen s = std::get<0>(p.param);
      return std::to_string(s.w) + "x" + std::to_string(s.h) + "_size" +
             std::to_string(static_cast<int>(std::get<1>(p.param) * 10)) +
             (std::get<2>(p.param) == 1 ? "_arrows" : "_wheel");
    });

TEST(ButtonSize, AnEarlierStoredSizeOutsideItsRangeIsNamedAndHeldToIt) {
  Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.prefs().setFloat(keys::DugmeBoyutu, 3.0f);
  engine::LogCapture log;
  d.settings().adoptStoredButtonSize(d.prefs());
  EXPECT_TRUE(log.contains("DugmeBoyutu 3.000000 is outside 1 to 1.2; the controls use 1.2"));
  EXPECT_FLOAT_EQ(d.settings().values().buttonSize, 1.2f);
  d.start();
  const float big = d.ui().rectOf(d.object("Bus0/Canvas/Kapi")).w;
  Drive normal;
  normal.prefs().setInt(keys::OtobusSec, 0);
  normal.start();
  EXPECT_NEAR(big / normal.ui().rectOf(normal.object("Bus0/Canvas/Kapi")).w, 1.2f, 1e-3f);
}
