#include "game/Passenger/YolcuHareket.h"

#include <algorithm>
#include <vector>

#include <glm/geometric.hpp>

#include "game/Script/SimpleCarController.h"

namespace {
// The passengers switched on, for keeping walkers apart; few at a time, all on the main thread.
std::vector<YolcuHareket*>& etkinler() {
  static std::vector<YolcuHareket*> list;
  return list;
}
}  // namespace

YolcuHareket::~YolcuHareket() { std::erase(etkinler(), this); }

void YolcuHareket::onActivate() { etkinler().push_back(this); }

void YolcuHareket::onDeactivate() {
  std::erase(etkinler(), this);
  yuruyor_ = false;
}

bool YolcuHareket::yolKapali(engine::Vec3 hedefKonum) const {
  const engine::Vec3 ben = transform().position();
  engine::Vec3 yon = hedefKonum - ben;
  yon.y = 0;
  const float kalan = glm::length(yon);
  if (kalan < 1e-4f) return false;
  yon /= kalan;
  for (const YolcuHareket* o : etkinler()) {
    if (o == this || !o->yuruyor_ || o->binmis || &o->scene() != &scene()) continue;
    engine::Vec3 d = o->transform().position() - ben;
    d.y = 0;
    const float ara = glm::length(d);
    // Ahead of us, close, and further along: we wait behind it.
    if (ara < kAralik && glm::dot(d, yon) > 0.3f * ara &&
        glm::length(hedefKonum - o->transform().position()) < kalan)
      return true;
  }
  return false;
}

engine::Animator* YolcuHareket::animator() const {
  return object().getComponent<engine::Animator>();
}

bool YolcuHareket::koltukVar() const {
  return PlayerScp && PlayerScp->KoltukIndex >= 0 &&
         PlayerScp->KoltukIndex < static_cast<int>(PlayerScp->Koltuk.size()) &&
         PlayerScp->Koltuk[static_cast<size_t>(PlayerScp->KoltukIndex)];
}

void YolcuHareket::onStart() {
  OtobusKonum = SimpleCarController::player;
  PlayerScp = OtobusKonum ? OtobusKonum->getComponent<SimpleCarController>() : nullptr;
  if (PlayerScp) hedef = PlayerScp->YolcuHedef;
  Dur();
}

void YolcuHareket::afterFrame() {
  if (binmis) return;
  if (!OtobusKonum || !PlayerScp) return;
  uzaklik = glm::length(transform().position() - OtobusKonum->transform().position());
  // A full bus takes nobody: with no seat left the passenger waits where it is.
  if (uzaklik < kBinmeMesafesi && hedefIndex <= 1 && PlayerScp->kapiB && koltukVar() &&
      hedef.size() >= 2)
    Bin();
  else
    Dur();
}

void YolcuHareket::Dur() {
  yuruyor_ = false;
  if (engine::Animator* a = animator(); a && a->controller()) {
    a->setBool("YurumeB", false);
    a->setApplyRootMotion(false);
  }
}

void YolcuHareket::Bin() {
  engine::Animator* a = animator();
  const engine::Vec3 hedefKonum = hedef[static_cast<size_t>(hedefIndex)]->position();
  const bool bekle = yolKapali(hedefKonum);
  yuruyor_ = true;
  if (a && a->controller()) {
    a->setBool("YurumeB", !bekle);
    a->setApplyRootMotion(!bekle);
  }
  transform().lookAt(hedefKonum);
  if (glm::length(transform().position() - hedefKonum) < kVarildi) hedefIndex += 1;
  if (hedefIndex != 2) return;

  engine::Transform& s = *PlayerScp->Koltuk[static_cast<size_t>(PlayerScp->KoltukIndex)];
  transform().setPositionAndRotation(s.position(), s.rotation());
  transform().setParent(&s, true);
  PlayerScp->binmisyolcu.push_back(&object());
  PlayerScp->KoltukIndex += 1;
  if (a) {
    a->setApplyRootMotion(false);
    a->setController(animasyon);
  }
  binmis = true;
  PlayerScp->CheckInSound();
}
