#include "game/CarTrafikScript/AracHareket.h"

#include <algorithm>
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

// Metres a turning car's way is looked along for the bus, and kept clear of its body at the side.
constexpr float kDonusBakisi = AracHareket::kIsinUzunlugu + 4.0f;
constexpr float kDonusPayi = 1.4f;

}  // namespace

bool AracHareket::yolAcik(const engine::SceneObject& bus) const {
  const auto& noktalar = rotaScp->rotaObjeleri;
  const auto* kutu = bus.getComponent<engine::BoxCollider>();
  if (noktalar.empty() || !kutu) return false;
  const engine::Vec3 konum = transform().position();
  engine::Vec3 ileri = transform().forward();
  ileri.y = 0.0f;
  // Only inside a junction's box, and only turning: there the ray runs straight on across the
  // corner while the car's way bends off it.
  bool kutuda = false;
  for (const auto& [merkez, yari] : scene().system<engine::NavSystem>().junctionBoxes())
    kutuda = kutuda || (std::fabs(konum.x - merkez.x) <= yari.x && std::fabs(konum.z - merkez.z) <= yari.y);
  const size_t n = noktalar.size(), h = static_cast<size_t>(hedefNumarasi) % n;
  engine::Vec3 hedef = noktalar[h]->position() - konum;
  hedef.y = 0.0f;
  if (!kutuda || glm::length(hedef) < 1e-3f || glm::length(ileri) < 1e-3f) return false;
  // Along the way, every half metre: the arc the car steers round to its target waypoint (it
  // leaves along its heading), then straight on to the next one; clear of the bus's box grown
  // by a car's half width and a little more.
  const engine::Transform& bt = bus.transform();
  const engine::Vec3 yari = kutu->size() * 0.5f + engine::Vec3(kDonusPayi, 0.0f, kDonusPayi);
  const auto carpar = [&](engine::Vec3 p) {
    const engine::Vec3 yerel = bt.inverseTransformPoint(p) - kutu->center();
    return std::fabs(yerel.x) < yari.x && std::fabs(yerel.z) < yari.z;
  };
  ileri = glm::normalize(ileri);
  const float kiris = glm::length(hedef);
  const float aci = std::acos(std::clamp(glm::dot(hedef / kiris, ileri), -1.0f, 1.0f));
  if (aci > glm::radians(150.0f)) return false;  // turning round: no arc to speak of
  float gidilen = 0.0f;
  if (aci < 1e-3f) {
    for (; gidilen <= kiris && gidilen <= kDonusBakisi; gidilen += 0.5f)
      if (carpar(konum + ileri * gidilen)) return false;
  } else {
    const engine::Vec3 yana = glm::normalize(hedef - ileri * glm::dot(hedef, ileri));
    const float egrilik = 2.0f * std::sin(aci) / kiris;  // 1/m, of the arc through the target
    const float yay = 2.0f * aci / egrilik;
    for (; gidilen <= yay && gidilen <= kDonusBakisi; gidilen += 0.5f) {
      const float t = egrilik * gidilen;
      if (carpar(konum + ileri * (std::sin(t) / egrilik) + yana * ((1.0f - std::cos(t)) / egrilik)))
        return false;
    }
  }
  // Then on along the waypoints after it.
  for (size_t k = 0; k + 1 < n && k < 3 && gidilen <= kDonusBakisi; ++k) {
    const engine::Vec3 a = noktalar[(h + k) % n]->position(), b = noktalar[(h + k + 1) % n]->position();
    const float uzun = glm::length(engine::Vec3(b.x - a.x, 0.0f, b.z - a.z));
    for (float u = 0.0f; u <= uzun && gidilen + u <= kDonusBakisi; u += 0.5f)
      if (carpar(a + (b - a) * (uzun > 0.0f ? u / uzun : 0.0f))) return false;
    gidilen += uzun;
  }
  return true;
}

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

void AracHareket::onActivate() {
  Behaviour::onActivate();
  bakti = false;  // what it saw before the pool says nothing about where it is put down
}

bool AracHareket::bakmali() {
  const uint64_t dunya = fizik->membershipRevision();
  const bool bak = !bakti || yakinda || dunya != baktigiDunya || uzaklik < kYakinBakis ||
                   (isikat && agent->currentSpeed() >= 0.05f) ||
                   (time().frameCount + agent->order()) % kBakisAraligi == 0;
  baktigiDunya = dunya;
  return bak;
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
  if (bakmali()) {
    // Cast a little past the ray's reach: what lies there now may be within it by the next
    // frame, so that car looks again then instead of going by this ray.
    const float pay = 0.5f + 2.0f * (agent->currentSpeed() + 2.0f) * time().deltaTime;
    // The detector's place and axis through the car's pose, the columns its own world matrix
    // would get (bit for bit), without refreshing that: the car then moves next step without
    // walking its children.
    engine::Vec3 yer, eksen;
    if (algilama->parent() == &transform()) {
      const engine::Mat4 a = transform().localToWorld(), b = algilama->localMatrix();
      const auto sutun = [&](int j) { return a[0] * b[j][0] + a[1] * b[j][1] + a[2] * b[j][2] + a[3] * b[j][3]; };
      yer = engine::Vec3(sutun(3));
      eksen = engine::Vec3(sutun(2));
    } else {
      const engine::Mat4 d = algilama->localToWorld();
      yer = engine::Vec3(d[3]);
      eksen = engine::Vec3(d[2]);
    }
    isikat = fizik->raycast(yer, glm::normalize(eksen), kIsinUzunlugu + pay, engine::kAllLayers,
                            nullptr, engine::RayTargets::BodiesAndTriggers);
    yakinda = isikat && isikat->distance > kIsinUzunlugu;
    if (yakinda) isikat.reset();
    bakti = true;
  }
  // A car turning in a junction whose ray meets the bus across the corner drives on when its
  // own way round the corner stays clear of the bus.
  const bool gordu = isikat && !(isikat->object->hasTag("Player") && yolAcik(*isikat->object));
  if (gordu) {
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

  // 4, 5. Hazard lights (the glow is only worked out for a car that shows them).
  if (LeftSignalOn || RightSignalOn) {
    const float v = parlaklik(time().time);
    if (LeftSignalOn) parlat(solrender, v);
    if (RightSignalOn) parlat(sagrender, v);
  }
}

void AracHareket::onContactBegin(engine::SceneObject& other) {
  if (!other.hasTag("Player")) return;
  RightSignalOn = true;
  LeftSignalOn = true;
  if (audioSource && crash) audioSource->playOneShot(crash, kKazaSesi);
  SimpleCarController::hasar += kKazaHasari;
  if (carController) carController->KazaYaptiniz();
}
