/*
 * Runs one screen's ad traffic as request, answer, stored handle, show. The load calls hand the
 * service a callback that either logs a failure or stores the ad, and the show calls later read
 * that stored handle. Log text comes from the column of lines given at construction, while the
 * virtual hooks let the deriving screen react to rewarded ads. A missing service is tolerated
 * throughout: loads simply return, and full-screen and rewarded shows take their refusal path.
 */
#include "game/ReklamAkisi.h"

#include <utility>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

// Entries a column leaves unset stay empty strings, so this test is what silences those steps for
// a screen.
void yaz(const std::string& satir) {
  if (!satir.empty()) engine::log(satir);
}

}  // namespace

// The first column's lines were written by a tool that lost the Turkish letters; the game's log
// keeps them as they are, replacement characters included.
ReklamSatirlari ReklamSatirlari::reklamScp() {
  ReklamSatirlari s;
  s.gecisHata = "Tam ekran reklam y�klenirken hata olu�tu: ";
  s.gecisYuklenemedi = "Tam ekran reklam y�klenemedi.";
  s.gecisYuklendi = "Tam ekran reklam y�klendi.";
  s.gecisGosterilemiyor = "Tam ekran reklam g�sterilemiyor.";
  s.odulluHata = "odullu yuklenmedi";
  s.odulluYuklenemedi = "odullu yuklenmedi2";
  s.odulluYuklendi = "odullu yuklendi";
  s.odulluGosterilemedi = "gosterilmedi can�m";
  s.odulVerildi = "odulu verdim";
  s.bannerOlusturuluyor = "banner olusturuluyor";
  s.bannerYuklendi = "Banner Y�klendi";
  s.bannerSiliniyor = "Destroying banner ad.";
  return s;
}

// The refused-reward, reward and banner lines stay empty here, so those steps write nothing to the
// log; the hooks still run.
ReklamSatirlari ReklamSatirlari::bitirPanel() {
  ReklamSatirlari s;
  s.gecisHata = "Tam ekran reklam yüklenirken hata oluştu: ";
  s.gecisYuklenemedi = "Tam ekran reklam yüklenemedi.";
  s.gecisYuklendi = "Tam ekran reklam yüklendi.";
  s.gecisGosterilemiyor = "Tam ekran reklam gösterilemiyor.";
  s.odulluHata = "ödüllü reklam yüklenirken hata oluştu: ";
  s.odulluYuklenemedi = "ödüllü reklam yüklenmedi ";
  s.odulluYuklendi = "ödüllü reklam yüklendi ";
  return s;
}

ReklamSatirlari ReklamSatirlari::anaMenu() {
  ReklamSatirlari s;
  s.odulluYuklendi = "odullu yuklendi";
  s.odulluGosterilemedi = "gosterilmedi canim";
  s.odulVerildi = "odulu verdim";
  return s;
}

// Only the owner's address is kept here. A deriving screen passes *this while it is still being
// constructed, so nothing may be called on the owner before construction ends.
ReklamAkisi::ReklamAkisi(engine::Behaviour& sahip, const engine::AdUnits& units,
                         ReklamSatirlari satirlar)
    : gecisReklamId(units.fullScreen),
      odulluReklamId(units.rewarded),
      bannerReklamId(units.banner),
      bannerKelimesi(units.bannerKeyword),
      sahip_(&sahip),
      satirlar_(std::move(satirlar)) {}

// Looked up afresh on every call instead of cached, so each caller has to test the result for
// null.
engine::AdService* ReklamAkisi::servis() const {
  return sahip_->engine().findService<engine::AdService>();
}

void ReklamAkisi::ReklamServisiniBaslat() {
  if (auto* s = servis()) s->initialize(*sahip_, [] {});
}

void ReklamAkisi::GecisReklamYukle() {
  engine::AdService* s = servis();
  if (!s) return;
  engine::AdRequest istek = s->newRequest();
  s->loadFullScreen(gecisReklamId, istek, *sahip_,
                    [this, s](engine::FullScreenAd ad, std::optional<engine::AdError> hata) {
                      // The error is tested before the ad. Both failure branches return without
                      // touching _gecisReklam, so an ad stored by an earlier load stays available.
                      if (hata) {
                        // The emptiness test belongs here because prefix and message are joined:
                        // with an empty prefix, as in the main menu's column, the message alone
                        // would get past the check in yaz.
                        yaz(satirlar_.gecisHata.empty()
                                ? std::string()
                                : satirlar_.gecisHata + s->errorMessage(*hata));
                        return;
                      }
                      if (!ad) {
                        yaz(satirlar_.gecisYuklenemedi);
                        return;
                      }
                      yaz(satirlar_.gecisYuklendi);
                      _gecisReklam = ad;
                    });
}

void ReklamAkisi::GecisReklamOynat() {
  engine::AdService* s = servis();
  // A missing service, an ad that never loaded and one the service cannot show now all end in the
  // same refusal line below.
  if (s && _gecisReklam && s->canShow(_gecisReklam)) {
    s->show(_gecisReklam);
    return;
  }
  yaz(satirlar_.gecisGosterilemiyor);
}

void ReklamAkisi::OdulluReklamYukle() {
  engine::AdService* s = servis();
  if (!s) return;
  engine::AdRequest istek = s->newRequest();
  s->loadRewarded(odulluReklamId, istek, *sahip_,
                  [this](engine::RewardedAd ad, std::optional<engine::AdError> hata) {
                    if (hata) {
                      yaz(satirlar_.odulluHata);
                      OdulluYuklemeHatasi();
                      return;
                    }
                    if (!ad) {
                      yaz(satirlar_.odulluYuklenemedi);
                      OdulluYuklenemedi();
                      return;
                    }
                    yaz(satirlar_.odulluYuklendi);
                    // Stored before the hook runs, so an override of OdulluYuklendi may already
                    // show the ad.
                    _odulluReklam = ad;
                    OdulluYuklendi();
                  });
}

void ReklamAkisi::OdulluReklamOynat() {
  engine::AdService* s = servis();
  if (s && _odulluReklam && s->canShow(_odulluReklam)) {
    // Showing the ad does not itself grant anything; OdulVerildi runs only when the service calls
    // back with a reward.
    s->show(_odulluReklam, *sahip_, [this](const engine::AdReward&) {
      yaz(satirlar_.odulVerildi);
      OdulVerildi();
    });
    return;
  }
  yaz(satirlar_.odulluGosterilemedi);
  OdulluGosterilemedi();
}

void ReklamAkisi::BannerReklamYukle() {
  yaz(satirlar_.bannerOlusturuluyor);
  // The old view must go first: the assignment below overwrites its handle, after which it could
  // no longer be destroyed from here.
  if (_bannerReklam) BannerReklamSil();
  engine::AdService* s = servis();
  if (!s) return;
  _bannerReklam = s->createBanner(bannerReklamId, engine::BannerSize::ScreenWidth,
                                  engine::BannerPosition::Bottom);
}

void ReklamAkisi::BannerReklamOynat() {
  // Without a service this leaves the handle empty, and the check below then returns before the
  // handle is used.
  if (!_bannerReklam) BannerReklamYukle();
  engine::AdService* s = servis();
  if (!s) return;
  engine::AdRequest istek = s->newRequest();
  istek.addKeyword(bannerKelimesi);
  yaz(satirlar_.bannerYuklendi);
  s->loadBanner(_bannerReklam, istek);
}

void ReklamAkisi::BannerReklamSil() {
  if (!_bannerReklam) return;
  yaz(satirlar_.bannerSiliniyor);
  if (engine::AdService* s = servis()) s->destroyBanner(_bannerReklam);
  // Cleared even when no service was found, so the next BannerReklamOynat creates a new view and a
  // second removal does nothing.
  _bannerReklam = {};
}
