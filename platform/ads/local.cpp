/*
 * Serves house ads in the asynchronous steps of a network service. A load on the loop thread draws
 * its outcome, delay and ad index, files a Pending entry and posts a Job; raise turns the job into
 * an Answer, on the worker or inline. Later deliverDue matches answers to due entries by sequence
 * number and runs their callbacks on the loop thread, which is where ad ids and banner contents
 * get recorded. With a worker running, the two queues and the stop flag are shared under mutex_,
 * and the worker touches no other state of the service.
 */
#include "platform/ads/local.h"

#include <algorithm>
#include <cmath>

#include "platform/core/behaviour.h"

namespace engine {

namespace {

constexpr const char* kFullScreenUnit = "house-test/full-screen";
constexpr const char* kRewardedUnit = "house-test/rewarded";
constexpr const char* kBannerUnit = "house-test/banner";

constexpr int kCodeUnknownUnit = 1;
constexpr int kCodeNetwork = 2;

}  // namespace

// ------------------------------------------------------------------------------------ service

AdUnits LocalAdService::testUnits() {
  return AdUnits{kFullScreenUnit, kRewardedUnit, kBannerUnit, "city bus"};
}

std::vector<HouseAd> LocalAdService::builtInAds() {
  return {
      {"Korvanta: six buses",
       "From the city midibus to the articulated giant: earn fares, buy them all in the garage.",
       "Open the garage", Color(0.85f, 0.20f, 0.15f, 1.0f)},
      {"New line every week",
       "Night routes in the rain, school runs at dawn. Pick a line and drive it.", "Pick a line",
       Color(0.10f, 0.45f, 0.80f, 1.0f)},
      {"Drive safe, earn more",
       "Stop inside the zone, open the doors, no crashes: the finish panel pays the bonus.",
       "Drive now", Color(0.15f, 0.60f, 0.30f, 1.0f)},
  };
}

LocalAdService::LocalAdService(Engine& engine, const LocalAdSettings& settings)
    : engine_(&engine), settings_(settings), random_(settings.seed) {
  // The checks precede both the registration and the thread start, so settings that fail them
  // leave nothing to undo.
  KV_CHECK(settings.config.fill >= 0.0f && settings.config.fill <= 1.0f, "ads: fill outside 0..1");
  KV_CHECK(settings.config.errors >= 0.0f && settings.config.errors <= 1.0f,
           "ads: errors outside 0..1");
  KV_CHECK(settings.config.delay >= 0.0f && std::isfinite(settings.config.delay),
           "ads: delay must be finite and not negative");
  KV_CHECK(settings.fullScreenCloseAfter >= 0.0f && settings.fullScreenCloseAfter <= 5.0f,
           "ads: a full-screen card must be closable within 5 s");
  KV_CHECK(settings.rewardedSeconds > 0.0f, "ads: rewardedSeconds must be positive");
  if (settings_.ads.empty()) settings_.ads = builtInAds();
  engine.addNotificationSource(*this);
  // Started in the body, after every member exists: worker_ is declared ahead of the mutex, the
  // condition variables and the queues, so a thread started in the initializer list could use them
  // before they are constructed.
  if (settings_.workerThread) worker_ = std::thread([this] { workerLoop(); });
}

// Joins the worker before any member goes away, since it uses the mutex and queues, and destroying
// a joinable std::thread ends the program. Jobs still queued are abandoned and pending callbacks
// never run.
LocalAdService::~LocalAdService() {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock so that the worker cannot test its condition, miss the notification and
      // then sleep for good.
      stopping_ = true;
    }
    jobsReady_.notify_all();
    worker_.join();
  }
  engine_->removeNotificationSource(*this);
  detachVisuals();
}

// --- the worker side

void LocalAdService::workerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Stopping wins over queued work, so the destructor waits for one job at most.
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // The lock is dropped while the answer is made, so the loop thread can go on posting jobs and
    // collecting answers meanwhile.
    lock.unlock();
    Answer answer = raise(job);
    lock.lock();
    answers_.push_back(std::move(answer));
    answersReady_.notify_all();
  }
}

// Depends on the job and the file's constants alone, which is why it can run without the lock on
// either thread. The outcome was already drawn by the loop thread; no random number may be drawn
// here, or results would depend on thread timing.
LocalAdService::Answer LocalAdService::raise(const Job& job) {
  Answer a;
  a.seq = job.seq;
  if (job.kind == Kind::Init || job.kind == Kind::Reward) return a;
  const char* expected = job.kind == Kind::FullScreen ? kFullScreenUnit
                         : job.kind == Kind::Rewarded ? kRewardedUnit
                                                      : kBannerUnit;
  // A wrong unit overrides the drawn outcome, even a forced one: the answer carries an error and
  // no ad.
  if (job.unitId != expected) {
    a.error = AdError{kCodeUnknownUnit, "unknown ad unit \"" + job.unitId +
                                            "\"; this service serves \"" + expected + "\""};
    return a;
  }
  switch (job.outcome) {
    case Outcome::Ad:
      a.hasAd = true;
      break;
    case Outcome::NoAd:
      break;
    case Outcome::Error:
      a.error = AdError{kCodeNetwork, "network unreachable"};
      break;
    // Both parts are set on purpose: the load callback receives a registered ad together with an
    // error, while a banner treats the same answer as a failure.
    case Outcome::ErrorWithAd:
      a.hasAd = true;
      a.error = AdError{kCodeNetwork, "network unreachable"};
      break;
  }
  a.adIndex = job.adIndex;
  return a;
}

// Without a worker there is a single thread, so answers_ is filled without the lock. The answer
// still waits in the queue until its due time, which gives both modes the same delivery.
void LocalAdService::post(Job job) {
  if (!worker_.joinable()) {
    answers_.push_back(raise(job));  // no thread: the answer is ready at once
    return;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  jobsReady_.notify_one();
}

// Moves the answer for seq into *out, waiting for the worker if needed. arrived_ belongs to the
// loop thread, so the first lookup needs no lock. Answers to other loads that turn up during the
// wait are kept in arrived_ for their own turn. Without a worker the wait ends at once, and false
// means there is no such answer.
bool LocalAdService::takeAnswer(uint64_t seq, Answer* out) {
  auto it = arrived_.find(seq);
  if (it == arrived_.end()) {
    // Due but not handed over yet: the worker answers at once, so this wait is short; waiting
    // keeps what the game sees tied to game time rather than to the thread's pace.
    std::unique_lock lock(mutex_);
    answersReady_.wait(lock, [&] {
      for (Answer& a : answers_) arrived_.emplace(a.seq, std::move(a));
      answers_.clear();
      return arrived_.count(seq) != 0 || !worker_.joinable();
    });
    it = arrived_.find(seq);
    if (it == arrived_.end()) return false;
  }
  *out = std::move(it->second);
  arrived_.erase(it);
  return true;
}

// --- the loop side

LocalAdService::Outcome LocalAdService::decide() {
  // Every load draws the same numbers, whatever the configuration, so changing one setting
  // mid-run leaves the rest of the sequence alone.
  const float e = random_.value();
  const float f = random_.value();
  // A forced outcome serves one load and outranks even a disabled configuration. It is tested
  // after both draws so that forcing does not shift the random sequence.
  if (forced_) {
    const Outcome o = *forced_;
    forced_.reset();
    return o;
  }
  const LocalAdConfig& c = settings_.config;
  if (!c.enabled) return Outcome::NoAd;
  // With errors 0.05 and fill 0.9, e = 0.03 is an error; e = 0.4 goes on to the fill test, where f
  // = 0.5 gives an ad and f = 0.95 none. The tests against 1 make a full chance certain whatever
  // number is drawn.
  if (c.errors >= 1.0f || e < c.errors) return Outcome::Error;
  return c.fill >= 1.0f || f < c.fill ? Outcome::Ad : Outcome::NoAd;
}

double LocalAdService::loadDelay() {
  return static_cast<double>(settings_.config.delay * random_.range(0.5f, 1.5f));
}

// Files who hears the answer and when, then hands the question to the worker. The ad index is
// drawn for every kind and outcome, which keeps the number of draws per load constant. A delay of
// 1.2 asked for at game time 10 falls due at 11.2.
uint64_t LocalAdService::ask(Kind kind, const std::string& unitId, Outcome outcome, double delay,
                             WeakRef<Behaviour> receiver,
                             std::function<void(const Answer&)> deliver) {
  const uint64_t seq = nextSeq_++;
  const int adIndex =
      random_.range(0, static_cast<int>(settings_.ads.size()));  // which house ad, if any
  pending_.push_back(
      Pending{seq, engine_->clock().time + delay, kind, std::move(receiver), std::move(deliver)});
  post(Job{seq, kind, outcome, adIndex, unitId});
  return seq;
}

void LocalAdService::initialize(Behaviour& receiver, std::function<void()> done) {
  ask(Kind::Init, {}, Outcome::NoAd, 0.1, receiver.weak<Behaviour>(),
      [done = std::move(done)](const Answer&) {
        if (done) done();
      });
}

void LocalAdService::loadFullScreen(const std::string& unitId, const AdRequest& /*request*/,
                                    Behaviour& receiver, FullScreenLoaded done) {
  // Decided in its own statement so that the draws keep one order: error, fill, delay, ad index.
  // Inside the argument list, the order of decide and loadDelay would be up to the compiler.
  const Outcome outcome = decide();
  ask(Kind::FullScreen, unitId, outcome, loadDelay(), receiver.weak<Behaviour>(),
      [this, done = std::move(done)](const Answer& a) {
        FullScreenAd ad;
        if (a.hasAd) {
          // The id comes into being on delivery, not on request, and is taken from the counter
          // that banners use too, so an ad and a banner never share one. Counting starts at 1.
          ad.id = nextId_++;
          ads_[ad.id] = AdRecord{Kind::FullScreen, a.adIndex};
        }
        if (done) done(ad, a.error);
      });
}

void LocalAdService::loadRewarded(const std::string& unitId, const AdRequest& /*request*/,
                                  Behaviour& receiver, RewardedLoaded done) {
  const Outcome outcome = decide();
  ask(Kind::Rewarded, unitId, outcome, loadDelay(), receiver.weak<Behaviour>(),
      [this, done = std::move(done)](const Answer& a) {
        RewardedAd ad;
        if (a.hasAd) {
          ad.id = nextId_++;
          ads_[ad.id] = AdRecord{Kind::Rewarded, a.adIndex};
        }
        if (done) done(ad, a.error);
      });
}

// Refuses while a card is up, without a scene, and for an id that is unknown, already shown or of
// the other kind; a full-screen id cannot be passed off as a rewarded one.
bool LocalAdService::showable(uint64_t id, Kind kind) const {
  if (card_ || !engine_->scene()) return false;
  auto it = ads_.find(id);
  return it != ads_.end() && it->second.kind == kind && !it->second.shown;
}

bool LocalAdService::canShow(FullScreenAd ad) const {
  return showable(ad.id, Kind::FullScreen);
}
bool LocalAdService::canShow(RewardedAd ad) const {
  return showable(ad.id, Kind::Rewarded);
}

void LocalAdService::show(FullScreenAd ad) {
  if (!canShow(ad)) return;
  openCard(ad.id, {}, {});
}

void LocalAdService::show(RewardedAd ad, Behaviour& receiver, RewardEarned earned) {
  if (!canShow(ad)) return;
  openCard(ad.id, receiver.weak<Behaviour>(), std::move(earned));
}

BannerView LocalAdService::createBanner(const std::string& unitId, BannerSize /*size*/,
                                        BannerPosition /*position*/) {
  const BannerView view{nextId_++};
  banners_[view.id] = Banner{unitId, std::nullopt};
  return view;
}

void LocalAdService::loadBanner(BannerView view, const AdRequest& /*request*/) {
  auto it = banners_.find(view.id);
  if (it == banners_.end()) return;
  const Outcome outcome = decide();
  // A banner answers the service, not the game: it lives as long as its view.
  ask(Kind::Banner, it->second.unitId, outcome, loadDelay(), {},
      [this, id = view.id](const Answer& a) {
        // Looked up again by id, because the view may have been destroyed while the load was
        // pending. A failed load returns before any change, so an ad delivered earlier stays in
        // place.
        auto b = banners_.find(id);
        if (b == banners_.end() || a.error || !a.hasAd) return;  // destroyed, or nothing came
        b->second.adIndex = a.adIndex;
        bannerShown_ = id;
        refreshVisuals();
      });
}

void LocalAdService::destroyBanner(BannerView view) {
  if (banners_.erase(view.id) == 0) return;
  // Ids start at 1, so 0 stands for no banner on screen.
  if (bannerShown_ == view.id) bannerShown_ = 0;
  refreshVisuals();
}

void LocalAdService::sceneLoaded(Scene& /*scene*/) {
  refreshVisuals();
}

// Runs once the frame's game time is known: collects the worker's answers, picks the entries due
// by now, and delivers them in order of due time, then of asking. Answers that arrived early stay
// in arrived_ until their entry is due.
void LocalAdService::deliverDue(double now) {
  refreshVisuals();
  {
    std::lock_guard lock(mutex_);
    for (Answer& a : answers_) arrived_.emplace(a.seq, std::move(a));
    answers_.clear();
  }
  // Take the due ones out first: what they ask for waits for the next frame.
  std::vector<Pending> due;
  // Callbacks may ask for further loads, which append to pending_; delivering while walking it
  // would invalidate the iterator.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (Pending& p : due) {
    Answer answer;
    // The answer is taken before the receiver is checked, so a dropped notification leaves nothing
    // behind in arrived_.
    if (!takeAnswer(p.seq, &answer)) continue;
    // Banner answers belong to the service; every other one to a behaviour that may be gone.
    const bool toService = p.kind == Kind::Banner;
    if (!toService && !p.receiver.get()) {
      ++dropped_;
      continue;
    }
    p.deliver(answer);
  }
}

}  // namespace engine
