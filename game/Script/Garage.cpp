/*
 * Runs the bus shop: browsing switches display objects and redraws one card, and buying moves cash
 * into an ownership flag. The preferences are the lasting state, while nakit and elmas are copies
 * read in onActivate, which therefore has to run before the card can judge a price. Next and Back
 * change otobusSecimNo and end in kartYenile, which picks the status line and shows or hides the
 * buy button. SatinAl checks ownership and cash again before it writes anything.
 */
#include "game/Script/Garage.h"

#include "game/Sayi.h"
#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"


// clang-format off
const dil::Tablo Garage::tr{"Geri Dön", "Model", "Yolcu Kapasitesi", "Fiyat", "Satın Al",
                            "Bu Araca Sahipsiniz!", "Satın Alınabilir", "Yetersiz Bakiye!",
                            "Satın Alındı."};
// The order of entries is fixed across the languages, because durum is called with the numbers 5
// to 8: owned, available, too expensive, purchased.
const dil::Tablo Garage::en{"Go Back", "Model", "Passenger Capacity", "Price", "Buy",
                            "You Own This Vehicle!", "Available for Purchase",
                            "Insufficient Balance!", "Purchased."};
const dil::Tablo Garage::de{"Zurück", "Modell", "Fahrgastkapazität", "Preis", "Kaufen",
                            "Du besitzt dieses Fahrzeug!", "Zum Kauf verfügbar",
                            "Nicht genügend Guthaben!", "Gekauft."};
const dil::Tablo Garage::es{"Volver", "Modelo", "Capacidad de Pasajeros", "Precio", "Comprar",
                            "¡Tienes Este Vehículo!", "Disponible para Compra",
                            "¡Saldo Insuficiente!", "Comprado."};
const dil::Tablo Garage::it{"Torna Indietro", "Modello", "Capacità Passeggeri", "Prezzo",
                            "Acquista", "Possiedi Questo Veicolo!", "Disponibile per l'Acquisto",
                            "Saldo Insufficiente!", "Acquistato."};
const dil::Tablo Garage::fr{"Retour", "Modèle", "Capacité de Passagers", "Prix", "Acheter",
                            "Vous Possédez Ce Véhicule !", "Disponible à l'Achat",
                            "Solde Insuffisant !", "Acheté."};
// clang-format on

const dil::Tablo& Garage::tablo(std::string_view kod) {
  if (kod == "tr") return tr;
  if (kod == "de") return de;
  if (kod == "es") return es;
  if (kod == "it") return it;
  if (kod == "fr") return fr;
  // An unknown or empty code falls back to English.
  return en;
}

const engine::OperationTable& Garage::operations() const {
  static const engine::OperationTable table = engine::OperationTable::of<Garage>({
      {"Next", &Garage::Next},
      {"Back", &Garage::Back},
      {"SatinAl", &Garage::SatinAl},
      {"GeriDon", &Garage::GeriDon},
  });
  return table;
}

void Garage::onActivate() {
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  // A missing key counts as a balance of zero.
  nakit = prefs.hasKey(keys::nakit) ? prefs.getFloat(keys::nakit) : 0.0f;
  elmas = prefs.hasKey(keys::elmas) ? prefs.getFloat(keys::elmas) : 0.0f;
  if (txt.size() > 0 && txt[0]) txt[0]->setText(sayiMetni(elmas));
  if (txt.size() > 1 && txt[1]) txt[1]->setText(sayiMetni(nakit));
  dilAyar();
}

void Garage::dilAyar() {
  dil = &dil::dilSec(engine().service<engine::Prefs>(), false, tr, en, de, es, it, fr);
  AyarlaMetinleri();
}

void Garage::AyarlaMetinleri() { dil::AyarlaMetinleri(*dil, text); }

void Garage::Next() {
  // The size is made an int before 1 is subtracted, so an empty list gives -1 and no step. At the
  // last bus nothing moves, but the card is still redrawn.
  if (otobusSecimNo < static_cast<int>(otobusler.size()) - 1) {
    otobusler[static_cast<size_t>(otobusSecimNo)]->setActive(false);
    ++otobusSecimNo;
    otobusler[static_cast<size_t>(otobusSecimNo)]->setActive(true);
  }
  kartYenile();
}

void Garage::Back() {
  if (otobusSecimNo > 0) {
    otobusler[static_cast<size_t>(otobusSecimNo)]->setActive(false);
    --otobusSecimNo;
    otobusler[static_cast<size_t>(otobusSecimNo)]->setActive(true);
  }
  kartYenile();
}

void Garage::durum(size_t entry, engine::Color tint) {
  if (text.size() <= 5 || !text[5]) return;
  // An entry beyond the table leaves the old wording in place, while the tint below still changes.
  if (entry < dil->size()) text[5]->setText((*dil)[entry]);
  text[5]->setColor(tint);
}

void Garage::kartYenile() {
  const auto n = static_cast<size_t>(otobusSecimNo);
  const int sahip = engine().service<engine::Prefs>().getInt(keys::Otobus(otobusSecimNo));
  if (n < model.size()) {
    if (txt.size() > 2 && txt[2]) txt[2]->setText(model[n]);
    if (txt.size() > 3 && txt[3]) txt[3]->setText(kapasite[n]);
    if (txt.size() > 4 && txt[4]) txt[4]->setText(fiyat[n]);
  }
  // Cash equal to the price is enough: 6400 buys bus 1. A number without a price counts as not
  // affordable.
  const bool alinabilir = n < odeme.size() && nakit >= odeme[n];
  // Ownership is tested first, so an owned bus shows as owned even when the cash would not cover
  // its price.
  if (sahip == 1) {
    if (satinAlbuton) satinAlbuton->setActive(false);
    durum(5, kSahip);
  } else if (alinabilir) {
    durum(6, kAlinabilir);
    if (satinAlbuton) satinAlbuton->setActive(true);
  } else {
    durum(7, kPahali);
    if (satinAlbuton) satinAlbuton->setActive(false);
  }
}

void Garage::SatinAl() {
  const auto n = static_cast<size_t>(otobusSecimNo);
  if (n >= odeme.size()) return;
  const std::string anahtar = keys::Otobus(otobusSecimNo);
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  // The button is hidden for an owned bus; should a press reach here anyway, the bus is not
  // paid for twice.
  if (prefs.getInt(anahtar) == 1) {
    kartYenile();
    return;
  }
  // The exact opposite of the test in kartYenile, so the button and the purchase agree on the
  // limit.
  if (odeme[n] > nakit) {
    durum(7, kPahali);
    if (satinAlbuton) satinAlbuton->setActive(false);
    return;
  }
  // With 10000 in cash, bus 2 at 7200 leaves 2800. The memory copy is lowered first, and the
  // stored balance and the label are both taken from it.
  nakit -= odeme[n];
  prefs.setFloat(keys::nakit, nakit);
  if (txt.size() > 1 && txt[1]) txt[1]->setText(sayiMetni(nakit));
  prefs.setInt(anahtar, 1);
  durum(8, kAlindi);
  if (satinAlbuton) satinAlbuton->setActive(false);
}

// Nothing has to be saved on the way out, since SatinAl has already written its results.
void Garage::GeriDon() { engine().loadScene(0); }
