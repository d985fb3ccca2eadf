/*
 * Drives the main menu, from choosing bus, line and options to starting the drive, along with the
 * settings panel, the language choice and the rewarded-ad messages. Buttons and sliders reach the
 * methods by name through operations(). A choice is written to the preferences as soon as it is
 * made, and the scene change itself carries only a scene number. onActivate resets the options,
 * loads the balances and fills the texts before it starts the ads, whose outcomes come back
 * through the Odullu methods and OdulVerildi. The panels follow one another through panelAc, which
 * keeps at most one open.
 */
#include "game/Script/Giris.h"

#include "game/Sayi.h"
#include "game/keys.h"
#include "game/player_settings.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/system/system.h"

namespace {


// White is the neutral tint: it marks the option that is not chosen and the rewards caption when
// no ad is ready.
constexpr engine::Color kBeyaz{1, 1, 1, 1};
constexpr engine::Color kGunduz{1, 1, 0.47058824f, 1};
constexpr engine::Color kGece{0.47058824f, 0.8235294f, 1, 1};
constexpr engine::Color kTemiz{0, 1, 0.39215687f, 1};
constexpr engine::Color kYagmur{0, 0.6862745f, 1, 1};
constexpr engine::Color kKirmizi{0.6784314f, 0.11372549f, 0.09411765f, 1};
constexpr engine::Color kMavi{0.09411765f, 0.34901962f, 0.6784314f, 1};
constexpr engine::Color kSari{0.6784314f, 0.627451f, 0.09411765f, 1};
constexpr engine::Color kYesil{0.40392157f, 0.6039216f, 0.09411765f, 1};
constexpr engine::Color kKontrol{1, 0.84705883f, 0, 1};
constexpr engine::Color kTitresimAcik{0.3f, 0.85f, 0.4f, 1};
constexpr engine::Color kTitresimKapali{0.35f, 0.37f, 0.42f, 1};

}  // namespace

// clang-format off
const dil::Tablo Giris::tr{
    "Oyunu Başlat", "Garaj", "Ödüller", "Ayarlar", "Değerlendir", "Otobüs Seçiniz", "Sonraki",
    "Rota Seçiniz", "Sonraki", "Seçenekler", "Zaman", "Hava Durumu", "Araç Rengi", "Başlat",
    "Ödüllü Reklamlar",
    "Korvanta dünyasına hoş geldin! Yolcularını hedef noktalarına güvenli bir şekilde taşı ve "
    "elmasları kullanarak kazancını artır!",
    " ", "İzle Kazan", "Ayarlar", "Görüntü Kalitesi:", "Çizim Mesafesi", "Titreşim", "Müzik Sesi",
    "Lisan",
    "Şu anda size uygun reklam mevcut!", "Şu anda uygun reklam yok!",
    "Tebrikler! Ödülünüz hesabınıza yansıtıldı!", "Daha Sonra Tekrar Deneyin!",
    "Düğme Boyutu"};
// Entries are used by number, so each language must keep this order: 24 to 27 are the ad messages,
// 28 is the button-size caption, and 16 is a blank that holds the place of the label where
// reklamMesaji writes.
const dil::Tablo Giris::en{
    "Start Game", "Garage", "Rewards", "Settings", "Rate", "Select Bus", "Next", "Select Route",
    "Next", "Options", "Time", "Weather", "Car Color", "Start", "Reward Ads",
    "Welcome to Korvanta! Safely transport passengers to their destinations and increase your "
    "earnings using diamonds!",
    " ", "Watch and Earn", "Settings", "Image Quality:", "Drawing Distance", "Vibration",
    "Music Volume", "Language",
    "There is a suitable ad available for you right now!",
    "There is no suitable ad available at the moment!",
    "Congratulations! Your reward has been credited to your account!", "Try Again Later!",
    "Button Size"};
const dil::Tablo Giris::de{
    "Spiel starten", "Garage", "Belohnungen", "Einstellungen", "Bewerten", "Bus auswählen",
    "Weiter", "Route auswählen", "Weiter", "Optionen", "Zeit", "Wetter", "Fahrzeugfarbe", "Starten",
    "Belohnungsanzeigen",
    "Willkommen bei Korvanta! Transportiere Passagiere sicher zu ihren Zielen und steigere deine "
    "Einnahmen mit Diamanten!",
    " ", "Ansehen und Verdienen", "Einstellungen", "Bildqualität:", "Zeichenabstand", "Vibration",
    "Musiklautstärke", "Sprache",
    "Es steht gerade eine passende Anzeige für dich zur Verfügung!",
    "Momentan steht keine passende Anzeige zur Verfügung!",
    "Herzlichen Glückwunsch! Deine Belohnung wurde deinem Konto gutgeschrieben!",
    "Versuche es später erneut!",
    "Tastengröße"};
const dil::Tablo Giris::es{
    "Iniciar Juego", "Garaje", "Recompensas", "Configuración", "Evaluar", "Seleccionar Autobús",
    "Siguiente", "Seleccionar Ruta", "Siguiente", "Opciones", "Tiempo", "Clima", "Color del Coche",
    "Iniciar", "Anuncios de Recompensa",
    "¡Bienvenido a Korvanta! Transporta a los pasajeros de manera segura a sus destinos y aumenta "
    "tus ganancias usando diamantes!",
    " ", "Ver y Ganar", "Configuración", "Calidad de Imagen:", "Distancia de Dibujo", "Vibración",
    "Volumen de la Música", "Idioma",
    "¡Hay un anuncio adecuado disponible para ti en este momento!",
    "¡En este momento no hay un anuncio adecuado disponible!",
    "¡Felicitaciones! ¡Tu recompensa se ha acreditado en tu cuenta!",
    "¡Inténtalo de nuevo más tarde!",
    "Tamaño de los Botones"};
const dil::Tablo Giris::it{
    "Avvia Gioco", "Garage", "Ricompense", "Impostazioni", "Valuta", "Seleziona Autobus", "Avanti",
    "Seleziona Percorso", "Avanti", "Opzioni", "Tempo", "Meteo", "Colore dell'Auto", "Avvia",
    "Annunci a Premio",
    "Benvenuto in Korvanta! Trasporta i passeggeri in modo sicuro alle loro destinazioni e "
    "aumenta i tuoi guadagni usando i diamanti!",
    " ", "Guarda e Guadagna", "Impostazioni", "Qualità dell'Immagine:", "Distanza di Disegno",
    "Vibrazione", "Volume della Musica", "Lingua",
    "Al momento c'è un annuncio adatto disponibile per te!",
    "Al momento non c'è un annuncio adatto disponibile!",
    "Congratulazioni! La tua ricompensa è stata accreditata sul tuo account!",
    "Riprova più tardi!",
    "Dimensione dei Pulsanti"};
const dil::Tablo Giris::fr{
    "Démarrer le jeu", "Garage", "Récompenses", "Paramètres", "Évaluer", "Sélectionner un bus",
    "Suivant", "Sélectionner un itinéraire", "Suivant", "Options", "Temps", "Météo",
    "Couleur de la voiture", "Démarrer", "Publicités récompensées",
    "Bienvenue dans Korvanta ! Transportez les passagers en toute sécurité jusqu'à leur "
    "destination et augmentez vos gains en utilisant des diamants !",
    " ", "Regarder et gagner", "Paramètres", "Qualité de l'image :", "Distance de dessin",
    "Vibration", "Volume de la musique", "Langue",
    "Il y a une publicité adaptée disponible pour vous en ce moment !",
    "Il n'y a pas de publicité adaptée disponible pour le moment !",
    "Félicitations ! Votre récompense a été créditée sur votre compte !",
    "Réessayez plus tard !",
    "Taille des boutons"};
// clang-format on

const dil::Tablo& Giris::tablo(std::string_view kod) {
  if (kod == "tr") return tr;
  if (kod == "de") return de;
  if (kod == "es") return es;
  if (kod == "it") return it;
  if (kod == "fr") return fr;
  // Any code without a table of its own, the empty one included, gets English.
  return en;
}

const engine::OperationTable& Giris::operations() const {
  // Built once, on the first call, and shared by all instances; it holds member pointers and no
  // object state.
  static const engine::OperationTable table = engine::OperationTable::of<Giris>({
      {"ButtonOyunuBaslat", &Giris::ButtonOyunuBaslat},
      {"OtobusSecNext", &Giris::OtobusSecNext},
      {"OtobusSecBack", &Giris::OtobusSecBack},
      {"OtobusSectim", &Giris::OtobusSectim},
      {"HatSecNext", &Giris::HatSecNext},
      {"HatSecBack", &Giris::HatSecBack},
      {"HatSectim", &Giris::HatSectim},
      {"GunduzSec", &Giris::GunduzSec},
      {"GeceSec", &Giris::GeceSec},
      {"TemizSec", &Giris::TemizSec},
      {"YagmurSec", &Giris::YagmurSec},
      {"RedSec", &Giris::RedSec},
      {"BlueSec", &Giris::BlueSec},
      {"YellowSec", &Giris::YellowSec},
      {"GreenSec", &Giris::GreenSec},
      {"DireksiyonSec", &Giris::DireksiyonSec},
      {"OklarSec", &Giris::OklarSec},
      {"StartGame", &Giris::StartGame},
      {"ButtonGaraj", &Giris::ButtonGaraj},
      {"ButtonOduller", &Giris::ButtonOduller},
      {"ButtonReklamIzle", &Giris::ButtonReklamIzle},
      {"ButtonAyarlar", &Giris::ButtonAyarlar},
      {"ButtonDegerlendir", &Giris::ButtonDegerlendir},
      {"ButtonTr", &Giris::ButtonTr},
      {"ButtonEn", &Giris::ButtonEn},
      {"ButtonDe", &Giris::ButtonDe},
      {"ButtonEs", &Giris::ButtonEs},
      {"ButtonIt", &Giris::ButtonIt},
      {"ButtonFr", &Giris::ButtonFr},
      {"KaliteDegisti", &Giris::KaliteDegisti},
      {"MesafeDegisti", &Giris::MesafeDegisti},
      {"TitresimDegistir", &Giris::TitresimDegistir},
      {"SesDegisti", &Giris::SesDegisti},
      {"DugmeDegisti", &Giris::DugmeDegisti},
      {"OdulluReklamOynat", &Giris::OdulluReklamOynat},
      {"BannerReklamOynat", &Giris::BannerReklamOynat},
      {"BannerReklamYukle", &Giris::BannerReklamYukle},
      {"BannerReklamSil", &Giris::BannerReklamSil},
  });
  return table;
}

void Giris::onActivate() {
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  // Bus 0 is marked as owned at each activation, so the player has a bus to drive even with empty
  // preferences. ButtonOyunuBaslat relies on this when it selects bus 0 without checking.
  prefs.setInt(keys::Otobus(0), 1);
  // Zero stands for day, clear weather, red paint and the steering wheel. Choices from an earlier
  // visit are dropped here, so a player who skips the options starts with these.
  prefs.setInt(keys::ZamanSec, 0);
  prefs.setInt(keys::HavaSec, 0);
  prefs.setInt(keys::RenkSec, 0);
  prefs.setInt(keys::Oklar, 0);

  // Balances that were never stored count as zero.
  nakit = prefs.hasKey(keys::nakit) ? prefs.getFloat(keys::nakit) : 0.0f;
  elmas = prefs.hasKey(keys::elmas) ? prefs.getFloat(keys::elmas) : 0.0f;
  if (txt.size() > 0 && txt[0]) txt[0]->setText(sayiMetni(elmas));
  if (txt.size() > 1 && txt[1]) txt[1]->setText(sayiMetni(nakit));

  dilAyar();
  ayarlariGoster();

  // The service is started before the first ads are asked for. The texts are already filled by
  // then, so an ad message that arrives at once has a language table to draw on.
  ReklamServisiniBaslat();
  OdulluReklamYukle();
  BannerReklamOynat();
}

void Giris::dilAyar() {
  // The result points at one of the static tables, so nothing has to be freed and the pointer
  // stays good for the life of the menu.
  dil = &dil::dilSec(engine().service<engine::Prefs>(), true, tr, en, de, es, it, fr);
  AyarlaMetinleri();
}

void Giris::AyarlaMetinleri() {
  dil::AyarlaMetinleri(*dil, text);
  // This caption has a label of its own outside the text list, so the general fill does not cover
  // it. The size test guards against a table that ends before entry 28.
  if (dugmeBaslik && dil->size() > 28) dugmeBaslik->setText((*dil)[28]);
}

void Giris::panelAc(size_t index) {
  // Everything is closed before one panel opens, so two can't be up together. An index beyond the
  // list, or a null panel, leaves them all closed. The callers use 1 for the line, 2 for the
  // options, 3 for the rewards and 4 for the settings; panel 0, the bus choice, is opened by
  // ButtonOyunuBaslat.
  for (engine::SceneObject* p : Paneller)
    if (p) p->setActive(false);
  if (index < Paneller.size() && Paneller[index]) Paneller[index]->setActive(true);
}

// --- bus ---

void Giris::ButtonOyunuBaslat() {
  for (engine::SceneObject* p : Paneller)
    if (p) p->setActive(false);
  // Each visit to the bus choice starts again at bus 0. The stored number, the counter and the
  // picture are reset together, since otobusGoster runs only when the player browses and would
  // otherwise start from a stale number.
  engine().service<engine::Prefs>().setInt(keys::OtobusSec, 0);
  otobusSecimNo = 0;
  if (otobusSecimImg && !otobusImg.empty()) otobusSecimImg->setPicture(otobusImg[0]);
  if (Lock) Lock->setActive(false);
  if (!Paneller.empty() && Paneller[0]) Paneller[0]->setActive(true);
}

void Giris::OtobusSecNext() {
  // With no pictures the limit is -1, so the call returns at once; otobusGoster can then index the
  // list without a check of its own.
  if (otobusSecimNo >= static_cast<int>(otobusImg.size()) - 1) return;
  ++otobusSecimNo;
  otobusGoster();
}

void Giris::OtobusSecBack() {
  if (otobusSecimNo <= 0) return;
  --otobusSecimNo;
  otobusGoster();
}

void Giris::otobusGoster() {
  if (otobusSecimImg) otobusSecimImg->setPicture(otobusImg[static_cast<size_t>(otobusSecimNo)]);
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  // Browsing alone already selects. Going from bus 0 to an unowned bus 1 stores kNotOwned and
  // shows the lock; going back stores 0 again and hides it.
  if (prefs.getInt(keys::Otobus(otobusSecimNo)) == 1) {
    prefs.setInt(keys::OtobusSec, otobusSecimNo);
    engine::log("Bu otobüs var");
    if (Lock) Lock->setActive(false);
  } else {
    prefs.setInt(keys::OtobusSec, keys::kNotOwned);
    if (Lock) Lock->setActive(true);
  }
}

void Giris::OtobusSectim() {
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  // The marker left by otobusGoster is what stops an unowned bus here: the panel stays open and
  // the player has to browse to another one.
  if (prefs.getInt(keys::OtobusSec) == keys::kNotOwned) return;
  panelAc(1);
  prefs.setInt(keys::HatSec, 0);
}

// --- line ---

void Giris::HatSecNext() {
  // Unlike the bus choice, browsing lines stores nothing and checks no ownership; only the counter
  // and the picture change until HatSectim is pressed.
  if (hatSecimNo >= static_cast<int>(hatImg.size()) - 1) return;
  ++hatSecimNo;
  if (hatSecimImg) hatSecimImg->setPicture(hatImg[static_cast<size_t>(hatSecimNo)]);
}

void Giris::HatSecBack() {
  if (hatSecimNo <= 0) return;
  --hatSecimNo;
  if (hatSecimImg) hatSecimImg->setPicture(hatImg[static_cast<size_t>(hatSecimNo)]);
}

void Giris::HatSectim() {
  engine().service<engine::Prefs>().setInt(keys::HatSec, hatSecimNo);
  panelAc(2);
}

// --- options ---

void Giris::boya(engine::Image* image, engine::Color c) {
  // A null image is skipped, so a choice is still stored when its picture is not wired up.
  if (image) image->setTint(c);
}

void Giris::GunduzSec() {
  // The chosen picture gets its colour and its partner goes back to white, so the pair works like
  // radio buttons. The weather and control pairs follow the same pattern.
  boya(Day, kGunduz);
  boya(Night, kBeyaz);
  engine().service<engine::Prefs>().setInt(keys::ZamanSec, 0);
}

void Giris::GeceSec() {
  boya(Day, kBeyaz);
  boya(Night, kGece);
  // Night is stored as 1 and day as 0; whoever reads ZamanSec depends on these numbers.
  engine().service<engine::Prefs>().setInt(keys::ZamanSec, 1);
}

void Giris::TemizSec() {
  boya(Clean, kTemiz);
  boya(Rainy, kBeyaz);
  engine().service<engine::Prefs>().setInt(keys::HavaSec, 0);
}

void Giris::YagmurSec() {
  boya(Clean, kBeyaz);
  boya(Rainy, kYagmur);
  engine().service<engine::Prefs>().setInt(keys::HavaSec, 1);
}

void Giris::RedSec() {
  // The four paints share one picture, so the new tint simply replaces the last one and there is
  // no partner to reset. They are stored as 0 red, 1 blue, 2 yellow and 3 green.
  boya(ColorBus, kKirmizi);
  engine().service<engine::Prefs>().setInt(keys::RenkSec, 0);
}

void Giris::BlueSec() {
  boya(ColorBus, kMavi);
  engine().service<engine::Prefs>().setInt(keys::RenkSec, 1);
}

void Giris::YellowSec() {
  boya(ColorBus, kSari);
  engine().service<engine::Prefs>().setInt(keys::RenkSec, 2);
}

void Giris::GreenSec() {
  boya(ColorBus, kYesil);
  engine().service<engine::Prefs>().setInt(keys::RenkSec, 3);
}

void Giris::DireksiyonSec() {
  boya(Steer, kKontrol);
  boya(Arrow, kBeyaz);
  // The key is named after the arrows, so 0 means the steering wheel and 1 the arrows.
  engine().service<engine::Prefs>().setInt(keys::Oklar, 0);
}

void Giris::OklarSec() {
  boya(Arrow, kKontrol);
  boya(Steer, kBeyaz);
  engine().service<engine::Prefs>().setInt(keys::Oklar, 1);
}

// --- leaving, and the other main buttons ---

void Giris::StartGame() {
  // The banner is taken down while this menu is still the running scene, before the next one is
  // requested; ButtonGaraj does the same.
  BannerReklamSil();
  engine().loadScene(3);
}

void Giris::ButtonGaraj() {
  BannerReklamSil();
  engine().loadScene(2);
}

void Giris::ButtonOduller() { panelAc(3); }

void Giris::ButtonReklamIzle() { OdulluReklamOynat(); }

void Giris::ButtonAyarlar() { panelAc(4); }

void Giris::ButtonDegerlendir() {
  // There are three outcomes: without an address only a log line is written, with an opener the
  // page is opened, and without an opener the address is logged.
  if (magazaAdresi.empty()) {
    engine::log("open url: no store page address is set");
    return;
  }
  if (auto* opener = engine().findService<engine::UrlOpener>())
    opener->open(magazaAdresi);
  else
    engine::log("open url: " + magazaAdresi + " (no way to open it here)");
}

void Giris::dilSecildi(const char* kod) {
  // The code has to be stored first, because dilAyar picks the table from the preferences; the
  // other way round, the menu would redraw in the previous language.
  engine().service<engine::Prefs>().setString(keys::dilsecimi, kod);
  dilAyar();
}

void Giris::ButtonTr() { dilSecildi("tr"); }
void Giris::ButtonEn() { dilSecildi("en"); }
void Giris::ButtonDe() { dilSecildi("de"); }
void Giris::ButtonEs() { dilSecildi("es"); }
void Giris::ButtonIt() { dilSecildi("it"); }
void Giris::ButtonFr() { dilSecildi("fr"); }

// --- the settings panel ---

void Giris::ayarlariGoster() {
  auto* ayarlar = engine().findService<PlayerSettings>();
  // Without the settings service the controls keep the state they have.
  if (!ayarlar) return;
  const PlayerSettingsValues& v = ayarlar->values();
  // Setting a slider fires its binding, which writes the same value back: no change, no write.
  if (kaliteSlider) kaliteSlider->setValue(v.renderScale);
  if (mesafeSlider) mesafeSlider->setValue(v.drawDistance);
  if (sesSlider) sesSlider->setValue(v.volume);
  if (dugmeSlider) dugmeSlider->setValue(v.buttonSize);
  // Vibration is a toggle with no slider, so its state shows only as the colour of this light.
  if (titresimIsik) titresimIsik->setTint(v.vibration ? kTitresimAcik : kTitresimKapali);
}

void Giris::KaliteDegisti() {
  // The slider handlers ignore the event when either the service or the slider is absent.
  if (auto* a = engine().findService<PlayerSettings>(); a && kaliteSlider)
    a->setRenderScale(kaliteSlider->value());
}

void Giris::MesafeDegisti() {
  if (auto* a = engine().findService<PlayerSettings>(); a && mesafeSlider)
    a->setDrawDistance(mesafeSlider->value());
}

void Giris::DugmeDegisti() {
  if (auto* a = engine().findService<PlayerSettings>(); a && dugmeSlider)
    a->setButtonSize(dugmeSlider->value());
}

void Giris::SesDegisti() {
  auto* a = engine().findService<PlayerSettings>();
  if (!a || !sesSlider) return;
  // The volume goes into the settings first and is then read back for the audio device, so the
  // gain follows the value the settings hold and not the raw slider position. Without an audio
  // device the setting is still stored.
  a->setVolume(sesSlider->value());
  if (auto* audio = engine().findService<engine::AudioDevice>())
    audio->setMasterGain(a->values().volume);
}

void Giris::TitresimDegistir() {
  auto* a = engine().findService<PlayerSettings>();
  if (!a) return;
  // The new state is the opposite of the stored one, not of what the light shows. The refresh that
  // follows repaints the light from the stored value.
  a->setVibration(!a->values().vibration);
  ayarlariGoster();
}

// --- ads ---

Giris::Giris(const engine::AdUnits& units)
    : ReklamAkisi(*this, units, ReklamSatirlari::anaMenu()) {}

void Giris::reklamMesaji(size_t entry) {
  // Label 16 is the message line of the rewards panel. A short label list, a null label or an
  // entry beyond the table leaves the display unchanged.
  if (text.size() > 16 && text[16] && entry < dil->size()) text[16]->setText((*dil)[entry]);
}

namespace {
void odulYazisiniBoya(const std::vector<engine::Label*>& text, engine::Color c) {
  // Label 2 is the rewards caption on the main menu. Its colour tells the player that an ad is
  // waiting before the panel is opened.
  if (text.size() > 2 && text[2]) text[2]->setColor(c);
}
}  // namespace

void Giris::OdulluYuklendi() {
  // Green means an ad is ready to be watched; the two failure handlers and the payout turn the
  // caption white again.
  odulYazisiniBoya(text, {0.627451f, 0.98039216f, 0, 1});
  reklamMesaji(24);
}

void Giris::OdulluYuklenemedi() {
  odulYazisiniBoya(text, kBeyaz);
  reklamMesaji(25);
}

void Giris::OdulluYuklemeHatasi() {
  odulYazisiniBoya(text, kBeyaz);
  // A load error asks the player to try later (27), while OdulluYuklenemedi says that no ad is
  // available (25).
  reklamMesaji(27);
}

// Only the message changes here; the caption keeps the colour that the last load result gave it.
void Giris::OdulluGosterilemedi() { reklamMesaji(27); }

void Giris::OdulVerildi() {
  reklamMesaji(26);
  // The ad has been used up, so the caption stops announcing one until the next load succeeds.
  odulYazisiniBoya(text, kBeyaz);
  // One ad pays one diamond: a balance of 4 becomes 5 in memory, on the label and in the
  // preferences. It builds on the value read in onActivate, so that has to have run first.
  elmas += 1.0f;
  if (!txt.empty() && txt[0]) txt[0]->setText(sayiMetni(elmas));
  // Written at once, so the garage, which reads the same key when it activates, shows the new
  // balance.
  engine().service<engine::Prefs>().setFloat(keys::elmas, elmas);
}
