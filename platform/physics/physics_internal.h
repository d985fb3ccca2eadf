// The physics world's insides, shared by its sources (world, bodies, colliders, stepping,
// contacts, queries, joints, wheels). Included by platform/physics sources only.
#pragma once

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics/joint.h"
#include "platform/physics/number_text.h"
#include "platform/physics/physics.h"
#include "platform/physics/ray_grid.h"
#include "platform/physics/wheel.h"

namespace engine {
namespace physics_detail {

// What a Bullet collision object stands for, kept in its user index.
enum Kind : int { kNone = 0, kBody = 1, kStatic = 2, kTrigger = 3 };
// A body's user index 3 when every part of its compound shape is a box.
inline constexpr int kBoxesOnly = 1;

// A pair starts touching below this gap; it stays touching while Bullet keeps any contact
// point (up to its breaking threshold), so a resting contact does not flicker.
inline constexpr float kTouchGap = 0.005f;
// A body pushed along by another opens centimetre gaps now and then; a touch only ends after
// this many steps apart, so one shove is one contact.
inline constexpr uint64_t kContactGraceSteps = 5;

inline btVector3 bt(Vec3 v) {
  return btVector3(v.x, v.y, v.z);
}
inline btQuaternion bt(Quat q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Vec3 gl(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
inline Quat gl(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}

// Bullet's default pools hold 4,096 contact manifolds and as many collision algorithms, and
// are written through when made, so all 4.4 MB are resident from the start; a whole line keeps
// at most a dozen manifolds alive. Past a pool Bullet takes from the heap, with the same results.
inline btDefaultCollisionConstructionInfo collisionPools() {
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = 256;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return pools;
}

inline bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline std::string str(Vec3 v) {
  return "(" + str(v.x) + ", " + str(v.y) + ", " + str(v.z) + ")";
}

// Lengths of the object's axes in world space (the scale its colliders are drawn at).
inline Vec3 lossyScale(const Transform& t) {
  const Mat4 m = t.localToWorld();
  return Vec3(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
}

struct ObjectInfo {
  Kind kind = kNone;
  int id = 0;
  SceneObject* object = nullptr;  // the party a behaviour hears about
};

inline ObjectInfo infoOf(const btCollisionObject* co) {
  ObjectInfo info;
  info.kind = static_cast<Kind>(co->getUserIndex());
  if (info.kind == kBody) {
    auto* body = static_cast<RigidBody*>(co->getUserPointer());
    info.object = &body->object();
  } else if (info.kind == kStatic || info.kind == kTrigger) {
    info.object = &static_cast<Collider*>(co->getUserPointer())->object();
  }
  info.id = co->getUserIndex2();
  return info;
}

// Which pairs the broadphase keeps: something must move, triggers only see bodies, and each
// side's mask must hold the other's layer.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int ka = a->getUserIndex(), kb = b->getUserIndex();
    if (ka != kBody && kb != kBody) return false;  // static-static, static-trigger
    const bool movingA = ka == kBody && !a->isKinematicObject();
    const bool movingB = kb == kBody && !b->isKinematicObject();
    if (!movingA && !movingB && ka != kTrigger && kb != kTrigger) return false;
    return true;
  }
};

struct Pair {
  int idA, idB;
  SceneObject* a;
  SceneObject* b;
  uint64_t seen = 0;  // last step it touched
  bool operator<(const Pair& o) const { return idA != o.idA ? idA < o.idA : idB < o.idB; }
  bool operator==(const Pair& o) const { return idA == o.idA && idB == o.idB; }
};

enum class EventKind { Enter, Stay, Leave, Contact };
struct Event {
  EventKind kind;
  SceneObject* a;
  SceneObject* b;
};

// What a ray query gathers to meet exactly after Bullet's pass; kept by the world so a query
// allocates nothing once the lists have grown.
struct RayScratch {
  std::vector<const btCollisionObject*> boxes, bodies;
  std::vector<uint32_t> boxItems, bodyItems;
};

// Wheel rays: the vehicle's own body, triggers and layers its body does not meet are skipped.
struct WheelRaycaster : btVehicleRaycaster {
  WheelRaycaster(btCollisionWorld& world, const btRigidBody& self, RayScratch& scratch)
      : world_(&world), self_(&self), scratch_(&scratch) {}
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override;
  btCollisionWorld* world_;
  const btRigidBody* self_;
  RayScratch* scratch_;
};

// Bullet refreshes every object's bounding box each step, which keeps even the ground and the
// city in the broadphase's tree of moving things (a box refreshed is a box taken as moving), and
// every ray then wades through them. Only bodies move by themselves here; a static collider or a
// trigger gets its box refreshed when its object is moved (Impl::simulate).
struct DynamicsWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void updateAabbs() override {
    // Kinematic bodies count as static in Bullet's own lists (they have no mass), so go by kind.
    for (int i = 0; i < m_collisionObjects.size(); ++i)
      if (m_collisionObjects[i]->getInternalType() == btCollisionObject::CO_RIGID_BODY)
        updateSingleAabb(m_collisionObjects[i]);
  }
  // Bullet works out a kinematic body's velocities each step from its last pose and this one.
  // From a pose that has not moved that gives the same numbers as the step before did from the
  // same pose, so a car standing in a queue keeps them without the sums.
  void saveKinematicState(btScalar step) override {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
      if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
      auto* owner = body->getUserIndex() == kBody ? static_cast<RigidBody*>(body->getUserPointer()) : nullptr;
      const bool still = body->getWorldTransform() == body->getInterpolationWorldTransform();
      if (owner && still && owner->savedAtRest_) continue;
      body->saveKinematicState(step);
      if (owner) owner->savedAtRest_ = still;
    }
  }
};

}  // namespace physics_detail

struct PhysicsVehicle {
  std::unique_ptr<physics_detail::WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  std::vector<Wheel*> wheels;  // slot per Bullet wheel; nullptr once that wheel has gone
};

// ---------------------------------------------------------------- world internals

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  // The Bullet object of `b`, or nullptr (none given, or not in the world).
  static const btCollisionObject* bodyObject(const RigidBody* b) { return b ? b->body_ : nullptr; }

  PhysicsWorld* self;
  btDefaultCollisionConfiguration config{physics_detail::collisionPools()};
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  physics_detail::DynamicsWorld world;
  physics_detail::PairFilter filter;

  // In activation order, which fixes Bullet's insertion order and so the results.
  std::vector<RigidBody*> bodies;
  std::vector<Collider*> colliders;
  // The colliders standing alone (static or trigger), in the order of `colliders`; listed again
  // once one joins or leaves the world. A step checks these for moves, and the rest are most.
  std::vector<Collider*> standalones;
  bool standalonesListed = false;
  std::vector<Wheel*> wheels;
  std::vector<HingeJoint*> joints;
  std::vector<std::pair<int, RigidBody*>> writeOrder;  // depth in the scene, body; per step
  bool dirty = false;
  int nextId = 1;
  int standaloneCount = 0;

  physics_detail::RayScratch rayScratch;
  physics_detail::RayGrid rayGrid;
  // Grows whenever a broadphase box may have changed or an object joined or left the world; the
  // ray grid is good for one value.
  uint64_t broadphaseRevision = 0;
  // Grows whenever an object joined or left the Bullet world (the ray grid's list of objects).
  uint64_t membershipRevision = 0;
  std::vector<physics_detail::Pair> triggers, contacts;  // touching after the last step, sorted
  std::vector<physics_detail::Pair> scratchTriggers, scratchContacts, merged;
  std::vector<physics_detail::Event> events;

  // --- membership of bodies (bodies.cpp) ---

  void addBody(RigidBody& b);
  void removeBody(RigidBody& b);
  static RigidBody* ownerOf(SceneObject& o);
  void destroyBullet(RigidBody& b);
  void build(RigidBody& b);
  void buildVehicle(RigidBody& b, Vec3 bodyPos, Quat toBody);

  // --- membership of colliders (colliders.cpp) ---

  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  void detachCollider(Collider& c);
  void ensureShape(Collider& c);
  void makeStandalone(Collider& c);

  // --- wheels (wheel.cpp) ---

  void addWheel(Wheel& w);
  void removeWheel(Wheel& w);

  // --- joints (joint.cpp) ---

  void addJoint(HingeJoint& j);
  void removeJoint(HingeJoint& j);
  // The Bullet object of a body joined to `b` by a hinge, or nullptr.
  const btCollisionObject* hingedTo(const RigidBody* b) const;
  // A destroyed body can no longer be hung from.
  void forgetBody(RigidBody& b);
  void unjoin(HingeJoint& j);
  // The hinge frame (z along the axis) in the joint object's coordinates.
  static Quat hingeFrame(Vec3 axis);
  // Joins the two bodies when both are in the world; the hinge's place on the connected body is
  // fixed the first time.
  void join(HingeJoint& j);

  // --- the world as a whole (world.cpp) ---

  // Brings Bullet in line with the components after activations, removals and changes.
  void flush();
  // Bodies already in Bullet keep the gravity they were added with unless told.
  void regravity(Vec3 gravity);
  int bodyCount() const;

  // --- stepping (step.cpp) ---

  void prepareVehicle(RigidBody& b, float step);
  void finishVehicle(RigidBody& b);
  void simulate(float step);

  // --- pairs and notifications (contacts.cpp) ---

  void dropPairs(int id);
  // Reads the step's touching pairs from Bullet's manifolds and turns changes into events.
  void collect(uint64_t step);
  static void notify(SceneObject& target, SceneObject& other, physics_detail::EventKind kind);
  void deliver();
};

}  // namespace engine
