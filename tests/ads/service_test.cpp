// The local ad service: answers after a delay from a worker thread, in game time; cards on
// screen with their countdowns, muting and close button; the banner strip.

#include <gtest/gtest.h>

#include <tuple>

#include "ads/ads_fixture.h"
#include "platform/core/log.h"

namespace {

using engine::AdError;
using engine::FullScreenAd;
using engine::LocalAdService;
using engine::RewardedAd;
using Outcome = LocalAdService::Outcome;
using testing_ads::AdsFixture;
using testing_ads::kFrame;

struct Heard {
  long frame = -1;
  uint64_t ad = 0;
  std::optional<AdError> error;
  int times = 0;
};

// Asks for a full-screen ad with the receiver of the current scene and records the answer.
void loadFullScreen(AdsFixture& f, Heard& h, const std::string& unit = "house-test/full-screen") {
  f.service->loadFullScreen(unit, {}, *f.receiver,
                            [&f, &h](FullScreenAd ad, std::optional<AdError> error) {
                              h.frame = static_cast<long>(f.engine.clock().frameCount);
                              h.ad = ad.id;
                              h.error = error;
                              ++h.times;
                            });
}

TEST(AdService, LoadsAnswerOnceAfterTheirDelayAsConfiguredOrForced) {
  struct Case {
    const char* name;
    engine::LocalAdConfig config;
    std::optional<Outcome> forced;
    std::string unit;
    bool ad;
    int errorCode;  // 0: none
  };
  const Case cases[] = {
      {"fill", {true, 1, 1, 0}, {}, "house-test/full-screen", true, 0},
      {"no fill", {true, 0, 1, 0}, {}, "house-test/full-screen", false, 0},
      {"errors", {true, 1, 1, 1}, {}, "house-test/full-screen", false, 2},
      {"off", {false, 1, 1, 0}, {}, "house-test/full-screen", false, 0},
      {"forced both", {true, 1, 1, 0}, Outcome::ErrorWithAd, "house-test/full-screen", true, 2},
      {"forced none", {true, 1, 1, 0}, Outcome::NoAd, "house-test/full-screen", false, 0},
      {"unknown unit", {true, 1, 1, 0}, {}, "someone-elses/unit", false, 1},
      {"rewarded unit", {true, 1, 1, 0}, {}, "house-test/rewarded", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdsFixture f;
    f.start();
    f.service->configure(c.config);
    if (c.forced) f.service->forceNextOutcome(*c.forced);
    Heard h;
    loadFullScreen(f, h, c.unit);
    f.seconds(0.49f);  // never before half the mean delay
    EXPECT_EQ(h.times, 0);
    f.seconds(1.1f);  // always by one and a half times it
    ASSERT_EQ(h.times, 1);
    EXPECT_EQ(h.ad != 0, c.ad);
    EXPECT_EQ(h.error ? h.error->code : 0, c.errorCode);
    if (c.errorCode == 1) {
      EXPECT_NE(h.error->message.find(c.unit), std::string::npos);
    }
    f.seconds(3.0f);
    EXPECT_EQ(h.times, 1);
    EXPECT_EQ(f.service->pendingAnswers(), 0u);
  }
}

// What the game sees depends on the seed and the frames alone, not on the worker's pace: the
// threaded service and one that answers inline agree frame for frame.
TEST(AdService, SameSeedSameAnswersOnTheSameFramesWithOrWithoutTheWorker) {
  auto run = [](bool thread, uint64_t seed) {
    engine::LocalAdSettings s;
    s.config = {true, 0.5f, 0.7f, 0.2f};
    s.seed = seed;
    s.workerThread = thread;
    AdsFixture f(s);
    f.start();
    std::vector<Heard> heard(24);
    for (size_t i = 0; i < heard.size(); ++i) {
      loadFullScreen(f, heard[i]);
      f.frames(3);
    }
    f.seconds(3.0f);
    std::vector<std::tuple<long, bool, int>> out;
    for (const Heard& h : heard) out.emplace_back(h.frame, h.ad != 0, h.error ? h.error->code : 0);
    return out;
  };
  const auto threaded = run(true, 11);
  EXPECT_EQ(threaded, run(false, 11));
  EXPECT_EQ(threaded, run(true, 11));
  EXPECT_NE(threaded, run(true, 12));
  // The mix is a real one: some ads, some empty answers, some errors.
  int ads = 0, errors = 0;
  for (const auto& [frame, ad, code] : threaded) {
    ads += ad;
    errors += code != 0;
  }
  EXPECT_GT(ads, 0);
  EXPECT_GT(errors, 0);
  EXPECT_LT(ads + errors, 24);
}

// Answers whose receiver's scene was unloaded reach nothing, with the worker still raising them
// (the receiver's record lives on the heap: a late delivery is a use after free under ASan).
TEST(AdService, AnswersForAnUnloadedSceneAreDropped) {
  AdsFixture f;
  f.start(0);
  std::vector<Heard> heard(40);
  for (Heard& h : heard) {
    Heard* slot = &h;
    engine::Behaviour& r = *f.receiver;
    auto* rec = f.receiver;
    f.service->loadRewarded("house-test/rewarded", {}, r,
                            [rec, slot](RewardedAd, std::optional<AdError>) {
                              rec->note("answer");  // would touch the dead receiver
                              ++slot->times;
                            });
    f.frames(1);
  }
  f.engine.loadSceneNow(1);
  f.seconds(2.0f);
  for (const Heard& h : heard) EXPECT_EQ(h.times, 0);
  EXPECT_EQ(f.service->droppedNotifications(), 40);
  EXPECT_EQ(f.service->pendingAnswers(), 0u);
  // The new scene's receiver is heard as usual.
  Heard fresh;
  loadFullScreen(f, fresh);
  f.seconds(2.0f);
  EXPECT_EQ(fresh.times, 1);
}

FullScreenAd loadedFullScreen(AdsFixture& f) {
  Heard h;
  loadFullScreen(f, h);
  f.seconds(2.0f);
  EXPECT_NE(h.ad, 0u);
  return FullScreenAd{h.ad};
}

RewardedAd loadedRewarded(AdsFixture& f) {
  RewardedAd got;
  f.service->loadRewarded("house-test/rewarded", {}, *f.receiver,
                          [&got](RewardedAd ad, std::optional<AdError>) { got = ad; });
  f.seconds(2.0f);
  EXPECT_TRUE(got);
  return got;
}

class Clicker : public engine::Behaviour {
 public:
  int clicks = 0;
  const engine::OperationTable& operations() const override {
    static const engine::OperationTable table =
        engine::OperationTable::of<Clicker>({{"Click", &Clicker::Click}});
    return table;
  }
  void Click() { ++clicks; }
};

// A finger on the scene's button under the card: the card takes it.
void touchCentre(AdsFixture& f) {
  const engine::Vec2 at = f.ui().screenSize() * 0.5f;
  f.ui().input().push(engine::PointerEvent{1, engine::PointerPhase::Down, at});
  f.ui().input().push(engine::PointerEvent{1, engine::PointerPhase::Up, at});
  f.frames(1);
}

TEST(AdService, FullScreenCardMutesTakesTouchesAndClosesOnlyAfterItsWait) {
  AdsFixture f;
  Clicker* clicker = nullptr;
  f.build = [&clicker](engine::Scene& s) {
    auto& canvas = s.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    auto& go = s.createObject("Go", &canvas);
    go.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 0.5f}, {0, 0}, {300, 100}));
    clicker = &go.addComponent<Clicker>();
    go.addComponent<engine::Button>().onClick.bind(*clicker, "Click");
  };
  f.start();
  touchCentre(f);
  ASSERT_EQ(clicker->clicks, 1);
  f.audio.setMasterGain(0.7f);
  const FullScreenAd ad = loadedFullScreen(f);
  const FullScreenAd other = loadedFullScreen(f);
  ASSERT_TRUE(f.service->canShow(ad));
  f.service->show(ad);
  f.frames(1);
  EXPECT_TRUE(f.service->covering());
  EXPECT_TRUE(f.shown("AdOverlay"));
  EXPECT_EQ(f.audio.outputGain(), 0.0f);
  f.audio.setMasterGain(0.6f);  // the player's volume changes under the card: still silent
  EXPECT_EQ(f.audio.outputGain(), 0.0f);
  EXPECT_FALSE(f.service->canShow(other));  // one card at a time
  EXPECT_EQ(f.text("AdOverlay/Card/Countdown"), "Close in 3 s");
  EXPECT_FALSE(f.ui().tap("AdOverlay/Card/Close"));  // not interactable yet
  touchCentre(f);
  EXPECT_EQ(clicker->clicks, 1);
  // Keys are the card's too: the scene reads none, and the back key does not close it yet.
  f.ui().input().push(engine::KeyEvent{engine::Key::Escape, true});
  f.ui().input().push(engine::KeyEvent{engine::Key::W, true});
  f.frames(1);
  EXPECT_FALSE(f.ui().keyHeld(engine::Key::W));
  EXPECT_TRUE(f.service->covering());
  f.seconds(3.0f);
  EXPECT_EQ(f.text("AdOverlay/Card/Countdown"), "");
  EXPECT_TRUE(f.ui().tap("AdOverlay/Card/Close"));
  EXPECT_FALSE(f.service->covering());
  EXPECT_TRUE(f.ui().keyHeld(engine::Key::W));
  EXPECT_FALSE(f.shown("AdOverlay"));
  EXPECT_EQ(f.audio.outputGain(), 0.6f);
  touchCentre(f);
  EXPECT_EQ(clicker->clicks, 2);
  EXPECT_FALSE(f.service->canShow(ad));  // an ad covers the screen once
  EXPECT_TRUE(f.service->canShow(other));
}

TEST(AdService, RewardedCardRewardsOnlyWhenWatchedToTheEnd) {
  for (bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "watched" : "closed early");
    AdsFixture f;
    f.start();
    const RewardedAd ad = loadedRewarded(f);
    int rewards = 0;
    long rewardFrame = -1;
    f.service->show(ad, *f.receiver, [&](const engine::AdReward&) {
      ++rewards;
      rewardFrame = static_cast<long>(f.engine.clock().frameCount);
    });
    f.frames(2);
    EXPECT_EQ(f.text("AdOverlay/Card/Countdown"), "Reward in 10 s");
    auto* close = f.ui().find<engine::Button>("AdOverlay/Card/Close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->interactable());
    f.seconds(watch ? 10.0f : 9.5f);
    EXPECT_EQ(f.text("AdOverlay/Card/Countdown"), watch ? "Reward earned" : "Reward in 1 s");
    const long closeFrame = static_cast<long>(f.engine.clock().frameCount);
    if (watch) {
      EXPECT_TRUE(f.ui().tap("AdOverlay/Card/Close"));
    } else {  // the back key closes a rewarded card at any time, as its button does
      f.ui().input().push(engine::KeyEvent{engine::Key::Escape, true});
      f.frames(1);
    }
    f.seconds(12.0f);
    EXPECT_EQ(rewards, watch ? 1 : 0);
    if (watch) {
      EXPECT_LT(rewardFrame, closeFrame);
    }
    EXPECT_FALSE(f.service->covering());
  }
}

TEST(AdService, CardFollowsTheGameIntoTheNextScene) {
  AdsFixture f;
  f.start(0);
  const FullScreenAd ad = loadedFullScreen(f);
  f.service->show(ad);
  f.frames(30);
  f.engine.loadSceneNow(1);
  EXPECT_TRUE(f.shown("AdOverlay"));  // before the new scene's first frame is drawn
  f.frames(1);
  EXPECT_TRUE(f.audio.muted());
  EXPECT_EQ(f.text("AdOverlay/Card/Countdown"), "Close in 3 s");  // 2.5 s left
  f.seconds(3.0f);
  EXPECT_TRUE(f.ui().tap("AdOverlay/Card/Close"));
  EXPECT_FALSE(f.audio.muted());
}

TEST(AdService, BannerStripKeepsTheInterfaceClearAndGoesWithItsView) {
  AdsFixture f;
  f.build = [](engine::Scene& s) {
    auto& canvas = s.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    auto& start = s.createObject("Start", &canvas);
    start.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 1.0f}, {0, 0}, {300, 90}));
    start.addComponent<engine::Button>();
  };
  f.start();
  const engine::Rect before = f.ui().rectOf(*f.scene().find("Canvas/Start"));
  const engine::BannerView view = f.service->createBanner(
      "house-test/banner", engine::BannerSize::ScreenWidth, engine::BannerPosition::Bottom);
  EXPECT_FALSE(f.shown("AdBanner"));  // created, nothing loaded yet
  f.service->loadBanner(view, {});
  f.seconds(2.0f);
  ASSERT_TRUE(f.shown("AdBanner"));
  EXPECT_FALSE(f.service->bannerText().empty());
  EXPECT_EQ(f.text("AdBanner/Strip/Text"), f.service->bannerText());
  const engine::Rect strip = f.ui().rectOf(*f.scene().find("AdBanner/Strip"));
  const engine::Rect button = f.ui().rectOf(*f.scene().find("Canvas/Start"));
  const engine::Vec2 screen = f.ui().screenSize();
  EXPECT_FLOAT_EQ(strip.y + strip.h, screen.y);
  EXPECT_FLOAT_EQ(strip.w, screen.x);
  EXPECT_GT(strip.h, 0.0f);
  EXPECT_LE(button.y + button.h, strip.y);  // the button moved up clear of the strip
  EXPECT_LT(button.y, before.y);
  // A tap on the strip never reaches the scene below.
  EXPECT_EQ(f.ui().drawList().back().widget->object().name(), "Text");

  // The banner stays on screen across a scene load, and the new scene keeps clear of it too.
  f.engine.loadSceneNow(1);
  EXPECT_TRUE(f.shown("AdBanner"));
  EXPECT_FLOAT_EQ(f.ui().bottomInset(), strip.h);
  EXPECT_LE(f.ui().rectOf(*f.scene().find("Canvas/Start")).y + button.h, strip.y);

  f.service->destroyBanner(view);
  f.service->destroyBanner(view);  // a dead handle is refused quietly
  f.frames(1);
  EXPECT_FALSE(f.shown("AdBanner"));
  EXPECT_EQ(f.ui().bottomInset(), 0.0f);
  EXPECT_EQ(f.service->bannerViews(), 0);
  EXPECT_EQ(f.ui().rectOf(*f.scene().find("Canvas/Start")).y, before.y);
}

TEST(AdService, ConfigurationTexts) {
  struct Case {
    const char* text;
    bool ok;
    engine::LocalAdConfig want;
    const char* reasonHas;
  };
  const engine::LocalAdConfig base{true, 0.9f, 1.0f, 0.05f};
  const Case cases[] = {
      {"on", true, base, ""},
      {"off", true, {false, 0.9f, 1.0f, 0.05f}, ""},
      {"fill=0.5,delay=2,errors=0.1", true, {true, 0.5f, 2.0f, 0.1f}, ""},
      {" errors=1 , fill=0 ", true, {true, 0.0f, 1.0f, 1.0f}, ""},
      {"on,delay=0", true, {true, 0.9f, 0.0f, 0.05f}, ""},
      {"", false, base, "empty"},
      {"fill=1.5", false, base, "fill is a chance from 0 to 1"},
      {"delay=-1", false, base, "delay is seconds"},
      {"fill=abc", false, base, "\"abc\" is not a number"},
      {"fill=nan", false, base, "is not a number"},
      {"speed=3", false, base, "unknown setting \"speed\""},
      {"maybe", false, base, "\"maybe\" is not on, off"},
      {"fill=0.5,", false, base, "\"\" is not on, off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto got = engine::parseLocalAdConfig(c.text, base, &why);
    ASSERT_EQ(got.has_value(), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(got->enabled, c.want.enabled);
      EXPECT_FLOAT_EQ(got->fill, c.want.fill);
      EXPECT_FLOAT_EQ(got->delay, c.want.delay);
      EXPECT_FLOAT_EQ(got->errors, c.want.errors);
    } else {
      EXPECT_NE(why.find(c.reasonHas), std::string::npos) << why;
    }
  }
}

}  // namespace

namespace {

class PhaseJournal : public engine::Behaviour {
 public:
  std::vector<std::string> journal;
  const engine::OperationTable& operations() const override {
    static const engine::OperationTable table =
        engine::OperationTable::of<PhaseJournal>({{"Later", &PhaseJournal::Later}});
    return table;
  }
  void Later() { journal.push_back("delayed call"); }
  void onFrame() override { journal.push_back("frame"); }
  void afterFrame() override { journal.push_back("after frame"); }
};

// Answers come in their own phase: after the frame's due delayed calls, before the after-frame
// hooks, in the order they were asked for.
TEST(AdService, AnswersArriveAfterTheDelayedCallsInAskedOrder) {
  engine::LocalAdSettings s = AdsFixture::quiet();
  s.config.delay = 0.0f;
  AdsFixture f(s);
  PhaseJournal* j = nullptr;
  f.build = [&j](engine::Scene& scene) {
    j = &scene.createObject("Journal").addComponent<PhaseJournal>();
  };
  f.start();
  j->journal.clear();
  j->callLater("Later", 0.0f);
  for (const char* name : {"first", "second"})
    f.service->loadFullScreen(
        "house-test/full-screen", {}, *j,
        [j, name](FullScreenAd, std::optional<AdError>) { j->journal.push_back(name); });
  f.frames(1);
  EXPECT_EQ(j->journal,
            (std::vector<std::string>{"frame", "delayed call", "first", "second", "after frame"}));
}

}  // namespace
