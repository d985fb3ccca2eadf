#pragma once
// A passenger. Waiting at a stop it stands still until the bus is near with its doors open; then
// it walks, by its walking animation's own motion, to the bus's door and on inside. There it
// takes the bus's next seat (it counts as a rider from that step on and rides with the bus) and
// walks the aisle to that seat's row and sideways into it before it sits down. The bus sets
// riders down later.
//
// Walkers keep clear of everyone standing or walking (not of riders sitting in their seats):
// one that would close in on a walker with the right of way (further along its way) waits; one
// that would walk into somebody standing steps around them.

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
  // The seated controller, put on the character when it sits down; has the bool "KalkB".
  std::shared_ptr<const engine::AnimatorController> animasyon;
  bool binmis = false;  // a rider (has its seat); never goes back

  // Boarding starts closer than this to the bus (metres), and a waypoint counts as reached
  // closer than kVarildi.
  static constexpr float kBinmeMesafesi = 5.0f;
  static constexpr float kVarildi = 0.25f;
  // Inside the bus the turns are tight: a point of the way to the seat counts as reached this
  // close (metres), well under the room between two rows.
  static constexpr float kIcVarildi = 0.06f;
  // Nobody standing or walking comes closer than this to another (metres between the feet): a
  // body's width with a little to spare.
  static constexpr float kAralik = 0.55f;
  // Room the aisle leaves in front of a seat when no row stands ahead of it (metres from the
  // seat's origin to the middle of its legroom).
  static constexpr float kDizBoslugu = 0.4f;

  ~YolcuHareket() override;
  void onActivate() override;
  void onDeactivate() override;
  void onStart() override;
  // The boarding decision; once aboard, the walk to the seat.
  void afterFrame() override;
  // Stand where it is: walking and its motion off.
  void Dur();
  // One walking step; taking the seat when the last waypoint is reached.
  void Bin();

  // Sitting in its seat: the walk inside is over and the seated controller is on. False again
  // once it has been set down.
  bool oturuyor() const;
  // The seat it was given, null before boarding; valid while the bus lives.
  const engine::Transform* koltuk() const { return koltuk_; }
  // Standing or walking (not seated): others keep their distance from it.
  bool ayakta() const;
  // Taken off the bus by a drop-off: it stands where it was put for good.
  bool indirildi() const;

  // The first of `bus`'s seats that no rider holds, null when every one is held: a rider set
  // down leaves its seat free, those still aboard keep theirs. Valid while the bus lives.
  static engine::Transform* bosKoltuk(const SimpleCarController& bus);
  // Where `rider`, set down at the stop whose trigger stands at `durak`, steps off: on the
  // stop's side of the bus, a little further from the road than `durak`, behind the boarding
  // door and so clear of the waiting row, on the first spot nobody standing is near. `dx` and
  // `dz` (metres, the set-down's scatter) only nudge it, by a tenth. Same height as `durak`.
  static engine::Vec3 inisYeri(const SimpleCarController& bus, const engine::SceneObject& rider,
                               engine::Vec3 durak, float dx, float dz);

 private:
  engine::Animator* animator() const;
  // The walking direction on the ground towards `hedefKonum`, turned to step around whoever
  // stands in the way; false when it must wait this frame instead.
  bool yonBul(engine::Vec3 hedefKonum, engine::Vec3& yon);
  // True when `o` has the right of way over this walker.
  bool oncelikli(const YolcuHareket& o) const;
  // One step towards `hedefKonum` (walking, or waiting when the way is not clear).
  void adim(engine::Vec3 hedefKonum);
  // Lays out the way from the door along the aisle into seat `s`.
  void koridorYolu(const engine::Transform& s);
  // One step of the walk to the seat; sits down at its end.
  void iceriYuru();
  void otur();

  bool yuruyor_ = false;     // walking this frame (or waiting its turn on the way)
  int yan_ = 0;              // side it steps round somebody on: 1 left, -1 right, 0 not now
  engine::Transform* koltuk_ = nullptr;
  const engine::Transform* yolCercevesi_ = nullptr;  // what the way to the seat is fixed to
  std::vector<engine::Vec3> icYol_;            // the way to the seat, in yolCercevesi_'s frame
  size_t icSira_ = 0;                          // point of icYol_ walked to now
  long binisSirasi_ = 0;                       // order of boarding: earlier has the right of way
  long kayit_ = 0;                             // order of switching on: the last tie-break
  bool koltukVar() const;
};
