/*
 * Gives each listed RigidBody a Bullet body made from the colliders and wheels that point to it.
 * Joining the world or changing structure only sets dirty or rebuild_; build() later discards the
 * old Bullet objects and makes new ones, carrying the velocity across. Setters keep their values
 * in the component, so they outlast a rebuild, and touch Bullet only while a Bullet body exists.
 * Bullet's body origin is the centre of mass, not the transform's position, so code crossing
 * between the two must account for com_.
 */
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <vector>

namespace engine {

using namespace physics_detail;

// Ids come from the counter that colliders also draw on, so a body and a standalone collider can't
// be confused when touching pairs are dropped by id.
void PhysicsWorld::Impl::addBody(RigidBody& b) {
  if (b.listed_) return;
  b.listed_ = true;
  b.id_ = nextId++;
  bodies.push_back(&b);
  dirty = true;
}

// The colliders keep their shapes and lose only the back pointer, so a later build can use them
// again. A body that isn't listed is left alone, which makes repeated calls harmless.
void PhysicsWorld::Impl::removeBody(RigidBody& b) {
  if (!b.listed_) return;
  b.listed_ = false;
  bodies.erase(std::find(bodies.begin(), bodies.end(), &b));
  destroyBullet(b);
  for (Collider* c : b.members_) c->body_ = nullptr;
  b.members_.clear();
  for (Wheel* w : b.wheels_) w->body_ = nullptr;
  b.wheels_.clear();
  dropPairs(b.id_);
  dirty = true;  // its colliders may now stand alone or join a body above
}

// The nearest listed body wins, starting at the object itself. A body that isn't listed is passed
// over and the search goes on above it.
RigidBody* PhysicsWorld::Impl::ownerOf(SceneObject& o) {
  for (SceneObject* p = &o; p; p = p->parent())
    if (auto* rb = p->getComponent<RigidBody>(); rb && rb->listed_) return rb;
  return nullptr;
}

// Goes in order of dependence: constraints and the vehicle point at the Bullet body, and the body
// points at the compound. Null parts are skipped, so a body that was never built is fine. Child
// shapes belong to their colliders and aren't deleted here.
void PhysicsWorld::Impl::destroyBullet(RigidBody& b) {
  // connected_ stays set while a joint is apart, so it counts only together with a live
  // constraint; unjoin() clears own_.
  for (HingeJoint* j : joints)
    if (j->own_ == &b || (j->constraint_ && j->connected_ == &b)) {
      unjoin(*j);
      dirty = true;
    }
  if (b.vehicle_) {
    world.removeAction(b.vehicle_->vehicle.get());
    delete b.vehicle_;
    b.vehicle_ = nullptr;
  }
  if (b.body_) {
    world.removeRigidBody(b.body_);
    ++broadphaseRevision;
    ++membershipRevision;
    delete b.body_;
    b.body_ = nullptr;
  }
  delete b.compound_;
  b.compound_ = nullptr;
}

// Needs body_ on each collider and wheel to be settled beforehand, because members_ and wheels_
// are refilled from it. The old velocity is read before destroyBullet() frees the body holding it.
void PhysicsWorld::Impl::build(RigidBody& b) {
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  const bool had = b.body_ != nullptr;
  if (had) {
    linear = b.body_->getLinearVelocity();
    angular = b.body_->getAngularVelocity();
  }
  destroyBullet(b);
  b.rebuild_ = false;
  b.savedAtRest_ = false;  // a new Bullet body has worked nothing out yet

  b.members_.clear();
  for (Collider* c : colliders)
    if (c->body_ == &b) b.members_.push_back(c);
  b.wheels_.clear();
  for (Wheel* w : wheels)
    if (w->body_ == &b) b.wheels_.push_back(w);

  const Vec3 bodyPos = b.transform().position();
  const Quat bodyRot = b.transform().rotation();
  const Quat toBody = glm::inverse(bodyRot);
  struct Placed {
    Vec3 pos;
    Quat rot;
  };
  std::vector<Placed> placed;
  placed.reserve(b.members_.size());
  Vec3 weighted(0.0f);
  float volume = 0.0f;
  for (Collider* c : b.members_) {
    ensureShape(*c);
    // Poses move into the body's frame without any scale, since scale is already baked into the
    // shape and shapeOffset_.
    const Quat rot = toBody * c->transform().rotation();
    const Vec3 pos = toBody * (c->transform().position() - bodyPos) + rot * c->shapeOffset_;
    placed.push_back({pos, rot});
    weighted += pos * c->volume_;
    volume += c->volume_;
  }
  // A mean weighted by volume: volume 1 at x = 0 and volume 3 at x = 2 give 6 / 4 = 1.5. Zero
  // volume falls back to the body's origin instead of dividing by zero.
  if (!b.comSet_) b.com_ = volume > 0.0f ? weighted / volume : Vec3(0.0f);

  b.compound_ = new btCompoundShape(true, static_cast<int>(b.members_.size()));
  LayerMask group = 0, mask = 0;
  for (size_t i = 0; i < b.members_.size(); ++i) {
    // Subtracting com_ puts the compound's origin at the centre of mass. The start transform below
    // adds it back, so the shapes end up where their transforms are.
    b.compound_->addChildShape(btTransform(bt(placed[i].rot), bt(placed[i].pos - b.com_)),
                               b.members_[i]->shape_);
    // The Bullet body has a single filter, so it gets the union: members on layers 1 and 3 put the
    // whole body on both.
    group |= layerBit(b.members_[i]->options_.layer);
    mask |= b.members_[i]->options_.collidesWith;
  }
  if (b.members_.empty()) {
    group = layerBit(0);
    mask = kAllLayers;
  }

  const float mass = b.settings_.isKinematic ? 0.0f : b.settings_.mass;
  btVector3 inertia(0, 0, 0);
  if (mass > 0.0f && !b.members_.empty()) b.compound_->calculateLocalInertia(mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.compound_, inertia);
  info.m_startWorldTransform = btTransform(bt(bodyRot), bt(bodyPos + bodyRot * b.com_));
  info.m_linearDamping = b.settings_.linearDamping;
  info.m_angularDamping = b.settings_.angularDamping;
  if (!b.members_.empty()) {
    info.m_friction = b.members_.front()->options_.friction;
    info.m_restitution = b.members_.front()->options_.restitution;
  }
  b.body_ = new btRigidBody(info);
  b.body_->setUserPointer(&b);
  b.body_->setUserIndex(kBody);
  b.body_->setUserIndex2(b.id_);
  // all_of is true for an empty list, so a body without colliders is marked kBoxesOnly too.
  const bool boxes = std::all_of(b.members_.begin(), b.members_.end(), [](const Collider* c) {
    return c->shape_->getShapeType() == BOX_SHAPE_PROXYTYPE;
  });
  b.body_->setUserIndex3(boxes ? kBoxesOnly : 0);
  if (b.settings_.isKinematic) {
    b.body_->setCollisionFlags(b.body_->getCollisionFlags() |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
    b.body_->setActivationState(DISABLE_DEACTIVATION);
  }
  if (!b.wheels_.empty()) b.body_->setActivationState(DISABLE_DEACTIVATION);
  // Must come before addRigidBody(), which gives the world's gravity to a simulated body lacking
  // this flag.
  if (!b.settings_.useGravity) b.body_->setFlags(b.body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  world.addRigidBody(b.body_, static_cast<int>(group), static_cast<int>(mask));
  ++broadphaseRevision;
  ++membershipRevision;
  if (!b.settings_.useGravity) b.body_->setGravity(btVector3(0, 0, 0));
  if (!had) {
    // Fresh in the world: start with what was set before it got here (zero after a pause).
    linear = bt(b.velocity_);
    angular = bt(glm::radians(b.angularVelocity_));
  }
  if (!b.settings_.isKinematic) {
    b.body_->setLinearVelocity(linear);
    b.body_->setAngularVelocity(angular);
  }
  b.writtenPosition_ = bodyPos;
  b.writtenRotation_ = bodyRot;
  b.comBefore_ = bodyPos + bodyRot * b.com_;
  if (!b.wheels_.empty()) buildVehicle(b, bodyPos, toBody);
}

void PhysicsWorld::Impl::buildVehicle(RigidBody& b, Vec3 bodyPos, Quat toBody) {
  auto* v = new PhysicsVehicle();
  b.vehicle_ = v;
  v->raycaster = std::make_unique<WheelRaycaster>(world, *b.body_, rayScratch);
  btRaycastVehicle::btVehicleTuning tuning;
  v->vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body_, v->raycaster.get());
  v->vehicle->setCoordinateSystem(0, 1, 2);
  for (Wheel* w : b.wheels_) {
    const WheelSettings& s = w->settings_;
    // Measured from the centre of mass, the chassis origin in Bullet, so com_ must be final by
    // now.
    const Vec3 mount = toBody * (w->transform().position() - bodyPos) - b.com_;
    w->mountRotation_ = toBody * w->transform().rotation();
    // Bullet takes this in centimetres: a rest length of 0.3 m becomes 30. addWheel() copies the
    // tuning, so one object serves all the wheels in turn.
    tuning.m_maxSuspensionTravelCm = s.suspensionRestLength * 100.0f;
    tuning.m_maxSuspensionForce = s.maxSuspensionForce;
    tuning.m_frictionSlip = s.friction;
    v->vehicle->addWheel(bt(mount), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                         s.suspensionRestLength, s.radius, tuning, false);
    w->index_ = v->vehicle->getNumWheels() - 1;
    btWheelInfo& info = v->vehicle->getWheelInfo(w->index_);
    info.m_rotation = static_cast<btScalar>(w->spin_);
    info.m_rollInfluence = s.rollInfluence;
    v->wheels.push_back(w);
  }
  world.addAction(v->vehicle.get());
}

// ---------------------------------------------------------------- RigidBody

std::string validate(const RigidBodySettings& s) {
  // Written as a negated test so that NaN, which fails every ordered comparison, is refused as
  // well.
  if (!(s.mass > 0.0f) || !std::isfinite(s.mass))
    return "mass must be positive, got " + str(s.mass);
  if (!(s.linearDamping >= 0.0f && s.linearDamping <= 1.0f))
    return "linearDamping must be 0 to 1, got " + str(s.linearDamping);
  if (!(s.angularDamping >= 0.0f && s.angularDamping <= 1.0f))
    return "angularDamping must be 0 to 1, got " + str(s.angularDamping);
  if (!(s.airDrag >= 0.0f) || !std::isfinite(s.airDrag))
    return "airDrag must be 0 or more, got " + str(s.airDrag);
  return {};
}

RigidBody::RigidBody(const RigidBodySettings& settings) : settings_(settings) {
  const std::string problem = validate(settings);
  KV_CHECK(problem.empty(), "RigidBodySettings: " + problem);
}

// Deactivation keeps connected_ in joints so they can join again; destruction must also clear it
// through forgetBody(), or those pointers would dangle.
RigidBody::~RigidBody() {
  if (world_) {
    world_->impl().removeBody(*this);
    world_->impl().forgetBody(*this);
  }
}

void RigidBody::onActivate() {
  world_ = &scene().system<PhysicsWorld>();
  world_->impl().addBody(*this);
  // Simulated bodies move step by step; they are drawn eased between steps.
  if (!settings_.isKinematic) scene().interpolatePose(transform());
}

void RigidBody::onDeactivate() {
  if (world_) world_->impl().removeBody(*this);
  velocity_ = Vec3(0.0f);
  angularVelocity_ = Vec3(0.0f);
}

// Updates the live body in place, as mass changes neither shape nor centre of mass. On a kinematic
// body the value is only stored, and counts once a rebuild makes it simulated.
void RigidBody::setMass(float kg) {
  KV_CHECK(kg > 0.0f && std::isfinite(kg), "RigidBody mass must be positive, got " + str(kg));
  settings_.mass = kg;
  if (body_ && !settings_.isKinematic) {
    btVector3 inertia(0, 0, 0);
    if (!members_.empty()) compound_->calculateLocalInertia(kg, inertia);
    body_->setMassProps(kg, inertia);
    body_->updateInertiaTensor();
  }
}

void RigidBody::setKinematic(bool kinematic) {
  if (kinematic == settings_.isKinematic) return;
  settings_.isKinematic = kinematic;
  if (body_) {
    rebuild_ = true;
    world_->impl().dirty = true;
  }
}

// Does nothing on a kinematic body. With no Bullet body yet, the value waits in velocity_ for
// build(); otherwise activate() wakes a sleeping body, which would not move.
void RigidBody::setVelocity(Vec3 v) {
  KV_CHECK(finite(v), "RigidBody velocity must be finite");
  if (settings_.isKinematic) return;
  velocity_ = v;
  if (body_) {
    body_->setLinearVelocity(bt(v));
    body_->activate(true);
  }
}

void RigidBody::setAngularVelocity(Vec3 degreesPerSecond) {
  KV_CHECK(finite(degreesPerSecond), "RigidBody angular velocity must be finite");
  if (settings_.isKinematic) return;
  angularVelocity_ = degreesPerSecond;
  if (body_) {
    body_->setAngularVelocity(bt(glm::radians(degreesPerSecond)));
    body_->activate(true);
  }
}

Vec3 RigidBody::centerOfMass() const {
  return com_;
}

void RigidBody::setCenterOfMass(Vec3 local) {
  KV_CHECK(finite(local), "RigidBody centre of mass must be finite");
  // From here on build() keeps com_ instead of deriving it from the colliders.
  comSet_ = true;
  com_ = local;
  if (body_) {
    rebuild_ = true;
    world_->impl().dirty = true;
  }
}

Vec3 RigidBody::worldCenterOfMass() const {
  return transform().position() + transform().rotation() * com_;
}

void RigidBody::setDamping(float linear, float angular) {
  KV_CHECK(linear >= 0.0f && linear <= 1.0f && angular >= 0.0f && angular <= 1.0f,
           "RigidBody damping must be 0 to 1, got " + str(linear) + " and " + str(angular));
  settings_.linearDamping = linear;
  settings_.angularDamping = angular;
  if (body_) body_->setDamping(linear, angular);
}

void RigidBody::setAirDrag(float coefficient) {
  KV_CHECK(coefficient >= 0.0f && std::isfinite(coefficient),
           "RigidBody air drag must be 0 or more, got " + str(coefficient));
  settings_.airDrag = coefficient;
}

void RigidBody::addForce(Vec3 newtons) {
  KV_CHECK(finite(newtons), "RigidBody force must be finite");
  pendingForce_ += newtons;
}

void RigidBody::addForceAtPosition(Vec3 newtons, Vec3 worldPoint) {
  KV_CHECK(finite(newtons) && finite(worldPoint), "RigidBody force must be finite");
  pendingForce_ += newtons;
  // Lever arm cross force: 10 N along +y, applied 2 m along +x from the centre of mass, adds (0,
  // 0, 20).
  pendingTorque_ += glm::cross(worldPoint - worldCenterOfMass(), newtons);
}

}  // namespace engine
