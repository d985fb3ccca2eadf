// The shared ad flow of the screens (ReklamAkisi) and the stand-alone ReklamScp, against the
// local ad service: every log line exactly, the handles, the hooks, and the edge cases.

#include <gtest/gtest.h>

#include <sstream>

#include "ads/ads_fixture.h"
#include "app/script.h"
#include "game/ReklamScp.h"
#include "platform/core/log.h"

namespace {

using Outcome = engine::LocalAdService::Outcome;
using Lines = std::vector<std::string>;
using testing_ads::AdsFixture;

// A screen with the flow and every hook, for one column of log lines.
class Ekran : public engine::Behaviour, public ReklamAkisi {
 public:
  // Behaviour is the first base, so it is already constructed when *this is handed to the flow as
  // its owner.
  explicit Ekran(ReklamSatirlari satirlar)
      : ReklamAkisi(*this, engine::LocalAdService::testUnits(), std::move(satirlar)) {}
  // Hook names in the order they were called, so one comparison checks which hooks ran, how often
  // and in what order.
  Lines kancalar;

 protected:
  void OdulluYuklendi() override { kancalar.push_back("yuklendi"); }
  void OdulluYuklenemedi() override { kancalar.push_back("yuklenemedi"); }
  void OdulluGosterilemedi() override { kancalar.push_back("gosterilemedi"); }
  void OdulVerildi() override { kancalar.push_back("odul"); }
};

// The lines are held as a function, not a value, so each screen under test gets a freshly made
// set.
struct Column {
  const char* name;
  ReklamSatirlari (*satirlar)();
};
// The order is part of the tests: the loops below use the index to pick the expected text, 0 for
// ReklamScp, 1 for BitirPanel and 2 for Giris. A new row in the middle would shift the
// expectations.
const Column kColumns[] = {{"ReklamScp", &ReklamSatirlari::reklamScp},
                           {"BitirPanel", &ReklamSatirlari::bitirPanel},
                           {"Giris", &ReklamSatirlari::anaMenu}};

// Runs one screen in its own scene. The build callback keeps this Flow's address, so a Flow has to
// stay where it was constructed and must not be copied or moved.
struct Flow {
  explicit Flow(ReklamSatirlari satirlar) {
    f.build = [this, satirlar](engine::Scene& s) {
      ekran = &s.createObject("Ekran").addComponent<Ekran>(satirlar);
    };
    // The build callback runs inside start(), so ekran points at the screen when the constructor
    // returns. The scene owns that object; the pointer is good for as long as the scene is loaded.
    f.start();
  }
  AdsFixture f;
  Ekran* ekran = nullptr;
};

// The replacement characters are U+FFFD itself (EF BF BD in UTF-8), not a look-alike.
TEST(ReklamAkisi, ReplacementCharactersAreTheRealOnes) {
  // A \x escape takes in all the hex digits that follow it. The letters after \xBD here are k, m
  // and t, which are not hex digits, so each escape ends where it should; before a letter from a
  // to f the literal would have to be split.
  const ReklamSatirlari s = ReklamSatirlari::reklamScp();
  EXPECT_EQ(s.bannerYuklendi, "Banner Y\xEF\xBF\xBDklendi");
  EXPECT_EQ(s.odulluGosterilemedi, "gosterilmedi can\xEF\xBF\xBDm");
  EXPECT_EQ(s.gecisHata, "Tam ekran reklam y\xEF\xBF\xBDklenirken hata olu\xEF\xBF\xBDtu: ");
}

// The full-screen lines as the game writes them, column by column (the first one as it was
// written, with replacement characters; "" where a column logs nothing).
TEST(ReklamAkisi, FullScreenLoadAnswersLogTheirColumnsLine) {
  struct Case {
    Outcome outcome;
    const char* reklamScp;
    const char* bitirPanel;
    bool stored;
  };
  // An ad is stored for the plain Ad outcome alone. The error lines end with the service's
  // message, whereas the rewarded error lines further down stop without one.
  const Case cases[] = {
      {Outcome::Ad, "Tam ekran reklam y�klendi.", "Tam ekran reklam yüklendi.", true},
      {Outcome::NoAd, "Tam ekran reklam y�klenemedi.", "Tam ekran reklam yüklenemedi.", false},
      {Outcome::Error, "Tam ekran reklam y�klenirken hata olu�tu: network unreachable",
       "Tam ekran reklam yüklenirken hata oluştu: network unreachable", false},
      // Both an error and an ad: an error.
      {Outcome::ErrorWithAd, "Tam ekran reklam y�klenirken hata olu�tu: network unreachable",
       "Tam ekran reklam yüklenirken hata oluştu: network unreachable", false},
  };
  // Stops at two columns because the table has no full-screen text for Giris.
  for (const Case& c : cases)
    for (int col = 0; col < 2; ++col) {
      SCOPED_TRACE(std::string(kColumns[col].name) + " " + std::to_string(int(c.outcome)));
      // A new Flow for each case keeps ads and pending answers from leaking into the next one. The
      // capture starts after it, so start-up lines are not counted.
      Flow flow(kColumns[col].satirlar());
      engine::LogCapture log;
      // The outcome has to be forced before the load it is meant to answer.
      flow.f.service->forceNextOutcome(c.outcome);
      flow.ekran->GecisReklamYukle();
      flow.f.seconds(2.0f);
      EXPECT_EQ(log.lines(), Lines{col == 0 ? c.reklamScp : c.bitirPanel});
      EXPECT_EQ(static_cast<bool>(flow.ekran->_gecisReklam), c.stored);
      // A failed load is not retried.
      EXPECT_EQ(flow.f.service->pendingAnswers(), 0u);
      flow.f.seconds(5.0f);
      EXPECT_EQ(log.lines().size(), 1u);
    }
}

// The screen hears of a failure through one hook whatever its cause, while the log tells "no ad"
// from an error. Giris logs a success but stays silent on failures, so there the hook is the sole
// sign of them.
TEST(ReklamAkisi, RewardedLoadAnswersLogTheirColumnsLineAndTellTheScreen) {
  struct Case {
    Outcome outcome;
    const char* lines[3];  // ReklamScp, BitirPanel, Giris
    const char* hook;
  };
  const Case cases[] = {
      {Outcome::Ad, {"odullu yuklendi", "ödüllü reklam yüklendi ", "odullu yuklendi"}, "yuklendi"},
      {Outcome::NoAd, {"odullu yuklenmedi2", "ödüllü reklam yüklenmedi ", ""}, "yuklenemedi"},
      {Outcome::Error,
       {"odullu yuklenmedi", "ödüllü reklam yüklenirken hata oluştu: ", ""},
       "yuklenemedi"},
      {Outcome::ErrorWithAd,
       {"odullu yuklenmedi", "ödüllü reklam yüklenirken hata oluştu: ", ""},
       "yuklenemedi"},
  };
  for (const Case& c : cases)
    for (int col = 0; col < 3; ++col) {
      SCOPED_TRACE(std::string(kColumns[col].name) + " " + std::to_string(int(c.outcome)));
      Flow flow(kColumns[col].satirlar());
      engine::LogCapture log;
      flow.f.service->forceNextOutcome(c.outcome);
      flow.ekran->OdulluReklamYukle();
      flow.f.seconds(2.0f);
      const std::string line = c.lines[col];
      // An empty text in the table means that nothing is logged. It must become an empty list,
      // because Lines{""} would expect one blank line.
      EXPECT_EQ(log.lines(), line.empty() ? Lines{} : Lines{line});
      EXPECT_EQ(flow.ekran->kancalar, Lines{c.hook});
      EXPECT_EQ(static_cast<bool>(flow.ekran->_odulluReklam), c.outcome == Outcome::Ad);
    }
}

TEST(ReklamAkisi, ShowBeforeTheAdArrivesIsRefusedThenWorks) {
  Flow flow(ReklamSatirlari::reklamScp());
  Ekran& e = *flow.ekran;
  engine::LogCapture log;
  e.GecisReklamYukle();
  e.OdulluReklamYukle();
  // No frame has run since the two loads were asked for, so neither answer can have arrived and
  // both shows are refused. The rewarded refusal also calls a hook; the full-screen one is just
  // logged, which is why kancalar holds a single entry.
  e.GecisReklamOynat();
  e.OdulluReklamOynat();
  EXPECT_EQ(log.lines(), (Lines{"Tam ekran reklam g�sterilemiyor.", "gosterilmedi can�m"}));
  EXPECT_EQ(e.kancalar, Lines{"gosterilemedi"});
  EXPECT_FALSE(flow.f.service->covering());
  flow.f.seconds(2.0f);
  // Drops the refusals and the load lines, so the last check proves that a successful show logs
  // nothing.
  log.clear();
  e.GecisReklamOynat();
  flow.f.frames(1);
  EXPECT_TRUE(flow.f.service->covering());
  EXPECT_TRUE(log.lines().empty());
}

// A run without an ad service (a test scene, a build without ads): nothing is asked, every show
// is refused as the screen's column says, and nothing breaks.
TEST(ReklamAkisi, WithoutAServiceShowsAreRefused) {
  Flow flow(ReklamSatirlari::anaMenu());
  // The service is taken away after the scene has started, so the calls below are the ones that
  // meet a null service. Of them, the rewarded show alone leaves a line and a hook.
  flow.f.engine.provide<engine::AdService>(nullptr);
  Ekran& e = *flow.ekran;
  engine::LogCapture log;
  e.ReklamServisiniBaslat();
  e.OdulluReklamYukle();
  e.BannerReklamOynat();
  flow.f.seconds(3.0f);
  e.OdulluReklamOynat();
  e.BannerReklamSil();
  EXPECT_EQ(log.lines(), Lines{"gosterilmedi canim"});
  EXPECT_EQ(e.kancalar, Lines{"gosterilemedi"});
  EXPECT_FALSE(e._bannerReklam);
}

TEST(ReklamAkisi, SecondFullScreenShowMakesNoNewLoadAndIsTheServicesCall) {
  Flow flow(ReklamSatirlari::bitirPanel());
  Ekran& e = *flow.ekran;
  e.GecisReklamYukle();
  flow.f.seconds(2.0f);
  e.GecisReklamOynat();
  flow.f.seconds(3.5f);
  // The card must really be closed before the second show. If the tap missed, the overlay would
  // still be covering and the checks below would prove nothing, so the test stops here.
  ASSERT_TRUE(flow.f.ui().tap("AdOverlay/Card/Close"));
  engine::LogCapture log;
  // A copy of the handle from before the second show, to prove that a refusal neither clears nor
  // replaces the stored ad.
  const engine::FullScreenAd first = e._gecisReklam;
  e.GecisReklamOynat();  // the same ad again: the service has shown it once
  EXPECT_EQ(log.lines(), Lines{"Tam ekran reklam gösterilemiyor."});
  EXPECT_EQ(flow.f.service->pendingAnswers(), 0u);
  EXPECT_EQ(e._gecisReklam, first);
  EXPECT_FALSE(flow.f.service->covering());
}

TEST(ReklamAkisi, RewardOnlyWhenTheAdIsWatchedToTheEnd) {
  for (const Column& col : kColumns)
    for (bool watch : {false, true}) {
      SCOPED_TRACE(std::string(col.name) + (watch ? " watched" : " closed early"));
      Flow flow(col.satirlar());
      Ekran& e = *flow.ekran;
      e.OdulluReklamYukle();
      flow.f.seconds(2.0f);
      // Started after the load so that its line is left out. The hooks were recorded from the
      // beginning, which is why "yuklendi" still comes first in kancalar below.
      engine::LogCapture log;
      e.OdulluReklamOynat();
      // The reward countdown is 10 s: 10.5 s gets past it, and 4 s closes the card with about 6 s
      // to go.
      flow.f.seconds(watch ? 10.5f : 4.0f);
      ASSERT_TRUE(flow.f.ui().tap("AdOverlay/Card/Close"));
      // Waits longer than a whole countdown, so a reward that arrived late after an early close
      // would be caught.
      flow.f.seconds(12.0f);
      // The expectation comes from the column itself: one with other text for the reward must not
      // log this line, yet its screen still gets the "odul" hook.
      const bool logsReward = col.satirlar().odulVerildi == "odulu verdim";
      EXPECT_EQ(log.count("odulu verdim"), watch && logsReward ? 1 : 0);
      EXPECT_EQ(log.lines().size(), watch && logsReward ? 1u : 0u);
      EXPECT_EQ(e.kancalar, watch ? (Lines{"yuklendi", "odul"}) : Lines{"yuklendi"});
    }
}

TEST(ReklamAkisi, BannerCreatedWhenMissingReplacedWhenPresentRemovedOnce) {
  Flow flow(ReklamSatirlari::reklamScp());
  Ekran& e = *flow.ekran;
  engine::LocalAdService& ads = *flow.f.service;
  engine::LogCapture log;
  e.BannerReklamOynat();  // no view yet: one is made first
  // Both lines are there before a frame has run, so creating the view and loading it happen within
  // the call. The banner is looked for on screen only after time has passed.
  EXPECT_EQ(log.lines(), (Lines{"banner olusturuluyor", "Banner Y�klendi"}));
  EXPECT_EQ(ads.bannerViews(), 1);
  flow.f.seconds(2.0f);
  EXPECT_TRUE(flow.f.shown("AdBanner"));
  const engine::BannerView first = e._bannerReklam;

  log.clear();
  e.BannerReklamYukle();  // one exists: it goes first
  // The order matters: the creating line is written before the old view is destroyed. The count of
  // views stays at 1, so a replacement must not leave the old one behind.
  EXPECT_EQ(log.lines(), (Lines{"banner olusturuluyor", "Destroying banner ad."}));
  EXPECT_EQ(ads.bannerViews(), 1);
  EXPECT_NE(e._bannerReklam, first);
  flow.f.frames(1);
  EXPECT_FALSE(flow.f.shown("AdBanner"));  // the new view has nothing loaded

  log.clear();
  e.BannerReklamSil();
  // The second removal finds no view and must do nothing, so the log holds one line for two calls.
  e.BannerReklamSil();
  EXPECT_EQ(log.lines(), Lines{"Destroying banner ad."});
  EXPECT_EQ(ads.bannerViews(), 0);
  EXPECT_FALSE(e._bannerReklam);
}

TEST(ReklamScp, StartsWithTheBannerThenHearsBothLoads) {
  AdsFixture f;
  ReklamScp* scp = nullptr;
  f.build = [&scp](engine::Scene& s) { scp = &s.createObject("Reklam").addComponent<ReklamScp>(); };
  // Capturing begins before start() because the banner lines are written during start-up.
  engine::LogCapture log;
  f.start();
  EXPECT_EQ(log.lines(), (Lines{"banner olusturuluyor", "Banner Y�klendi"}));
  EXPECT_EQ(scp->gecisReklamId, "house-test/full-screen");
  EXPECT_EQ(scp->odulluReklamId, "house-test/rewarded");
  EXPECT_EQ(scp->bannerReklamId, "house-test/banner");
  f.seconds(2.0f);
  // Two banner lines plus one for each load make four. The load lines are counted, not compared in
  // sequence, so the two answers may come in either order.
  ASSERT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(log.count("Tam ekran reklam y�klendi."), 1);
  EXPECT_EQ(log.count("odullu yuklendi"), 1);
  EXPECT_TRUE(scp->_gecisReklam);
  EXPECT_TRUE(scp->_odulluReklam);
  EXPECT_TRUE(f.shown("AdBanner"));
}

// Unloading the scene while its loads are on their way: the answers reach nothing (run under
// the sanitizers with the worker thread raising them).
TEST(ReklamScp, AnswersAfterItsSceneIsGoneReachNothing) {
  AdsFixture f;
  f.build = [](engine::Scene& s) {
    // The script belongs to scene 0 alone. Scene 1 is built empty, so it starts no loads of its
    // own to confuse the count.
    if (s.buildIndex() == 0) s.createObject("Reklam").addComponent<ReklamScp>();
  };
  f.start(0);
  engine::LogCapture log;
  // Switches scene straight after start-up, before the loads are answered. Both answers,
  // full-screen and rewarded, then have no receiver and are counted as dropped.
  f.engine.loadSceneNow(1);
  f.seconds(3.0f);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(f.service->droppedNotifications(), 2);
}

// A script watches a rewarded ad to the end, or closes it early, through the overlay's widgets.
TEST(ReklamScp, ScriptsWorkTheCardThroughItsWidgets) {
  // The 11 s wait is an upper limit over the 10 s countdown and ends once the text appears.
  const char* watch = R"(wait 2s
tap Canvas/Odullu
wait 1 frame
expect shown AdOverlay true
expect text AdOverlay/Card/Countdown "Reward in 10 s"
wait 11s until text AdOverlay/Card/Countdown "Reward earned"
tap AdOverlay/Card/Close
wait 1 frame
expect shown AdOverlay false
)";
  // Closes the card after 3 s of the 10 s countdown, then waits another 10 s so that a late reward
  // would still reach the log.
  const char* early = R"(ads fill=1,delay=0.5
wait 2s
tap Canvas/Odullu
wait 3s
tap AdOverlay/Card/Close
wait 1 frame
expect shown AdOverlay false
wait 10s
)";
  for (const char* text : {watch, early}) {
    AdsFixture f;
    f.build = [](engine::Scene& s) {
      auto& scp = s.createObject("Reklam").addComponent<ReklamScp>();
      auto& canvas = s.createObject("Canvas");
      canvas.addComponent<engine::Canvas>();
      auto& button = s.createObject("Odullu", &canvas);
      button.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 0.5f}, {0, 0}, {200, 80}));
      // The method is bound by its name as text, so renaming OdulluReklamOynat means changing this
      // string too.
      button.addComponent<engine::Button>().onClick.bind(scp, "OdulluReklamOynat");
    };
    f.start();
    engine::LogCapture log;
    const auto parsed = app::script::parse(text, "ads.kvs", testing_ads::kFrame);
    ASSERT_EQ(parsed.error, "");
    std::ostringstream out, err;
    app::script::Runner runner(f.engine, testing_ads::kFrame, out, err);
    EXPECT_EQ(runner.run(parsed.script), 0) << err.str();
    // This compares pointers, not characters. It works because the loop's list holds the very
    // pointers watch and early.
    EXPECT_EQ(log.count("odulu verdim"), text == watch ? 1 : 0);
    // However the ad ended, the sound must be on again once the card is gone.
    EXPECT_FALSE(f.audio.muted());
  }
}

}  // namespace
