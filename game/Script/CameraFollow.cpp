#include "game/Script/CameraFollow.h"

#include "game/Script/PlayerAudio.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

const engine::OperationTable& CameraFollow::operations() const {
  static const engine::OperationTable table = engine::OperationTable::of<CameraFollow>({
      {"buton1", &CameraFollow::buton1},
      {"buton2", &CameraFollow::buton2},
      {"buton3", &CameraFollow::buton3},
      {"buton4", &CameraFollow::buton4},
      {"iccamera", &CameraFollow::iccamera},
  });
  return table;
}

void CameraFollow::onStart() {
  Player = SimpleCarController::player;
  if (!Player) {
    engine::log("CameraFollow: no player bus in the scene; the camera stays put");
    return;
  }
  PlayerScp = Player->getComponent<SimpleCarController>();
  ses = Player->getComponent<PlayerAudio>();
  if (PlayerScp) {
    distance = PlayerScp->distance;
    target = PlayerScp->target;
    ictarget = PlayerScp->ictarget;
    distarget = PlayerScp->distarget;
  }
  joystick = scene().findFirst<engine::Joystick>();
  currentDistance = distance;
  if (!target) return;
  initialPosition = target->position() + engine::Vec3(0, height, -distance);
  offset = initialPosition - target->position();
}

void CameraFollow::onPhysicsStep() {
  if (!target) return;
  const float dt = time().deltaTime;
  const float h = joystick ? joystick->horizontal() : 0.0f;
  const float v = joystick ? joystick->vertical() : 0.0f;

  horizontalAngle += h * rotationSpeed * dt;
  if (iccam) horizontalAngle = engine::clampf(horizontalAngle, minHangle, maxHangle);
  verticalAngle = engine::clampf(verticalAngle - v * verticalSpeed * dt, minVangle, maxVangle);

  const engine::Quat q =
      target->rotation() * engine::fromEuler(verticalAngle, horizontalAngle, 0.0f);
  const engine::Vec3 goal = target->position() + q * offset;
  const float k = engine::clamp01(smoothFactor * dt);
  engine::Transform& cam = transform();
  cam.setPosition(cam.position() + (goal - cam.position()) * k);
  cam.lookAt(target->position(), engine::Vec3(0, 1, 0));
}

void CameraFollow::buton1() {
  horizontalAngle = 0;
  verticalAngle = iccam ? 10.0f : 0.0f;
}

void CameraFollow::buton2() {
  horizontalAngle = -45;
  verticalAngle = iccam ? 0.0f : -20.0f;
}

void CameraFollow::buton3() {
  horizontalAngle = 45;
  verticalAngle = iccam ? 0.0f : -20.0f;
}

void CameraFollow::buton4() {
  horizontalAngle = 180;
  verticalAngle = iccam ? 0.0f : -20.0f;
}

void CameraFollow::iccamera() {
  if (!target || !Player) return;
  iccam = !iccam;
  if (iccam) {
    transform().setParent(&Player->transform(), true);
    if (ictarget) target->setPosition(ictarget->position());
    initialPosition = target->position() + engine::Vec3(0, 0, -0.1f);
    verticalAngle = 10;
    minVangle = -20;
    maxVangle = 20;
    horizontalAngle = 0;
    if (PlayerScp && PlayerScp->sofor) PlayerScp->sofor->setActive(false);
    if (ses && ses->m_busWiper) ses->m_busWiper->setVolume(0.8f);
  } else {
    transform().setParent(nullptr, true);
    if (distarget) target->setPosition(distarget->position());
    initialPosition = target->position() + engine::Vec3(0, height, -distance);
    verticalAngle = 0;
    minVangle = -20;
    maxVangle = 60;
    horizontalAngle = 0;
    if (PlayerScp && PlayerScp->sofor) PlayerScp->sofor->setActive(true);
    if (ses && ses->m_busWiper) ses->m_busWiper->setVolume(0.0f);
  }
  offset = initialPosition - target->position();
}
