/*
 * Turns the run's static tallies in SimpleCarController into a result, shows it, and banks it when
 * the player finishes. The trigger callbacks lead to Hesapla, which recomputes every figure; a
 * doubling only raises the bonus and then runs Hesapla again. Cash and diamonds are read from the
 * preferences at start, changed in memory, and written back only by OyunuBitir. Delayed steps are
 * scheduled by operation name, so those names must stay in the table.
 */
#include "game/Script/BitirPanel.h"

#include <glm/geometric.hpp>

#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "game/sayi.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"

namespace {
constexpr const char* kPlayer = "Player";
}

const engine::OperationTable& BitirPanel::operations() const {
  using B = BitirPanel;
  static const engine::OperationTable table = engine::OperationTable::of<B>({
      {"BitisEkraniAc", &B::BitisEkraniAc},
      {"Hesapla", &B::Hesapla},
      {"ElmasKullan", &B::ElmasKullan},
      {"OdulluReklamOynat", &B::OdulluReklamOynat},
      {"OyunuBitir", &B::OyunuBitir},
      {"AnaMenuyeDon", &B::AnaMenuyeDon},
      {"Vazgec", &B::Vazgec},
      {"AnaMenu", &B::AnaMenu},
      {"GecisReklamOynat", &B::GecisReklamOynat},
  });
  return table;
}

void BitirPanel::yaz(size_t i, const std::string& s) {
  if (i < txt.size() && txt[i]) txt[i]->setText(s);
}

void BitirPanel::onStart() {
  const engine::Prefs& prefs = engine().service<engine::Prefs>();
  nakit = prefs.getFloat(keys::nakit);
  elmas = prefs.getFloat(keys::elmas);
  dilAyar();
  OdulluReklamYukle();
  GecisReklamYukle();
}

void BitirPanel::dilAyar() {
  dil = &dil::dilSec(engine().service<engine::Prefs>(), true, tr, en, de, es, it, fr);
  AyarlaMetinleri();
}

// Table entries 13 to 15 go to value labels 7 to 9, hence the test for more than 15 entries.
void BitirPanel::AyarlaMetinleri() {
  dil::AyarlaMetinleri(*dil, text);
  if (dil->size() > 15) {
    yaz(7, (*dil)[13]);
    yaz(8, (*dil)[14]);
    yaz(9, (*dil)[15]);
  }
  engine::log("metinleri ayarladım");
}

void BitirPanel::onFrame() {
  if (scene().system<engine::UiSystem>().backPressed() && cikispanel)
    cikispanel->setActive(true);
}

void BitirPanel::onTriggerEnter(engine::SceneObject& other) {
  if (!other.hasTag(kPlayer)) return;
  if (Uyari) Uyari->setActive(true);
  if (uyariTxt && dil->size() > 12) uyariTxt->setText((*dil)[12]);
}

void BitirPanel::onTriggerStay(engine::SceneObject& other) {
  if (!other.hasTag(kPlayer)) return;
  // Speed is compared with a small threshold, not zero, so slight residual motion still counts as
  // standing.
  if (SimpleCarController::rg && glm::length(SimpleCarController::rg->velocity()) < 0.1f) {
    callLater("BitisEkraniAc", 2.0f);
    Hesapla();
  }
}

void BitirPanel::onTriggerLeave(engine::SceneObject& other) {
  if (other.hasTag(kPlayer) && Uyari) Uyari->setActive(false);
}

void BitirPanel::BitisEkraniAc() {
  if (BitisEkrani) BitisEkrani->setActive(true);
}

// Safe to repeat, since the tallies are copied afresh and the bonus is kept apart. Fares 50,
// penalty 5, damage 10 and no bonus give 50 - (5 + 10) + 0 = 35; after a doubling the bonus is 50
// and the result 85.
void BitirPanel::Hesapla() {
  yolcugelir = SimpleCarController::yolcugelir;
  ceza = SimpleCarController::ceza;
  hasar = SimpleCarController::hasar;
  kazanc = yolcugelir - (ceza + hasar) + bonus;
  yaz(5, sayi::yaz(elmas));
  yaz(6, sayi::yaz(nakit));
  yaz(0, "+" + sayi::yaz(yolcugelir));
  yaz(1, "-" + sayi::yaz(ceza));
  yaz(2, "-" + sayi::yaz(hasar));
  yaz(3, "+" + sayi::yaz(bonus));
  yaz(4, "+" + sayi::yaz(kazanc));
}

// Uses the fares copied by the last Hesapla, so that must have run before, and the caller must run
// it again for the earnings to change. Only fares are doubled; penalty and damage still count
// once.
void BitirPanel::katla() {
  katlandi_ = true;
  bonus += yolcugelir;
}

void BitirPanel::ElmasKullan() {
  if (katlandi_) return;  // the fares are doubled once per run, whichever way
  if (elmas > 0) {
    katla();
    // Spent in memory only: leaving through AnaMenuyeDon keeps the stored diamond count as it was.
    elmas -= 1;
    Hesapla();
    if (odulButon) odulButon->object().setActive(false);
    if (elmasButon) elmasButon->object().setActive(false);
    if (!text.empty() && text[0] && dil->size() > 9) text[0]->setText((*dil)[9]);
  } else if (!text.empty() && text[0] && dil->size() > 10) {
    text[0]->setText((*dil)[10]);
  }
}

void BitirPanel::OdulluYuklendi() {
  // An ad may finish loading after a diamond was spent; the flag keeps the button from coming back
  // then.
  if (!katlandi_ && odulButon) odulButon->object().setActive(true);
}

void BitirPanel::OdulluGosterilemedi() {
  if (!text.empty() && text[0] && dil->size() > 11) text[0]->setText((*dil)[11]);
}

void BitirPanel::OdulKazanildi() {
  if (katlandi_) return;  // a late reward after a doubling pays nothing more
  katla();
  Hesapla();
  if (!text.empty() && text[0] && dil->size() > 9) text[0]->setText((*dil)[9]);
  if (odulButon) odulButon->object().setActive(false);
  if (elmasButon) elmasButon->object().setActive(false);
}

void BitirPanel::OyunuBitir() {
  // Adds the earnings of the last Hesapla, which are negative when penalty and damage exceed fares
  // and bonus, and then lower the cash.
  nakit = nakit + kazanc;
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  prefs.setFloat(keys::nakit, nakit);
  prefs.setFloat(keys::elmas, elmas);
  // Hidden because the scene stays up for another second, and a second press would add the
  // earnings again.
  if (bitirButon) bitirButon->object().setActive(false);
  if (odulButon) odulButon->object().setActive(false);
  if (elmasButon) elmasButon->object().setActive(false);
  GecisReklamOynat();
  callLater("AnaMenu", 1.0f);
}

// Same exit as OyunuBitir but with no preference written, so the run's earnings are dropped.
void BitirPanel::AnaMenuyeDon() {
  GecisReklamOynat();
  callLater("AnaMenu", 1.0f);
}

void BitirPanel::Vazgec() {
  if (cikispanel) cikispanel->setActive(false);
}

void BitirPanel::AnaMenu() { engine().loadScene(0); }
