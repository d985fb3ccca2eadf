#include "platform/ads/local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/audio.h"
#include "platform/core/behaviour.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace engine {

namespace {

constexpr const char* kFullScreenUnit = "house-test/full-screen";
constexpr const char* kRewardedUnit = "house-test/rewarded";
constexpr const char* kBannerUnit = "house-test/banner";

constexpr int kCodeUnknownUnit = 1;
constexpr int kCodeNetwork = 2;

}  // namespace

// ------------------------------------------------------------------------------------ overlay

// The card on screen: a canvas over everything with a dimmed backdrop that swallows touches, the
// card with its picture and texts, a countdown and a close button. One per scene, made the first
// time a card is shown there and reused after; the service fills it and drives its countdown.
struct AdOverlayParts {
  Image& accent;  // header band
  Image& body;    // the bus of the picture
  Label& badge;
  Label& title;
  Label& text;
  Label& countdown;
  ScrollBar& progress;
  Button& close;
};

class AdOverlay : public Behaviour {
 public:
  AdOverlay(LocalAdService& service, const AdOverlayParts& made)
      : service_(&service), parts(made) {}
  ~AdOverlay() override {
    if (service_) service_->overlayGone(*this);
  }
  const OperationTable& operations() const override {
    static const OperationTable table = OperationTable::of<AdOverlay>({{"Close", &AdOverlay::Close}});
    return table;
  }
  void onFrame() override {
    if (service_) service_->tickCard(*this, time().deltaTime);
  }
  // The close button.
  void Close() {
    if (service_) service_->closeCard(*this);
  }

  LocalAdService* service_;
  AdOverlayParts parts;
};

namespace {

SceneObject& child(SceneObject& parent, const std::string& name, const Layout& layout) {
  SceneObject& o = parent.scene().createObject(name, &parent);
  o.addComponent<UiRect>(layout);
  return o;
}

Image& block(SceneObject& parent, const std::string& name, const Layout& layout, Color tint) {
  ImageSettings s;
  s.tint = tint;
  return child(parent, name, layout).addComponent<Image>(s);
}

Label& text(SceneObject& parent, const std::string& name, const Layout& layout, float size,
            Color color, TextAlign align, bool wrap = false) {
  LabelSettings s;
  s.fontSize = size;
  s.color = color;
  s.align = align;
  s.wrap = wrap;
  return child(parent, name, layout).addComponent<Label>(s);
}

}  // namespace

// ------------------------------------------------------------------------------------ service

AdUnits LocalAdService::testUnits() {
  return AdUnits{kFullScreenUnit, kRewardedUnit, kBannerUnit, "otobus"};
}

std::vector<HouseAd> LocalAdService::builtInAds() {
  return {
      {"Korvanta: six buses", "From the city midibus to the articulated giant: earn fares, buy them all in the garage.",
       Color(0.85f, 0.20f, 0.15f, 1.0f)},
      {"New line every week", "Night routes in the rain, school runs at dawn. Pick a line and drive it.",
       Color(0.10f, 0.45f, 0.80f, 1.0f)},
      {"Drive safe, earn more", "Stop inside the zone, open the doors, no crashes: the finish panel pays the bonus.",
       Color(0.15f, 0.60f, 0.30f, 1.0f)},
  };
}

LocalAdService::LocalAdService(Engine& engine, const LocalAdSettings& settings)
    : engine_(&engine), settings_(settings), random_(settings.seed) {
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
  if (settings_.workerThread) worker_ = std::thread([this] { workerLoop(); });
}

LocalAdService::~LocalAdService() {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    jobsReady_.notify_all();
    worker_.join();
  }
  engine_->removeNotificationSource(*this);
  // Overlays that outlive us (their scene is still up) must not call back.
  for (const auto& o : overlays_)
    if (AdOverlay* overlay = o.get()) overlay->service_ = nullptr;
  if (gainBeforeMute_)
    if (auto* audio = engine_->findService<AudioDevice>()) audio->setMasterGain(*gainBeforeMute_);
}

// --- the worker side

void LocalAdService::workerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Answer answer = raise(job);
    lock.lock();
    answers_.push_back(std::move(answer));
    answersReady_.notify_all();
  }
}

LocalAdService::Answer LocalAdService::raise(const Job& job) {
  Answer a;
  a.seq = job.seq;
  if (job.kind == Kind::Init || job.kind == Kind::Reward) return a;
  const char* expected = job.kind == Kind::FullScreen ? kFullScreenUnit
                         : job.kind == Kind::Rewarded ? kRewardedUnit
                                                      : kBannerUnit;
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
    case Outcome::ErrorWithAd:
      a.hasAd = true;
      a.error = AdError{kCodeNetwork, "network unreachable"};
      break;
  }
  a.adIndex = job.adIndex;
  return a;
}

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
  if (forced_) {
    const Outcome o = *forced_;
    forced_.reset();
    return o;
  }
  const LocalAdConfig& c = settings_.config;
  if (!c.enabled) return Outcome::NoAd;
  if (c.errors >= 1.0f || e < c.errors) return Outcome::Error;
  return c.fill >= 1.0f || f < c.fill ? Outcome::Ad : Outcome::NoAd;
}

double LocalAdService::loadDelay() {
  return static_cast<double>(settings_.config.delay * random_.range(0.5f, 1.5f));
}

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
  const Outcome outcome = decide();
  ask(Kind::FullScreen, unitId, outcome, loadDelay(), receiver.weak<Behaviour>(),
      [this, done = std::move(done)](const Answer& a) {
        FullScreenAd ad;
        if (a.hasAd) {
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

bool LocalAdService::showable(uint64_t id, Kind kind) const {
  if (card_ || !engine_->scene()) return false;
  auto it = ads_.find(id);
  return it != ads_.end() && it->second.kind == kind && !it->second.shown;
}

bool LocalAdService::canShow(FullScreenAd ad) const { return showable(ad.id, Kind::FullScreen); }
bool LocalAdService::canShow(RewardedAd ad) const { return showable(ad.id, Kind::Rewarded); }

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
        auto b = banners_.find(id);
        if (b == banners_.end() || a.error || !a.hasAd) return;  // destroyed, or nothing came
        b->second.adIndex = a.adIndex;
        bannerShown_ = id;
        refreshVisuals();
      });
}

void LocalAdService::destroyBanner(BannerView view) {
  if (banners_.erase(view.id) == 0) return;
  if (bannerShown_ == view.id) bannerShown_ = 0;
  refreshVisuals();
}

void LocalAdService::deliverDue(double now) {
  refreshVisuals();
  {
    std::lock_guard lock(mutex_);
    for (Answer& a : answers_) arrived_.emplace(a.seq, std::move(a));
    answers_.clear();
  }
  // Take the due ones out first: what they ask for waits for the next frame.
  std::vector<Pending> due;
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

// --- cards

bool LocalAdService::covering() const { return card_.has_value(); }

void LocalAdService::openCard(uint64_t adId, WeakRef<Behaviour> receiver, RewardEarned earned) {
  AdRecord& record = ads_.at(adId);
  record.shown = true;
  Card c;
  c.adId = adId;
  c.adIndex = record.adIndex;
  c.rewarded = record.kind == Kind::Rewarded;
  c.receiver = std::move(receiver);
  c.earned = std::move(earned);
  c.remaining = c.rewarded ? settings_.rewardedSeconds : settings_.fullScreenCloseAfter;
  card_ = std::move(c);
  if (auto* audio = engine_->findService<AudioDevice>()) {
    if (!gainBeforeMute_) gainBeforeMute_ = audio->masterGain();
    audio->setMasterGain(0.0f);
  }
  refreshVisuals();
}

void LocalAdService::tickCard(AdOverlay& overlay, float dt) {
  if (!card_ || card_->overlay.get() != &overlay) return;
  Card& c = *card_;
  if (c.remaining > 0.0f) {
    c.remaining = std::max(0.0f, c.remaining - dt);
    if (c.remaining == 0.0f && c.rewarded && !c.rewardRaised) {
      c.rewardRaised = true;
      // Raised like every other notification: through the worker, delivered in this frame's
      // notification phase.
      ask(Kind::Reward, {}, Outcome::NoAd, 0.0, c.receiver,
          [earned = c.earned](const Answer&) {
            if (earned) earned(AdReward{"reward", 1});
          });
    }
  }
  fillCard(overlay);
}

void LocalAdService::closeCard(AdOverlay& overlay) {
  if (!card_ || card_->overlay.get() != &overlay) return;
  if (!card_->rewarded && card_->remaining > 0.0f) return;  // not closable yet
  card_.reset();
  overlay.object().setActive(false);
  if (gainBeforeMute_) {
    if (auto* audio = engine_->findService<AudioDevice>()) audio->setMasterGain(*gainBeforeMute_);
    gainBeforeMute_.reset();
  }
}

void LocalAdService::overlayGone(AdOverlay& overlay) {
  std::erase_if(overlays_, [&](const WeakRef<AdOverlay>& o) {
    return !o.get() || o.get() == &overlay;
  });
}

AdOverlay& LocalAdService::overlayIn(Scene& scene) {
  for (const auto& o : overlays_)
    if (AdOverlay* overlay = o.get(); overlay && &overlay->scene() == &scene) return *overlay;
  AdOverlay& made = buildOverlay(scene);
  overlays_.push_back(made.weak<AdOverlay>());
  return made;
}

AdOverlay& LocalAdService::buildOverlay(Scene& scene) {
  CanvasSettings cs;
  cs.sortOrder = 100000;
  cs.fullWindow = true;
  SceneObject& root = scene.createObject("AdOverlay");
  root.setActive(false);
  root.addComponent<Canvas>(cs);
  ImageSettings dim;
  dim.tint = Color(0.0f, 0.0f, 0.0f, 0.82f);
  dim.blocksTouches = true;
  child(root, "Backdrop", Layout::fill()).addComponent<Image>(dim);

  ImageSettings cardLook;
  cardLook.tint = Color(0.97f, 0.97f, 0.95f, 1.0f);
  cardLook.blocksTouches = true;
  SceneObject& card = child(root, "Card", Layout::at({0.5f, 0.5f}, {0, 0}, {820, 520}));
  card.addComponent<Image>(cardLook);
  Image& accent = block(card, "Header", Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 150}}, Color(1));
  Label& badge = text(card, "Badge", Layout::at({0, 0}, {24, 14}, {300, 30}), 22,
                      Color(1, 1, 1, 0.85f), TextAlign::Left);
  Label& title = text(card, "Title", Layout::at({0, 0}, {24, 56}, {640, 70}), 50, Color(1),
                      TextAlign::Left);

  // The picture: a city bus in the ad's colour, made of plain blocks.
  SceneObject& pic = child(card, "Picture", Layout::at({0, 0}, {40, 190}, {300, 170}));
  block(pic, "Shadow", Layout{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 12}}, Color(0, 0, 0, 0.15f));
  Image& body = block(pic, "Body", Layout{{0, 0.05f}, {1, 0.85f}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
                      Color(1));
  for (int i = 0; i < 4; ++i)
    block(pic, "Window" + std::to_string(i),
          Layout::at({0, 0}, {18.0f + 60.0f * static_cast<float>(i), 26}, {48, 44}),
          Color(0.75f, 0.88f, 0.97f, 1.0f));
  block(pic, "Door", Layout::at({0, 0}, {258, 26}, {28, 108}), Color(0.2f, 0.25f, 0.3f, 1.0f));
  for (float x : {46.0f, 200.0f}) {
    block(pic, "Wheel", Layout::at({0, 0}, {x, 122}, {48, 48}), Color(0.12f, 0.12f, 0.12f, 1));
    block(pic, "Hub", Layout::at({0, 0}, {x + 16, 138}, {16, 16}), Color(0.7f, 0.7f, 0.7f, 1));
  }

  Label& body_text = text(card, "Text", Layout::at({0, 0}, {370, 185}, {420, 210}), 30,
                          Color(0.15f, 0.15f, 0.18f, 1.0f), TextAlign::TopLeft, true);
  Label& countdown = text(card, "Countdown", Layout::at({0, 1}, {24, -28}, {560, 40}), 28,
                          Color(0.3f, 0.3f, 0.35f, 1.0f), TextAlign::Left);
  ScrollBarSettings bar;
  bar.value = 0.0f;
  bar.handleSize = 0.0f;
  bar.interactable = false;
  bar.background = Color(0.85f, 0.85f, 0.85f, 1.0f);
  bar.handle = Color(0.95f, 0.65f, 0.1f, 1.0f);
  ScrollBar& progress = child(card, "Progress", Layout{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 10}})
                            .addComponent<ScrollBar>(bar);

  ButtonSettings bs;
  bs.normal = Color(0.1f, 0.1f, 0.1f, 0.75f);
  bs.pressed = Color(0.3f, 0.3f, 0.3f, 0.9f);
  bs.disabled = Color(0.1f, 0.1f, 0.1f, 0.3f);
  SceneObject& closeObj = child(card, "Close", Layout::at({1, 0}, {-16, 16}, {72, 72}));
  Button& close = closeObj.addComponent<Button>(bs);
  text(closeObj, "X", Layout::fill(), 48, Color(1), TextAlign::Centre);
  AdOverlay& o = root.addComponent<AdOverlay>(
      *this, AdOverlayParts{accent, body, badge, title, body_text, countdown, progress, close});
  close.onClick.bind(o, "Close");
  return o;
}

void LocalAdService::fillCard(AdOverlay& overlay) {
  const Card& c = *card_;
  AdOverlayParts& o = overlay.parts;
  const HouseAd& ad = settings_.ads.at(static_cast<size_t>(c.adIndex));
  o.accent.setTint(ad.color);
  o.body.setTint(ad.color);
  o.title.setText(ad.title);
  o.text.setText(ad.text);
  char line[64];
  const int secs = static_cast<int>(std::ceil(c.remaining));
  if (c.rewarded) {
    o.badge.setText("Rewarded ad");
    if (c.remaining > 0.0f) std::snprintf(line, sizeof line, "Reward in %d s", secs);
    else std::snprintf(line, sizeof line, "Reward earned");
    o.close.setInteractable(true);
    o.progress.object().setActive(true);
    o.progress.setHandleSize(1.0f - c.remaining / settings_.rewardedSeconds);
  } else {
    o.badge.setText("Ad");
    if (c.remaining > 0.0f) std::snprintf(line, sizeof line, "Close in %d s", secs);
    else line[0] = '\0';
    o.close.setInteractable(c.remaining <= 0.0f);
    o.progress.object().setActive(false);
  }
  o.countdown.setText(line);
}

// --- banner

namespace {

// The banner's height for a window: a phone banner's share of the screen, never tiny.
float bannerHeight(Vec2 screen) { return std::max(40.0f, std::round(screen.y * 0.09f)); }

}  // namespace

std::string LocalAdService::bannerText() const {
  auto it = banners_.find(bannerShown_);
  if (!settings_.config.enabled || it == banners_.end() || !it->second.adIndex) return {};
  return settings_.ads.at(static_cast<size_t>(*it->second.adIndex)).title;
}

// The banner strip of one scene: a canvas of its own over the strip that the scene's other
// canvases keep clear of.
class AdBannerStrip : public Component {
 public:
  AdBannerStrip(UiRect& strip, Image& accent, Label& label)
      : strip_(&strip), accent_(&accent), label_(&label) {}
  void fill(const HouseAd& ad, float height, float scale) {
    strip_->layout.size.y = height / scale;
    label_->setFontSize(std::min(30.0f, height / scale * 0.5f));
    label_->setText(ad.title);
    accent_->setTint(ad.color);
  }

 private:
  UiRect* strip_;
  Image* accent_;
  Label* label_;
};

namespace {

AdBannerStrip& buildBanner(Scene& scene) {
  CanvasSettings cs;
  cs.sortOrder = 90000;
  cs.fullWindow = true;
  SceneObject& root = scene.createObject("AdBanner");
  root.setActive(false);
  root.addComponent<Canvas>(cs);
  ImageSettings look;
  look.tint = Color(0.08f, 0.09f, 0.12f, 1.0f);
  look.blocksTouches = true;
  SceneObject& strip = child(root, "Strip", Layout{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 64}});
  strip.addComponent<Image>(look);
  Image& accent = block(strip, "Accent", Layout{{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {12, 0}}, Color(1));
  Label& label = text(strip, "Text", Layout::fill(8), 30, Color(1), TextAlign::Centre);
  UiRect* rect = strip.getComponent<UiRect>();
  KV_CHECK(rect != nullptr, "banner strip without a rect");
  return root.addComponent<AdBannerStrip>(*rect, accent, label);
}

}  // namespace

void LocalAdService::refreshVisuals() {
  Scene* scene = engine_->scene();
  if (!scene) return;
  // The card follows the game into a new scene: a scene load takes the old overlay with it.
  if (card_) {
    AdOverlay* o = card_->overlay.get();
    if (!o) {
      o = &overlayIn(*scene);
      card_->overlay = o->weak<AdOverlay>();
    }
    fillCard(*o);
    o->object().setActive(true);
  }
  // The banner: one strip per scene, shown while a view holds a delivered banner.
  auto it = banners_.find(bannerShown_);
  const bool showing = settings_.config.enabled && it != banners_.end() && it->second.adIndex;
  AdBannerStrip* strip = nullptr;
  for (const auto& b : bannerStrips_)
    if (AdBannerStrip* s = b.get(); s && &s->scene() == scene) strip = s;
  if (!showing) {
    if (strip) strip->object().setActive(false);
    if (UiSystem* ui = scene->findSystem<UiSystem>()) ui->setBottomInset(0.0f);
    return;
  }
  if (!strip) {
    strip = &buildBanner(*scene);
    bannerStrips_.push_back(strip->weak<AdBannerStrip>());
  }
  UiSystem& ui = scene->system<UiSystem>();
  const Vec2 screen = ui.screenSize();
  const float h = bannerHeight(screen);
  const float scale = strip->object().getComponent<Canvas>()
                          ? strip->object().getComponent<Canvas>()->scaleFor(screen)
                          : 1.0f;
  strip->fill(settings_.ads.at(static_cast<size_t>(*it->second.adIndex)), h, scale);
  strip->object().setActive(true);
  ui.setBottomInset(h);
}

}  // namespace engine
