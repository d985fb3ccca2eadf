/*
 * Compares the shared damage tally with the last one seen and rumbles on a rise.
 */
#include "game/KazaTitresimi.h"

#include "game/Script/SimpleCarController.h"
#include "game/player_settings.h"
#include "platform/core/engine.h"
#include "platform/system/system.h"

void KazaTitresimi::onStart() { sonHasar_ = SimpleCarController::hasar; }

void KazaTitresimi::onFrame() {
  const float hasar = SimpleCarController::hasar;
  if (hasar <= sonHasar_) return;
  // Stored before the vibration setting is tested, so hits taken while it is off cause no rumble
  // later.
  sonHasar_ = hasar;
  const auto* ayarlar = engine().findService<PlayerSettings>();
  if (ayarlar && !ayarlar->values().vibration) return;
  if (auto* titresim = engine().findService<engine::Rumble>()) titresim->rumble(guc, sure);
}
