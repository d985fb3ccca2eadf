#pragma once
// The player's bus: drives on wheel physics under pedals, gear lever and steering wheel or arrow
// buttons, carries the equipment (lamps, indicators, wipers, doors, horn) and the warning panel,
// and is the hub the rest of the drive scene reaches through the class-wide `player`.

#include <memory>
#include <string>
#include <vector>

#include "game/Dil.h"
#include "platform/anim/anim.h"
#include "platform/core/behaviour.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

class PlayerAudio;

// One axle: two wheels (each with its visual wheel as first child) and what the axle does.
struct AxleInfo {
  engine::Wheel* leftWheel = nullptr;
  engine::Wheel* rightWheel = nullptr;
  bool motor = false;     // driven
  bool steering = false;  // steers
  bool brake = false;     // brakes
  float steerRatio = 1.0f;  // wheel degrees per degree of steering (a tighter lock above 1)
};

class SimpleCarController : public engine::Behaviour {
 public:
  // Indicator state.
  enum Sinyaller { hepsikapali = 0, solacik = 1, sagacik = 2, dortluacik = 3 };

  // The bus the player drives; published on activation, null outside a drive.
  static engine::SceneObject* player;
  std::vector<AxleInfo> axleInfos;  // in the order the drive loop treats them
  float maxTorque = 0.0f;   // N·m at full throttle from standstill; also the speed (speed units)
                            // at which full throttle stops adding torque
  float currentSpeed = 0;   // speed units: 10 x metres per second
  float dondurme = 0;       // steer change per step while an arrow is held, degrees
  float steering = 0;       // steer angle of the steering axles, degrees
  float motor = 0;          // motor torque given to the driven axles, N·m
  float devir = 0;          // engine revs as torque before the gear, N·m
  // The bus's rigid body; published with `player`.
  static engine::RigidBody* rg;
  engine::Vec3 cofmass{0.0f};            // centre of mass, bus-local metres
  engine::SceneObject* direksiyon = nullptr;  // cab steering wheel model
  engine::Transform* needle = nullptr;        // speedometer needle
  engine::Transform* needle2 = nullptr;       // rev-counter needle
  bool solSteer = false;   // left arrow held
  bool sagSteer = false;   // right arrow held
  bool silecekB = false;   // wipers running
  bool kapiB = false;      // doors open (flips on the press, before the doors move)
  bool inebilir = false;   // a drop-off may start in the current stop zone
  bool ventil = true;      // the air-valve sound may play on the next pedal release

 private:
  PlayerAudio* ses = nullptr;  // the bus's sound set, on the same object

 public:
  engine::Slider* gaz = nullptr;    // throttle pedal, 0..1
  engine::Slider* fren = nullptr;   // brake pedal; its value is the brake torque, N·m
  engine::Slider* vites = nullptr;  // gear lever: -1 reverse, 0 neutral, 1 forward
  Sinyaller Sinyal = hepsikapali;
  std::vector<engine::MeshRenderer*> solSinyal;   // left indicator lamps
  std::vector<engine::MeshRenderer*> sagSinyal;   // right indicator lamps
  std::vector<engine::MeshRenderer*> onFarlar;    // head lamps
  std::vector<engine::MeshRenderer*> arkaFarlar;  // brake lamps
  std::vector<engine::MeshRenderer*> geriSinyal;  // reversing lamps
  std::shared_ptr<engine::Material> brakelightOn, brakelightOff;
  std::shared_ptr<engine::Material> headlightOn, headlightOff;  // head and reversing lamps
  std::shared_ptr<engine::Material> lrsignalOn, lrsignalOff;    // indicators; On pulses
  engine::Light* OnIsik = nullptr;  // head-lamp beam

 private:
  bool HeadLightsOn = false;

 public:
  std::vector<engine::Transform*> YolcuHedef;  // where boarding passengers walk to
  std::vector<engine::Transform*> Koltuk;      // seats
  int KoltukIndex = 0;  // riders aboard (the next passenger seated takes the first free seat)
  int binenYolcu = 0;   // boarding count shown in the warning panel
  int oklar = 0;        // steering mode: 1 arrows, anything else the steering wheel
  std::vector<engine::SceneObject*> binmisyolcu;  // passengers aboard, in seating order
  std::vector<engine::WorldText*> hatText;        // destination signs
  engine::Animator* Silecekler = nullptr;         // wipers
  std::vector<engine::Animator*> solkapilar;      // left doors
  std::vector<engine::Animator*> sagkapilar;      // right doors
  engine::SceneObject* sofor = nullptr;    // driver figure
  engine::SceneObject* rainObj = nullptr;  // rain effect carried with the bus
  engine::SceneObject* canvas = nullptr;   // the bus's control overlay
  engine::Button* KapiButton = nullptr;
  engine::Button* WiperButton = nullptr;
  engine::Transform* ictarget = nullptr;   // camera point inside
  engine::Transform* distarget = nullptr;  // camera point outside
  engine::Transform* target = nullptr;     // the camera's movable look-at point
  float distance = 8.0f;                   // camera distance behind the bus, metres
  // Run tallies of the current drive: zero when a drive scene starts, then only added to.
  static float yolcugelir;  // fares
  static float ceza;        // penalty points (nothing adds to them)
  static float hasar;       // damage
  engine::SceneObject* Uyari = nullptr;  // warning panel
  engine::SceneObject* oklarA = nullptr;  // arrow buttons
  engine::SceneObject* oklarB = nullptr;
  engine::SceneObject* steerCanvas = nullptr;  // steering-wheel widget
  engine::Label* uyariTxt = nullptr;           // warning panel text

 private:
  engine::Vec3 pozisyon{0.0f};  // drop-off point of the current stop
  int range = 100;              // divisor of the two sound pitches
  float ibreAci_ = 0.0f;        // rev needle angle, degrees: tick-over to the red line
  const dil::Tablo* dil = &dil::bos();
  const dil::Tablo tr{"İnen Yolcu ", "Kaza Yaptınız!", "Kırmızı Işıkta Geçtiniz!", "Binen Yolcu "};
  const dil::Tablo en{"Dropping Passenger ", "You Crashed!", "You Ran a Red Light!",
                      "Boarding Passenger "};
  const dil::Tablo de{"Passagier aussteigen ", "Du bist abgestürzt!",
                      "Du bist über eine rote Ampel gefahren!", "Einsteigender Passagier "};
  const dil::Tablo es{"Pasajero bajando ", "¡Chocaste!", "¡Pasaste un semáforo en rojo!",
                      "Pasajero abordando "};
  const dil::Tablo it{"Passeggero in discesa ", "Sei andato in crash!",
                      "Sei passato con un semaforo rosso!", "Passeggero in imbarco "};
  const dil::Tablo fr{"Passager en descente ", "Vous avez eu un accident!",
                      "Vous avez brûlé un feu rouge!", "Passager en embarquement "};

 public:
  const engine::OperationTable& operations() const override;
  // Publishes the bus and prepares its controls; runs each time the bus becomes active.
  void onActivate() override;
  // The drive loop.
  void onPhysicsStep() override;

  // Moves a wheel's visual model (its first child) to the wheel's world pose.
  void ApplyLocalPositionToVisuals(engine::Wheel* collider);

  // --- pedals, gear and arrows ---
  void Fren();         // brake pedal pressed: brake lamps lit
  void PedalBirak();   // a pedal released: both to 0, lamps unlit, air-valve sound
  void ventilSes();    // 15 s after a valve sound: it may play again
  void vitesdegis();   // gear lever moved: reversing lamps
  void SagBas();       // right arrow pressed
  void SolBas();       // left arrow pressed
  void Birak();        // either arrow released

  // --- equipment ---
  void OnFarlar();
  void SolSinyal();
  void SagSinyal();
  void Dortluler();
  void silecekac();
  void SilecekBtn();
  void kapiac();
  void KapiBtn();
  void korna();
  void kornabirak();
  void UyariKapat();
  void UyariKapat2();

  // --- stop service (SimpleCarControllerDurak.cpp) ---
  // Entering a stop zone ("DurakIndir" or "DurakSon") arms the drop-off.
  void onTriggerEnter(engine::SceneObject& other) override;
  // Standing in an armed stop zone with open doors schedules the drop-off 1 s later.
  void onTriggerStay(engine::SceneObject& other) override;
  void YolcuIndir();     // sets some riders down around the served stop
  void YolcuIndirSon();  // sets every rider down: the last stop
  void CheckInSound();   // a passenger was seated: sound and boarding count
  void KazaYaptiniz();   // a traffic vehicle hit the bus: crash message

  // The active warning-text table (one of the six); valid as long as the bus.
  const dil::Tablo& aktifDil() const { return *dil; }
  PlayerAudio* sesSeti() const { return ses; }
  bool farlarAcik() const { return HeadLightsOn; }
  // Where the rev needle is heading for this throttle (0..1) at the current speed, degrees.
  float devirHedefi(float throttle) const;
  // The rev needle's angle now, degrees; the engine note's pitch is this over `range`.
  float devirIbresi() const { return ibreAci_; }

 private:
  void dilAyar();
  void sinyalYakSondur(const std::vector<engine::MeshRenderer*>& lambalar, bool yak);
  // One indicator button: `durum` is its state, `sol` and `sag` the sides that state lights.
  void sinyalDugmesi(Sinyaller durum, bool sol, bool sag);
  // Sets the first `k` riders down around `pozisyon`, scattered by up to yayX, yayZ metres,
  // with the message and the success sound.
  void indir(int k, float yayX, float yayZ);
  static void malzemeGiydir(const std::vector<engine::MeshRenderer*>& lambalar,
                            const std::shared_ptr<engine::Material>& m);
  bool yayinlandi_ = false;
};
