// The garage and the loading screen on the real engine, through their widgets.

#include <gtest/gtest.h>

#include "game/GecisEkrani.h"
#include "game/Sayi.h"
#include "game/Script/Garage.h"
#include "menu_world.h"

using menu_world::World;
using menu_world::sameColor;

namespace {

const std::string Card = "Canvas/Kart/";

struct Shown {
  std::string model, capacity, price, status;
  engine::Color tint;
  bool buy;
};

Shown card(World& w) {
  return {w.text(Card + "Model/Deger"), w.text(Card + "Kapasite/Deger"),
          w.text(Card + "Fiyat/Deger"), w.text(Card + "Durum"),
          w.get<engine::Label>(Card + "Durum").color(), w.shown(Card + "SatinAl")};
}

}  // namespace

TEST(Garage, BrowsingShowsEachBusOwnedAffordableOrTooExpensive) {
  World w;
  w.prefs().setFloat(keys::nakit, 7200);
  w.prefs().setInt(keys::Otobus(0), 1);
  w.prefs().setInt(keys::Otobus(3), 1);
  w.open(2);
  w.frames(1);
  // As it opens: bus 0's card as designed, owned, no buy button.
  Shown s = card(w);
  EXPECT_EQ(s.model, "Ataksan");
  EXPECT_EQ(s.status, "You Own This Vehicle!");
  EXPECT_TRUE(sameColor(s.tint, Garage::kSahip));
  EXPECT_FALSE(s.buy);
  EXPECT_EQ(w.text("Canvas/Bakiye/Nakit/Deger"), "7200");
  EXPECT_TRUE(w.shown("Platform/Model0"));

  const struct {
    const char* button;
    int bus;
    Shown want;
  } steps[] = {
      {"Canvas/Onceki", 0, {"Ataksan", "23", "5200", "You Own This Vehicle!", Garage::kSahip, false}},
      {"Canvas/Sonraki", 1, {"Nam City", "27", "6400", "Available for Purchase", Garage::kAlinabilir, true}},
      // Cash exactly the price counts as affordable.
      {"Canvas/Sonraki", 2, {"Nam Lion", "27", "7200", "Available for Purchase", Garage::kAlinabilir, true}},
      {"Canvas/Sonraki", 3, {"Nam City E", "27", "8400", "You Own This Vehicle!", Garage::kSahip, false}},
      {"Canvas/Sonraki", 4, {"Nam Lion Articulated", "32", "8200", "Insufficient Balance!", Garage::kPahali, false}},
      {"Canvas/Sonraki", 5, {"Meredes Conect", "27", "7600", "Insufficient Balance!", Garage::kPahali, false}},
      {"Canvas/Sonraki", 5, {"Meredes Conect", "27", "7600", "Insufficient Balance!", Garage::kPahali, false}},
  };
  for (const auto& st : steps) {
    ASSERT_TRUE(w.tap(st.button));
    s = card(w);
    EXPECT_EQ(s.model, st.want.model) << st.bus;
    EXPECT_EQ(s.capacity, st.want.capacity) << st.bus;
    EXPECT_EQ(s.price, st.want.price) << st.bus;
    EXPECT_EQ(s.status, st.want.status) << st.bus;
    EXPECT_TRUE(sameColor(s.tint, st.want.tint)) << st.bus;
    EXPECT_EQ(s.buy, st.want.buy) << st.bus;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(w.shown("Platform/Model" + std::to_string(i)), i == st.bus) << st.bus;
  }
  // Nothing was stored by browsing.
  EXPECT_FLOAT_EQ(w.prefs().getFloat(keys::nakit), 7200);
}

TEST(Garage, APurchaseTakesThePriceAndMarksTheBusOwned) {
  const struct {
    float cash;
    int bus;
    float left;
  } buys[] = {{8400, 4, 200}, {7200, 2, 0}, {100000, 5, 92400}};
  for (const auto& b : buys) {
    World w;
    w.prefs().setFloat(keys::nakit, b.cash);
    w.prefs().setString(keys::dilsecimi, "tr");
    w.open(2);
    w.frames(1);
    for (int i = 0; i < b.bus; ++i) ASSERT_TRUE(w.tap("Canvas/Sonraki"));
    ASSERT_TRUE(w.tap(Card + "SatinAl")) << b.bus;
    EXPECT_FLOAT_EQ(w.prefs().getFloat(keys::nakit), b.left) << b.bus;
    EXPECT_EQ(w.prefs().getInt(keys::Otobus(b.bus)), 1);
    Shown s = card(w);
    EXPECT_EQ(s.status, "Satın Alındı.");
    EXPECT_TRUE(sameColor(s.tint, Garage::kAlindi));
    EXPECT_FALSE(s.buy);
    EXPECT_EQ(w.text("Canvas/Bakiye/Nakit/Deger"), sayiMetni(b.left));
    // Next on the last bus, or away and back: now owned.
    ASSERT_TRUE(w.tap(b.bus == 5 ? "Canvas/Sonraki" : "Canvas/Onceki"));
    if (b.bus != 5) {
      ASSERT_TRUE(w.tap("Canvas/Sonraki"));
    }
    s = card(w);
    EXPECT_EQ(s.status, "Bu Araca Sahipsiniz!") << b.bus;
    EXPECT_TRUE(sameColor(s.tint, Garage::kSahip));
    EXPECT_FALSE(s.buy);
  }
}

TEST(Garage, TooLittleCashOrAnOwnedBusCannotBeBought) {
  World w;
  w.prefs().setFloat(keys::nakit, 6400);
  w.prefs().setInt(keys::Otobus(0), 1);  // as every visit to the menu leaves it
  w.open(2);
  w.frames(1);
  Garage& g = *w.scene().find("Garage")->getComponent<Garage>();
  ASSERT_TRUE(w.tap("Canvas/Sonraki"));  // bus 1, 6400: affordable
  // The cash changes behind the screen's back (it does not re-read it): the purchase is refused.
  g.nakit = 6000;
  ASSERT_TRUE(w.tap(Card + "SatinAl"));
  EXPECT_EQ(w.text(Card + "Durum"), "Insufficient Balance!");
  EXPECT_TRUE(sameColor(w.get<engine::Label>(Card + "Durum").color(), Garage::kPahali));
  EXPECT_FALSE(w.shown(Card + "SatinAl"));
  EXPECT_FLOAT_EQ(w.prefs().getFloat(keys::nakit), 6400);
  EXPECT_FALSE(w.prefs().hasKey(keys::Otobus(1)));
  // An owned bus has no buy button to press; a buy reaching it anyway takes nothing.
  ASSERT_TRUE(w.tap("Canvas/Onceki"));
  EXPECT_FALSE(w.tap(Card + "SatinAl"));
  g.SatinAl();
  EXPECT_FLOAT_EQ(w.prefs().getFloat(keys::nakit), 6400);
  EXPECT_EQ(w.text(Card + "Durum"), "You Own This Vehicle!");

  // The menu accepts a bought bus at once after returning.
  w.prefs().setInt(keys::Otobus(1), 1);
  ASSERT_TRUE(w.tap("Canvas/Geri"));
  w.frames(1);
  ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
  ASSERT_TRUE(w.tap("Canvas/Icerik/OtobusPanel/Ileri"));
  EXPECT_EQ(w.prefs().getInt(keys::OtobusSec), 1);
  ASSERT_TRUE(w.tap("Canvas/Icerik/OtobusPanel/Sec"));
  EXPECT_TRUE(w.shown("Canvas/Icerik/HatPanel"));
}

TEST(LoadingScreen, TheBarFillsOverFiveSecondsAndTheDriveFollows) {
  World w;
  w.prefs().setString(keys::dilsecimi, "tr");
  w.prefs().setInt(keys::OtobusSec, 0);
  w.prefs().setInt(keys::HatSec, 0);
  w.open(3);
  auto& bar = w.get<engine::ScrollBar>("Canvas/Yukleme/Cubuk");
  EXPECT_FLOAT_EQ(bar.handleSize(), 0.0f);
  engine::LogCapture log;
  const struct {
    double at;  // seconds since the screen started
    float handle;
  } marks[] = {{1.0, 0.2f}, {2.5, 0.5f}, {3.95, 0.79f}};
  double t = 0;
  for (const auto& m : marks) {
    w.seconds(m.at - t);
    t = m.at;
    EXPECT_NEAR(bar.handleSize(), m.handle, 0.005f) << m.at;
    EXPECT_EQ(w.text("Canvas/Yukleme/Mesaj"), "Oyun Yükleniyor...");
  }
  // The ad arrived after about a second; it covers the screen at 4 s.
  EXPECT_EQ(log.count("Tam ekran reklam y\xEF\xBF\xBDklendi."), 1);
  EXPECT_FALSE(w.ads().covering());
  w.seconds(0.1);
  EXPECT_TRUE(w.ads().covering());
  // At 5 s the bar is full, the message changes and the drive is requested, ad or not.
  while (w.scene().buildIndex() == 3 && w.engine().clock().time < 5.2) {
    w.frames(1);
    if (w.scene().buildIndex() != 3) break;
    const engine::SceneObject* o = w.scene().find("GecisEkrani");
    ASSERT_NE(o, nullptr);
    const GecisEkrani* g = o->getComponent<GecisEkrani>();
    ASSERT_NE(g, nullptr);
    if (g->totalSliderTime >= 5.0f) {
      EXPECT_FLOAT_EQ(bar.handleSize(), 1.0f);
    }
  }
  EXPECT_EQ(w.scene().buildIndex(), 1);
  EXPECT_NEAR(w.engine().clock().time, 5.0, 0.03);
}

TEST(LoadingScreen, AFailedOrLateAdIsOnlyLogged) {
  const struct {
    engine::LocalAdConfig config;
    std::optional<engine::LocalAdService::Outcome> outcome;
    const char* line;  // when the answer comes
  } cases[] = {
      {{true, 1, 1, 0}, engine::LocalAdService::Outcome::Error,
       "Tam ekran reklam y\xEF\xBF\xBDklenirken hata olu\xEF\xBF\xBDtu: "},
      {{true, 1, 1, 0}, engine::LocalAdService::Outcome::NoAd,
       "Tam ekran reklam y\xEF\xBF\xBDklenemedi."},
      // Arrives between 4.5 and 7.5 s: too late to be shown here.
      {{true, 1, 5, 0}, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    World w;
    w.ads().configure(c.config);
    if (c.outcome) w.ads().forceNextOutcome(*c.outcome);
    engine::LogCapture log;
    w.open(3);
    w.seconds(4.05);
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << c.line;
    }
    EXPECT_EQ(log.count("Tam ekran reklam g\xEF\xBF\xBDsterilemiyor."), 1);
    EXPECT_FALSE(w.ads().covering());
    w.seconds(1.0);
    EXPECT_EQ(w.scene().buildIndex(), 1);
    EXPECT_FALSE(w.ads().covering());
  }
}

TEST(LoadingScreen, AVeryLongFirstFrameFillsTheBarAtOnce) {
  auto prefs = engine::Prefs::open({});
  engine::EngineSettings es;
  es.maxFrameDuration = 10.0f;
  engine::Engine e(es);
  e.provide<engine::Prefs>(prefs.get());
  content::registerScenes(e);
  e.loadSceneNow(3);
  GecisEkrani& g = *e.scene()->find("GecisEkrani")->getComponent<GecisEkrani>();
  e.frame(6.0f);
  ASSERT_EQ(e.scene()->buildIndex(), 3) << "the drive waits for its delayed call";
  EXPECT_FLOAT_EQ(g.sliderbar->handleSize(), 1.0f);
  EXPECT_FLOAT_EQ(g.totalSliderTime, 6.0f);
  EXPECT_EQ(g.txt->text(), "Loading Game...");
  e.frame(1.0f);
  EXPECT_FLOAT_EQ(g.totalSliderTime, 6.0f) << "no later frame changes it";
  e.frame(4.0f);  // five seconds after the start-up: the drive is asked for
  EXPECT_EQ(e.scene()->buildIndex(), 1);
}
