/*
 * Runs the loading interlude on two separate timings: the frame step adds up frame times for the
 * bar, while two delayed calls show the ad and load the drive scene. Neither the bar nor the ad
 * holds up the load. The language table is chosen on activation, before either message is written.
 */
#include "game/GecisEkrani.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

const dil::Tablo GecisEkrani::tr{"Oyun Yükleniyor...", "Başlatılıyor"};
const dil::Tablo GecisEkrani::en{"Loading Game...", "Starting..."};
const dil::Tablo GecisEkrani::de{"Spiel wird geladen...", "Starten..."};
const dil::Tablo GecisEkrani::es{"Cargando juego...", "Comenzando..."};
const dil::Tablo GecisEkrani::it{"Caricamento del gioco...", "Inizio..."};
const dil::Tablo GecisEkrani::fr{"Chargement du jeu...", "Démarrage..."};

GecisEkrani::GecisEkrani(const engine::AdUnits& units)
    : ReklamAkisi(*this, units, ReklamSatirlari::reklamScp()) {}

const dil::Tablo& GecisEkrani::tablo(std::string_view kod) {
  if (kod == "tr") return tr;
  if (kod == "de") return de;
  if (kod == "es") return es;
  if (kod == "it") return it;
  if (kod == "fr") return fr;
  return en;
}

const engine::OperationTable& GecisEkrani::operations() const {
  static const engine::OperationTable table = engine::OperationTable::of<GecisEkrani>({
      {"GecisReklamOynat", &GecisEkrani::GecisReklamOynat},
      {"OyunaGir", &GecisEkrani::OyunaGir},
  });
  return table;
}

void GecisEkrani::onActivate() {
  // The message is up before the screen's first frame is drawn.
  dilAyar();
  // The table can still be the empty one from dil::bos() if no language was chosen, hence the
  // check before entry 0.
  if (txt && !dil->empty()) txt->setText((*dil)[0]);
}

void GecisEkrani::onStart() {
  totalSliderTime = 0.0f;
  GecisReklamYukle();
  // Both delays count from here, so the ad has 4 s to arrive and the load follows 1 s after its
  // show.
  callLater("GecisReklamOynat", kReklamAni);
  callLater("OyunaGir", kSure);
}

void GecisEkrani::dilAyar() {
  dil = &dil::dilSec(engine().service<engine::Prefs>(), false, tr, en, de, es, it, fr);
}

void GecisEkrani::onFrame() {
  if (totalSliderTime >= kSure) return;
  totalSliderTime += time().deltaTime;
  // The last step can overshoot: 4.99 s plus a 0.03 s frame gives 5.02 / 5 = 1.004, which is
  // clamped to 1.
  if (sliderbar) sliderbar->setHandleSize(engine::clamp01(totalSliderTime / kSure));
}

void GecisEkrani::OyunaGir() {
  if (txt && dil->size() > 1) txt->setText((*dil)[1]);
  engine().loadScene(1);
}
