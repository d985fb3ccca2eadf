#pragma once
// The end of a run, on the finish object. Driving into the finish zone asks the player to stop;
// standing still there computes the result from the run's tallies and opens the result panel
// 2 s later. The fares can be doubled once, by a diamond or a rewarded ad; finishing adds the
// earnings to the stored cash, stores the diamonds and returns to the main menu. Escape opens
// the exit panel, from which the player may leave without storing anything.

#include <string>
#include <vector>

#include "game/Dil.h"
#include "game/ReklamAkisi.h"
#include "platform/ads/local.h"
#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

// Ads through the shared flow (ReklamAkisi): its handles _gecisReklam and _odulluReklam, the unit
// identifiers gecisReklamId and odulluReklamId, and GecisReklamYukle, GecisReklamOynat,
// OdulluReklamYukle, OdulluReklamOynat with this panel's log lines.
class BitirPanel : public engine::Behaviour, public ReklamAkisi {
 public:
  explicit BitirPanel(const engine::AdUnits& units = engine::LocalAdService::testUnits())
      : ReklamAkisi(*this, units, ReklamSatirlari::bitirPanel()) {}

  engine::Button* odulButon = nullptr;   // watch a rewarded ad to double; shown once one loaded
  engine::Button* elmasButon = nullptr;  // spend a diamond to double
  engine::Button* bitirButon = nullptr;  // finish
  std::vector<engine::Label*> text;      // captions; entry 0 is the title line
  // Values: 0 fares, 1 penalty, 2 damage, 3 bonus, 4 earnings, 5 diamonds, 6 cash; 7-9 the exit
  // panel's warning and button captions. At least 10.
  std::vector<engine::Label*> txt;
  engine::SceneObject* Uyari = nullptr;        // warning panel for the stop request
  engine::SceneObject* BitisEkrani = nullptr;  // the result panel
  engine::Label* uyariTxt = nullptr;           // text of Uyari
  engine::SceneObject* cikispanel = nullptr;   // the exit confirmation panel

  const dil::Tablo* dil = &dil::bos();  // the chosen language's table (16 entries)
  const dil::Tablo tr{"ROTA TAMAMLANDI", "TAŞINAN YOLCU", "CEZA PUANI", "HASAR", "BONUS",
                      "KAZANÇ", "ELMAS KULLAN 2x KAZAN", "REKLAM İZLE 2x KAZAN", "OYUNU BİTİR",
                      "2X BONUS KAZANDINIZ", "YETERLİ ELMAS YOK", "UYGUN REKLAM YOK",
                      "OTOBÜSÜ DURDURUN",
                      "Oyundan çıkarsanız mevcut ilerlemenizi kaybedeceksiniz!", "AnaMenu",
                      "Kapat"};
  const dil::Tablo en{"ROUTE COMPLETED", "PASSENGER TRANSPORTED", "PENALTY POINT", "DAMAGE",
                      "BONUS", "EARNINGS", "USE DIAMOND TO EARN 2x", "WATCH AD TO EARN 2x",
                      "FINISH THE GAME", "YOU WON 2X BONUS", "INSUFFICIENT DIAMONDS",
                      "NO SUITABLE AD AVAILABLE", "STOP THE BUS",
                      "If you exit the game, you will lose your current progress!", "MainMenu",
                      "Close"};
  const dil::Tablo de{"ROUTE ABGESCHLOSSEN", "FAHRGAST BEFÖRDERT", "STRAFPUNKT", "BESCHÄDIGUNG",
                      "BONUS", "VERDIENST", "VERWENDE DIAMANTEN ZUM VERDOPPELN",
                      "SCHAUE WERBUNG ZUM VERDOPPELN", "SPIEL BEENDET",
                      "SIE HABEN 2X BONUS GEWONNEN", "UNGENÜGEND DIAMANTEN",
                      "KEINE GEEIGNETE WERBUNG VERFÜGBAR", "STOPPE DEN BUS",
                      "Wenn Sie das Spiel beenden, verlieren Sie Ihren aktuellen Fortschritt!",
                      "Hauptmenü", "Schließen"};
  const dil::Tablo es{"RUTA COMPLETADA", "PASAJERO TRANSPORTADO", "PUNTO DE PENALIZACIÓN", "DAÑO",
                      "BONO", "GANANCIAS", "UTILIZAR DIAMANTE PARA GANAR 2X",
                      "VER ANUNCIO PARA GANAR 2X", "TERMINAR EL JUEGO", "GANASTE 2X BONO",
                      "DIAMANTES INSUFICIENTES", "NO HAY ANUNCIOS DISPONIBLES",
                      "DETENER EL AUTOBÚS", "Si sales del juego, perderás tu progreso actual.",
                      "MenúPrincipal", "Cerrar"};
  const dil::Tablo it{"PERCORSO COMPLETATO", "PASSEGGERO TRASPORTATO", "PUNTO PENALIZZAZIONE",
                      "DANNO", "BONUS", "GUADAGNI", "USA DIAMANTE PER GUADAGNARE 2X",
                      "GUARDA ANNUNCIO PER GUADAGNARE 2X", "TERMINA IL GIOCO",
                      "HAI VINTO 2X BONUS", "DIAMANTI INSUFFICIENTI",
                      "NESSUN ANNUNCIO DISPONIBILE", "FERMA L'AUTOBUS",
                      "Se esci dal gioco, perderai il tuo progresso attuale!", "MenuPrincipale",
                      "Chiudi"};
  const dil::Tablo fr{"PARCOURS TERMINÉ", "PASSAGER TRANSPORTÉ", "POINT DE PÉNALITÉ", "DOMMAGES",
                      "BONUS", "GAINS", "UTILISER UN DIAMANT POUR GAGNER 2X",
                      "REGARDER UNE PUBLICITÉ POUR GAGNER 2X", "TERMINER LE JEU",
                      "VOUS AVEZ GAGNÉ 2X BONUS", "DIAMANTS INSUFFISANTS",
                      "PAS DE PUBLICITÉ ADÉQUATE DISPONIBLE", "ARRÊTEZ L'AUTOBUS",
                      "Si vous quittez le jeu, vous perdrez votre progression actuelle!",
                      "MenuPrincipal", "Fermer"};

  float nakit = 0.0f;       // cash: stored value at start, the new balance after finishing
  float elmas = 0.0f;       // diamonds: stored value at start, less a diamond spent
  float yolcugelir = 0.0f;  // fares, copied from the tally at each computation
  float ceza = 0.0f;        // penalty points, copied likewise
  float hasar = 0.0f;       // damage, copied likewise
  float bonus = 0.0f;       // fares added by doubling
  float kazanc = 0.0f;      // earnings of the run

  const engine::OperationTable& operations() const override;
  void onStart() override;
  // Escape opens the exit panel.
  void onFrame() override;
  void onTriggerEnter(engine::SceneObject& other) override;
  void onTriggerStay(engine::SceneObject& other) override;
  void onTriggerLeave(engine::SceneObject& other) override;

  void BitisEkraniAc();
  void Hesapla();
  void ElmasKullan();
  // The shared flow's operations under this class's own name, so buttons and delayed calls
  // reach them through a member of this class.
  void OdulluReklamOynat() { ReklamAkisi::OdulluReklamOynat(); }
  void GecisReklamOynat() { ReklamAkisi::GecisReklamOynat(); }
  // The rewarded ad's reward: doubles the fares unless this run's fares were doubled already.
  void OdulKazanildi();
  void OyunuBitir();
  void AnaMenuyeDon();
  void Vazgec();
  void AnaMenu();
  void dilAyar();
  void AyarlaMetinleri();

  // True once this run's fares were doubled (by a diamond or an ad); a second doubling is refused.
  bool katlandi() const { return katlandi_; }

 protected:
  // A rewarded ad is ready: the reward button shows, unless the fares were doubled already.
  void OdulluYuklendi() override;
  // No rewarded ad could be shown: the title line says so.
  void OdulluGosterilemedi() override;
  void OdulVerildi() override { OdulKazanildi(); }

 private:
  void katla();
  void yaz(size_t i, const std::string& s);
  bool katlandi_ = false;
};
