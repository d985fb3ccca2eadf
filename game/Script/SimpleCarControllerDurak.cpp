// The passenger side of the bus: stop zones, setting riders down with their fares, and the short
// messages of the run (riders set down, passengers boarded, a crash).

#include <glm/geometric.hpp>

#include "game/Passenger/YolcuHareket.h"
#include "game/Script/PlayerAudio.h"
#include "game/Script/SimpleCarController.h"
#include "game/sayi.h"
#include "platform/anim/anim.h"
#include "platform/core/engine.h"

namespace {

constexpr const char* kDurakIndir = "DurakIndir";
constexpr const char* kDurakSon = "DurakSon";
constexpr float kYolcuUcreti = 20.0f;  // fare per rider set down
constexpr float kUyariSuresi = 3.5f;   // seconds a message stays up

const std::string& metin(const dil::Tablo& t, size_t i) {
  static const std::string bos;
  return i < t.size() ? t[i] : bos;
}

}  // namespace

void SimpleCarController::onTriggerEnter(engine::SceneObject& other) {
  if (other.hasTag(kDurakIndir) || other.hasTag(kDurakSon)) inebilir = true;
}

void SimpleCarController::onTriggerStay(engine::SceneObject& other) {
  // Speed here is the body's own m/s, not the dashboard's speed units.
  const auto durdu = [&] { return rg && glm::length(rg->velocity()) < 1.0f && kapiB; };
  if (other.hasTag(kDurakIndir) && inebilir && durdu()) {
    pozisyon = other.transform().position();
    callLater("YolcuIndir", 1.0f);
    inebilir = false;
  }
  if (other.hasTag(kDurakSon) && inebilir && durdu()) {
    pozisyon = other.transform().position();
    callLater("YolcuIndirSon", 1.0f);
    inebilir = false;
  }
}

void SimpleCarController::indir(int k, float yayX, float yayZ) {
  for (int i = 0; i < k && !binmisyolcu.empty(); ++i) {
    engine::SceneObject* yolcu = binmisyolcu.front();
    if (auto* a = yolcu->getComponent<engine::Animator>();
        a && a->controller() && a->controller()->findParameter("KalkB") >= 0)
      a->setBool("KalkB", true);
    const float dx = random().range(-yayX, yayX);
    const float dz = random().range(-yayZ, yayZ);
    // Off the bus beside it, clear of the waiting row and the door, not on top of them.
    yolcu->transform().setPosition(YolcuHareket::inisYeri(*this, *yolcu, pozisyon, dx, dz));
    yolcu->transform().setParent(nullptr, true);
    binmisyolcu.erase(binmisyolcu.begin());
    KoltukIndex -= 1;
    yolcugelir += kYolcuUcreti;
  }
  if (Uyari) Uyari->setActive(true);
  if (uyariTxt) uyariTxt->setText(metin(*dil, 0) + sayi::yaz(k));
  if (ses && ses->m_successSound && ses->successSound)
    ses->m_successSound->playOneShot(ses->successSound, 0.8f);
  callLater("UyariKapat", kUyariSuresi);
}

void SimpleCarController::YolcuIndir() {
  const int n = static_cast<int>(binmisyolcu.size());
  const int k = random().range(1, n / 2);  // an empty span gives 1
  if (n == 0) return;
  indir(k, 0.1f, 0.5f);
}

void SimpleCarController::YolcuIndirSon() {
  indir(static_cast<int>(binmisyolcu.size()), 0.2f, 1.0f);
}

void SimpleCarController::CheckInSound() {
  if (ses && ses->m_checkSound && ses->checkSound)
    ses->m_checkSound->playOneShot(ses->checkSound, 0.8f);
  if (Uyari) Uyari->setActive(true);
  binenYolcu += 1;
  if (uyariTxt) uyariTxt->setText(metin(*dil, 3) + sayi::yaz(binenYolcu));
  callLater("UyariKapat2", kUyariSuresi);
}

void SimpleCarController::KazaYaptiniz() {
  if (Uyari) Uyari->setActive(true);
  if (uyariTxt) uyariTxt->setText(metin(*dil, 1));
  callLater("UyariKapat", kUyariSuresi);
}
