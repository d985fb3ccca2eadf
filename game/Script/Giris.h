#pragma once
// The main menu (scene 0): balances, the run-choosing flow (bus, line, options, start), the
// garage, rewards for a rewarded ad, settings with the language buttons, and the rate button.
// Everything chosen is stored the moment a button is pressed; the drive scene reads it back.

#include <string>
#include <vector>

#include "game/Dil.h"
#include "game/ReklamAkisi.h"
#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

class Giris : public engine::Behaviour, public ReklamAkisi {
 public:
  // The ad units and keyword come from the ad settings file (engine::adUnits).
  explicit Giris(const engine::AdUnits& units);

  float nakit = 0.0f;  // cash balance, read at start-up
  float elmas = 0.0f;  // diamond balance, read at start-up, raised by rewards
  // The five panels: 0 bus, 1 line, 2 run options, 3 rewards, 4 settings.
  std::vector<engine::SceneObject*> Paneller;
  std::vector<std::string> otobusImg;  // picture per bus number; its length is the bus count
  std::vector<std::string> hatImg;     // picture per line number; its length is the line count
  engine::Image* otobusSecimImg = nullptr;  // the browsed bus's picture
  engine::Image* hatSecimImg = nullptr;     // the browsed line's picture
  engine::SceneObject* Lock = nullptr;      // shown while the browsed bus is not owned
  engine::Image* Day = nullptr;
  engine::Image* Night = nullptr;
  engine::Image* Clean = nullptr;
  engine::Image* Rainy = nullptr;
  engine::Image* ColorBus = nullptr;  // bus preview, tinted with the chosen paint
  engine::Image* Steer = nullptr;
  engine::Image* Arrow = nullptr;
  int otobusSecimNo = 0;  // bus number being browsed
  int hatSecimNo = 0;     // line number being browsed
  std::vector<engine::Label*> text;  // positional labels of the language table
  std::vector<engine::Label*> txt;   // 0 diamond balance, 1 cash balance

  // The store page the rate button opens (a setting; empty: the button only logs why not).
  std::string magazaAdresi;

  // The settings panel's controls beside the captions of entries 19 to 22 (null: not shown).
  engine::Slider* kaliteSlider = nullptr;  // image quality: render resolution scale
  engine::Slider* mesafeSlider = nullptr;  // drawing distance, metres
  engine::Button* titresimButon = nullptr;  // vibration on or off
  engine::Image* titresimIsik = nullptr;    // the switch's lamp: lit while vibration is on
  engine::Slider* sesSlider = nullptr;      // master volume 0..1
  engine::Slider* dugmeSlider = nullptr;    // drive controls' size 1..1.2
  engine::Label* dugmeBaslik = nullptr;     // its caption: entry 28 of the table, past `text`

  const engine::OperationTable& operations() const override;
  // The start-up sequence; it runs when the scene goes live, before the first frame.
  void onActivate() override;

  // --- the run-choosing flow ---
  void ButtonOyunuBaslat();
  void OtobusSecNext();
  void OtobusSecBack();
  void OtobusSectim();
  void HatSecNext();
  void HatSecBack();
  void HatSectim();
  void GunduzSec();
  void GeceSec();
  void TemizSec();
  void YagmurSec();
  void RedSec();
  void BlueSec();
  void YellowSec();
  void GreenSec();
  void DireksiyonSec();
  void OklarSec();
  void StartGame();

  // --- the other main buttons ---
  void ButtonGaraj();
  void ButtonOduller();
  void ButtonReklamIzle();
  void ButtonAyarlar();
  void ButtonDegerlendir();
  void ButtonTr();
  void ButtonEn();
  void ButtonDe();
  void ButtonEs();
  void ButtonIt();
  void ButtonFr();

  // --- the settings panel's controls ---
  void KaliteDegisti();
  void MesafeDegisti();
  void TitresimDegistir();
  void SesDegisti();
  void DugmeDegisti();

  // --- ads: the common flow's (ReklamAkisi), named here so buttons bind to this class ---
  void OdulluReklamOynat() { ReklamAkisi::OdulluReklamOynat(); }
  void BannerReklamOynat() { ReklamAkisi::BannerReklamOynat(); }
  void BannerReklamYukle() { ReklamAkisi::BannerReklamYukle(); }
  void BannerReklamSil() { ReklamAkisi::BannerReklamSil(); }

  // The active table (one of the six); valid as long as the menu.
  const dil::Tablo& aktifDil() const { return *dil; }
  // The six tables, for checks that every text fits its label.
  static const dil::Tablo& tablo(std::string_view kod);

 private:
  void dilAyar();
  void AyarlaMetinleri();
  // What the rewarded ad's notifications change on screen.
  void OdulluYuklendi() override;
  void OdulluYuklenemedi() override;
  void OdulluYuklemeHatasi() override;
  void OdulluGosterilemedi() override;
  void OdulVerildi() override;
  // Label 16 shows entry `entry` of the active table.
  void reklamMesaji(size_t entry);
  void dilSecildi(const char* kod);
  void panelAc(size_t index);
  // The common tail of OtobusSecNext and OtobusSecBack once the number has moved.
  void otobusGoster();
  // Puts the settings panel's controls at the stored player settings.
  void ayarlariGoster();
  static void boya(engine::Image* image, engine::Color c);

  const dil::Tablo* dil = &dil::bos();
  static const dil::Tablo tr, en, de, es, it, fr;
};
