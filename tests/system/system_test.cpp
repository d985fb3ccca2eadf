// The device services without a device: which addresses may be opened, and the logging and
// silent stand-ins headless runs use.

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/system/system.h"

TEST(UrlOpener, OnlyWebAddressesAreHandedToThePlatform) {
  const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://korvanta.example/store", true},
      {"http://korvanta.example/store?id=1&x=%20", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market://details?id=korvanta", false},
      {"https://korvanta.example/a b", false},
      {"https://korvanta.example/\n--flag", false},
      {"https://korvanta.example/;rm -rf ~", false},
      {"", false},
      {"HTTPS://korvanta.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::isOpenableUrl(c.url), c.ok) << c.url;

  engine::LoggingUrlOpener opener;
  engine::LogCapture log;
  EXPECT_TRUE(opener.open("https://korvanta.example/store"));
  EXPECT_EQ(log.count("open url: https://korvanta.example/store"), 1);
  EXPECT_FALSE(opener.open("file:///etc/passwd"));
  EXPECT_TRUE(log.contains("open url: refused 'file:///etc/passwd'"));
  EXPECT_EQ(opener.count(), 1);
  EXPECT_EQ(opener.last(), "https://korvanta.example/store");
}

TEST(Rumble, WithoutAControllerNothingHappens) {
  engine::NoRumble none;
  none.rumble(0.8f, 0.3f);
  EXPECT_EQ(none.count(), 1);
  EXPECT_FLOAT_EQ(none.lastStrength(), 0.8f);
  // The SDL-backed one with no controller attached (and, headless, perhaps no subsystem) does
  // nothing and does not fail.
  auto pad = engine::controllerRumble();
  pad->rumble(1.0f, 0.2f);
  pad->rumble(-1.0f, 0.2f);
}
