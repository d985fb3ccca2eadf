#include "platform/physics/physics_internal.h"

#include <algorithm>

namespace engine {

using namespace physics_detail;

void PhysicsWorld::Impl::prepareVehicle(RigidBody& b, float step) {
  btRaycastVehicle& vehicle = *b.vehicle_->vehicle;
  const float invMass = b.body_->getInvMass();
  const float chassisMass = invMass > 0.0f ? 1.0f / invMass : 1.0f;
  const btVector3 forward = b.body_->getWorldTransform().getBasis().getColumn(2);
  const float forwardSpeed = forward.dot(b.body_->getLinearVelocity());
  for (size_t i = 0; i < b.vehicle_->wheels.size(); ++i) {
    btWheelInfo& info = vehicle.getWheelInfo(static_cast<int>(i));
    const Wheel* w = b.vehicle_->wheels[i];
    if (!w) {
      info.m_engineForce = 0;
      info.m_brake = 0;
      continue;
    }
    const WheelSettings& s = w->settings_;
    // Bullet's spring and damper work per kilogram of chassis.
    info.m_suspensionStiffness = s.suspensionStiffness / chassisMass;
    info.m_wheelsDampingCompression = s.suspensionDamping / chassisMass;
    info.m_wheelsDampingRelaxation = s.suspensionDamping / chassisMass;
    info.m_steering = glm::radians(w->steerAngle_);

    // Bullet ignores the brake while the motor drives and knows no rolling loss, so both are
    // folded into one net drive force, or into a holding impulse when they win.
    const float load = info.m_raycastInfo.m_isInContact
                           ? std::min(info.m_wheelsSuspensionForce, s.maxSuspensionForce)
                           : 0.0f;
    const float torque = w->motorTorque_;
    const float drive = std::fabs(torque) / s.radius;
    const float resist = std::max(0.0f, w->brakeTorque_) / s.radius + s.rollingResistance * load;
    const float sign = torque < 0.0f ? -1.0f : 1.0f;
    if (torque != 0.0f && sign * forwardSpeed < -0.05f) {
      // Rolling against the drive: brake and rolling loss push the same way as the motor.
      info.m_engineForce = sign * (drive + resist);
      info.m_brake = 0;
    } else if (drive > resist) {
      info.m_engineForce = sign * (drive - resist);
      info.m_brake = 0;
    } else {
      info.m_engineForce = 0;
      info.m_brake = (resist - drive) * step;
    }
  }
}

void PhysicsWorld::Impl::finishVehicle(RigidBody& b) {
  btRaycastVehicle& vehicle = *b.vehicle_->vehicle;
  const Quat bodyRot = gl(b.body_->getWorldTransform().getRotation());
  for (size_t i = 0; i < b.vehicle_->wheels.size(); ++i) {
    btWheelInfo& info = vehicle.getWheelInfo(static_cast<int>(i));
    Wheel* w = b.vehicle_->wheels[i];
    if (!w) continue;
    // Keep the spin within one turn so it never loses precision on a long drive.
    double spin = std::fmod(static_cast<double>(info.m_rotation), 2.0 * glm::pi<double>());
    if (spin < 0) spin += 2.0 * glm::pi<double>();
    info.m_rotation = static_cast<btScalar>(spin);
    w->spin_ = spin;
    w->grounded_ = info.m_raycastInfo.m_isInContact;
    w->suspensionForce_ =
        w->grounded_ ? std::min(info.m_wheelsSuspensionForce, w->settings_.maxSuspensionForce)
                     : 0.0f;
    w->suspensionLength_ = info.m_raycastInfo.m_suspensionLength;
    w->posePosition_ =
        gl(info.m_raycastInfo.m_hardPointWS +
           info.m_raycastInfo.m_wheelDirectionWS * info.m_raycastInfo.m_suspensionLength);
    w->poseRotation_ = glm::normalize(
        bodyRot * glm::angleAxis(glm::radians(w->steerAngle_), Vec3(0, 1, 0)) *
        glm::angleAxis(static_cast<float>(spin), Vec3(1, 0, 0)) * w->mountRotation_);
    w->posed_ = true;
  }
}

void PhysicsWorld::Impl::simulate(float step) {
  flush();
  ++broadphaseRevision;  // boxes move in the step
  for (RigidBody* b : bodies) {
    btRigidBody& body = *b->body_;
    const Vec3 pos = b->transform().position();
    const Quat rot = b->transform().rotation();
    if (b->settings_.isKinematic) {
      b->comBefore_ = gl(body.getWorldTransform().getOrigin());
      // Bullet never moves a kinematic body itself, so one standing where it was written (a
      // queued car) already has its pose.
      if (pos != b->writtenPosition_ || rot != b->writtenRotation_) {
        body.setWorldTransform(btTransform(bt(rot), bt(pos + rot * b->com_)));
        b->writtenPosition_ = pos;
        b->writtenRotation_ = rot;
      }
      continue;
    }
    if (pos != b->writtenPosition_ || rot != b->writtenRotation_) {
      // Moved by hand since the last step: carry the body along, keep its velocity.
      const btTransform t(bt(rot), bt(pos + rot * b->com_));
      body.setWorldTransform(t);
      body.setInterpolationWorldTransform(t);
      body.activate(true);
      b->writtenPosition_ = pos;
      b->writtenRotation_ = rot;
    }
    b->comBefore_ = gl(body.getWorldTransform().getOrigin());
    if (b->pendingForce_ != Vec3(0.0f) || b->pendingTorque_ != Vec3(0.0f)) {
      body.activate(true);
      body.applyCentralForce(bt(b->pendingForce_));
      body.applyTorque(bt(b->pendingTorque_));
      b->pendingForce_ = Vec3(0.0f);
      b->pendingTorque_ = Vec3(0.0f);
    }
    if (b->settings_.airDrag > 0.0f) {
      const btVector3 v = body.getLinearVelocity();
      body.applyCentralForce(-v * (v.length() * b->settings_.airDrag));
    }
    if (b->vehicle_) prepareVehicle(*b, step);
  }
  if (!standalonesListed) {
    standalones.clear();
    for (Collider* c : colliders)
      if (c->standalone_) standalones.push_back(c);
    standalonesListed = true;
  }
  for (Collider* c : standalones) {
    const Vec3 pos = c->transform().position();
    const Quat rot = c->transform().rotation();
    if (pos == c->syncedPosition_ && rot == c->syncedRotation_) continue;
    c->syncedPosition_ = pos;
    c->syncedRotation_ = rot;
    c->standalone_->setWorldTransform(btTransform(bt(rot), bt(pos + rot * c->shapeOffset_)));
    world.updateSingleAabb(c->standalone_);
  }

  world.stepSimulation(step, 0, step);

  // Poses are written outermost first: a body riding under another body's object (an
  // articulated bus's rear section) is placed after its parent has moved, and every written
  // pose is read back once all are placed.
  writeOrder.clear();
  for (RigidBody* b : bodies) {
    btRigidBody& body = *b->body_;
    const Vec3 com = gl(body.getWorldTransform().getOrigin());
    b->velocity_ = (com - b->comBefore_) / step;
    b->angularVelocity_ = glm::degrees(gl(body.getAngularVelocity()));
    if (b->settings_.isKinematic) continue;
    int depth = 0;
    for (const Transform* p = b->transform().parent(); p; p = p->parent()) ++depth;
    writeOrder.push_back({depth, b});
  }
  std::stable_sort(writeOrder.begin(), writeOrder.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [depth, b] : writeOrder) {
    const btTransform& t = b->body_->getWorldTransform();
    const Quat rot = gl(t.getRotation());
    b->transform().setPositionAndRotation(gl(t.getOrigin()) - rot * b->com_, rot);
  }
  for (const auto& [depth, b] : writeOrder) {
    b->writtenPosition_ = b->transform().position();
    b->writtenRotation_ = b->transform().rotation();
    if (b->vehicle_) finishVehicle(*b);
  }
  for (HingeJoint* j : joints)
    if (j->constraint_) j->angle_ = glm::degrees(j->constraint_->getHingeAngle());
  collect(self->stepCount_);
}

}  // namespace engine
