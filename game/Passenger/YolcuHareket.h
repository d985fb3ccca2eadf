#pragma once
// A passenger. Waiting at a stop it stands still until the bus is near with its doors open; then
// it walks, by its walking animation's own motion, to the bus's door and on inside, where it is
// seated on the bus's next seat and rides with it. The bus sets riders down later.

#include <memory>
#include <vector>

#include "platform/anim/anim.h"
#include "platform/core/behaviour.h"

class SimpleCarController;

class YolcuHareket : public engine::Behaviour {
 public:
  SimpleCarController* PlayerScp = nullptr;   // the bus's controller, from start
  engine::SceneObject* OtobusKonum = nullptr;  // the bus: the distance reference
  float uzaklik = 0.0f;                        // metres to the bus, every frame until seated
  std::vector<engine::Transform*> hedef;       // the bus's boarding waypoints (YolcuHedef)
  int hedefIndex = 0;                          // waypoint walked to now; 2 = arrived
  // The seated controller, put on the character when it is seated; has the bool "KalkB".
  std::shared_ptr<const engine::AnimatorController> animasyon;
  bool binmis = false;  // seated; never goes back

  // Boarding starts closer than this to the bus (metres), and a waypoint counts as reached
  // closer than kVarildi.
  static constexpr float kBinmeMesafesi = 5.0f;
  static constexpr float kVarildi = 0.25f;

  ~YolcuHareket() override;
  void onActivate() override;
  void onDeactivate() override;
  void onStart() override;
  // The boarding decision.
  void afterFrame() override;
  // Stand where it is: walking and its motion off.
  void Dur();
  // One walking step; the seating when the last waypoint is reached.
  void Bin();

  // Passengers keep this far apart while walking (metres): one that would close in on another
  // walking ahead of it, nearer their waypoint, waits a moment instead of walking through it.
  static constexpr float kAralik = 0.55f;

 private:
  engine::Animator* animator() const;
  // True when another walking passenger stands in the way towards `hedefKonum`.
  bool yolKapali(engine::Vec3 hedefKonum) const;
  bool yuruyor_ = false;
  bool koltukVar() const;
};
