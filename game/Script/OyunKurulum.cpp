#include "game/Script/OyunKurulum.h"

#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

int OyunKurulum::Zaman = 0;
int OyunKurulum::HavaDurumu = 0;
OyunKurulum* OyunKurulum::oyunscp = nullptr;

namespace {

// Colours arrive as 0..255 components; the engine takes each divided by 255.
engine::Color rgba(int r, int g, int b, int a) {
  return engine::Color(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                       static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
}

void renkVer(const std::shared_ptr<engine::Material>& m, engine::Color c) {
  if (m) m->color = c;
}

// Activates the element of `liste` whose index is stored under `anahtar`; nothing when the key
// is missing. An index the scene does not have is logged instead of read out of bounds.
void secileniEtkinlestir(const engine::Prefs& prefs, const char* anahtar,
                         const std::vector<engine::SceneObject*>& liste, const char* ne) {
  if (!prefs.hasKey(anahtar)) return;
  const int i = keys::secimOku(prefs, anahtar);
  if (i >= 0 && i < static_cast<int>(liste.size()) && liste[static_cast<size_t>(i)])
    liste[static_cast<size_t>(i)]->setActive(true);
  else
    engine::log(std::string("OyunKurulum: stored ") + ne + " " + std::to_string(i) +
                " is not in this scene; no " + ne + " activated");
}

}  // namespace

std::optional<engine::Color> OyunKurulum::boyaRengi(int renk) {
  switch (renk) {
    case 0: return rgba(173, 29, 24, 255);
    case 1: return rgba(24, 89, 173, 255);
    case 2: return rgba(173, 160, 24, 255);
    case 3: return rgba(103, 154, 24, 255);
    default: return std::nullopt;
  }
}

void OyunKurulum::onActivate() {
  // A setup object switched off and on again must not redo the drive's set-up.
  if (ilkAdimYapildi_) return;
  ilkAdimYapildi_ = true;
  oyunscp = this;
  scene().atTeardown([] { oyunscp = nullptr; });

  // Each drive pays its own fares: left over from an earlier drive of this run, the tallies
  // would be paid out a second time on this drive's result panel.
  SimpleCarController::yolcugelir = 0.0f;
  SimpleCarController::ceza = 0.0f;
  SimpleCarController::hasar = 0.0f;

  const engine::Prefs& prefs = engine().service<engine::Prefs>();
  secileniEtkinlestir(prefs, keys::OtobusSec, Otobusler, "bus");
  Zaman = keys::secimOku(prefs, keys::ZamanSec, 0, 1, "night");
  HavaDurumu = keys::secimOku(prefs, keys::HavaSec, 0, 1, "rain");

  BusColor = keys::secimOku(prefs, keys::RenkSec, 0, 3, "the paint as authored");
  if (auto boya = boyaRengi(BusColor)) renkVer(BusRenk, *boya);
}

void OyunKurulum::geceGokyuzu() {
  auto& env = scene().system<engine::Environment>();
  env.sky = GeceMat;
  env.ambientSky = rgba(155, 195, 255, 0);
  env.ambientEquator = rgba(171, 173, 180, 0);
}

void OyunKurulum::onStart() {
  const engine::Prefs& prefs = engine().service<engine::Prefs>();
  secileniEtkinlestir(prefs, keys::HatSec, Hatlar, "line");

  if (engine::SceneObject* player = SimpleCarController::player) {
    PlayerScp = player->getComponent<SimpleCarController>();
    if (PlayerScp) rain = PlayerScp->rainObj;
  }

  // Time of day: night gets the night sky, no sun and glowing lamps; day keeps the authored
  // sky and ambient colours.
  const bool gece = Zaman != 0;
  if (gece) geceGokyuzu();
  if (DirectLight) {
    DirectLight->intensity = gece ? 0.0f : 0.5f;
    DirectLight->transform().setRotation(engine::fromEuler(gece ? 0.0f : 120.0f, 160.0f, 0.0f));
  }
  const int lambaIsigi = gece ? 120 : 0;
  renkVer(StreetLightMat, rgba(248, 211, 127, lambaIsigi));
  renkVer(StreetLightMat2, rgba(248, 211, 127, lambaIsigi));
  renkVer(CarLightMat, rgba(255, 255, 200, lambaIsigi));

  // Weather: rain shows the rain effect and a grey sky by day (the night sky stays at night),
  // and turns the glass white; clear weather leaves it dark.
  const bool yagmur = HavaDurumu != 0;
  if (yagmur) {
    if (rain) rain->setActive(true);
    if (gece) {
      geceGokyuzu();
    } else {
      scene().system<engine::Environment>().sky = YagmurMat;
      if (DirectLight) DirectLight->intensity = 0.2f;
    }
  }
  const int cam = yagmur ? 255 : 0;
  renkVer(Discam, rgba(cam, cam, cam, 180));
  renkVer(Discamsilecek, rgba(cam, cam, cam, 180));
  renkVer(Iccam, rgba(cam, cam, cam, 80));
  renkVer(Iccamsilecek, rgba(cam, cam, cam, 80));
}

void OyunKurulum::Camsil() {
  renkVer(Discamsilecek, rgba(0, 0, 0, 180));
  renkVer(Iccamsilecek, rgba(0, 0, 0, 80));
}

void OyunKurulum::Cambirak() {
  renkVer(Discamsilecek, rgba(255, 255, 255, 180));
  renkVer(Iccamsilecek, rgba(255, 255, 255, 80));
}
