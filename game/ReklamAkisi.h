#pragma once
// The ad flow every screen that shows ads repeats: load and show a full-screen ad, load and show
// a rewarded ad, create, show and remove a banner, with each screen's own log lines.
//
// How a screen uses it. Derive the screen from ReklamAkisi next to engine::Behaviour, give it its
// unit identifiers and its column of log lines, list the public operations that buttons or
// delayed calls name in the screen's operation table (with `with<Screen, ReklamAkisi>`, so the
// member functions stay ReklamAkisi's own), and override the hooks it reacts to:
//
//   class GecisEkrani : public engine::Behaviour, public ReklamAkisi {
//    public:
//     explicit GecisEkrani(const engine::AdUnits& units)
//         : ReklamAkisi(*this, units, ReklamSatirlari::reklamScp()) {}
//     const engine::OperationTable& operations() const override {
//       static const auto table =
//           engine::OperationTable::of<GecisEkrani>({/* the screen's own operations */})
//               .with<GecisEkrani, ReklamAkisi>(
//                   {{"GecisReklamOynat", &ReklamAkisi::GecisReklamOynat}});
//       return table;
//     }
//     void onStart() override { GecisReklamYukle(); callLater("GecisReklamOynat", 4.0f); }
//   };
//   // BitirPanel: ReklamAkisi(*this, units, ReklamSatirlari::bitirPanel()), and
//   //   void OdulluYuklendi() override { /* show the ad button */ }
//   //   void OdulVerildi() override { /* double the fares */ }
//   // Giris: ReklamAkisi(*this, units, ReklamSatirlari::anaMenu()); it alone calls
//   //   ReklamServisiniBaslat() first, then OdulluReklamYukle() and BannerReklamOynat().
//
// The screen's units come from the ad settings file (engine::loadAdSettings), handed in by the
// content code that builds the scene. Notifications reach the hooks on the frame loop's thread,
// in the advertising-notification phase, and only while the screen exists: once its scene is
// unloaded they are dropped. Without an AdService provided to the engine, loads never answer
// and every show is refused.

#include <string>

#include "platform/ads/ads.h"

namespace engine {
class Behaviour;
}

// The log lines of one ad user, exactly as the game writes them; an empty line is not written.
// Full-screen error lines are followed by the error's message text, rewarded ones by nothing.
struct ReklamSatirlari {
  std::string gecisHata;            // full-screen load error
  std::string gecisYuklenemedi;     // full-screen load delivered no ad
  std::string gecisYuklendi;        // full-screen ad loaded
  std::string gecisGosterilemiyor;  // full-screen show refused
  std::string odulluHata;           // rewarded load error
  std::string odulluYuklenemedi;    // rewarded load delivered no ad
  std::string odulluYuklendi;       // rewarded ad loaded
  std::string odulluGosterilemedi;  // rewarded show refused
  std::string odulVerildi;          // reward earned
  std::string bannerOlusturuluyor;  // banner about to be created
  std::string bannerYuklendi;       // banner about to be loaded
  std::string bannerSiliniyor;      // banner about to be destroyed

  // `ReklamScp` and the loading screen (with the replacement characters of the original text).
  static ReklamSatirlari reklamScp();
  // The route finish panel.
  static ReklamSatirlari bitirPanel();
  // The main menu.
  static ReklamSatirlari anaMenu();
};

class ReklamAkisi {
 public:
  // `sahip` is the behaviour that receives the notifications (normally the deriving screen
  // itself); it must outlive this object, which a base or member of it does.
  ReklamAkisi(engine::Behaviour& sahip, const engine::AdUnits& units, ReklamSatirlari satirlar);
  virtual ~ReklamAkisi() = default;
  ReklamAkisi(const ReklamAkisi&) = delete;
  ReklamAkisi& operator=(const ReklamAkisi&) = delete;

  // The handles, owned by the service; valid while the screen's scene lives.
  engine::FullScreenAd _gecisReklam;  // the full-screen ad of the last successful load
  engine::RewardedAd _odulluReklam;   // the rewarded ad of the last successful load
  engine::BannerView _bannerReklam;   // the banner view made last; empty once removed
  std::string gecisReklamId;          // full-screen unit identifier
  std::string odulluReklamId;         // rewarded unit identifier
  std::string bannerReklamId;         // banner unit identifier
  std::string bannerKelimesi;         // keyword of every banner request

  // Initialises the service (the main menu only, when it starts); the completion does nothing.
  void ReklamServisiniBaslat();
  // Requests a full-screen ad; the answer stores it in _gecisReklam or logs why not.
  void GecisReklamYukle();
  // Shows the full-screen ad if one is loaded and the service can show it; else logs the refusal.
  void GecisReklamOynat();
  // Requests a rewarded ad; the answer stores it in _odulluReklam or logs why not.
  void OdulluReklamYukle();
  // Shows the rewarded ad if one is loaded and the service can show it; else reports the refusal.
  void OdulluReklamOynat();
  // Creates a screen-width banner view at the bottom, removing the one there was first.
  void BannerReklamYukle();
  // Loads a banner with the keyword into the view, creating the view when there is none.
  void BannerReklamOynat();
  // Destroys the banner view if there is one; otherwise does nothing.
  void BannerReklamSil();

 protected:
  // Hooks for the screen; each runs on the frame loop's thread. The defaults do nothing.
  virtual void OdulluYuklendi() {}       // after the rewarded ad is stored
  virtual void OdulluYuklenemedi() {}    // the rewarded load failed or delivered nothing
  // The rewarded load failed with an error; by default the same as OdulluYuklenemedi.
  virtual void OdulluYuklemeHatasi() { OdulluYuklenemedi(); }
  virtual void OdulluGosterilemedi() {}  // a rewarded show request was refused
  virtual void OdulVerildi() {}          // the player earned the reward

 private:
  engine::AdService* servis() const;
  engine::Behaviour* sahip_;
  ReklamSatirlari satirlar_;
};
