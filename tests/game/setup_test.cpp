// The drive scene's set-up from the stored choices: bus, paint, sun, sky, lamps, rain, glass.

#include <gtest/gtest.h>

#include <functional>

#include "drive_fixture.h"
#include "game/keys.h"

using drive_fixture::DriveFixture;
using engine::Color;

namespace {

// Takes colours as bytes and scales them to the engine's 0 to 1 range: 120 becomes about 0.47.
Color rgba(int r, int g, int b, int a) { return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

// Compares with a small tolerance, as the two sides may reach a value such as 173/255 by different
// float arithmetic. The message names the colour and the component that differs.
void expectColor(Color got, Color want, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " component " << i;
}

// Measures the turn between two rotations instead of comparing Euler angles, since one rotation
// can be written as several sets of angles.
float angle(engine::Quat a, engine::Vec3 euler) { return engine::angleBetween(a, engine::fromEuler(euler)); }

}  // namespace

// The name becomes the suffix of the generated test, so it has to be unique and made of letters
// and digits.
struct SetupCase {
  int zaman, hava;
  const char* name;
};

class DriveSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(DriveSetup, TimeOfDayAndWeather) {
  const SetupCase c = GetParam();
  DriveFixture f;
  f.prefs().setInt(keys::OtobusSec, 0);
  f.prefs().setInt(keys::ZamanSec, c.zaman);
  f.prefs().setInt(keys::HavaSec, c.hava);
  f.start();
  const auto& env = f.scene().system<engine::Environment>();
  const engine::Light& sun = *f.refs().sun;
  // Zero is day or clear, and other values count as night or rain. The expectations below are
  // derived from these two flags.
  const bool night = c.zaman != 0, rain = c.hava != 0;

  EXPECT_EQ(OyunKurulum::Zaman, c.zaman);
  EXPECT_EQ(OyunKurulum::HavaDurumu, c.hava);
  EXPECT_EQ(f.refs().setup->rain, f.bus().rainObj);
  EXPECT_EQ(f.bus().rainObj->activeSelf(), rain);

  if (night) {
    EXPECT_EQ(env.sky, f.mats.gece);  // also in rain: the night sky wins
    expectColor(env.ambientSky, rgba(155, 195, 255, 0), "ambient sky");
    expectColor(env.ambientEquator, rgba(171, 173, 180, 0), "ambient equator");
    EXPECT_EQ(sun.intensity, 0.0f);
    EXPECT_LT(angle(sun.transform().rotation(), {0, 160, 0}), 1e-3f);
  } else {
    EXPECT_EQ(env.sky, rain ? f.mats.yagmur : f.mats.day);
    // Rain dims the daytime sun from 0.5 to 0.2. At night the intensity is 0 whatever the weather,
    // so the branch above has no rain case.
    EXPECT_FLOAT_EQ(sun.intensity, rain ? 0.2f : 0.5f);
    EXPECT_LT(angle(sun.transform().rotation(), {120, 160, 0}), 1e-3f);
  }
  // The glow is carried by alpha alone: the lamp colours stay the same, with alpha 120 at night
  // and 0 by day.
  const int glow = night ? 120 : 0;
  expectColor(f.mats.street1->color, rgba(248, 211, 127, glow), "street lamp");
  expectColor(f.mats.street2->color, rgba(248, 211, 127, glow), "street lamp 2");
  expectColor(f.mats.carLight->color, rgba(255, 255, 200, glow), "car lamp");

  // Rain turns the glass from black to white through its colour channels. Alpha does not change
  // with the weather: 180 for the outside panes and 80 for the inside ones.
  const int glass = rain ? 255 : 0;
  expectColor(f.mats.discam->color, rgba(glass, glass, glass, 180), "Discam");
  expectColor(f.mats.discamSilecek->color, rgba(glass, glass, glass, 180), "Discamsilecek");
  expectColor(f.mats.iccam->color, rgba(glass, glass, glass, 80), "Iccam");
  expectColor(f.mats.iccamSilecek->color, rgba(glass, glass, glass, 80), "Iccamsilecek");
}

INSTANTIATE_TEST_SUITE_P(Choices, DriveSetup,
                         ::testing::Values(SetupCase{0, 0, "DayClear"}, SetupCase{1, 0, "NightClear"},
                                           SetupCase{0, 1, "DayRain"}, SetupCase{1, 1, "NightRain"}),
                         [](const ::testing::TestParamInfo<SetupCase>& p) { return std::string(p.param.name); });

TEST(DriveSetup, PaintsTheBusInTheStoredColourAndLeavesOtherValuesAlone) {
  const struct {
    int renk;
    Color want;
  } cases[] = {{0, rgba(173, 29, 24, 255)},
               {1, rgba(24, 89, 173, 255)},
               {2, rgba(173, 160, 24, 255)},
               {3, rgba(103, 154, 24, 255)},
               {4, Color(0.9f, 0.9f, 0.9f, 1)},  // as authored
               {-1, Color(0.9f, 0.9f, 0.9f, 1)}};
  for (const auto& c : cases) {
    // Painting changes the material, so each colour gets a new scene; otherwise the 4 and -1 rows
    // would see the paint of the row before.
    DriveFixture f;
    f.prefs().setInt(keys::OtobusSec, 0);
    f.prefs().setInt(keys::RenkSec, c.renk);
    f.start();
    expectColor(f.mats.paint->color, c.want, ("paint " + std::to_string(c.renk)).c_str());
  }
}

TEST(DriveSetup, ActivatesTheStoredBusBeforeAnyOtherStartUp) {
  DriveFixture f;
  f.prefs().setInt(keys::OtobusSec, 0);
  f.start();
  EXPECT_TRUE(f.bus().object().activeInHierarchy());
  EXPECT_EQ(SimpleCarController::player, &f.bus().object());
  EXPECT_EQ(SimpleCarController::rg, f.bus().object().getComponent<engine::RigidBody>());
  EXPECT_EQ(OyunKurulum::oyunscp, f.refs().setup);
  EXPECT_EQ(f.refs().setup->PlayerScp, &f.bus());
  // The camera found the bus at its start-up.
  EXPECT_EQ(f.refs().camera->PlayerScp, &f.bus());
  // Leaving the scene clears the published references.
  f.engine().registerScene(0, "menu", [](engine::Scene&) {});
  f.engine().loadSceneNow(0);
  EXPECT_EQ(SimpleCarController::player, nullptr);
  EXPECT_EQ(SimpleCarController::rg, nullptr);
  EXPECT_EQ(OyunKurulum::oyunscp, nullptr);
}

TEST(DriveSetup, WithoutAStoredBusNoBusIsActivatedAndABadIndexIsLogged) {
  {
    // The block destroys this fixture before the next one is built, as both publish through the
    // same static pointers.
    DriveFixture f;
    f.start();
    EXPECT_FALSE(f.bus().object().activeInHierarchy());
    EXPECT_EQ(SimpleCarController::player, nullptr);
  }
  DriveFixture f;
  // The scene has a single bus, at index 0, so 7 is out of range. The result must be a log line
  // and no active bus, not a fallback to bus 0.
  f.prefs().setInt(keys::OtobusSec, 7);
  engine::LogCapture log;
  f.start();
  EXPECT_TRUE(log.contains("stored bus 7"));
  EXPECT_FALSE(f.bus().object().activeInHierarchy());
}

TEST(DriveSetup, WipersClearTheSweptGlassOnlyInRain) {
  for (int hava : {0, 1, 2}) {
    DriveFixture f;
    f.prefs().setInt(keys::OtobusSec, 0);
    f.prefs().setInt(keys::HavaSec, hava);
    f.start();
    // Taken after start-up, so it already includes what the weather did to the glass. The runs
    // that expect no change compare against it.
    const Color before = f.mats.discamSilecek->color;
    // The first call starts the wipers. In rain the swept panes go from 255 to 0 in colour and
    // keep their alpha, while the unswept pane stays white.
    f.bus().silecekac();
    if (hava == 1) {
      expectColor(f.mats.discamSilecek->color, rgba(0, 0, 0, 180), "swept outside, wiping");
      expectColor(f.mats.iccamSilecek->color, rgba(0, 0, 0, 80), "swept inside, wiping");
      expectColor(f.mats.discam->color, rgba(255, 255, 255, 180), "unswept stays white");
    } else {
      // Clear weather, and any rain value other than exactly 1, leave the glass alone.
      expectColor(f.mats.discamSilecek->color, before, "no change");
    }
    f.runUntil(3.2);
    // The second call, at 3.2 s of game time, stops the wipers, and the swept glass in rain goes
    // back to 255.
    f.bus().silecekac();
    if (hava == 1) expectColor(f.mats.discamSilecek->color, rgba(255, 255, 255, 180), "white again");
    else expectColor(f.mats.discamSilecek->color, before, "no change");
  }
}

TEST(DriveSetup, StoredValuesTheGameNeverWritesAreReadAsAlwaysAndNamedInTheLog) {
  // An edited or old file: each value is read by the usual rule, and the log says which key held
  // what, so a player's odd drive can be explained from the log.
  struct Case {
    const char* name;
    std::function<void(engine::Prefs&)> store;
    const char* logged;
    std::function<void(DriveFixture&)> check;
  };
  // Two rules show in these rows. A value of the wrong type reads as 0, so the text "iki" gives
  // bus 0 and the float 1 gives clear weather, not rain. A whole number outside the range follows
  // the ordinary tests, so -1, not being 0, is night.
  const Case cases[] = {
      {"a bus number as text",
       [](engine::Prefs& p) { p.setString(keys::OtobusSec, "iki"); },
       "prefs: \"OtobusSec\" holds the text \"iki\", not a whole number; read as 0",
       [](DriveFixture& f) { EXPECT_TRUE(f.bus().object().activeInHierarchy()); }},
      {"a paint with no colour",
       [](engine::Prefs& p) { p.setInt(keys::RenkSec, 7); },
       "prefs: \"RenkSec\" holds 7, not 0 to 3; read as the paint as authored",
       [](DriveFixture& f) { expectColor(f.mats.paint->color, {0.9f, 0.9f, 0.9f, 1}, "paint"); }},
      {"a time of day below day",
       [](engine::Prefs& p) { p.setInt(keys::ZamanSec, -1); },
       "prefs: \"ZamanSec\" holds -1, not 0 to 1; read as night",
       [](DriveFixture& f) { EXPECT_EQ(f.refs().sun->intensity, 0.0f); }},
      {"weather as a float",
       [](engine::Prefs& p) { p.setFloat(keys::HavaSec, 1.0f); },
       "prefs: \"HavaSec\" holds the float 1, not a whole number; read as 0",
       [](DriveFixture&) { EXPECT_EQ(OyunKurulum::HavaDurumu, 0); }},
      {"a steering mode that is neither",
       [](engine::Prefs& p) { p.setInt(keys::Oklar, 3); },
       "prefs: \"Oklar\" holds 3, not 0 to 1; read as the steering wheel",
       [](DriveFixture& f) { EXPECT_TRUE(f.bus().steerCanvas->activeInHierarchy()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveFixture f;
    // A valid bus is stored first so that the rows about other keys have one to drive; the first
    // row then overwrites it.
    f.prefs().setInt(keys::OtobusSec, 0);
    c.store(f.prefs());
    engine::LogCapture log;
    f.start();
    // Expects the line exactly once, so a repeated warning fails too. The failure message checks
    // for an empty log first, because indexing an empty vector is undefined.
    EXPECT_EQ(log.count(c.logged), 1) << (log.lines().empty() ? "nothing logged" : log.lines()[0]);
    c.check(f);
  }
}
