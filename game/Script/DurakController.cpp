/*
 * Lays out one bus line from its list of points, then keeps the line's markers bobbing. onStart
 * walks the points once through durakcalisma, a cursor that the stop steps read through nokta()
 * and then advance, so they work only in the order onStart calls them. Passengers leave the pool
 * as they are placed, and trigger copies collect in kopyalar_. onFrame swings the markers about
 * the heights that StoreStartPositions saved at the end of the lay-out.
 */
#include "game/Script/DurakController.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"

engine::Vec3 bekleyisYeri(const engine::Transform& nokta, const engine::Transform* cep, int i,
                          int n, float dx, float dz, float kapi) {
  const engine::Vec3 at = nokta.position();
  engine::Vec3 boyunca = cep ? cep->forward() : nokta.forward();
  // With a bay, the road side is the direction from the point to the bay; without one it is the
  // point's left. Both axes are flattened, so a tilted point does not tilt the row.
  engine::Vec3 yola = cep ? cep->position() - at : -nokta.right();
  boyunca.y = 0;
  yola.y = 0;
  boyunca = glm::length(boyunca) < 1e-4f ? engine::Vec3(0, 0, 1) : glm::normalize(boyunca);
  // Taking out the part along the lane leaves a vector square to it, so a bay lying ahead of the
  // point does not skew the row.
  yola -= boyunca * glm::dot(yola, boyunca);
  yola = glm::length(yola) < 1e-4f ? engine::Vec3(-boyunca.z, 0, boyunca.x) : glm::normalize(yola);
  // For n = 3 and kapi = 0 the places are -0.69, 0 and 0.69 m.
  const float yer = kapi + (static_cast<float>(i) - 0.5f * static_cast<float>(n - 1)) *
                               DurakController::kSiraAraligi;
  // With a scatter of 0.5 m the shift is at most 0.05 m along the row and 0.1 m back; fabs keeps
  // it on the side away from the road.
  const engine::Vec3 konum = at + boyunca * (yer + 0.1f * dx) - yola * (0.2f * std::fabs(dz));
  return {konum.x, at.y, konum.z};
}

void DurakController::onStart() {
  const int L = static_cast<int>(HedefNoktalar.size());
  KV_CHECK(L >= yolcuAl + 4 && L >= 4, object().path() + ": a line of " + std::to_string(L) +
                                           " points cannot have " + std::to_string(yolcuAl) +
                                           " pick-up-only stops");
  Player = SimpleCarController::player;
  if (Player) {
    const engine::Transform& p0 = *HedefNoktalar[0];
    Player->transform().setPositionAndRotation(p0.position(), p0.rotation());
    playerscp = Player->getComponent<SimpleCarController>();
  }
  if (playerscp) {
    auto& signs = playerscp->hatText;
    if (signs.size() > 0 && signs[0]) signs[0]->text = hatIsmi;
    if (signs.size() > 1 && signs[1]) signs[1]->text = hatIsmi;
    if (signs.size() > 2 && signs[2]) signs[2]->text = hatNumarasi;
  }
  for (int i = 0; i < yolcuAl; ++i) YolcuAlDurak();
  // With L = 10 and yolcuAl = 3 this runs three times, for points 4 to 6, and leaves 7, 8 and 9 to
  // the steps below.
  for (int sayac = yolcuAl; sayac < L - 4; ++sayac) YolcuAlIndirDurak();
  YolcuIndirDurak();
  SonDurak();
  StoreStartPositions();
  for (engine::SceneObject* r : Rotalar)
    if (r) r->setActive(true);
}

engine::Transform& DurakController::nokta() const {
  KV_CHECK(durakcalisma >= 0 && durakcalisma < static_cast<int>(HedefNoktalar.size()),
           object().path() + ": no point " + std::to_string(durakcalisma));
  return *HedefNoktalar[static_cast<size_t>(durakcalisma)];
}

void DurakController::yolcuKoy(const engine::Transform& p, int n, float yay) {
  // durakcalisma must still be the index of p here, or the row would follow another stop's bay;
  // callers advance it afterwards.
  const size_t k = static_cast<size_t>(durakcalisma);
  const engine::Transform* cep = k < Cepler.size() ? Cepler[k] : nullptr;
  // The bus halts with its middle at the bay: the row gathers across from its boarding door.
  float kapi = 0.0f;
  if (Player && playerscp && !playerscp->YolcuHedef.empty() && playerscp->YolcuHedef[0])
    kapi = Player->transform().inverseTransformPoint(playerscp->YolcuHedef[0]->position()).z;
  for (int i = 0; i < n; ++i) {
    // The draws stay as they always were, so everything later drawn from the shared generator
    // (traffic, drop-offs) runs the same.
    const float dx = random().range(-yay, yay);
    const float dz = random().range(-yay, yay);
    KV_CHECK(!PassengerPool.empty(), object().path() + ": the passenger pool ran out");
    engine::SceneObject* yolcu = PassengerPool.front();
    PassengerPool.erase(PassengerPool.begin());
    yolcu->transform().setPositionAndRotation(bekleyisYeri(p, cep, i, n, dx, dz, kapi), p.rotation());
    yolcu->setActive(true);
  }
}

void DurakController::kopyala(const engine::SceneObject* sablon, engine::Vec3 konum) {
  if (!sablon) return;
  kopyalar_.push_back(&scene().instantiate(*sablon, konum, engine::Quat(1, 0, 0, 0)));
}

void DurakController::YolcuAlDurak() {
  const engine::Transform& p = nokta();
  yolcuKoy(p, random().range(2, 7), 0.4f);
  durakcalisma += 1;
}

void DurakController::YolcuAlIndirDurak() {
  const engine::Transform& p = nokta();
  yolcuKoy(p, random().range(1, 4), 0.5f);
  durakcalisma += 1;
  kopyala(indirici, p.position());
}

void DurakController::YolcuIndirDurak() {
  const engine::Vec3 at = nokta().position();
  durakcalisma += 1;
  kopyala(indirici, at);
}

void DurakController::SonDurak() {
  kopyala(sonindirici, nokta().position());
  durakcalisma += 1;
  // Finish reads nokta() after the advance, so it gets the point behind the last stop.
  Finish();
}

void DurakController::Finish() {
  if (finobj) finobj->transform().setPosition(nokta().position());
}

void DurakController::StoreStartPositions() {
  // Null markers keep a zero entry, so both lists stay index-aligned.
  startPositions.assign(locobjs.size(), engine::Vec3(0.0f));
  for (size_t j = 0; j < locobjs.size(); ++j)
    if (locobjs[j]) startPositions[j] = locobjs[j]->transform().position();
}

void DurakController::onFrame() {
  time += this->Behaviour::time().deltaTime;
  const float y = amplitude * std::sin(time * frequency);
  for (size_t j = 0; j < locobjs.size() && j < startPositions.size(); ++j) {
    if (!locobjs[j]) continue;
    engine::Transform& t = locobjs[j]->transform();
    const engine::Vec3 p = t.position();
    // The height is set from the stored one and not added to the current one, so no error builds
    // up; x and z are left as they are now.
    t.setPosition({p.x, startPositions[j].y + y, p.z});
  }
}
