#include "game/CarTrafikScript/AracHareket.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "game/CarTrafikScript/RotaOlusturucu.h"
#include "game/CarTrafikScript/TrafikAyar.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/nav/nav.h"

namespace {

std::vector<engine::MeshRenderer*> topla(engine::SceneObject* o) {
  if (!o) return {};
  // The object itself and its active descendants.
  std::vector<engine::MeshRenderer*> out;
  for (engine::MeshRenderer* r : o->getComponentsInChildren<engine::MeshRenderer>(true)) {
    bool active = true;
    for (engine::SceneObject* p = &r->object(); p && p != o; p = p->parent())
      active = active && p->activeSelf();
    if (active) out.push_back(r);
  }
  return out;
}

}  // namespace

void AracHareket::onStart() {
  algilama = Algilama ? &Algilama->transform() : &transform();
  agent = object().getComponent<engine::NavAgent>();
  fizik = &scene().system<engine::PhysicsWorld>();
  KV_CHECK(SimpleCarController::player != nullptr && agent != nullptr,
           "AracHareket " + object().path() + ": needs the player's bus and a navigation agent");
  PlayerKonum = &SimpleCarController::player->transform();
  carController = SimpleCarController::player->getComponent<SimpleCarController>();
  solrender = topla(SolSinyal);
  sagrender = topla(SagSinyal);
  frenrender = topla(FrenLight);
  onrender = topla(OnFar);
  audioSource = object().getComponent<engine::AudioSource>();
  if (OyunKurulum::Zaman == 1) giydir(onrender, headLightOn);
}

void AracHareket::giydir(const std::vector<engine::MeshRenderer*>& r,
                         const std::shared_ptr<engine::Material>& m) {
  // Dur() runs every frame a queued car sees what it waits for: wearing what it already wears
  // changes nothing, so that costs no reference counting.
  for (engine::MeshRenderer* x : r)
    if (x->sharedMaterial() != m) x->setSharedMaterial(m);
}

void AracHareket::Dur() {
  agent->setSpeed(0.0f);
  agent->setStopped(true);
  count = 0;
  giydir(frenrender, frenlightOn);
}

void AracHareket::Hareket() {
  agent->setDestination(rotaScp->rotaObjeleri[static_cast<size_t>(hedefNumarasi)]->position());
  agent->setSpeed(kHiz);
  agent->setStopped(false);
  giydir(frenrender, frenlightOff);
}

void AracHareket::SinyalKapat() {
  RightSignalOn = false;
  LeftSignalOn = false;
  giydir(sagrender, lrsignalOff);
  giydir(solrender, lrsignalOff);
}

float AracHareket::parlaklik(double t) {
  const double r = std::clamp(2.0 * t - 2.0 * std::floor(t), 0.0, 2.0);
  return static_cast<float>(1.0 - std::abs(r - 1.0));
}

void AracHareket::parlat(const std::vector<engine::MeshRenderer*>& r, float v) {
  for (engine::MeshRenderer* x : r) {
    x->setSharedMaterial(lrsignalOn);
    x->material().emission = engine::Color(v, v, v, v);
  }
}

void AracHareket::afterFrame() {
  // 1. What lies ahead.
  // Only what moves or signals holds a driver up, so the ray looks through the ground and the
  // city's static colliders, the dearest things in the world for a ray to test.
  const engine::Mat4 dedektor = algilama->localToWorld();
  isikat = fizik->raycast(
      engine::Vec3(dedektor[3]), glm::normalize(engine::Vec3(dedektor[2])), kIsinUzunlugu,
      engine::kAllLayers, nullptr, engine::RayTargets::BodiesAndTriggers);
  if (isikat) {
    const engine::SceneObject& o = *isikat->object;
    if (o.hasTag("Player") || o.hasTag("Arac") || o.hasTag("Radar")) Dur();
  } else if (count <= kDevamKomutu - 1) {
    Hareket();
    ++count;
  }

  // 2. Waypoints, driven as a loop.
  const auto& noktalar = rotaScp->rotaObjeleri;
  const engine::Vec3 konum = transform().position();
  const float d = glm::distance(konum, noktalar[static_cast<size_t>(hedefNumarasi)]->position());
  if (d <= ulasmaMesafesi) {
    ++hedefNumarasi;
    count = 0;
  }
  if (hedefNumarasi >= static_cast<int>(noktalar.size())) {
    hedefNumarasi = 0;
    count = 0;
  }

  // 3. Far from the bus: back to the pool.
  uzaklik = glm::distance(konum, PlayerKonum->position());
  if (uzaklik > kHavuzMesafesi) {
    SinyalKapat();
    object().setActive(false);
    trafikAyarScp->HavuzAraclari.push_back(&object());
  }

  // 4, 5. Hazard lights.
  const float v = parlaklik(time().time);
  if (LeftSignalOn) parlat(solrender, v);
  if (RightSignalOn) parlat(sagrender, v);
}

void AracHareket::onContactBegin(engine::SceneObject& other) {
  if (!other.hasTag("Player")) return;
  RightSignalOn = true;
  LeftSignalOn = true;
  if (audioSource && crash) audioSource->playOneShot(crash, kKazaSesi);
  SimpleCarController::hasar += kKazaHasari;
  if (carController) carController->KazaYaptiniz();
}
