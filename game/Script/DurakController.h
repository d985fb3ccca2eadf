#pragma once
// The stop controller of one bus line. When its line object starts it lays the whole run out in
// one pass: the bus on the first point, the destination signs, waiting passengers at the
// pick-up stops, drop-off triggers where riders may leave, the last-stop trigger and the finish
// object. Afterwards it only makes the line's markers bob.
//
// Roles of the points, L = HedefNoktalar.size():
//   0                      start: the bus is put here, with its rotation
//   1 .. yolcuAl           pick-up-only stops, 2 to 6 waiting passengers each
//   yolcuAl+1 .. L-4       pick-up-and-drop stops, 1 to 3 passengers and a drop-off trigger
//   L-3                    drop-only stop (a drop-off trigger)
//   L-2                    last stop (the last-stop trigger)
//   L-1                    finish (finobj is moved here)

#include <string>
#include <vector>

#include "platform/core/behaviour.h"

class SimpleCarController;

// Where waiting passenger `i` of `n` stands at stop point `nokta`: in one row along the lane of
// `cep` (the bay the bus halts in; null: the point's heading is the lane's, the road on its
// left), DurakController::kSiraAraligi apart, centred `kapi` metres ahead of the point (across
// from where the bus's boarding door stops). `dx` and `dz` (metres, from the lay-out's scatter)
// only nudge it inside its place: a tenth of dx along the row, a fifth of |dz| away from the
// road. Same height as the point.
engine::Vec3 bekleyisYeri(const engine::Transform& nokta, const engine::Transform* cep, int i,
                          int n, float dx, float dz, float kapi = 0.0f);

class DurakController : public engine::Behaviour {
 public:
  // Inactive passengers (each with a YolcuHareket); taken from the front and removed. Must hold
  // at least 6 * yolcuAl + 3 * (L - 4 - yolcuAl).
  std::vector<engine::SceneObject*> PassengerPool;
  // The line's points in driving order (roles above); at least yolcuAl + 4 of them.
  std::vector<engine::Transform*> HedefNoktalar;
  std::vector<engine::SceneObject*> locobjs;  // markers that bob up and down
  engine::SceneObject* indirici = nullptr;     // drop-off trigger template, tag "DurakIndir"
  engine::SceneObject* sonindirici = nullptr;  // last-stop trigger template, tag "DurakSon"
  engine::SceneObject* finobj = nullptr;       // the finish object, moved to the last point
  int yolcuAl = 0;                             // pick-up-only stops at the start of the line
  int durakcalisma = 1;                        // index of the next point to lay out
  engine::SceneObject* Player = nullptr;       // the bus, from SimpleCarController::player
  std::string hatIsmi;                         // line name on the bus's signs
  std::string hatNumarasi;                     // line number on the bus's signs
  std::vector<engine::SceneObject*> Rotalar;   // switched on once the line is laid out
  SimpleCarController* playerscp = nullptr;    // the bus's controller
  float amplitude = 0.1f;                      // marker bobbing height, metres
  float frequency = 5.0f;                      // marker bobbing, radians per second
  std::vector<engine::Vec3> startPositions;    // markers' positions after lay-out
  float time = 0.0f;                           // seconds of bobbing so far
  // Where the bus halts for each point, index-aligned with HedefNoktalar (null where none):
  // the waiting row runs along the bay's lane and stays on the far side of the kerb from it.
  std::vector<engine::Transform*> Cepler;

  // Metres between neighbours of a waiting row, shoulder to shoulder with room to spare.
  static constexpr float kSiraAraligi = 0.69f;

  // The lay-out, once.
  void onStart() override;
  // Marker bobbing.
  void onFrame() override;

  void YolcuAlDurak();
  void YolcuAlIndirDurak();
  void YolcuIndirDurak();
  void SonDurak();
  void Finish();
  void StoreStartPositions();

  // Copies of the trigger templates made by the lay-out, in the order made; valid as long as
  // the scene.
  const std::vector<engine::SceneObject*>& kopyalar() const { return kopyalar_; }

 private:
  engine::Transform& nokta() const;
  // Places `n` passengers from the pool in a row along the kerb at point p; the scatter of up
  // to `yay` metres only nudges each a little within its own place.
  void yolcuKoy(const engine::Transform& p, int n, float yay);
  void kopyala(const engine::SceneObject* sablon, engine::Vec3 konum);
  std::vector<engine::SceneObject*> kopyalar_;
};
