// The cards and the banner on screen: interface objects that the service makes in the current
// scene, fills from its state and carries into the next scene.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ads/local.h"
#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace engine {

// ------------------------------------------------------------------------------------ overlay

// The card on screen: a canvas over everything with a dimmed backdrop that swallows touches, the
// card with its picture and texts, a countdown and a close button. One per scene, made the first
// time a card is shown there and reused after; the service fills it and drives its countdown.
struct AdOverlayParts {
  Image& accent;  // header band
  Image& body;    // the bus of the picture
  Label& action;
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
    static const OperationTable table =
        OperationTable::of<AdOverlay>({{"Close", &AdOverlay::Close}});
    return table;
  }
  void onFrame() override {
    if (!service_) return;
    service_->tickCard(*this, time().deltaTime);
    // The back key closes the card once it may be closed, as the close button does.
    if (scene().system<UiSystem>().input().wentDown(Key::Escape)) Close();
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

// --- cards

bool LocalAdService::covering() const {
  return card_.has_value();
}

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
    audio->setMuted(true);
    muting_ = true;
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
      ask(Kind::Reward, {}, Outcome::NoAd, 0.0, c.receiver, [earned = c.earned](const Answer&) {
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
  overlay.scene().system<UiSystem>().setKeyboardTaken(false);
  if (muting_) {
    if (auto* audio = engine_->findService<AudioDevice>()) audio->setMuted(false);
    muting_ = false;
  }
}

void LocalAdService::overlayGone(AdOverlay& overlay) {
  std::erase_if(overlays_,
                [&](const WeakRef<AdOverlay>& o) { return !o.get() || o.get() == &overlay; });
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
  Image& accent =
      block(card, "Header", Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 150}}, Color(1));
  Label& badge = text(card, "Badge", Layout::at({0, 0}, {24, 12}, {400, 36}), 28,
                      Color(1, 1, 1, 0.85f), TextAlign::Left);
  Label& title =
      text(card, "Title", Layout::at({0, 0}, {24, 56}, {640, 70}), 50, Color(1), TextAlign::Left);

  // The picture: a city bus in the ad's colour, made of plain blocks.
  SceneObject& pic = child(card, "Picture", Layout::at({0, 0}, {40, 190}, {300, 170}));
  block(pic, "Shadow", Layout{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 12}}, Color(0, 0, 0, 0.15f));
  Image& body =
      block(pic, "Body", Layout{{0, 0.05f}, {1, 0.85f}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, Color(1));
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
  SceneObject& badgeObj = child(card, "Action", Layout::at({1, 1}, {-32, -60}, {300, 76}));
  // Words, not a button: the card has nothing to open, so nothing on it pretends to.
  Label& action = text(badgeObj, "Text", Layout::fill(6), 34, Color(1), TextAlign::Right);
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
  text(closeObj, "Cross", Layout::fill(), 56, Color(1), TextAlign::Centre).setText("×");
  AdOverlay& o = root.addComponent<AdOverlay>(
      *this,
      AdOverlayParts{accent, body, action, badge, title, body_text, countdown, progress, close});
  close.onClick.bind(o, "Close");
  return o;
}

void LocalAdService::fillCard(AdOverlay& overlay) {
  const Card& c = *card_;
  AdOverlayParts& o = overlay.parts;
  const HouseAd& ad = settings_.ads.at(static_cast<size_t>(c.adIndex));
  o.accent.setTint(ad.color);
  o.body.setTint(ad.color);
  o.action.setColor(ad.color);
  o.action.setText(ad.action + " ›");
  o.title.setText(ad.title);
  o.text.setText(ad.text);
  char line[64];
  const int secs = static_cast<int>(std::ceil(c.remaining));
  if (c.rewarded) {
    o.badge.setText("Rewarded ad");
    if (c.remaining > 0.0f)
      std::snprintf(line, sizeof line, "Reward in %d s", secs);
    else
      std::snprintf(line, sizeof line, "Reward earned");
    o.close.setInteractable(true);
    o.progress.object().setActive(true);
    o.progress.setHandleSize(1.0f - c.remaining / settings_.rewardedSeconds);
  } else {
    o.badge.setText("Ad");
    if (c.remaining > 0.0f)
      std::snprintf(line, sizeof line, "Close in %d s", secs);
    else
      line[0] = '\0';
    o.close.setInteractable(c.remaining <= 0.0f);
    o.progress.object().setActive(false);
  }
  o.countdown.setText(line);
}

// --- banner

namespace {

// The banner's height for a window: a phone banner's share of the screen, never tiny.
float bannerHeight(Vec2 screen) {
  return std::max(40.0f, std::round(screen.y * 0.09f));
}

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
  Image& accent =
      block(strip, "Accent", Layout{{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {12, 0}}, Color(1));
  Label& label = text(strip, "Text", Layout::fill(8), 30, Color(1), TextAlign::Centre);
  UiRect* rect = strip.getComponent<UiRect>();
  KV_CHECK(rect != nullptr, "banner strip without a rect");
  return root.addComponent<AdBannerStrip>(*rect, accent, label);
}

}  // namespace

void LocalAdService::refreshVisuals() {
  Scene* scene = engine_->scene();
  if (!scene) return;
  // The card takes the keyboard from the scene beneath it.
  if (card_ || scene->findSystem<UiSystem>())
    scene->system<UiSystem>().setKeyboardTaken(card_.has_value());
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
  std::erase_if(bannerStrips_, [](const WeakRef<AdBannerStrip>& b) { return !b.get(); });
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

void LocalAdService::detachVisuals() {
  // Overlays that outlive us (their scene is still up) must not call back.
  for (const auto& o : overlays_)
    if (AdOverlay* overlay = o.get()) overlay->service_ = nullptr;
  if (muting_)
    if (auto* audio = engine_->findService<AudioDevice>()) audio->setMuted(false);
  if (card_ && engine_->scene())
    if (UiSystem* ui = engine_->scene()->findSystem<UiSystem>()) ui->setKeyboardTaken(false);
}

}  // namespace engine
