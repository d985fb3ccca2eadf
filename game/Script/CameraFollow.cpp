#include "game/Script/CameraFollow.h"

#include "game/Script/PlayerAudio.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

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
  // The rig moves in physics steps behind a bus that is drawn eased between them: so is the rig.
  scene().interpolatePose(transform());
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
  // Outside, the rig rides along with the look-at point and eases only the swing of the view:
  // easing the whole way would leave a chase camera trailing by speed / smoothFactor metres
  // (over 5 m at town speed), with the bus shrinking on the screen. Inside, the bus carries it.
  engine::Vec3 at = cam.position();
  if (!iccam && hasLastTarget_) at += target->position() - lastTarget_;
  lastTarget_ = target->position();
  hasLastTarget_ = true;
  at += (goal - at) * k;
  if (!iccam) at = clearView(target->position(), at);
  cam.setPosition(at);
  cam.lookAt(target->position(), engine::Vec3(0, 1, 0));
}

engine::Vec3 CameraFollow::clearView(engine::Vec3 from, engine::Vec3 to) const {
  // A ray from the look-at point to the camera, and one beside it a little lower, since the
  // road is what a low view grazes most: the camera stops short of the nearest hit. The
  // camera, a point on the segment short of any hit, is never inside anything; the bus itself
  // is looked through.
  auto* world = scene().findSystem<engine::PhysicsWorld>();
  const engine::Vec3 along = to - from;
  const float length = glm::length(along);
  if (!world || length < 1e-3f) return to;
  const engine::Vec3 dir = along / length;
  engine::Vec3 side = glm::cross(dir, engine::Vec3(0, 1, 0));
  side = glm::dot(side, side) < 1e-6f ? engine::Vec3(1, 0, 0) : glm::normalize(side);
  const engine::Vec3 down = -glm::cross(side, dir);
  const engine::RigidBody* own = SimpleCarController::rg;
  float reach = length;
  for (const engine::Vec3& s : {engine::Vec3(0), down})
    if (const auto hit = world->raycast(from + s * kClearRadius, dir, length + kClearRadius,
                                        engine::kAllLayers, own))
      reach = std::min(reach, hit->distance - kClearRadius);
  return from + dir * std::max(reach, kMinClearDistance);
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
  hasLastTarget_ = false;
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
