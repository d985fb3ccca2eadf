#include "game/Passenger/YolcuHareket.h"

#include <glm/geometric.hpp>

#include "game/Script/SimpleCarController.h"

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
  if (engine::Animator* a = animator(); a && a->controller()) {
    a->setBool("YurumeB", false);
    a->setApplyRootMotion(false);
  }
}

void YolcuHareket::Bin() {
  engine::Animator* a = animator();
  if (a && a->controller()) {
    a->setBool("YurumeB", true);
    a->setApplyRootMotion(true);
  }
  const engine::Vec3 hedefKonum = hedef[static_cast<size_t>(hedefIndex)]->position();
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
