#pragma once
// The local advertising service: serves the game's own house ads with no network, here and in a
// browser. Full-screen and rewarded cards are interface overlays on top of the current scene
// (a canvas of their own, made and removed by the service, so screens need no code for them);
// the banner is a strip along the bottom of the screen that the scene's interface keeps clear of.
// While a card covers the screen the engine's AudioDevice is muted (its master gain, the
// player's volume, is kept for when the card closes), the scene beneath gets no touches and no
// keys, and the back key closes the card once it may be closed. A card stays up across a scene
// load until it is closed; game time runs on beneath it. Each ad covers the screen once, and
// only one card covers it at a time (can-show says no to the rest).
//
// It behaves like a network service: a load answers after a delay, sometimes with no ad and
// sometimes with an error. Outcomes and due times are decided when a load is asked for, in game
// time, from the service's own seeded generator, so a run with the same seed and inputs sees the
// same answers on the same frames. The answers themselves are raised on a worker thread, which
// hands them through a locked queue to the frame loop; the loop delivers them in its
// advertising-notification phase once they are due (waiting for the worker, which answers at
// once, should it lag behind the due time), and drops those whose receiver is gone.
//
// Overlay widget paths (for tests and scripts):
//   AdOverlay                   the card's canvas; shown while a card covers the screen
//   AdOverlay/Card/Close        the close button (a full-screen card's works after a few seconds)
//   AdOverlay/Card/Countdown    the countdown label ("Reward in 7 s", "Reward earned",
//                               "Close in 2 s", then empty)
//   AdBanner                    the banner's canvas, AdBanner/Strip/Text its text

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ads/ads.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/random.h"

namespace engine {

class AdBannerStrip;
class AdOverlay;
class Scene;

// What the loads asked for from now on answer. Set by --ads, the settings file and scripts.
struct LocalAdConfig {
  bool enabled = true;   // off: every load answers with no ad and no banner is shown
  float fill = 0.9f;     // chance that a load without error delivers an ad, 0..1
  float delay = 1.0f;    // mean seconds of game time a load takes (each one 0.5 to 1.5 times it)
  float errors = 0.05f;  // chance that a load fails with an error, 0..1
};

// Reads "on", "off" or comma-separated "fill=F", "delay=S", "errors=E" (any of them, in any
// order; the rest keep `base`'s values; "on" with them is allowed). A bad text returns empty and
// puts a reason naming the part and the value in *why.
std::optional<LocalAdConfig> parseLocalAdConfig(std::string_view text, const LocalAdConfig& base,
                                                std::string* why);
// The same text parseLocalAdConfig reads, e.g. "fill=0.9,delay=1,errors=0.05" or "off".
std::string formatLocalAdConfig(const LocalAdConfig& config);

// One house ad: what a card or the banner says.
struct HouseAd {
  std::string title;                       // UTF-8, one line
  std::string text;                        // UTF-8, a sentence or two
  std::string action;                      // UTF-8, the few words on the card's action badge
  Color color{0.10f, 0.35f, 0.75f, 1.0f};  // the card's accent colour
};

struct LocalAdSettings {
  LocalAdConfig config;
  uint64_t seed = 1;  // the service's own generator (not the game's)
  // false: answers are raised inline, for a build without threads (a browser without them).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  bool workerThread = false;
#else
  bool workerThread = true;
#endif
  float fullScreenCloseAfter = 3.0f;  // seconds until a full-screen card can be closed, 0..5
  float rewardedSeconds = 10.0f;      // seconds a rewarded card must be watched, positive
  std::vector<HouseAd> ads;           // empty: the built-in ones
};

class LocalAdService final : public AdService, public NotificationSource {
 public:
  // The service's published test units: every other unit identifier fails to load.
  static AdUnits testUnits();
  // The ads it serves when the settings name none.
  static std::vector<HouseAd> builtInAds();

  // Registers with `engine`'s notification phase; the engine must outlive the service. Bad
  // settings are a broken promise (check outside input with parseLocalAdConfig first).
  explicit LocalAdService(Engine& engine, const LocalAdSettings& settings = {});
  ~LocalAdService() override;
  LocalAdService(const LocalAdService&) = delete;
  LocalAdService& operator=(const LocalAdService&) = delete;

  // --- AdService ---
  void initialize(Behaviour& receiver, std::function<void()> done) override;
  void loadFullScreen(const std::string& unitId, const AdRequest& request, Behaviour& receiver,
                      FullScreenLoaded done) override;
  bool canShow(FullScreenAd ad) const override;
  void show(FullScreenAd ad) override;
  void loadRewarded(const std::string& unitId, const AdRequest& request, Behaviour& receiver,
                    RewardedLoaded done) override;
  bool canShow(RewardedAd ad) const override;
  void show(RewardedAd ad, Behaviour& receiver, RewardEarned earned) override;
  BannerView createBanner(const std::string& unitId, BannerSize size,
                          BannerPosition position) override;
  void loadBanner(BannerView view, const AdRequest& request) override;
  void destroyBanner(BannerView view) override;

  // --- NotificationSource ---
  void deliverDue(double now) override;
  void sceneLoaded(Scene& scene) override;

  // --- Configuration and inspection (host, scripts, tests) ---
  // The configuration of loads asked for from now on; loads already asked for keep theirs.
  void configure(const LocalAdConfig& config) { settings_.config = config; }
  const LocalAdConfig& config() const { return settings_.config; }
  enum class Outcome { Ad, NoAd, Error, ErrorWithAd };
  // The next load answers this way (and after its usual delay), whatever the configuration.
  void forceNextOutcome(Outcome outcome) { forced_ = outcome; }
  // True while a full-screen or rewarded card covers the screen.
  bool covering() const;
  // Loads asked for and not yet delivered (or dropped).
  size_t pendingAnswers() const { return pending_.size(); }
  // Notifications dropped because their receiver was gone.
  int droppedNotifications() const { return dropped_; }
  // The banner's text as shown now; empty when no banner is on screen.
  std::string bannerText() const;
  // Banner views alive (created and not destroyed).
  int bannerViews() const { return static_cast<int>(banners_.size()); }

 private:
  friend class AdOverlay;
  enum class Kind { Init, FullScreen, Rewarded, Banner, Reward };
  struct Job {  // main thread -> worker
    uint64_t seq;
    Kind kind;
    Outcome outcome;
    int adIndex;
    std::string unitId;
  };
  struct Answer {  // worker -> main thread
    uint64_t seq = 0;
    bool hasAd = false;
    int adIndex = 0;  // which house ad, with hasAd
    std::optional<AdError> error;
  };
  struct Pending {  // main thread only: who hears the answer, and when
    uint64_t seq;
    double due;  // game time
    Kind kind;
    WeakRef<Behaviour> receiver;
    std::function<void(const Answer&)> deliver;
  };
  struct AdRecord {
    Kind kind;
    int adIndex;
    bool shown = false;  // each ad covers the screen once
  };
  struct Banner {
    std::string unitId;
    std::optional<int> adIndex;  // the banner showing; empty until a load delivers one
  };
  // The card on screen (at most one): its ad, who hears the reward, and its overlay.
  struct Card {
    uint64_t adId = 0;
    int adIndex = 0;
    bool rewarded = false;
    WeakRef<Behaviour> receiver;
    RewardEarned earned;
    WeakRef<AdOverlay> overlay;  // this scene's; a scene load takes it and a new one is made
    float remaining = 0.0f;      // countdown left, seconds of game time
    bool rewardRaised = false;
  };

  Outcome decide();
  double loadDelay();
  uint64_t ask(Kind kind, const std::string& unitId, Outcome outcome, double delay,
               WeakRef<Behaviour> receiver, std::function<void(const Answer&)> deliver);
  Answer raise(const Job& job);  // what the worker does with a job
  void workerLoop();
  void post(Job job);
  bool takeAnswer(uint64_t seq, Answer* out);
  bool showable(uint64_t id, Kind kind) const;
  void openCard(uint64_t adId, WeakRef<Behaviour> receiver, RewardEarned earned);
  // AdOverlay's calls.
  void tickCard(AdOverlay& overlay, float dt);
  void closeCard(AdOverlay& overlay);
  void overlayGone(AdOverlay& overlay);
  AdOverlay& overlayIn(Scene& scene);
  AdOverlay& buildOverlay(Scene& scene);
  void fillCard(AdOverlay& overlay);
  // Puts the card and the banner on the current scene's screen as the state says.
  void refreshVisuals();
  // Lets go of the screen, the sound and the keyboard (the service is going).
  void detachVisuals();

  Engine* engine_;
  LocalAdSettings settings_;
  Random random_;
  std::optional<Outcome> forced_;
  uint64_t nextSeq_ = 1;
  uint64_t nextId_ = 1;
  std::vector<Pending> pending_;  // in the order asked
  std::map<uint64_t, Answer> arrived_;
  std::map<uint64_t, AdRecord> ads_;
  std::map<uint64_t, Banner> banners_;
  uint64_t bannerShown_ = 0;  // the view whose banner is on screen
  int dropped_ = 0;
  std::optional<Card> card_;
  std::vector<WeakRef<AdOverlay>> overlays_;          // one per scene that showed a card
  std::vector<WeakRef<AdBannerStrip>> bannerStrips_;  // one per scene that showed a banner
  bool muting_ = false;  // the card on screen muted the engine's audio device

  // Worker thread and its two queues.
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable jobsReady_;
  std::condition_variable answersReady_;
  std::deque<Job> jobs_;
  std::deque<Answer> answers_;
  bool stopping_ = false;
};

}  // namespace engine
