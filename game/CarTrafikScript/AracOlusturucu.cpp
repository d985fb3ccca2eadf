/*
 * Keeps pooled traffic placed around the bus. The start step copies the spawn window and period
 * from the settings and schedules a repeated check. Each check walks the spawn points and passes
 * those inside the window, with free lane around them, to the placing step, which takes a vehicle
 * from the shared pool, gives it a route and target, and switches it on. The bus is read once at
 * start, so it must be published in SimpleCarController::player by then.
 */
#include "game/CarTrafikScript/AracOlusturucu.h"

#include <glm/geometric.hpp>

#include "game/CarTrafikScript/AracHareket.h"
#include "game/CarTrafikScript/RotaOlusturucu.h"
#include "game/CarTrafikScript/TrafikAyar.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/log.h"
#include "platform/nav/nav.h"

const engine::OperationTable& AracOlusturucu::operations() const {
  static const auto table =
      engine::OperationTable::of<AracOlusturucu>({{"MesafeOlc", &AracOlusturucu::MesafeOlc}});
  return table;
}

void AracOlusturucu::onStart() {
  OtobusKonum = SimpleCarController::player;
  KV_CHECK(TrafikAyarlari != nullptr, "AracOlusturucu " + object().path() + ": no TrafikAyarlari");
  trafikAyarScp = TrafikAyarlari->getComponent<TrafikAyar>();
  KV_CHECK(trafikAyarScp != nullptr, "AracOlusturucu: " + TrafikAyarlari->path() + " has no TrafikAyar");
  MaximumUzaklik = trafikAyarScp->MaximumUzaklik;
  MinimumUzaklik = trafikAyarScp->MinimumUzaklik;
  OlusturmaSuresi = trafikAyarScp->OlusturmaSüresi;
  // A scene with no bus to drive (no bus chosen) has no surroundings to fill.
  if (!OtobusKonum) {
    engine::log("AracOlusturucu: no player bus in the scene; no traffic is placed");
    return;
  }
  callEvery("MesafeOlc", 0.0f, static_cast<float>(OlusturmaSuresi));
}

void AracOlusturucu::MesafeOlc() {
  // A drive scene started with nothing stored under "OtobusSec" has no bus to place traffic
  // around.
  if (!OtobusKonum) return;
  for (engine::SceneObject* nokta : AracOlusturucular) {
    const float d =
        glm::distance(nokta->transform().position(), OtobusKonum->transform().position());
    uzaklik = d;
    if (d < MaximumUzaklik) {
      // Both bounds are exclusive: with a window of 50 to 150 m, a point at exactly 50 or 150 gets
      // nothing.
      DogruUzaklik = d > MinimumUzaklik;
      // A vehicle still standing on the spot would have the next one dropped into it.
      if (DogruUzaklik && !trafikAyarScp->HavuzAraclari.empty() &&
          !scene().system<engine::NavSystem>().occupied(nokta->transform().position(), kBosluk))
        AracKoy(nokta);
    } else {
      DogruUzaklik = false;
    }
  }
}

void AracOlusturucu::AracKoy(engine::SceneObject* aracOlusturucu) {
  auto& havuz = trafikAyarScp->HavuzAraclari;
  engine::SceneObject* arac = havuz.front();
  // Taken out at once, so the next spawn point in the same check gets a different vehicle.
  havuz.erase(havuz.begin());
  arac->transform().setPosition(aracOlusturucu->transform().position());
  aracHareketScp = arac->getComponent<AracHareket>();
  engine::SceneObject* rota = aracOlusturucu->parent();
  KV_CHECK(aracHareketScp != nullptr && rota != nullptr,
           "AracOlusturucu: " + arac->path() + " on " + aracOlusturucu->path());
  aracHareketScp->rotaScp = rota->getComponent<RotaOlusturucu>();
  // The spawn point is itself a waypoint, so its sibling index serves as the target index. That
  // matches rotaObjeleri only while the route's children are all active and have no active
  // children of their own.
  aracHareketScp->hedefNumarasi = aracOlusturucu->transform().siblingIndex();
  aracHareketScp->trafikAyarScp = trafikAyarScp;
  // Switched on last, once its position, route, target and pool are set.
  arac->setActive(true);
}
