#pragma once
// The loading screen (scene 3): a five-second interlude before the drive. The bar fills evenly
// over 5 s under a message, a full-screen ad requested at the start is shown at 4 s if it has
// arrived, and the drive scene is requested at 5 s whatever became of the ad.

#include <string>

#include "game/Dil.h"
#include "game/ReklamAkisi.h"
#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

class GecisEkrani : public engine::Behaviour, public ReklamAkisi {
 public:
  // The full-screen unit comes from the ad settings file (engine::adUnits); the handle
  // _gecisReklam and the unit gecisReklamId are the common flow's.
  explicit GecisEkrani(const engine::AdUnits& units);

  engine::ScrollBar* sliderbar = nullptr;  // the progress bar: its handle size is the progress
  float totalSliderTime = 0.0f;            // seconds since the start, counted up to 5
  engine::Label* txt = nullptr;            // the message label

  static constexpr float kSure = 5.0f;        // seconds the bar takes; the drive loads then
  static constexpr float kReklamAni = 4.0f;   // seconds until the full-screen ad is shown

  const engine::OperationTable& operations() const override;
  // The language and the first message, as the scene goes live.
  void onActivate() override;
  // The rest of the start-up: the bar from 0, the ad request, the two delayed calls.
  void onStart() override;
  // The progress step.
  void onFrame() override;
  // At 4 s: the common flow's full-screen show (ReklamAkisi), named here for the delayed call.
  void GecisReklamOynat() { ReklamAkisi::GecisReklamOynat(); }

  const dil::Tablo& aktifDil() const { return *dil; }
  static const dil::Tablo& tablo(std::string_view kod);

 private:
  void OyunaGir();
  void dilAyar();

  const dil::Tablo* dil = &dil::bos();
  static const dil::Tablo tr, en, de, es, it, fr;
};
