#include "game/Script/SimpleCarController.h"

#include <cmath>

#include "game/Script/OyunKurulum.h"
#include "game/Script/PlayerAudio.h"
#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

engine::SceneObject* SimpleCarController::player = nullptr;
engine::RigidBody* SimpleCarController::rg = nullptr;
float SimpleCarController::yolcugelir = 0.0f;
float SimpleCarController::ceza = 0.0f;
float SimpleCarController::hasar = 0.0f;

const engine::OperationTable& SimpleCarController::operations() const {
  using C = SimpleCarController;
  static const engine::OperationTable table = engine::OperationTable::of<C>({
      {"Fren", &C::Fren},
      {"PedalBirak", &C::PedalBirak},
      {"ventilSes", &C::ventilSes},
      {"vitesdegis", &C::vitesdegis},
      {"SagBas", &C::SagBas},
      {"SolBas", &C::SolBas},
      {"Birak", &C::Birak},
      {"OnFarlar", &C::OnFarlar},
      {"SolSinyal", &C::SolSinyal},
      {"SagSinyal", &C::SagSinyal},
      {"Dortluler", &C::Dortluler},
      {"silecekac", &C::silecekac},
      {"SilecekBtn", &C::SilecekBtn},
      {"kapiac", &C::kapiac},
      {"KapiBtn", &C::KapiBtn},
      {"korna", &C::korna},
      {"kornabirak", &C::kornabirak},
      {"UyariKapat", &C::UyariKapat},
      {"UyariKapat2", &C::UyariKapat2},
      {"YolcuIndir", &C::YolcuIndir},
      {"YolcuIndirSon", &C::YolcuIndirSon},
  });
  return table;
}

void SimpleCarController::malzemeGiydir(const std::vector<engine::MeshRenderer*>& lambalar,
                                        const std::shared_ptr<engine::Material>& m) {
  for (engine::MeshRenderer* r : lambalar)
    if (r) r->setSharedMaterial(m);
}

void SimpleCarController::onActivate() {
  player = &object();
  rg = object().getComponent<engine::RigidBody>();
  if (!yayinlandi_) {
    // The published references must not outlive the drive scene.
    yayinlandi_ = true;
    scene().atTeardown([] {
      player = nullptr;
      rg = nullptr;
    });
  }
  ses = object().getComponent<PlayerAudio>();
  if (rg) rg->setCenterOfMass(cofmass);
  if (canvas) canvas->setActive(true);

  oklar = keys::secimOku(engine().service<engine::Prefs>(), keys::Oklar, 0, 1, "the steering wheel");
  const bool oklarla = oklar == 1;
  if (steerCanvas) steerCanvas->setActive(!oklarla);
  if (oklarA) oklarA->setActive(oklarla);
  if (oklarB) oklarB->setActive(oklarla);

  dilAyar();
}

void SimpleCarController::dilAyar() {
  dil = &dil::dilSec(engine().service<engine::Prefs>(), true, tr, en, de, es, it, fr);
}

namespace {

// The dials and the engine note. `devir` is a torque in N·m (1700 to 3700 at full throttle), so
// it cannot be the rev needle's angle as it stands: the needle shows the engine's speed on a dial
// of its own, from tick-over to the red line, rising with the throttle and with the road speed.
constexpr float kRevIdleAngle = 50.0f;   // degrees: the needle at tick-over
constexpr float kRevMaxAngle = 250.0f;   // degrees: the red line
constexpr float kRevSpeedAt = 250.0f;    // speed units at which the road alone turns it to the red line
constexpr float kRevSpeedShare = 0.6f;   // how much of the dial the road speed fills
constexpr float kSpeedoMaxAngle = 340.0f;  // degrees: the speedometer's stop (227 units, 82 km/h)
// Reverse is one low gear: full torque up to kReverseFull speed units, none from kReverseTop.
constexpr float kReverseFull = 30.0f;
constexpr float kReverseTop = 60.0f;
// A held arrow's step shrinks with speed but keeps its sign: half of it at 70 speed units.
constexpr float kArrowHalfSpeed = 70.0f;

}  // namespace

float SimpleCarController::devirHedefi(float throttle) const {
  const float load = engine::clamp01(kRevSpeedShare * engine::clamp01(currentSpeed / kRevSpeedAt) +
                                     (1.0f - kRevSpeedShare) * engine::clamp01(throttle));
  return kRevIdleAngle + (kRevMaxAngle - kRevIdleAngle) * load;
}

void SimpleCarController::onPhysicsStep() {
  const float dt = time().deltaTime;

  currentSpeed = rg ? 10.0f * glm::length(rg->velocity()) : 0.0f;

  const float throttle = gaz ? gaz->value() : 0.0f;
  const float g = maxTorque * throttle - currentSpeed;
  devir = g > 0 ? g : 0;
  const float gear = vites ? vites->value() : 0.0f;
  motor = devir * gear;
  if (gear < 0)
    motor *= engine::clamp01((kReverseTop - currentSpeed) / (kReverseTop - kReverseFull));

  if (needle)
    needle->setLocalRotation(
        engine::fromEuler(0, std::min(currentSpeed * 1.5f, kSpeedoMaxAngle), 0));
  // The needle eases towards its mark as a float, so it never takes the short way round the
  // dial backwards; tick-over is its floor from the first step.
  ibreAci_ = std::max(ibreAci_, kRevIdleAngle);
  ibreAci_ += (devirHedefi(throttle) - ibreAci_) * engine::clamp01(dt * 0.5f);
  if (needle2) needle2->setLocalRotation(engine::fromEuler(0, ibreAci_, 0));

  if (ses) {
    const float bolen = static_cast<float>(range);
    if (ses->m_busSound) ses->m_busSound->setPitch(currentSpeed / bolen + 0.5f);
    if (ses->m_busEngine) ses->m_busEngine->setPitch(ibreAci_ / bolen);
  }

  if (oklar != 1) {
    steering = scene().system<engine::UiSystem>().axis("Horizontal");
    if (direksiyon) direksiyon->transform().setLocalEulerAngles({0, steering * 16, 0});
  } else {
    if (direksiyon) direksiyon->transform().setLocalEulerAngles({0, steering * 16, 0});
    steering = engine::clampf(steering, -35.0f, 35.0f);
    const float adim = dondurme / (1.0f + currentSpeed / kArrowHalfSpeed);
    if (sagSteer || solSteer) {
      steering += adim;
    } else {
      const float k = engine::clamp01(currentSpeed / 1000.0f);
      steering += (0 - steering) * k;
    }
  }

  const float frenTorku = fren ? fren->value() : 0.0f;
  for (const AxleInfo& axle : axleInfos) {
    if (axle.steering) {
      if (axle.leftWheel) axle.leftWheel->setSteerAngle(steering * axle.steerRatio);
      if (axle.rightWheel) axle.rightWheel->setSteerAngle(steering * axle.steerRatio);
    }
    if (axle.motor) {
      if (axle.leftWheel) axle.leftWheel->setMotorTorque(motor);
      if (axle.rightWheel) axle.rightWheel->setMotorTorque(motor);
    }
    if (axle.brake) {
      if (axle.leftWheel) axle.leftWheel->setBrakeTorque(frenTorku);
      if (axle.rightWheel) axle.rightWheel->setBrakeTorque(frenTorku);
    }
    ApplyLocalPositionToVisuals(axle.leftWheel);
    ApplyLocalPositionToVisuals(axle.rightWheel);
  }

  if (Sinyal != hepsikapali && lrsignalOn) {
    // A triangle wave: 0 at every whole second of game time, 4 at every half second.
    const double x = 8.0 * time().time;
    const float r = engine::clampf(static_cast<float>(x - 8.0 * std::floor(x / 8.0)), 0.0f, 8.0f);
    const float p = 4.0f - std::fabs(r - 4.0f);
    lrsignalOn->emission = engine::Color(4 * p, 4 * p, p, p);
  }
}

void SimpleCarController::ApplyLocalPositionToVisuals(engine::Wheel* collider) {
  if (!collider || collider->transform().childCount() == 0) return;
  engine::Vec3 position;
  engine::Quat rotation;
  collider->worldPose(position, rotation);
  collider->transform().child(0).setPositionAndRotation(position, rotation);
}

void SimpleCarController::Fren() { malzemeGiydir(arkaFarlar, brakelightOn); }

void SimpleCarController::PedalBirak() {
  if (gaz) gaz->setValue(0);
  if (fren) fren->setValue(0);
  malzemeGiydir(arkaFarlar, brakelightOff);
  if (currentSpeed < 4 && ventil) {
    // One of three outcomes, equally likely: either valve variant, or nothing.
    const int sonuc = random().range(1, 4);
    if (ses && sonuc == 1 && ses->m_ventil2 && ses->busVentil2)
      ses->m_ventil2->playOneShot(ses->busVentil2, 0.3f);
    else if (ses && sonuc == 2 && ses->m_ventil1 && ses->busVentil1)
      ses->m_ventil1->playOneShot(ses->busVentil1, 0.3f);
    ventil = false;
    callLater("ventilSes", 15.0f);
  }
}

void SimpleCarController::ventilSes() { ventil = true; }

void SimpleCarController::vitesdegis() {
  const float v = vites ? vites->value() : 0.0f;
  if (v == 0.0f || v == 1.0f) malzemeGiydir(geriSinyal, headlightOff);
  else if (v == -1.0f) malzemeGiydir(geriSinyal, headlightOn);
}

void SimpleCarController::SagBas() {
  dondurme = 0.2f;
  sagSteer = true;
}

void SimpleCarController::SolBas() {
  dondurme = -0.2f;
  solSteer = true;
}

void SimpleCarController::Birak() {
  solSteer = false;
  sagSteer = false;
}

// ---------------------------------------------------------------- equipment

void SimpleCarController::OnFarlar() {
  HeadLightsOn = !HeadLightsOn;
  malzemeGiydir(onFarlar, HeadLightsOn ? headlightOn : headlightOff);
  if (OnIsik) OnIsik->intensity = HeadLightsOn ? 5.0f : 0.0f;
}

void SimpleCarController::sinyalYakSondur(const std::vector<engine::MeshRenderer*>& lambalar,
                                          bool yak) {
  malzemeGiydir(lambalar, yak ? lrsignalOn : lrsignalOff);
}

void SimpleCarController::sinyalDugmesi(Sinyaller durum, bool sol, bool sag) {
  // Pressing the button of the state the bus is in switches the indicators off; any other
  // state is entered directly, whatever was on before.
  engine::AudioSource* tik = ses ? ses->m_busSignal : nullptr;
  if (Sinyal == durum) {
    Sinyal = hepsikapali;
    if (sol) sinyalYakSondur(solSinyal, false);
    if (sag) sinyalYakSondur(sagSinyal, false);
    if (tik) tik->pause();
    return;
  }
  Sinyal = durum;
  sinyalYakSondur(solSinyal, sol);
  sinyalYakSondur(sagSinyal, sag);
  if (tik) tik->play();
}

void SimpleCarController::SolSinyal() { sinyalDugmesi(solacik, true, false); }

void SimpleCarController::SagSinyal() { sinyalDugmesi(sagacik, false, true); }

void SimpleCarController::Dortluler() { sinyalDugmesi(dortluacik, true, true); }

void SimpleCarController::silecekac() {
  silecekB = !silecekB;
  if (Silecekler) Silecekler->setTrigger("silecekackapat");
  engine::AudioSource* silecek = ses ? ses->m_busWiper : nullptr;
  if (silecekB) {
    if (silecek) {
      silecek->play();
      silecek->setVolume(0.8f);
    }
    if (OyunKurulum::HavaDurumu == 1 && OyunKurulum::oyunscp) OyunKurulum::oyunscp->Camsil();
  } else {
    if (silecek) silecek->pause();
    if (OyunKurulum::HavaDurumu == 1 && OyunKurulum::oyunscp) OyunKurulum::oyunscp->Cambirak();
  }
  if (WiperButton) WiperButton->setInteractable(false);
  callLater("SilecekBtn", 3.0f);
}

void SimpleCarController::SilecekBtn() {
  if (WiperButton) WiperButton->setInteractable(true);
}

void SimpleCarController::kapiac() {
  for (engine::Animator* a : solkapilar)
    if (a) a->setTrigger("SolAcKapat");
  for (engine::Animator* a : sagkapilar)
    if (a) a->setTrigger("SagAcKapat");
  if (KapiButton) KapiButton->setInteractable(false);
  kapiB = !kapiB;
  callLater("KapiBtn", 3.5f);
  if (ses && ses->m_busTek && ses->busDoor) ses->m_busTek->playOneShot(ses->busDoor, 0.8f);
}

void SimpleCarController::KapiBtn() {
  if (KapiButton) KapiButton->setInteractable(true);
}

void SimpleCarController::korna() {
  if (ses && ses->m_busHorn) ses->m_busHorn->play();
}

void SimpleCarController::kornabirak() {
  if (ses && ses->m_busHorn) ses->m_busHorn->pause();
}

void SimpleCarController::UyariKapat() {
  if (Uyari) Uyari->setActive(false);
}

void SimpleCarController::UyariKapat2() {
  if (Uyari) Uyari->setActive(false);
  binenYolcu = 0;
}
