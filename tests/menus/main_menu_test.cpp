// The main menu on the real engine, through its widgets: the writes every visit makes, browsing
// buses and lines, the run options, the language buttons and the rewarded ad.

#include <gtest/gtest.h>

#include "content/main_menu.h"
#include "game/Script/Giris.h"
#include "menu_world.h"
#include "platform/render/render.h"

using menu_world::World;
using menu_world::sameColor;

namespace {

const std::string P = "Canvas/Icerik/";
const std::string Bus = P + "OtobusPanel/";
const std::string Line = P + "HatPanel/";
const std::string Opt = P + "SecenekPanel/";

Giris& giris(World& w) { return *w.scene().find("Giris")->getComponent<Giris>(); }

}  // namespace

TEST(MainMenu, EveryVisitResetsTheRunOptionsAndShowsTheStoredBalances) {
  World w;
  // Fresh install: bus 0 owned, the four options at their defaults, 0 and 0, English, no word
  // about the language.
  engine::LogCapture log;
  w.open(0);
  for (const char* k : {keys::ZamanSec, keys::HavaSec, keys::RenkSec, keys::Oklar})
    EXPECT_EQ(w.prefs().getInt(k), 0) << k;
  EXPECT_EQ(w.prefs().getInt(keys::Otobus(0)), 1);
  EXPECT_EQ(w.text("Canvas/Bakiye/Elmas/Deger"), "0");
  EXPECT_EQ(w.text("Canvas/Bakiye/Nakit/Deger"), "0");
  EXPECT_FALSE(w.prefs().hasKey(keys::nakit)) << "a missing balance is not written back";
  EXPECT_EQ(w.text("Canvas/Menu/OyunuBaslat/Yazi"), "Start Game");
  EXPECT_EQ(log.count("dilsecimiyaptm"), 0);

  // Night, rain, green and arrows, then to the garage and back: all four are 0 again, and the
  // balances are read anew.
  w.frames(1);
  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  ASSERT_TRUE(w.tap(Bus + "Sec"));
  ASSERT_TRUE(w.tap(Line + "Sec"));
  for (const char* b : {"Gece", "Yagmur", "Yesil", "Oklar"}) ASSERT_TRUE(w.tap(Opt + b)) << b;
  EXPECT_EQ(w.prefs().getInt(keys::ZamanSec), 1);
  EXPECT_EQ(w.prefs().getInt(keys::Oklar), 1);
  ASSERT_TRUE(w.tap("Canvas/Menu/Garaj"));
  w.frames(1);
  ASSERT_EQ(w.scene().buildIndex(), 2);
  w.prefs().setFloat(keys::nakit, 12500);
  w.prefs().setFloat(keys::elmas, 3);
  ASSERT_TRUE(w.tap("Canvas/Geri"));
  w.frames(1);
  ASSERT_EQ(w.scene().buildIndex(), 0);
  for (const char* k : {keys::ZamanSec, keys::HavaSec, keys::RenkSec, keys::Oklar})
    EXPECT_EQ(w.prefs().getInt(k), 0) << k;
  EXPECT_EQ(w.text("Canvas/Bakiye/Nakit/Deger"), "12500");
  EXPECT_EQ(w.text("Canvas/Bakiye/Elmas/Deger"), "3");
}

TEST(MainMenu, BrowsingBusesChecksOwnershipAndStopsAtBothEnds) {
  World w;
  w.prefs().setInt(keys::Otobus(2), 1);
  w.prefs().setInt(keys::Otobus(3), 7);  // anything but 1 is not owned
  w.open(0);
  w.frames(1);
  Giris& g = giris(w);
  auto& picture = w.get<engine::Image>(Bus + "Resim");
  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  EXPECT_EQ(w.prefs().getInt(keys::OtobusSec), 0);

  // Back on bus 0 changes nothing: no picture change, no write.
  w.prefs().setInt(keys::OtobusSec, 42);
  ASSERT_TRUE(w.tap(Bus + "Geri"));
  EXPECT_EQ(w.prefs().getInt(keys::OtobusSec), 42);
  EXPECT_EQ(picture.picture(), content::busPictureName(0));
  w.prefs().setInt(keys::OtobusSec, 0);

  const struct {
    const char* button;
    int bus, stored;
    bool locked;
  } steps[] = {{"Ileri", 1, 99, true},  {"Ileri", 2, 2, false}, {"Ileri", 3, 99, true},
               {"Ileri", 4, 99, true},  {"Ileri", 5, 99, true}, {"Ileri", 5, 99, true},
               {"Geri", 4, 99, true},   {"Geri", 3, 99, true},  {"Geri", 2, 2, false}};
  for (const auto& s : steps) {
    ASSERT_TRUE(w.tap(Bus + s.button));
    EXPECT_EQ(g.otobusSecimNo, s.bus) << s.button;
    EXPECT_EQ(picture.picture(), content::busPictureName(s.bus));
    EXPECT_EQ(w.prefs().getInt(keys::OtobusSec), s.stored) << "bus " << s.bus;
    EXPECT_EQ(w.shown(Bus + "Kilit"), s.locked) << "bus " << s.bus;
  }

  // A locked bus cannot be confirmed; the lock says why, nothing else happens.
  ASSERT_TRUE(w.tap(Bus + "Geri"));  // bus 1, locked
  ASSERT_TRUE(w.tap(Bus + "Sec"));
  EXPECT_TRUE(w.shown(P + "OtobusPanel"));
  EXPECT_FALSE(w.prefs().hasKey(keys::HatSec));
  // Reopening the panel shows bus 0 unlocked and stores 0.
  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  EXPECT_EQ(w.prefs().getInt(keys::OtobusSec), 0);
  EXPECT_FALSE(w.shown(Bus + "Kilit"));
  EXPECT_EQ(picture.picture(), content::busPictureName(0));
  ASSERT_TRUE(w.tap(Bus + "Sec"));
  EXPECT_TRUE(w.shown(P + "HatPanel"));
  EXPECT_FALSE(w.shown(P + "OtobusPanel"));
  EXPECT_EQ(w.prefs().getInt(keys::HatSec), 0);
}

TEST(MainMenu, LinesComeFromTheLevelAndBrowseWithoutWrapping) {
  World w;
  w.open(0);
  w.frames(1);
  Giris& g = giris(w);
  // One picture per line of the shipped city, each drawn by its own camera.
  ASSERT_GE(g.hatImg.size(), 2u);
  int cameras = 0;
  for (engine::Camera* c : w.scene().findAll<engine::Camera>())
    cameras += c->targetPicture.rfind("#hat", 0) == 0;
  EXPECT_EQ(cameras, static_cast<int>(g.hatImg.size()));
  const int last = static_cast<int>(g.hatImg.size()) - 1;
  auto& picture = w.get<engine::Image>(Line + "Resim");

  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  ASSERT_TRUE(w.tap(Bus + "Sec"));
  ASSERT_TRUE(w.tap(Line + "Geri"));  // at line 0: nothing
  EXPECT_EQ(g.hatSecimNo, 0);
  for (int i = 0; i < last + 2; ++i) ASSERT_TRUE(w.tap(Line + "Ileri"));
  EXPECT_EQ(g.hatSecimNo, last) << "browsing stops at the last line";
  EXPECT_EQ(picture.picture(), content::linePictureName(last));
  EXPECT_EQ(w.prefs().getInt(keys::HatSec), 0) << "browsing stores nothing";

  // Confirming a bus again stores 0 while the line panel still shows the last line; confirming
  // the line stores the one shown.
  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  ASSERT_TRUE(w.tap(Bus + "Sec"));
  EXPECT_EQ(w.prefs().getInt(keys::HatSec), 0);
  EXPECT_EQ(picture.picture(), content::linePictureName(last));
  ASSERT_TRUE(w.tap(Line + "Geri"));
  ASSERT_TRUE(w.tap(Line + "Sec"));
  EXPECT_EQ(w.prefs().getInt(keys::HatSec), last - 1);
  EXPECT_TRUE(w.shown(P + "SecenekPanel"));
}

TEST(MainMenu, EachOptionIsStoredAndMarkedAgainstItsPartner) {
  World w;
  w.open(0);
  w.frames(1);
  const engine::Color white(1);
  const struct {
    const char* button;
    const char* key;
    int value;
    const char* marked;  // image tinted with `tint`
    engine::Color tint;
    const char* partner;  // image turned white, if any
  } cases[] = {
      {"Gece", keys::ZamanSec, 1, "Gece/Resim", {0.47058824f, 0.8235294f, 1, 1}, "Gunduz/Resim"},
      {"Gunduz", keys::ZamanSec, 0, "Gunduz/Resim", {1, 1, 0.47058824f, 1}, "Gece/Resim"},
      {"Yagmur", keys::HavaSec, 1, "Yagmur/Resim", {0, 0.6862745f, 1, 1}, "Temiz/Resim"},
      {"Temiz", keys::HavaSec, 0, "Temiz/Resim", {0, 1, 0.39215687f, 1}, "Yagmur/Resim"},
      {"Mavi", keys::RenkSec, 1, "Renk", {0.09411765f, 0.34901962f, 0.6784314f, 1}, nullptr},
      {"Sari", keys::RenkSec, 2, "Renk", {0.6784314f, 0.627451f, 0.09411765f, 1}, nullptr},
      {"Yesil", keys::RenkSec, 3, "Renk", {0.40392157f, 0.6039216f, 0.09411765f, 1}, nullptr},
      {"Kirmizi", keys::RenkSec, 0, "Renk", {0.6784314f, 0.11372549f, 0.09411765f, 1}, nullptr},
      {"Oklar", keys::Oklar, 1, "Oklar/Resim", {1, 0.84705883f, 0, 1}, "Direksiyon/Resim"},
      {"Direksiyon", keys::Oklar, 0, "Direksiyon/Resim", {1, 0.84705883f, 0, 1}, "Oklar/Resim"},
  };
  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  ASSERT_TRUE(w.tap(Bus + "Sec"));
  ASSERT_TRUE(w.tap(Line + "Sec"));
  // As authored, the cards show the defaults the start-up stored.
  EXPECT_TRUE(sameColor(w.get<engine::Image>(Opt + "Gunduz/Resim").tint(), {1, 1, 0.47058824f, 1}));
  EXPECT_TRUE(sameColor(w.get<engine::Image>(Opt + "Gece/Resim").tint(), white));
  for (const auto& c : cases) {
    w.prefs().setInt(c.key, -1);
    ASSERT_TRUE(w.tap(Opt + c.button)) << c.button;
    EXPECT_EQ(w.prefs().getInt(c.key), c.value) << c.button;
    EXPECT_TRUE(sameColor(w.get<engine::Image>(Opt + c.marked).tint(), c.tint)) << c.button;
    if (c.partner) {
      EXPECT_TRUE(sameColor(w.get<engine::Image>(Opt + c.partner).tint(), white)) << c.button;
    }
  }
  // The start button removes the banner and asks for the loading screen.
  EXPECT_EQ(w.ads().bannerViews(), 1);
  ASSERT_TRUE(w.tap(Opt + "Basla"));
  EXPECT_EQ(w.ads().bannerViews(), 0);
  w.frames(1);
  EXPECT_EQ(w.scene().buildIndex(), 3);
}

TEST(MainMenu, ALanguageButtonRewritesEveryLabelAndBlanksTheAdMessage) {
  World w;
  w.open(0);
  w.frames(1);
  Giris& g = giris(w);
  ASSERT_EQ(g.text.size(), 24u);
  w.seconds(2);  // the rewarded ad arrives: label 16 says so
  EXPECT_EQ(w.text(P + "OdulPanel/Mesaj"), Giris::tablo("en")[24]);

  ASSERT_TRUE(w.tap("Canvas/Menu/Ayarlar"));
  for (const char* code : {"de", "tr", "es", "it", "fr", "en"}) {
    std::string button = code;
    button[0] = static_cast<char>(button[0] - 'a' + 'A');
    engine::LogCapture log;
    ASSERT_TRUE(w.tap(P + "AyarPanel/" + button)) << code;
    EXPECT_EQ(w.prefs().getString(keys::dilsecimi), code);
    EXPECT_EQ(log.count("dilsecimiyaptm"), 1);
    const dil::Tablo& table = Giris::tablo(code);
    for (size_t i = 0; i < g.text.size(); ++i)
      EXPECT_EQ(g.text[i]->text(), table[i]) << code << " label " << i;
    EXPECT_EQ(w.text(P + "AyarPanel/Baslik28"), table.at(28)) << code << " button size";
    EXPECT_EQ(&g.aktifDil(), &table);
  }
  // The same button twice: the labels as after the first press.
  ASSERT_TRUE(w.tap(P + "AyarPanel/De"));
  ASSERT_TRUE(w.tap(P + "AyarPanel/De"));
  EXPECT_EQ(w.text("Canvas/Menu/Garaj/Yazi"), "Garage");
  EXPECT_EQ(w.text(P + "AyarPanel/Baslik23"), "Sprache");
  // The garage opened afterwards starts in German.
  ASSERT_TRUE(w.tap("Canvas/Menu/Garaj"));
  w.frames(1);
  EXPECT_EQ(w.text("Canvas/Geri/Yazi"), "Zurück");
}

TEST(MainMenu, TheRewardedAdEarnsExactlyOneDiamondWhenWatchedToTheEnd) {
  const std::string rewards = "Canvas/Menu/Oduller";
  const std::string message = P + "OdulPanel/Mesaj";
  const engine::Color green(0.627451f, 0.98039216f, 0, 1), white(1);

  // Ready, watched to the end.
  {
    World w;
    w.prefs().setFloat(keys::elmas, 4);
    w.open(0);
    engine::LogCapture log;
    // Before the ad has arrived: "Try Again Later!" and the refusal line.
    ASSERT_TRUE(w.tap(rewards));
    ASSERT_TRUE(w.tap(P + "OdulPanel/Izle"));
    EXPECT_EQ(w.text(message), "Try Again Later!");
    EXPECT_EQ(log.count("gosterilmedi canim"), 1);
    w.seconds(2);
    EXPECT_EQ(log.count("odullu yuklendi"), 1);
    EXPECT_EQ(w.text(message), Giris::tablo("en")[24]);
    EXPECT_TRUE(sameColor(w.get<engine::Label>(rewards + "/Yazi").color(), green));
    ASSERT_TRUE(w.tap(P + "OdulPanel/Izle"));
    EXPECT_TRUE(w.ads().covering());
    w.seconds(11);
    EXPECT_EQ(log.count("odulu verdim"), 1);
    EXPECT_EQ(w.text(message), Giris::tablo("en")[26]);
    EXPECT_TRUE(sameColor(w.get<engine::Label>(rewards + "/Yazi").color(), white));
    EXPECT_EQ(w.text("Canvas/Bakiye/Elmas/Deger"), "5");
    EXPECT_FLOAT_EQ(w.prefs().getFloat(keys::elmas), 5);
    EXPECT_FALSE(w.prefs().hasKey(keys::nakit)) << "cash is not touched";
    ASSERT_TRUE(w.tap("AdOverlay/Card/Close"));
    // The same ad again: the service refuses it, and no new ad is asked for.
    ASSERT_TRUE(w.tap(P + "OdulPanel/Izle"));
    EXPECT_EQ(w.text(message), "Try Again Later!");
    EXPECT_EQ(w.ads().pendingAnswers(), 0u);
    EXPECT_FLOAT_EQ(w.prefs().getFloat(keys::elmas), 5);
  }
  // Closed before the reward: nothing granted.
  {
    World w;
    w.open(0);
    w.seconds(2);
    ASSERT_TRUE(w.tap(rewards));
    ASSERT_TRUE(w.tap(P + "OdulPanel/Izle"));
    w.seconds(3);
    ASSERT_TRUE(w.tap("AdOverlay/Card/Close"));
    w.seconds(10);
    EXPECT_FALSE(w.prefs().hasKey(keys::elmas));
    EXPECT_EQ(w.text("Canvas/Bakiye/Elmas/Deger"), "0");
    EXPECT_EQ(w.text(message), Giris::tablo("en")[24]);
  }
  // The request fails (entry 27) or delivers no ad (entry 25): the caption stays white.
  const struct {
    engine::LocalAdService::Outcome outcome;
    size_t entry;
  } failures[] = {{engine::LocalAdService::Outcome::Error, 27},
                  {engine::LocalAdService::Outcome::ErrorWithAd, 27},
                  {engine::LocalAdService::Outcome::NoAd, 25}};
  for (const auto& f : failures) {
    World w;
    w.prefs().setString(keys::dilsecimi, "tr");
    w.ads().forceNextOutcome(f.outcome);
    w.open(0);
    w.seconds(2);
    EXPECT_EQ(w.text(message), Giris::tablo("tr")[f.entry]);
    EXPECT_TRUE(sameColor(w.get<engine::Label>(rewards + "/Yazi").color(), white));
  }
}

TEST(MainMenu, TheRateButtonOpensTheStorePageThroughThePlatform) {
  World w;
  w.open(0);
  w.frames(1);
  Giris& g = giris(w);
  engine::LogCapture log;
  g.magazaAdresi = "https://korvanta.example/store";
  ASSERT_TRUE(w.tap("Canvas/Menu/Degerlendir"));
  EXPECT_EQ(w.urls().count(), 1);
  EXPECT_EQ(w.urls().last(), "https://korvanta.example/store");
  EXPECT_EQ(w.scene().buildIndex(), 0) << "the menu stays open";
  // An address that is not a web page (from an edited settings file) is refused, not run.
  g.magazaAdresi = "file:///etc/passwd; rm -rf ~";
  ASSERT_TRUE(w.tap("Canvas/Menu/Degerlendir"));
  EXPECT_EQ(w.urls().count(), 1);
  EXPECT_TRUE(log.contains("open url: refused"));
}
