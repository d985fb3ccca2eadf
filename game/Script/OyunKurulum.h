#pragma once
// The drive scene's setup object: turns the stored choices of the main menu into the scene the
// player sees. Its first step runs before every other object's (it activates the chosen bus,
// whose controller publishes itself at once); its second step runs at the ordinary start-up.

#include <memory>
#include <optional>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/render/render.h"

class SimpleCarController;

class OyunKurulum : public engine::Behaviour {
 public:
  // --- set in the scene (shared materials: a colour written here changes every wearer) ---
  std::shared_ptr<engine::Material> YagmurMat;        // sky for rainy days
  std::shared_ptr<engine::Material> GeceMat;          // sky for night
  std::shared_ptr<engine::Material> StreetLightMat;   // glow of one kind of street lamp
  std::shared_ptr<engine::Material> StreetLightMat2;  // glow of the other kind
  std::shared_ptr<engine::Material> CarLightMat;      // glow of the vehicles' lamps
  std::shared_ptr<engine::Material> Discam;           // windscreen from outside, outside the sweep
  std::shared_ptr<engine::Material> Discamsilecek;    // windscreen from outside, the swept part
  std::shared_ptr<engine::Material> Iccam;            // windscreen from inside, outside the sweep
  std::shared_ptr<engine::Material> Iccamsilecek;     // windscreen from inside, the swept part

  // Time of day of the current drive: 0 day, anything else night. Set by the first step.
  static int Zaman;
  // Weather of the current drive: 0 clear, anything else rain. Set by the first step.
  static int HavaDurumu;
  // The drive scene's setup object; null outside a drive scene.
  static OyunKurulum* oyunscp;

  engine::Light* DirectLight = nullptr;           // the sun
  std::vector<engine::SceneObject*> Otobusler;    // one bus per bus number, inactive as authored
  std::vector<engine::SceneObject*> Hatlar;       // one line per line index, inactive as authored
  engine::SceneObject* rain = nullptr;            // the rain effect; the bus's own from step two
  int scrollSpeed = 1;                            // read by nothing
  SimpleCarController* PlayerScp = nullptr;       // the chosen bus's controller, from step two
  std::shared_ptr<engine::Material> BusRenk;      // the paint the buses wear

  // The first step.
  bool activatesEarly() const override { return true; }
  void onActivate() override;
  // The second step.
  void onStart() override;

  // Makes the swept part of the windscreen look clear (the wipers are running in rain).
  void Camsil();
  // Makes the swept part of the windscreen rain-covered again.
  void Cambirak();

  // The paint colour of "RenkSec" value 0..3 (red, blue, yellow, green); none for other values.
  static std::optional<engine::Color> boyaRengi(int renk);

 private:
  void geceGokyuzu();
  bool ilkAdimYapildi_ = false;
  int BusColor = 0;
};
