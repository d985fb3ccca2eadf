#pragma once
// The advertising service as the game sees it: full-screen, rewarded and banner ads. The game
// talks only to AdService; what stands behind it (platform/ads/local.h serves the game's own
// house ads with no network) is the host's choice, provided with Engine::provide<AdService>().
//
// Notifications. Loads answer later, exactly once; a reward is told when the player has earned
// it. A service may raise its notifications on a thread of its own, but it hands them to the
// frame loop, which delivers them in the advertising-notification phase (phase 6, after the due
// delayed calls), on the loop's thread. Every notification names its receiver, a behaviour: once
// the receiver is destroyed (its scene unloaded) the notification is dropped unheard.
//
// Handles are small ids owned by the service: copy them freely, keep them as long as the scene
// that asked for them; a stale or empty one is simply refused (can-show false, show and destroy
// do nothing).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Behaviour;

// A full-screen ad delivered by a load; empty (id 0) when none.
struct FullScreenAd {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const FullScreenAd&) const = default;
};

// A rewarded ad delivered by a load; empty (id 0) when none.
struct RewardedAd {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RewardedAd&) const = default;
};

// A banner view made by createBanner; empty (id 0) when none.
struct BannerView {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const BannerView&) const = default;
};

// What a load asks for: a set of keywords (kept in insertion order, each once).
class AdRequest {
 public:
  // Adds `keyword` unless the set already holds it.
  void addKeyword(const std::string& keyword);
  const std::vector<std::string>& keywords() const { return keywords_; }

 private:
  std::vector<std::string> keywords_;
};

// Why a load failed. Read its text through AdService::errorMessage.
struct AdError {
  int code = 0;         // the service's own code
  std::string message;  // human-readable, for the log
};

// The reward a rewarded ad grants (the game does not read it).
struct AdReward {
  std::string type;  // "coins", ...
  double amount = 0;
};

// Size and place of a banner view.
enum class BannerSize { ScreenWidth };  // as wide as the screen, the service's own height
enum class BannerPosition { Bottom };   // along the bottom edge of the screen

// A load's answer: the ad delivered (empty if none) and the load error (empty if none). Both may
// be set; the game counts that as an error.
using FullScreenLoaded = std::function<void(FullScreenAd ad, std::optional<AdError> error)>;
using RewardedLoaded = std::function<void(RewardedAd ad, std::optional<AdError> error)>;
using RewardEarned = std::function<void(const AdReward& reward)>;

class AdService {
 public:
  virtual ~AdService() = default;

  // Makes the service usable; `done` is told when it is ready. Loads made before then wait.
  virtual void initialize(Behaviour& receiver, std::function<void()> done) = 0;
  // A request with an empty keyword set.
  virtual AdRequest newRequest() { return {}; }

  // Loads a full-screen ad for `unitId`; `done` is told later, exactly once.
  virtual void loadFullScreen(const std::string& unitId, const AdRequest& request,
                              Behaviour& receiver, FullScreenLoaded done) = 0;
  // True when `ad` can cover the screen now.
  virtual bool canShow(FullScreenAd ad) const = 0;
  // Covers the screen with `ad`; returns at once (nothing tells when it closes).
  virtual void show(FullScreenAd ad) = 0;

  // Loads a rewarded ad for `unitId`; `done` is told later, exactly once.
  virtual void loadRewarded(const std::string& unitId, const AdRequest& request,
                            Behaviour& receiver, RewardedLoaded done) = 0;
  // True when `ad` can cover the screen now.
  virtual bool canShow(RewardedAd ad) const = 0;
  // Covers the screen with `ad`; `earned` is told only if the player earns the reward.
  virtual void show(RewardedAd ad, Behaviour& receiver, RewardEarned earned) = 0;

  // A new banner view for `unitId`, shown nowhere until loadBanner.
  virtual BannerView createBanner(const std::string& unitId, BannerSize size,
                                  BannerPosition position) = 0;
  // Fetches a banner for `view` with `request` and shows it in the view when it arrives.
  virtual void loadBanner(BannerView view, const AdRequest& request) = 0;
  // Removes the view and its banner from the screen; the handle is dead from then on.
  virtual void destroyBanner(BannerView view) = 0;

  // The text of a load error, for the log.
  virtual std::string errorMessage(const AdError& error) const { return error.message; }
};

}  // namespace engine

namespace engine {

// The unit identifiers and the banner keyword an ad user asks with (a settings file holds them;
// see platform/ads/settings.h).
struct AdUnits {
  std::string fullScreen;     // full-screen ad unit
  std::string rewarded;       // rewarded ad unit
  std::string banner;         // banner unit
  std::string bannerKeyword;  // added to every banner request
};

}  // namespace engine
