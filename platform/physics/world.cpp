/*
 * Keeps Bullet's objects in line with the scene's components and forwards PhysicsWorld's public
 * calls to Impl. Once something has marked the world dirty, flush first settles which body owns
 * each collider and wheel, then builds the bodies that need it, and last joins the hinges. The
 * step runs flush before it touches any body, so later code can rely on each having been through
 * build.
 */
#include "platform/physics/physics_internal.h"

#include <vector>

namespace engine {

using namespace physics_detail;

PhysicsWorld::Impl::Impl(PhysicsWorld& owner)
    : self(&owner), dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
  world.getPairCache()->setOverlapFilterCallback(&filter);
}

PhysicsWorld::Impl::~Impl() {
  // Components normally detach before the world goes; anything left is only Bullet memory.
  for (RigidBody* b : std::vector<RigidBody*>(bodies)) removeBody(*b);
  // Loops over a copy so that removal can shrink `colliders` without invalidating the iteration.
  for (Collider* c : std::vector<Collider*>(colliders)) removeCollider(*c);
}

void PhysicsWorld::Impl::flush() {
  if (!dirty) return;
  dirty = false;
  for (Collider* c : colliders) {
    RigidBody* want = (c->isTrigger() || !c->canJoinBody()) ? nullptr : ownerOf(c->object());
    // A standalone collider has a null body_, just like one not placed yet; this flag tells them
    // apart when `want` is null.
    const bool placed = c->body_ || c->standalone_;
    if (placed && c->body_ == want) continue;
    detachCollider(*c);
    if (want) {
      c->body_ = want;
      want->rebuild_ = true;
    } else {
      makeStandalone(*c);
    }
  }
  for (Wheel* w : wheels) {
    RigidBody* want = ownerOf(w->object());
    if (w->body_ == want) continue;
    // The old body is rebuilt as well as the new one, since its vehicle still holds a slot for
    // this wheel.
    if (w->body_) {
      std::erase(w->body_->wheels_, w);
      w->body_->rebuild_ = true;
    }
    w->body_ = want;
    if (want) want->rebuild_ = true;
  }
  for (RigidBody* b : bodies)
    if (!b->body_ || b->rebuild_) build(*b);
  for (HingeJoint* j : joints)
    if (!j->constraint_) join(*j);
  dirty = false;  // unjoining above was answered here
}

// Bullet's world hands new gravity only to bodies that are awake, so this reaches the sleeping
// ones too.
void PhysicsWorld::Impl::regravity(Vec3 gravity) {
  for (RigidBody* b : bodies)
    if (b->body_ && b->settings_.useGravity) b->body_->setGravity(bt(gravity));
}

int PhysicsWorld::Impl::bodyCount() const {
  int n = 0;
  // Bodies still waiting for their first build are not counted.
  for (const RigidBody* b : bodies) n += b->body_ ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- PhysicsWorld

std::string validate(const PhysicsSettings& s) {
  if (!finite(s.gravity)) return "gravity must be finite, got " + str(s.gravity);
  if (s.solverIterations < 1 || s.solverIterations > 100)
    return "solverIterations must be 1 to 100, got " + std::to_string(s.solverIterations);
  return {};
}

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(&scene), impl_(std::make_unique<Impl>(*this)) {
  configure(settings_);
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::configure(const PhysicsSettings& settings) {
  const std::string problem = validate(settings);
  KV_CHECK(problem.empty(), "PhysicsSettings: " + problem);
  settings_ = settings;
  impl_->world.setGravity(bt(settings.gravity));
  impl_->world.getSolverInfo().m_numIterations = settings.solverIterations;
  impl_->regravity(settings.gravity);
}

void PhysicsWorld::simulate(float step) {
  // Impl::simulate divides by the step to get velocities, so zero must not get through.
  KV_CHECK(step > 0.0f, "physics step must be positive");
  // Raised before the step runs, so collect receives the number of the current step.
  ++stepCount_;
  impl_->simulate(step);
}

void PhysicsWorld::deliver() {
  impl_->deliver();
}

int PhysicsWorld::bodyCount() const {
  return impl_->bodyCount();
}

int PhysicsWorld::standaloneColliderCount() const {
  return impl_->standaloneCount;
}

const btDiscreteDynamicsWorld& PhysicsWorld::bulletWorld() const {
  return impl_->world;
}

}  // namespace engine
