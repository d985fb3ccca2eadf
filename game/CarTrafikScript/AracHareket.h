#pragma once
// A traffic vehicle's driver: drives its route's waypoints as a loop through the vehicle's
// navigation agent, stops for what its forward ray finds tagged "Player", "Arac" or "Radar",
// shows brake lights while stopped, headlights when it first started at night, hazard lights
// once the bus has run into it, and returns itself to the pool when it is far from the bus.

#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/behaviour.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace engine {
class NavAgent;
}
class RotaOlusturucu;
class TrafikAyar;
class SimpleCarController;

class AracHareket : public engine::Behaviour {
 public:
  // Driver constants.
  static constexpr float kIsinUzunlugu = 8.0f;     // forward ray, metres
  static constexpr float kHiz = 7.0f;              // speed given to the agent, m/s
  static constexpr int kDevamKomutu = 10;          // resume commands after a stop or an arrival
  static constexpr float kHavuzMesafesi = 175.0f;  // beyond this from the bus: back to the pool
  static constexpr float kKazaSesi = 0.8f;         // crash sound volume
  static constexpr float kKazaHasari = 10.0f;      // damage per contact with the bus
  // Frames between forward rays of a car running free or standing in a queue, each car on its
  // own frame of the cycle; a car near the bus, closing on what it saw, or with something just
  // beyond the ray's reach looks every frame, and so does every car after a body or a radar
  // joined or left the world (a light changed, a car came or went).
  static constexpr int kBakisAraligi = 2;
  static constexpr float kYakinBakis = 30.0f;  // metres from the bus within which a car looks every frame

  RotaOlusturucu* rotaScp = nullptr;  // the route being driven (set by the spawner)
  TrafikAyar* trafikAyarScp = nullptr;  // whose pool the vehicle returns to (set by the spawner)
  int hedefNumarasi = 0;              // index of the target waypoint in rotaScp->rotaObjeleri
  engine::SceneObject* Algilama = nullptr;   // detector at the front: the ray's origin and axis
  engine::SceneObject* FrenLight = nullptr;  // brake-light renderers
  engine::SceneObject* SolSinyal = nullptr;  // left indicator renderers
  engine::SceneObject* SagSinyal = nullptr;  // right indicator renderers
  engine::SceneObject* OnFar = nullptr;      // headlight renderers
  std::shared_ptr<engine::Material> frenlightOn, frenlightOff;
  std::shared_ptr<engine::Material> lrsignalOn, lrsignalOff;
  std::shared_ptr<engine::Material> headLightOn, headLightOff;  // Off: nothing uses it
  std::shared_ptr<const engine::AudioClip> korna;  // nothing plays it
  std::shared_ptr<const engine::AudioClip> crash;  // when the bus runs into the vehicle

 private:
  bool RightSignalOn = false;
  bool LeftSignalOn = false;
  std::vector<engine::MeshRenderer*> frenrender, solrender, sagrender, onrender;
  engine::AudioSource* audioSource = nullptr;
  engine::NavAgent* agent = nullptr;
  engine::PhysicsWorld* fizik = nullptr;  // the scene's, looked up once: a lookup per ray shows
  std::optional<engine::RayHit> isikat;
  bool bakti = false;          // a ray has been cast since the vehicle last came out of the pool
  bool yakinda = false;        // the last ray met something just beyond kIsinUzunlugu
  uint64_t baktigiDunya = 0;   // the physics world's membership at the last ray
  engine::Transform* PlayerKonum = nullptr;
  engine::Transform* algilama = nullptr;

 public:
  float ulasmaMesafesi = 5;  // metres: within this a waypoint counts as reached
  int count = 0;             // resume commands issued since the last stop or arrival
  float uzaklik = 0;         // metres to the bus, last frame

 private:
  SimpleCarController* carController = nullptr;

 public:
  void onStart() override;
  void onActivate() override;
  // The drive step: ray, waypoints, recycling, indicators.
  void afterFrame() override;
  void onContactBegin(engine::SceneObject& other) override;

  void Dur();          // stop: agent speed 0 and stop flag, brake lights on
  void Hareket();      // resume: destination, speed and go, brake lights off
  void SinyalKapat();  // indicators off
  // True when the car turns inside a junction's box and its way through the turn (its next two
  // waypoints, as far as the ray and a little more) keeps clear of `bus`'s box.
  bool yolAcik(const engine::SceneObject& bus) const;

  // The indicators' glow at game time `t` seconds: a 1 s triangle wave from 0 up to 1 and back.
  static float parlaklik(double t);
  // Read-outs for tests and automation (not part of the driver's behaviour).
  bool dortluYaniyor() const { return LeftSignalOn && RightSignalOn; }
  engine::NavAgent* navAgent() const { return agent; }
  // What the forward ray met when last cast (at most kBakisAraligi frames ago).
  const std::optional<engine::RayHit>& sonIsin() const { return isikat; }

 private:
  static void giydir(const std::vector<engine::MeshRenderer*>& r,
                     const std::shared_ptr<engine::Material>& m);
  void parlat(const std::vector<engine::MeshRenderer*>& r, float v);
  // Whether this frame's drive step casts the forward ray or goes by the last one.
  bool bakmali();
};
