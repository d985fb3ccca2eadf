/*
 * Measures the distance to the bus on a repeating call and switches one object by it.
 */
#include "game/MesafeOlcer.h"

#include <glm/geometric.hpp>

#include "game/Script/SimpleCarController.h"

const engine::OperationTable& MesafeOlcer::operations() const {
  static const engine::OperationTable table =
      engine::OperationTable::of<MesafeOlcer>({{"MesafeOlcucu", &MesafeOlcer::MesafeOlcucu}});
  return table;
}

void MesafeOlcer::onStart() {
  Player = SimpleCarController::player;
  PlayerKonum = Player ? &Player->transform() : nullptr;
  // Measured at once, because the first repeat comes only after kAralik.
  MesafeOlcucu();
  callEvery("MesafeOlcucu", kAralik, kAralik);
}

void MesafeOlcer::MesafeOlcucu() {
  if (!PlayerKonum) return;
  uzaklik = glm::length(transform().position() - PlayerKonum->position());
  // Exactly 4 m counts as far, so the object is switched off there.
  if (scriptObj) scriptObj->setActive(uzaklik < kYakin);
}
