/*
 * Mirrors scene components (bodies, colliders, wheels, hinges) into a Bullet world, steps it,
 * writes the new poses back to the scene, reports touches to behaviours and answers ray queries.
 * Activation hooks merely list a component and raise `dirty`; flush() later decides which body
 * each collider and wheel belongs to, builds the Bullet objects and joins the hinges, so
 * simulate() and raycast() call it first. A step then copies scene changes in, runs Bullet, copies
 * poses out and compares touching pairs with those of the step before. The resulting events wait
 * until deliver() hands them to both parties, which has to happen before the next step clears
 * them. Components own their Bullet pointers, while the world's Impl creates and deletes them.
 */
#include "platform/physics/physics.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/physics/joint.h"
#include "platform/physics/number_text.h"
#include "platform/physics/ray_grid.h"
#include "platform/physics/wheel.h"

namespace engine {
namespace {

// What a Bullet collision object stands for, kept in its user index.
enum Kind : int { kNone = 0, kBody = 1, kStatic = 2, kTrigger = 3 };
// A body's user index 3 when every part of its compound shape is a box.
constexpr int kBoxesOnly = 1;

// A pair starts touching below this gap; it stays touching while Bullet keeps any contact
// point (up to its breaking threshold), so a resting contact does not flicker.
constexpr float kTouchGap = 0.005f;
// A body pushed along by another opens centimetre gaps now and then; a touch only ends after
// this many steps apart, so one shove is one contact.
constexpr uint64_t kContactGraceSteps = 5;

btVector3 bt(Vec3 v) {
  return btVector3(v.x, v.y, v.z);
}
// Bullet's constructor takes w last and the engine's Quat takes it first. A swapped order would
// still compile and give a different rotation, so conversions go through bt() and gl().
btQuaternion bt(Quat q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
Vec3 gl(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
Quat gl(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

using physics_detail::str;
std::string str(Vec3 v) {
  return "(" + str(v.x) + ", " + str(v.y) + ", " + str(v.z) + ")";
}

// Lengths of the object's axes in world space (the scale its colliders are drawn at).
Vec3 lossyScale(const Transform& t) {
  // The first three columns are where the object's unit axes land in the world, so their lengths
  // are the scale with all parents included. A column of (0, 0, 2) gives 2. Lengths are not
  // negative, so a mirrored axis comes out as a positive scale.
  const Mat4 m = t.localToWorld();
  return Vec3(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
}

struct ObjectInfo {
  Kind kind = kNone;
  int id = 0;
  SceneObject* object = nullptr;  // the party a behaviour hears about
};

// The kind decides what the user pointer is cast to: a RigidBody for bodies, a Collider for static
// objects and triggers. build() and makeStandalone() set index and pointer together, and changing
// one without the other would make this cast wrong. An object of another kind keeps a null
// `object`.
ObjectInfo infoOf(const btCollisionObject* co) {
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
    // Group holds the layers a side is on and mask the layers it wants to meet, and both
    // directions must agree. If A wants B's layer but B does not want A's, the pair is dropped.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int ka = a->getUserIndex(), kb = b->getUserIndex();
    if (ka != kBody && kb != kBody) return false;  // static-static, static-trigger
    // A kinematic body counts as not moving here, since contacts cannot push it. Kinematic against
    // static, or against another kinematic, is therefore dropped below, while kinematic against a
    // trigger is kept so that the trigger can still notice it.
    const bool movingA = ka == kBody && !a->isKinematicObject();
    const bool movingB = kb == kBody && !b->isKinematicObject();
    if (!movingA && !movingB && ka != kTrigger && kb != kTrigger) return false;
    return true;
  }
};

// Two touching parties, compared by their ids alone; the objects and `seen` are carried along.
// collect() stores the trigger first in trigger pairs and the smaller id first in contact pairs,
// so the same two parties give the same pair in each step.
struct Pair {
  int idA, idB;
  SceneObject* a;
  SceneObject* b;
  uint64_t seen = 0;  // last step it touched
  // Orders by idA and then idB, so (2, 9) comes before (3, 1). The sorting, the binary search and
  // the merging in collect() all depend on this order agreeing with operator== below.
  bool operator<(const Pair& o) const { return idA != o.idA ? idA < o.idA : idB < o.idB; }
  bool operator==(const Pair& o) const { return idA == o.idA && idB == o.idB; }
};

// Enter, Stay and Leave come from trigger pairs. Solid pairs produce Contact alone, once at the
// start of a touch.
enum class EventKind { Enter, Stay, Leave, Contact };
struct Event {
  EventKind kind;
  SceneObject* a;
  SceneObject* b;
};

// Resolves the collider a ray met: the compound child for bodies, the object's own otherwise.
Collider* colliderOf(const btCollisionObject* co, const btCollisionWorld::LocalShapeInfo* info) {
  const int kind = co->getUserIndex();
  if (kind == kStatic || kind == kTrigger) return static_cast<Collider*>(co->getUserPointer());
  if (kind != kBody || !info) return nullptr;
  const auto* compound = static_cast<const btCompoundShape*>(co->getCollisionShape());
  // For a hit on a compound shape Bullet puts the number of the child in m_triangleIndex. Numbers
  // outside the child list yield nullptr, and callers then fall back to the body as a whole.
  const int child = info->m_triangleIndex;
  if (child < 0 || child >= compound->getNumChildShapes()) return nullptr;
  return static_cast<Collider*>(compound->getChildShape(child)->getUserPointer());
}

// What a ray query gathers to meet exactly after Bullet's pass; kept by the world so a query
// allocates nothing once the lists have grown.
struct RayScratch {
  // One query at a time may use these lists: the RayQuery constructor clears both, so a query
  // started while another is still gathering would empty the lists under it.
  std::vector<const btCollisionObject*> boxes, bodies;
};

using physics_detail::RayGrid;

// What a ray that looks past static colliders may meet: bodies, and the triggers rays see.
bool seenByBodyRays(const btCollisionObject* co) {
  // The body case returns before the Collider pointer is used, because a body's user pointer leads
  // to a RigidBody. The kind is also tested before the options are read.
  const int kind = co->getUserIndex();
  if (kind == kBody) return true;
  const auto* collider = static_cast<const Collider*>(co->getUserPointer());
  return kind == kTrigger && collider->options().seenByRays;
}

// A closest-hit ray in two passes. needsCollision() filters candidates and sets box shapes aside,
// Bullet casts against the rest, and run() then tests the boxes exactly. Both passes shorten
// m_closestHitFraction, so the nearest hit wins whichever pass finds it, and hitCollider_ must
// change together with it.
struct RayQuery : btCollisionWorld::ClosestRayResultCallback {
  RayQuery(const btVector3& from, const btVector3& to, LayerMask layers, RayScratch& scratch)
      : ClosestRayResultCallback(from, to),
        layers_(layers),
        boxes_(scratch.boxes),
        bodies_(scratch.bodies) {
    // The lists still hold the last query's objects, and some of those may have been deleted
    // since.
    boxes_.clear();
    bodies_.clear();
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // A body's group is the union of its colliders' layers, so this first test lets a body through
    // when one of them matches. With colliders on layers 2 and 5, a ray for layer 5 passes here,
    // and the layer 2 child is turned away later, in addSingleResult() or run().
    if (!(static_cast<LayerMask>(proxy->m_collisionFilterGroup) & layers_)) return false;
    const auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const int kind = co->getUserIndex();
    if (co == ignore_ || (ignoreToo_ && co == ignoreToo_)) return false;
    if (kind == kTrigger) {
      if (solidOnly_) return false;
      if (!static_cast<const Collider*>(co->getUserPointer())->options().seenByRays) return false;
    }
    if (kind == kNone) return false;
    if (kind == kStatic && !withStatic_) return false;
    // Returning false after storing the object means that Bullet should not cast against it, not
    // that the ray misses it. An object stored here must be dealt with by run(), or it becomes
    // invisible to rays.
    if ((kind == kStatic || kind == kTrigger) &&
        co->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      boxes_.push_back(co);  // met exactly in run()
      return false;
    }
    if (kind == kBody && co->getUserIndex3() == kBoxesOnly) {
      bodies_.push_back(co);  // its boxes met exactly in run()
      return false;
    }
    return true;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // The layer test is repeated for the child that was hit. Returning the fraction unchanged
    // refuses the hit without shortening the ray, so things behind that child can still be found.
    Collider* c = colliderOf(r.m_collisionObject, r.m_localShapeInfo);
    if (c && !(layerBit(c->options().layer) & layers_)) return m_closestHitFraction;
    // Bullet reports hits no farther than the current fraction, so the last accepted one is the
    // nearest and may overwrite the collider stored before.
    hitCollider_ = c;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }

  // Casts through `world`. Bullet meets convex shapes by iterative casting, which strays by tens
  // of centimetres on long thin boxes (a pavement kerb reads 0.7 m tall at times, and a wheel
  // standing on it hops every step); standalone boxes are met exactly here instead.
  // The iterative cast is also the dearest part of a traffic vehicle's forward ray, so the boxes
  // of bodies made of boxes alone are met the same exact way.
  // `grid`, when given and the ray is within its reach, offers the candidates in place of
  // Bullet's broadphase pass; they meet the same tests.
  void run(btCollisionWorld& world, RayGrid* grid = nullptr) {
    // When gather() answers false the ray takes Bullet's own broadphase pass below. The candidates
    // in `found` are indices into the grid's items.
    if (grid && grid->gather(m_rayFromWorld, m_rayToWorld)) {
      // rayTestSingle() takes whole transforms, but for a ray just the two origins matter, so the
      // rotations stay identity.
      btTransform from, to;
      from.setIdentity();
      to.setIdentity();
      from.setOrigin(m_rayFromWorld);
      to.setOrigin(m_rayToWorld);
      for (uint32_t i : grid->found) {
        if (m_closestHitFraction == btScalar(0)) break;  // as Bullet's pass stops
        btCollisionObject* co = grid->items[i].object;
        if (needsCollision(co->getBroadphaseHandle()))
          btCollisionWorld::rayTestSingle(from, to, co, co->getCollisionShape(), co->getWorldTransform(), *this);
      }
    } else {
      world.rayTest(m_rayFromWorld, m_rayToWorld, *this);
    }
    // The box tests run after the other shapes, with m_closestHitFraction already shortened by
    // them, so meetBox() discards boxes behind the nearest hit so far.
    for (const btCollisionObject* co : boxes_)
      meetBox(co, co->getWorldTransform(), static_cast<const btBoxShape*>(co->getCollisionShape()),
              static_cast<Collider*>(co->getUserPointer()));
    // Each child is placed in the world by the body's transform times its own place in the
    // compound. The layer is tested per child because needsCollision() saw just the union of the
    // layers.
    for (const btCollisionObject* co : bodies_) {
      const auto* compound = static_cast<const btCompoundShape*>(co->getCollisionShape());
      for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const btCollisionShape* shape = compound->getChildShape(i);
        auto* c = static_cast<Collider*>(shape->getUserPointer());
        if (c && !(layerBit(c->options().layer) & layers_)) continue;
        meetBox(co, co->getWorldTransform() * compound->getChildTransform(i),
                static_cast<const btBoxShape*>(shape), c);
      }
    }
  }

  // The slab test of the ray against one box placed at `place`; keeps it when nearest so far.
  void meetBox(const btCollisionObject* co, const btTransform& place, const btBoxShape* box,
               Collider* collider) {
    // The ray is moved into box coordinates, where each axis gives a stretch of fractions spent
    // between two faces. Take half size 1 at the origin and a ray from (-3, 0, 0) to (5, 0, 0): on
    // x, t0 = 2/8 = 0.25 and t1 = 4/8 = 0.5. The hit is at 0.25, at x = -1, with normal (-1, 0,
    // 0).
    const btTransform inv = place.inverse();
    const btVector3 a = inv * m_rayFromWorld, d = inv * m_rayToWorld - a;
    // Bullet keeps a box's extents with the collision margin taken off; this call adds it back and
    // so gives the real size of the box.
    const btVector3 half = box->getHalfExtentsWithMargin();
    // `axis` stays -1 until some t0 is above 0. For a ray from the centre of that box to (4, 0,
    // 0), t0 is -0.25, so no entry face is recorded and the ray does not meet the box.
    btScalar enter = 0, leave = 1;
    int axis = -1;
    btScalar side = 0;
    bool miss = false;
    for (int i = 0; i < 3 && !miss; ++i) {
      // A ray parallel to these faces would divide by nearly zero. It misses when it runs outside
      // the slab, and otherwise this axis sets no limit.
      if (std::fabs(d[i]) < 1e-12f) {
        miss = a[i] < -half[i] || a[i] > half[i];
        continue;
      }
      btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
      // Taken from the direction before t0 and t1 are swapped: moving towards plus, the ray enters
      // by the minus face, so the normal points to minus.
      const btScalar s = d[i] > 0 ? -1 : 1;  // the face the ray enters by
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > enter) {
        enter = t0;
        axis = i;
        side = s;
      }
      // The ray is in the box between the latest entry and the earliest exit. Once the entry lies
      // beyond the exit the slabs share no stretch of the ray, which ends the loop as a miss.
      leave = std::min(leave, t1);
      miss = enter > leave;
    }
    // A ray starting inside a box does not meet it, as with Bullet's own shapes.
    if (miss || axis < 0 || enter >= m_closestHitFraction) return;
    btVector3 n(0, 0, 0);
    n[axis] = side;
    // These are the fields Bullet's own callback would fill. hasHit() goes by m_collisionObject,
    // and the normal is turned from box to world coordinates.
    m_closestHitFraction = enter;
    m_collisionObject = co;
    m_hitNormalWorld = place.getBasis() * n;
    m_hitPointWorld = m_rayFromWorld.lerp(m_rayToWorld, enter);
    hitCollider_ = collider;
  }

  LayerMask layers_;
  const btCollisionObject* ignore_ = nullptr;
  const btCollisionObject* ignoreToo_ = nullptr;  // a body hinged to the ignored one
  bool solidOnly_ = false;
  // When false, static colliders are left out. A RayGrid filled through seenByBodyRays() holds
  // none of them, so such a grid suits just the queries that have this off.
  bool withStatic_ = true;
  Collider* hitCollider_ = nullptr;
  std::vector<const btCollisionObject*>& boxes_;
  std::vector<const btCollisionObject*>& bodies_;
};

// Wheel rays: the vehicle's own body, triggers and layers its body does not meet are skipped.
struct WheelRaycaster : btVehicleRaycaster {
  // Keeps plain pointers to the world, the chassis and the scratch lists, so it must go before the
  // chassis does. destroyBullet() deletes the vehicle, and this with it, ahead of the body.
  WheelRaycaster(btCollisionWorld& world, const btRigidBody& self, RayScratch& scratch)
      : world_(&world), self_(&self), scratch_(&scratch) {}
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    const btBroadphaseProxy* own = self_->getBroadphaseHandle();
    // The chassis's own mask serves as the ray's layers, so wheels look for what the chassis would
    // collide with. Together with the test of the other side's mask below, this is the same
    // two-way rule PairFilter applies.
    RayQuery query(from, to, static_cast<LayerMask>(own->m_collisionFilterMask), *scratch_);
    query.ignore_ = self_;
    query.solidOnly_ = true;
    query.run(*world_);
    // A null answer tells btRaycastVehicle that the wheel is in the air. On a hit the vehicle
    // reads the point, the normal and the fraction from `result`.
    if (!query.hasHit()) return nullptr;
    const btBroadphaseProxy* other = query.m_collisionObject->getBroadphaseHandle();
    if (!(other->m_collisionFilterMask & own->m_collisionFilterGroup)) return nullptr;
    result.m_hitPointInWorld = query.m_hitPointWorld;
    result.m_hitNormalInWorld = query.m_hitNormalWorld.normalized();
    result.m_distFraction = query.m_closestHitFraction;
    return const_cast<btCollisionObject*>(query.m_collisionObject);
  }
  btCollisionWorld* world_;
  const btRigidBody* self_;
  RayScratch* scratch_;
};

// A mesh shape that owns the triangles it points at.
struct OwnedMeshShape : btBvhTriangleMeshShape {
  // The base is initialised before the member, so mesh.get() is read before the move empties
  // `mesh`, and the triangles stay at the same address. The base builds its search tree at once,
  // so the triangles must be complete when they are passed in.
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> mesh)
      : btBvhTriangleMeshShape(mesh.get(), true), mesh_(std::move(mesh)) {}
  std::unique_ptr<btTriangleMesh> mesh_;
};

// Bullet refreshes every object's bounding box each step, which keeps even the ground and the
// city in the broadphase's tree of moving things (a box refreshed is a box taken as moving), and
// every ray then wades through them. Only bodies move by themselves here; a static collider or a
// trigger gets its box refreshed when its object is moved (Impl::simulate).
struct DynamicsWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // Standalone colliders are plain btCollisionObjects and so have another internal type than rigid
  // bodies, which is how they are passed over here.
  void updateAabbs() override {
    // Kinematic bodies count as static in Bullet's own lists (they have no mass), so go by kind.
    for (int i = 0; i < m_collisionObjects.size(); ++i)
      if (m_collisionObjects[i]->getInternalType() == btCollisionObject::CO_RIGID_BODY)
        updateSingleAabb(m_collisionObjects[i]);
  }
};

}  // namespace

// What Bullet needs to drive one body on wheels. Slot numbers equal Bullet's wheel numbers, so a
// removed wheel leaves a null slot and the others keep their places. `vehicle` is declared after
// `raycaster` and is therefore destroyed before the object it points at.
struct PhysicsVehicle {
  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  std::vector<Wheel*> wheels;  // slot per Bullet wheel; nullptr once that wheel has gone
};

// ---------------------------------------------------------------- world internals

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner)
      : self(&owner), dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    // The filter has to be in place before the first object is added, because Bullet consults it
    // when boxes begin to overlap.
    world.getPairCache()->setOverlapFilterCallback(&filter);
  }

  // The lists are copied for the loops because removeBody() and removeCollider() erase from the
  // originals.
  ~Impl() {
    // Components normally detach before the world goes; anything left is only Bullet memory.
    for (RigidBody* b : std::vector<RigidBody*>(bodies)) removeBody(*b);
    for (Collider* c : std::vector<Collider*>(colliders)) removeCollider(*c);
  }

  // The Bullet object of `b`, or nullptr (none given, or not in the world).
  static const btCollisionObject* bodyObject(const RigidBody* b) { return b ? b->body_ : nullptr; }

  PhysicsWorld* self;
  // The world keeps the addresses of the four members from here to the solver. They must stay
  // declared before it, so that they are built first and destroyed last.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world;
  PairFilter filter;

  // In activation order, which fixes Bullet's insertion order and so the results.
  std::vector<RigidBody*> bodies;
  std::vector<Collider*> colliders;
  std::vector<Wheel*> wheels;
  std::vector<HingeJoint*> joints;
  std::vector<std::pair<int, RigidBody*>> writeOrder;  // depth in the scene, body; per step
  // Raised when Bullet no longer matches the components; flush() does its work when this is set.
  // Code that sets rebuild_ on a body must raise this too, or the rebuild would wait for some
  // other change.
  bool dirty = false;
  // Ids are handed out once and not reused, and a component that comes back gets a new one. A
  // returning body is thus a new party, and its old touching pairs cannot be mistaken for current
  // ones.
  int nextId = 1;
  int standaloneCount = 0;

  RayScratch rayScratch;
  RayGrid rayGrid;
  // Grows whenever a broadphase box may have changed or an object joined or left the world; the
  // ray grid is good for one value.
  uint64_t broadphaseRevision = 0;
  std::vector<Pair> triggers, contacts;  // touching after the last step, sorted
  std::vector<Pair> scratchTriggers, scratchContacts, merged;
  std::vector<Event> events;

  // --- membership ---

  void addBody(RigidBody& b) {
    // Repeated calls do nothing. The body is just listed here; its Bullet object is made by the
    // next flush(), when colliders activated later in the same frame can be counted in.
    if (b.listed_) return;
    b.listed_ = true;
    b.id_ = nextId++;
    bodies.push_back(&b);
    dirty = true;
  }

  // The members and wheels lose their owner without being placed anew. The next flush() finds them
  // unplaced and gives them to a body farther up or, for colliders, makes them stand alone. The
  // colliders keep their shapes, which the compound merely referred to.
  void removeBody(RigidBody& b) {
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

  void addCollider(Collider& c) {
    if (c.listed_) return;
    c.listed_ = true;
    c.id_ = nextId++;
    colliders.push_back(&c);
    dirty = true;
  }

  // The collider has to be detached before its shape is deleted, because the Bullet object or the
  // body's compound still points at the shape. The next activation makes a new shape and so reads
  // the scale afresh.
  void removeCollider(Collider& c) {
    if (!c.listed_) return;
    c.listed_ = false;
    colliders.erase(std::find(colliders.begin(), colliders.end(), &c));
    detachCollider(c);
    delete c.shape_;
    c.shape_ = nullptr;
  }

  void addWheel(Wheel& w) {
    if (w.listed_) return;
    w.listed_ = true;
    wheels.push_back(&w);
    dirty = true;
  }

  void removeWheel(Wheel& w) {
    if (!w.listed_) return;
    w.listed_ = false;
    wheels.erase(std::find(wheels.begin(), wheels.end(), &w));
    // The slot is emptied so that nothing reaches the departed wheel through the vehicle before
    // the flagged rebuild replaces it. The readings are cleared too, so a removed wheel does not
    // go on reporting contact or load.
    if (RigidBody* b = w.body_) {
      b->wheels_.erase(std::find(b->wheels_.begin(), b->wheels_.end(), &w));
      if (b->vehicle_)
        for (Wheel*& slot : b->vehicle_->wheels)
          if (slot == &w) slot = nullptr;
      b->rebuild_ = true;
      dirty = true;
    }
    w.body_ = nullptr;
    w.index_ = -1;
    w.grounded_ = false;
    w.suspensionForce_ = 0.0f;
  }

  void addJoint(HingeJoint& j) {
    if (j.listed_) return;
    j.listed_ = true;
    joints.push_back(&j);
    dirty = true;
  }

  // The connected-side placement is kept, so a joint that is switched off and on again hangs from
  // the same point with the same zero angle.
  void removeJoint(HingeJoint& j) {
    if (!j.listed_) return;
    j.listed_ = false;
    joints.erase(std::find(joints.begin(), joints.end(), &j));
    unjoin(j);
  }

  // The Bullet object of a body joined to `b` by a hinge, or nullptr.
  const btCollisionObject* hingedTo(const RigidBody* b) const {
    // Looks from both ends, as the body may be the hanging one or the one hung from. With several
    // hinges, the joint activated first decides. raycast() uses this to skip both halves of a
    // hinged vehicle.
    if (!b) return nullptr;
    for (const HingeJoint* j : joints)
      if (j->constraint_ && (j->own_ == b || j->connected_ == b))
        return bodyObject(j->own_ == b ? j->connected_ : j->own_);
    return nullptr;
  }

  // A destroyed body can no longer be hung from.
  void forgetBody(RigidBody& b) {
    // Called from the RigidBody destructor and not on deactivation, which is why a hinge returns
    // after a pause but not after destruction. With a null connected body, join() gives up.
    for (HingeJoint* j : joints)
      if (j->connected_ == &b) {
        unjoin(*j);
        j->connected_ = nullptr;
      }
  }

  // Taking a constraint out of the world also edits the two bodies' own lists of constraints, so
  // this must run while both Bullet bodies still exist.
  void unjoin(HingeJoint& j) {
    if (!j.constraint_) return;
    world.removeConstraint(j.constraint_);
    delete j.constraint_;
    j.constraint_ = nullptr;
    j.own_ = nullptr;
    j.angle_ = 0.0f;
  }

  // The hinge frame (z along the axis) in the joint object's coordinates.
  static Quat hingeFrame(Vec3 axis) {
    // Finds the shortest rotation that takes z onto the axis. For the axis (0, 1, 0) the dot
    // product is 0 and the cross product (-1, 0, 0), giving a quarter turn about minus x, which
    // carries z to y. The axis must not be zero, since it is normalised.
    const Vec3 a = glm::normalize(axis), z(0.0f, 0.0f, 1.0f);
    const float d = glm::dot(z, a);
    // Within about 0.8 degrees of z the cross product is too short to normalise reliably, so the
    // frame is left unturned. The opposite case uses half a turn about x. Both exits also keep
    // rounding from passing acos() a value outside -1 to 1.
    if (d > 0.9999f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d < -0.9999f) return glm::angleAxis(glm::pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
    return glm::angleAxis(std::acos(d), glm::normalize(glm::cross(z, a)));
  }

  // Joins the two bodies when both are in the world; the hinge's place on the connected body is
  // fixed the first time.
  void join(HingeJoint& j) {
    // The own body is the nearest listed one at or above the joint's object. A joint that lacks a
    // body, or whose two ends are the same body, stays unjoined and is tried again by a later
    // flush().
    RigidBody* own = ownerOf(j.object());
    RigidBody* other = j.connected_;
    if (!own || !other || own == other || !other->listed_ || !own->body_ || !other->body_) return;
    const Transform& t = j.transform();
    const Vec3 pivot = t.position() + t.rotation() * j.settings_.anchor;
    const Quat frame = t.rotation() * hingeFrame(j.settings_.axis);
    // The connected side is stored once, in that object's own coordinates. If the bodies have
    // since turned 20 degrees and one is rebuilt, the new constraint still reads 20, because the
    // stored frame has not followed the turn.
    if (!j.placed_) {
      const Transform& o = other->transform();
      const Quat back = glm::inverse(o.rotation());
      j.connectedAnchor_ = back * (pivot - o.position());
      j.connectedFrame_ = back * frame;
      j.placed_ = true;
    }
    // Bullet places bodies by their centre of mass, so both frames are expressed from there. An
    // anchor at (0, 1, -3) on a body whose centre of mass is (0, 0.5, 0) becomes (0, 0.5, -3).
    const btTransform worldFrame(bt(frame), bt(pivot));
    const btTransform inOwn = own->body_->getWorldTransform().inverse() * worldFrame;
    const btTransform inOther(bt(j.connectedFrame_), bt(j.connectedAnchor_ - other->com_));
    j.constraint_ = new btHingeConstraint(*own->body_, *other->body_, inOwn, inOther);
    j.constraint_->setLimit(glm::radians(j.settings_.minAngle), glm::radians(j.settings_.maxAngle));
    // The second argument stops Bullet from colliding the two linked bodies, whose shapes may
    // overlap near the hinge.
    world.addConstraint(j.constraint_, true);
    j.own_ = own;
  }

  // Removes pairs without raising events: collect() finds ends of touches by looking at these
  // lists, so a party that leaves the world causes no Leave. Erasing keeps the rest in order,
  // which the searches there need.
  void dropPairs(int id) {
    auto gone = [id](const Pair& p) { return p.idA == id || p.idB == id; };
    std::erase_if(triggers, gone);
    std::erase_if(contacts, gone);
  }

  // Climbs from the object itself to the root and takes the first listed body. An inactive body is
  // passed over, so its colliders go to a body farther up or stand alone until it returns.
  static RigidBody* ownerOf(SceneObject& o) {
    for (SceneObject* p = &o; p; p = p->parent())
      if (auto* rb = p->getComponent<RigidBody>(); rb && rb->listed_) return rb;
    return nullptr;
  }

  void detachCollider(Collider& c) {
    if (c.standalone_) {
      // The object leaves the world before it is deleted, as Bullet still holds its pointer. Pairs
      // are dropped just in this case because a collider within a body touches under the body's
      // id.
      world.removeCollisionObject(c.standalone_);
      ++broadphaseRevision;
      delete c.standalone_;
      c.standalone_ = nullptr;
      --standaloneCount;
      dropPairs(c.id_);
    }
    if (RigidBody* b = c.body_) {
      // The shape is taken out of the compound at once because the caller may delete it next. Mass
      // distribution, layers and centre of mass depend on the members as well, hence the full
      // rebuild at the next flush().
      if (b->compound_ && c.shape_) b->compound_->removeChildShape(c.shape_);
      std::erase(b->members_, &c);
      b->rebuild_ = true;
      dirty = true;
      c.body_ = nullptr;
    }
  }

  // The shape is made once, at the scale the object has then, and is reused when the collider
  // moves between standing alone and belonging to a body.
  void ensureShape(Collider& c) {
    if (c.shape_) return;
    Collider::ShapeDesc desc = c.makeShape(lossyScale(c.transform()));
    KV_CHECK(desc.shape != nullptr, "collider on " + c.object().path() + " made no shape");
    c.shape_ = desc.shape.release();
    // The user pointer is how a ray hit on a compound child is traced back to its collider. The
    // collider owns the shape from here on.
    c.shape_->setUserPointer(&c);
    c.shapeOffset_ = desc.offset;
    c.volume_ = desc.volume;
  }

  void makeStandalone(Collider& c) {
    ensureShape(c);
    auto* co = new btCollisionObject();
    co->setCollisionShape(c.shape_);
    co->setUserPointer(&c);
    co->setUserIndex(c.isTrigger() ? kTrigger : kStatic);
    co->setUserIndex2(c.id_);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // Bullet still finds contacts for such an object, which collect() needs to see the trigger
    // touched, but they push nothing.
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    co->setCollisionFlags(flags);
    co->setFriction(c.options_.friction);
    co->setRestitution(c.options_.restitution);
    // Remembered so that simulate() can tell whether the object has moved. The Bullet transform
    // also contains the shape's offset, turned with the object: an offset of (0, 1, 0) under a
    // quarter turn about z becomes (-1, 0, 0).
    c.syncedPosition_ = c.transform().position();
    c.syncedRotation_ = c.transform().rotation();
    co->setWorldTransform(btTransform(bt(c.syncedRotation_),
                                      bt(c.syncedPosition_ + c.syncedRotation_ * c.shapeOffset_)));
    // The casts keep the bit pattern, including layer 31, which lands in the sign bit. RayQuery
    // casts the group back before testing it.
    world.addCollisionObject(co, static_cast<int>(layerBit(c.options_.layer)),
                             static_cast<int>(c.options_.collidesWith));
    ++broadphaseRevision;
    c.standalone_ = co;
    ++standaloneCount;
  }

  // The order follows who points at whom: hinges and the vehicle use the body, and the body uses
  // the compound. The child shapes belong to the colliders and survive. A hinge undone here raises
  // `dirty` so that it is joined again when possible.
  void destroyBullet(RigidBody& b) {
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
      delete b.body_;
      b.body_ = nullptr;
    }
    delete b.compound_;
    b.compound_ = nullptr;
  }

  // Brings Bullet in line with the components after activations, removals and changes.
  void flush() {
    // Works in order of dependence: colliders and wheels choose their bodies, bodies are built
    // from those choices, and hinges need both finished bodies. Choosing by comparison leaves
    // unchanged components alone, so adding one object does not rebuild the rest.
    if (!dirty) return;
    dirty = false;
    for (Collider* c : colliders) {
      // Triggers, and colliders that cannot join a body, stand alone even beneath a RigidBody. For
      // them the wanted body is null, which matches the null body_ of one already standing alone,
      // so it is skipped below.
      RigidBody* want = (c->isTrigger() || !c->canJoinBody()) ? nullptr : ownerOf(c->object());
      const bool placed = c->body_ || c->standalone_;
      if (placed && c->body_ == want) continue;
      detachCollider(*c);
      if (want) {
        // Just the link is set here; build() fills the body's member list from these links.
        c->body_ = want;
        want->rebuild_ = true;
      } else {
        makeStandalone(*c);
      }
    }
    for (Wheel* w : wheels) {
      RigidBody* want = ownerOf(w->object());
      if (w->body_ == want) continue;
      if (w->body_) {
        std::erase(w->body_->wheels_, w);
        w->body_->rebuild_ = true;
      }
      w->body_ = want;
      if (want) want->rebuild_ = true;
    }
    // rebuild_ was raised for bodies that gained or lost a part, the one a collider has moved away
    // from included, since detachCollider() marks that one.
    for (RigidBody* b : bodies)
      if (!b->body_ || b->rebuild_) build(*b);
    for (HingeJoint* j : joints)
      if (!j->constraint_) join(*j);
    dirty = false;  // unjoining above was answered here
  }

  // Makes the Bullet body anew from the current settings, members and scene pose. An existing
  // body's velocities are read before destroyBullet() deletes it and are restored at the end, so a
  // rebuild in mid-drive does not stop the vehicle.
  void build(RigidBody& b) {
    btVector3 linear(0, 0, 0), angular(0, 0, 0);
    const bool had = b.body_ != nullptr;
    if (had) {
      linear = b.body_->getLinearVelocity();
      angular = b.body_->getAngularVelocity();
    }
    destroyBullet(b);
    b.rebuild_ = false;

    b.members_.clear();
    // Members are gathered in activation order, which fixes the child numbers in the compound and
    // which collider comes first below.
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
    // Each collider's pose is expressed relative to the body's object, with its offset turned by
    // its own rotation, while volumes are summed to weigh the positions.
    for (Collider* c : b.members_) {
      ensureShape(*c);
      const Quat rot = toBody * c->transform().rotation();
      const Vec3 pos = toBody * (c->transform().position() - bodyPos) + rot * c->shapeOffset_;
      placed.push_back({pos, rot});
      weighted += pos * c->volume_;
      volume += c->volume_;
    }
    // The centre of mass is the volume-weighted mean unless one was set explicitly. A volume of 3
    // at y = 0 and of 1 at y = 2 gives (0 * 3 + 2 * 1) / 4 = 0.5. Without volume it falls back to
    // the object's origin.
    if (!b.comSet_) b.com_ = volume > 0.0f ? weighted / volume : Vec3(0.0f);

    b.compound_ = new btCompoundShape(true, static_cast<int>(b.members_.size()));
    LayerMask group = 0, mask = 0;
    // Child places are shifted by the centre of mass, because that is Bullet's origin for a body.
    // The body takes part in the layers of all its members, and its mask is the union of theirs.
    for (size_t i = 0; i < b.members_.size(); ++i) {
      b.compound_->addChildShape(btTransform(bt(placed[i].rot), bt(placed[i].pos - b.com_)),
                                 b.members_[i]->shape_);
      group |= layerBit(b.members_[i]->options_.layer);
      mask |= b.members_[i]->options_.collidesWith;
    }
    if (b.members_.empty()) {
      group = layerBit(0);
      mask = kAllLayers;
    }

    // Mass 0 is how Bullet marks a body that forces do not move. A body without colliders keeps
    // its mass but has zero inertia, which Bullet treats as not turnable, so torque does not spin
    // it.
    const float mass = b.settings_.isKinematic ? 0.0f : b.settings_.mass;
    btVector3 inertia(0, 0, 0);
    if (mass > 0.0f && !b.members_.empty()) b.compound_->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.compound_, inertia);
    info.m_startWorldTransform = btTransform(bt(bodyRot), bt(bodyPos + bodyRot * b.com_));
    info.m_linearDamping = b.settings_.linearDamping;
    info.m_angularDamping = b.settings_.angularDamping;
    // A Bullet body has a single friction and restitution, so the member activated first supplies
    // them for the whole body.
    if (!b.members_.empty()) {
      info.m_friction = b.members_.front()->options_.friction;
      info.m_restitution = b.members_.front()->options_.restitution;
    }
    b.body_ = new btRigidBody(info);
    b.body_->setUserPointer(&b);
    b.body_->setUserIndex(kBody);
    b.body_->setUserIndex2(b.id_);
    // An empty body passes this test too; run() then finds no child to test, so rays go through
    // it.
    const bool boxes = std::all_of(b.members_.begin(), b.members_.end(), [](const Collider* c) {
      return c->shape_->getShapeType() == BOX_SHAPE_PROXYTYPE;
    });
    b.body_->setUserIndex3(boxes ? kBoxesOnly : 0);
    if (b.settings_.isKinematic) {
      b.body_->setCollisionFlags(b.body_->getCollisionFlags() |
                                 btCollisionObject::CF_KINEMATIC_OBJECT);
      b.body_->setActivationState(DISABLE_DEACTIVATION);
    }
    // A sleeping chassis would not respond to its motor, as prepareVehicle() does not wake it, so
    // bodies with wheels are kept from sleeping.
    if (!b.wheels_.empty()) b.body_->setActivationState(DISABLE_DEACTIVATION);
    // The flag must be set before addRigidBody(), which otherwise gives the body the world's
    // gravity.
    if (!b.settings_.useGravity) b.body_->setFlags(b.body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    world.addRigidBody(b.body_, static_cast<int>(group), static_cast<int>(mask));
    ++broadphaseRevision;
    if (!b.settings_.useGravity) b.body_->setGravity(btVector3(0, 0, 0));
    if (!had) {
      // Fresh in the world: start with what was set before it got here (zero after a pause).
      linear = bt(b.velocity_);
      angular = bt(glm::radians(b.angularVelocity_));
    }
    // A kinematic body gets no velocity here; simulate() works out its velocity from how far it
    // was moved.
    if (!b.settings_.isKinematic) {
      b.body_->setLinearVelocity(linear);
      b.body_->setAngularVelocity(angular);
    }
    // Recording the pose it was built at keeps the next simulate() from taking it for a move by
    // hand.
    b.writtenPosition_ = bodyPos;
    b.writtenRotation_ = bodyRot;
    b.comBefore_ = bodyPos + bodyRot * b.com_;
    if (!b.wheels_.empty()) buildVehicle(b, bodyPos, toBody);
  }

  // Wheel mounts are given from the centre of mass, like the compound's children. The vehicle
  // shares the world's ray scratch lists, as its wheel rays are cast one after another.
  void buildVehicle(RigidBody& b, Vec3 bodyPos, Quat toBody) {
    auto* v = new PhysicsVehicle();
    b.vehicle_ = v;
    v->raycaster = std::make_unique<WheelRaycaster>(world, *b.body_, rayScratch);
    btRaycastVehicle::btVehicleTuning tuning;
    v->vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body_, v->raycaster.get());
    // Names the axes by index: x is right, y is up and z is forward. prepareVehicle() reads column
    // 2 of the rotation as forward and must agree with this.
    v->vehicle->setCoordinateSystem(0, 1, 2);
    for (Wheel* w : b.wheels_) {
      const WheelSettings& s = w->settings_;
      const Vec3 mount = toBody * (w->transform().position() - bodyPos) - b.com_;
      w->mountRotation_ = toBody * w->transform().rotation();
      // Bullet wants the travel in centimetres and allows it to either side of the rest length. A
      // rest length of 0.3 m gives 30, so the spring may be compressed down to zero length. The
      // values are copied by each addWheel(), which lets one tuning object serve wheels with
      // different settings.
      tuning.m_maxSuspensionTravelCm = s.suspensionRestLength * 100.0f;
      tuning.m_maxSuspensionForce = s.maxSuspensionForce;
      tuning.m_frictionSlip = s.friction;
      v->vehicle->addWheel(bt(mount), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                           s.suspensionRestLength, s.radius, tuning, false);
      w->index_ = v->vehicle->getNumWheels() - 1;
      btWheelInfo& info = v->vehicle->getWheelInfo(w->index_);
      // The spin carries over from the component, so the wheel does not jump to another angle when
      // the vehicle is rebuilt.
      info.m_rotation = static_cast<btScalar>(w->spin_);
      info.m_rollInfluence = s.rollInfluence;
      v->wheels.push_back(w);
    }
    world.addAction(v->vehicle.get());
  }

  // --- stepping ---

  void prepareVehicle(RigidBody& b, float step) {
    btRaycastVehicle& vehicle = *b.vehicle_->vehicle;
    const float invMass = b.body_->getInvMass();
    // Bullet reports an inverse mass of 0 for a body that cannot be moved; 1 stands in then, so
    // that the divisions below stay finite. With 1500 kg, a stiffness of 60000 becomes 40.
    const float chassisMass = invMass > 0.0f ? 1.0f / invMass : 1.0f;
    const btVector3 forward = b.body_->getWorldTransform().getBasis().getColumn(2);
    const float forwardSpeed = forward.dot(b.body_->getLinearVelocity());
    for (size_t i = 0; i < b.vehicle_->wheels.size(); ++i) {
      btWheelInfo& info = vehicle.getWheelInfo(static_cast<int>(i));
      const Wheel* w = b.vehicle_->wheels[i];
      // Bullet still has this wheel, so its drive and brake are zeroed to keep the last values
      // from acting on.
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
      // Torques become forces at the tread when divided by the radius. With radius 0.5, torque
      // 1000 and brake torque 400 give 2000 against 800; a rolling loss of 100 makes the
      // resistance 900, leaving a drive of 1100. `load` comes from the previous step's wheel ray,
      // as the next one is cast inside the step.
      const float torque = w->motorTorque_;
      const float drive = std::fabs(torque) / s.radius;
      const float resist = std::max(0.0f, w->brakeTorque_) / s.radius + s.rollingResistance * load;
      const float sign = torque < 0.0f ? -1.0f : 1.0f;
      // The small threshold keeps tremor around standstill from counting as rolling backwards.
      // `sign` lets the same test serve forward and reverse torque.
      if (torque != 0.0f && sign * forwardSpeed < -0.05f) {
        // Rolling against the drive: brake and rolling loss push the same way as the motor.
        info.m_engineForce = sign * (drive + resist);
        info.m_brake = 0;
      } else if (drive > resist) {
        info.m_engineForce = sign * (drive - resist);
        info.m_brake = 0;
      } else {
        info.m_engineForce = 0;
        // Bullet takes the brake as an impulse limit, so the surplus force is multiplied by the
        // step. With drive 400, resistance 900 and a step of 0.02, that is 500 * 0.02 = 10. Zero
        // torque also ends here, which makes a coasting wheel lose speed.
        info.m_brake = (resist - drive) * step;
      }
    }
  }

  // Copies the wheel results of the step into the components. It runs after the body poses have
  // been written and takes the rotation from Bullet.
  void finishVehicle(RigidBody& b) {
    btRaycastVehicle& vehicle = *b.vehicle_->vehicle;
    const Quat bodyRot = gl(b.body_->getWorldTransform().getRotation());
    for (size_t i = 0; i < b.vehicle_->wheels.size(); ++i) {
      btWheelInfo& info = vehicle.getWheelInfo(static_cast<int>(i));
      Wheel* w = b.vehicle_->wheels[i];
      if (!w) continue;
      // Keep the spin within one turn so it never loses precision on a long drive.
      double spin = std::fmod(static_cast<double>(info.m_rotation), 2.0 * glm::pi<double>());
      // fmod() keeps the sign, so a wheel turning backwards would give a negative angle: -1
      // becomes about 5.28. The wrapped value goes back to Bullet as well, so both continue from
      // the same angle.
      if (spin < 0) spin += 2.0 * glm::pi<double>();
      info.m_rotation = static_cast<btScalar>(spin);
      w->spin_ = spin;
      w->grounded_ = info.m_raycastInfo.m_isInContact;
      w->suspensionForce_ =
          w->grounded_ ? std::min(info.m_wheelsSuspensionForce, w->settings_.maxSuspensionForce)
                       : 0.0f;
      w->suspensionLength_ = info.m_raycastInfo.m_suspensionLength;
      // The hub lies below the mounting point by the current suspension length, along the wheel's
      // downward direction.
      w->posePosition_ =
          gl(info.m_raycastInfo.m_hardPointWS +
             info.m_raycastInfo.m_wheelDirectionWS * info.m_raycastInfo.m_suspensionLength);
      // Read from right to left: the wheel's mounted rotation, then the roll about x, then the
      // steering about y, then the body's rotation. Another order would tilt the rolling axis.
      w->poseRotation_ = glm::normalize(
          bodyRot * glm::angleAxis(glm::radians(w->steerAngle_), Vec3(0, 1, 0)) *
          glm::angleAxis(static_cast<float>(spin), Vec3(1, 0, 0)) * w->mountRotation_);
      w->posed_ = true;
    }
  }

  // One step runs in a fixed order: flush, scene to Bullet, step, Bullet to scene, then the
  // comparison of touches. After flush() each listed body has a Bullet body, so the loops below
  // use body_ without checking it.
  void simulate(float step) {
    flush();
    ++broadphaseRevision;  // boxes move in the step
    for (RigidBody* b : bodies) {
      btRigidBody& body = *b->body_;
      const Vec3 pos = b->transform().position();
      const Quat rot = b->transform().rotation();
      if (b->settings_.isKinematic) {
        // The old centre of mass is kept before the body is set to its scene pose, so the distance
        // between the two gives its velocity after the step.
        b->comBefore_ = gl(body.getWorldTransform().getOrigin());
        body.setWorldTransform(btTransform(bt(rot), bt(pos + rot * b->com_)));
        continue;
      }
      // The pose is compared exactly with the one read back after the last step, so a difference
      // means other code has moved the object. comBefore_ is taken after this, which keeps such a
      // jump out of the measured velocity.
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
      // Forces gathered since the last step act once and are then cleared. Waking the body first
      // matters because Bullet ignores forces on a sleeping one.
      if (b->pendingForce_ != Vec3(0.0f) || b->pendingTorque_ != Vec3(0.0f)) {
        body.activate(true);
        body.applyCentralForce(bt(b->pendingForce_));
        body.applyTorque(bt(b->pendingTorque_));
        b->pendingForce_ = Vec3(0.0f);
        b->pendingTorque_ = Vec3(0.0f);
      }
      // The drag opposes the motion and grows with the square of the speed: at 20 m/s with a
      // coefficient of 0.5 it is 0.5 * 20 * 20 = 200.
      if (b->settings_.airDrag > 0.0f) {
        const btVector3 v = body.getLinearVelocity();
        body.applyCentralForce(-v * (v.length() * b->settings_.airDrag));
      }
      if (b->vehicle_) prepareVehicle(*b, step);
    }
    // Standalone colliders follow their objects. DynamicsWorld::updateAabbs() passes them over, so
    // a moved one needs its box refreshed here, or pairs and rays would go by its old place.
    for (Collider* c : colliders) {
      if (!c->standalone_) continue;
      const Vec3 pos = c->transform().position();
      const Quat rot = c->transform().rotation();
      if (pos == c->syncedPosition_ && rot == c->syncedRotation_) continue;
      c->syncedPosition_ = pos;
      c->syncedRotation_ = rot;
      c->standalone_->setWorldTransform(btTransform(bt(rot), bt(pos + rot * c->shapeOffset_)));
      world.updateSingleAabb(c->standalone_);
    }

    // With 0 as the substep limit Bullet advances by exactly `step` in one go, without saving up a
    // remainder or interpolating.
    world.stepSimulation(step, 0, step);

    // Poses are written outermost first: a body riding under another body's object (an
    // articulated bus's rear section) is placed after its parent has moved, and every written
    // pose is read back once all are placed.
    writeOrder.clear();
    for (RigidBody* b : bodies) {
      btRigidBody& body = *b->body_;
      const Vec3 com = gl(body.getWorldTransform().getOrigin());
      // The velocity comes from the distance really covered, contacts included: 0.4 m in a step of
      // 0.02 s is 20 m/s. Kinematic bodies get theirs the same way but are not written back, since
      // the scene moves them.
      b->velocity_ = (com - b->comBefore_) / step;
      b->angularVelocity_ = glm::degrees(gl(body.getAngularVelocity()));
      if (b->settings_.isKinematic) continue;
      int depth = 0;
      for (const Transform* p = b->transform().parent(); p; p = p->parent()) ++depth;
      writeOrder.push_back({depth, b});
    }
    // A stable sort keeps activation order among bodies of equal depth, so the writing order does
    // not vary between runs.
    std::stable_sort(writeOrder.begin(), writeOrder.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // Bullet's origin is the centre of mass, so the object's position lies back from it by the
    // turned offset. This reverses the shift made in build().
    for (const auto& [depth, b] : writeOrder) {
      const btTransform& t = b->body_->getWorldTransform();
      const Quat rot = gl(t.getRotation());
      b->transform().setPositionAndRotation(gl(t.getOrigin()) - rot * b->com_, rot);
    }
    // The pose is stored as the transform returns it, not as Bullet gave it. Rounding on the way
    // through a parent could otherwise look like a move by hand in the next step.
    for (const auto& [depth, b] : writeOrder) {
      b->writtenPosition_ = b->transform().position();
      b->writtenRotation_ = b->transform().rotation();
      if (b->vehicle_) finishVehicle(*b);
    }
    for (HingeJoint* j : joints)
      if (j->constraint_) j->angle_ = glm::degrees(j->constraint_->getHingeAngle());
    collect(self->stepCount_);
  }

  // Reads the step's touching pairs from Bullet's manifolds and turns changes into events.
  void collect(uint64_t step) {
    scratchTriggers.clear();
    scratchContacts.clear();
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int points = m->getNumContacts();
      if (points == 0) continue;
      ObjectInfo a = infoOf(m->getBody0());
      ObjectInfo b = infoOf(m->getBody1());
      if (a.kind == kNone || b.kind == kNone) continue;
      const bool trigger = a.kind == kTrigger || b.kind == kTrigger;
      // PairFilter lets a trigger meet just bodies, so at most one side is a trigger, and it is
      // put first. A solid pair goes by id, because Bullet may list the two bodies in either
      // order.
      if (trigger && b.kind == kTrigger) std::swap(a, b);
      Pair p{a.id, b.id, a.object, b.object, step};
      if (!trigger && p.idA > p.idB) p = Pair{b.id, a.id, b.object, a.object, step};
      std::vector<Pair>& before = trigger ? triggers : contacts;
      const float gap = trigger ? 0.0f : kTouchGap;
      // A pair already in the list needs no closeness test; it counts as touching while contact
      // points remain. A new pair must have a point nearer than the gap, which for a trigger means
      // real overlap.
      bool touching = std::binary_search(before.begin(), before.end(), p);
      for (int j = 0; j < points && !touching; ++j)
        touching = m->getContactPoint(j).getDistance() < gap;
      if (touching) (trigger ? scratchTriggers : scratchContacts).push_back(p);
    }
    for (auto* list : {&scratchTriggers, &scratchContacts}) {
      // A compound may have several manifolds with the same other object, all under the same ids.
      // Sorting brings the duplicates together so that one pair gives one event.
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    events.clear();
    size_t i = 0, j = 0;
    // The smaller pair at either front is handled first. With A and C before and B and C now, this
    // yields Leave for A, Enter for B and Stay for C.
    while (i < triggers.size() || j < scratchTriggers.size()) {
      if (j == scratchTriggers.size() ||
          (i < triggers.size() && triggers[i] < scratchTriggers[j])) {
        events.push_back({EventKind::Leave, triggers[i].a, triggers[i].b});
        ++i;
      } else if (i == triggers.size() || scratchTriggers[j] < triggers[i]) {
        events.push_back({EventKind::Enter, scratchTriggers[j].a, scratchTriggers[j].b});
        ++j;
      } else {
        events.push_back({EventKind::Stay, scratchTriggers[j].a, scratchTriggers[j].b});
        ++i;
        ++j;
      }
    }
    triggers.swap(scratchTriggers);

    // Contacts: touching now (seen this step), or apart for less than the grace.
    merged.clear();
    i = 0;
    j = 0;
    while (i < contacts.size() || j < scratchContacts.size()) {
      if (j == scratchContacts.size() ||
          (i < contacts.size() && contacts[i] < scratchContacts[j])) {
        // A pair last seen at step 10 is kept through step 15 and dropped at step 16. While it is
        // kept, touching again is not a new contact. Its end is not reported.
        if (step - contacts[i].seen <= kContactGraceSteps) merged.push_back(contacts[i]);
        ++i;
      } else {
        const bool known = i < contacts.size() && contacts[i] == scratchContacts[j];
        if (!known)
          events.push_back({EventKind::Contact, scratchContacts[j].a, scratchContacts[j].b});
        // The new pair is stored in both cases, because it carries this step's number in `seen`
        // and so restarts the grace period. Merging in order leaves the list sorted for the next
        // search.
        merged.push_back(scratchContacts[j]);
        i += known ? 1 : 0;
        ++j;
      }
    }
    contacts.swap(merged);
  }

  // Bodies already in Bullet keep the gravity they were added with unless told.
  void regravity(Vec3 gravity) {
    for (RigidBody* b : bodies)
      if (b->body_ && b->settings_.useGravity) b->body_->setGravity(bt(gravity));
  }

  // Counts bodies that have a Bullet object; one activated since the last flush() is listed but
  // not yet counted.
  int bodyCount() const {
    int n = 0;
    for (const RigidBody* b : bodies) n += b->body_ ? 1 : 0;
    return n;
  }

  static void notify(SceneObject& target, SceneObject& other, EventKind kind) {
    // Index loop: a hook may add components to its own object.
    for (size_t i = 0; i < target.components().size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(target.components()[i].get());
      if (!b || !b->isActive() || !b->started()) continue;
      switch (kind) {
        case EventKind::Enter:
          b->onTriggerEnter(other);
          break;
        case EventKind::Stay:
          b->onTriggerStay(other);
          break;
        case EventKind::Leave:
          b->onTriggerLeave(other);
          break;
        case EventKind::Contact:
          b->onContactBegin(other);
          break;
      }
    }
  }

  // Taking the list first leaves `events` empty, so a second call before the next step delivers
  // nothing. Both parties hear of each event; for trigger events the trigger's object is first.
  void deliver() {
    std::vector<Event> now;
    now.swap(events);
    for (const Event& e : now) {
      notify(*e.a, *e.b, e.kind);
      notify(*e.b, *e.a, e.kind);
    }
  }
};

// ---------------------------------------------------------------- PhysicsWorld

std::string validate(const PhysicsSettings& s) {
  if (!finite(s.gravity)) return "gravity must be finite, got " + str(s.gravity);
  if (s.solverIterations < 1 || s.solverIterations > 100)
    return "solverIterations must be 1 to 100, got " + std::to_string(s.solverIterations);
  return {};
}

// Applies the default settings at once, so Bullet's gravity and iteration count match settings_
// from the start.
PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(&scene), impl_(std::make_unique<Impl>(*this)) {
  configure(settings_);
}

// Defined here, where Impl is a complete type, because the unique_ptr has to be able to delete it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::configure(const PhysicsSettings& settings) {
  const std::string problem = validate(settings);
  KV_CHECK(problem.empty(), "PhysicsSettings: " + problem);
  settings_ = settings;
  impl_->world.setGravity(bt(settings.gravity));
  impl_->world.getSolverInfo().m_numIterations = settings.solverIterations;
  // Setting the world's gravity passes it on to bodies regardless of their own settings, or misses
  // some; regravity() gives it again to just those that use gravity.
  impl_->regravity(settings.gravity);
}

void PhysicsWorld::simulate(float step) {
  KV_CHECK(step > 0.0f, "physics step must be positive");
  // Raised before the step, so the pairs collect() stamps carry this step's number. The grace
  // period for contacts is counted in these numbers.
  ++stepCount_;
  impl_->simulate(step);
}

void PhysicsWorld::deliver() {
  impl_->deliver();
}

std::optional<RayHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                            LayerMask layerMask, const RigidBody* ignore,
                                            RayTargets targets) {
  KV_CHECK(finite(origin) && finite(direction), "raycast with a non-finite origin or direction");
  const float length = glm::length(direction);
  KV_CHECK(length > 0.0f, "raycast with a zero direction");
  // Written as a negated comparison so that a NaN distance also ends here, as do zero and negative
  // ones. An empty layer mask can hit nothing.
  if (!(maxDistance > 0.0f) || layerMask == 0) return std::nullopt;
  // Lets the ray meet objects activated since the last step. It must come before the grid's
  // revision is compared below, because building or removing objects raises that revision.
  impl_->flush();
  const Vec3 dir = direction / length;
  const btVector3 from = bt(origin), to = bt(origin + dir * maxDistance);
  RayQuery query(from, to, layerMask, impl_->rayScratch);
  query.ignore_ = impl_->bodyObject(ignore);
  query.ignoreToo_ = impl_->hingedTo(ignore);
  query.withStatic_ = targets == RayTargets::All;
  RayGrid* grid = nullptr;
  // The grid is filled through seenByBodyRays() and so lacks static colliders; rays that want
  // those use Bullet's pass. It is built again just when the revision has changed, so many such
  // rays between two steps share one build.
  if (!query.withStatic_) {
    if (impl_->rayGrid.builtFor != impl_->broadphaseRevision)
      impl_->rayGrid.build(impl_->world, impl_->broadphaseRevision, seenByBodyRays);
    grid = &impl_->rayGrid;
  }
  query.run(impl_->world, grid);
  if (!query.hasHit()) return std::nullopt;
  RayHit hit;
  hit.collider = query.hitCollider_;
  const ObjectInfo info = infoOf(query.m_collisionObject);
  hit.body = info.kind == kBody ? static_cast<RigidBody*>(query.m_collisionObject->getUserPointer())
                                : nullptr;
  // For a body this is the object carrying the collider that was hit, which may be a child of the
  // body's object. Without a known collider it is the body's own object.
  hit.object = hit.collider ? &hit.collider->object() : info.object;
  hit.point = gl(query.m_hitPointWorld);
  hit.normal = glm::normalize(gl(query.m_hitNormalWorld));
  // The fraction runs along the whole ray, so 0.25 with a maximum of 40 is a distance of 10. The
  // direction was normalised above, so its length does not matter.
  hit.distance = query.m_closestHitFraction * maxDistance;
  return hit;
}

int PhysicsWorld::bodyCount() const {
  return impl_->bodyCount();
}

// Triggers are included, since makeStandalone() counts both kinds.
int PhysicsWorld::standaloneColliderCount() const {
  return impl_->standaloneCount;
}

const btDiscreteDynamicsWorld& PhysicsWorld::bulletWorld() const {
  return impl_->world;
}

// ---------------------------------------------------------------- RigidBody

std::string validate(const RigidBodySettings& s) {
  // The negated comparisons in these checks also refuse NaN, which fails every ordering test.
  // Infinity needs the extra isfinite() where there is no upper bound.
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

RigidBody::~RigidBody() {
  if (world_) {
    // The body leaves Bullet first, which undoes its hinges while both ends exist. forgetBody()
    // then clears the pointers of joints that hung from it.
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

// The velocities are cleared so that a body which comes back starts at rest, unless setVelocity()
// is called before the next flush() builds it.
void RigidBody::onDeactivate() {
  if (world_) world_->impl().removeBody(*this);
  velocity_ = Vec3(0.0f);
  angularVelocity_ = Vec3(0.0f);
}

void RigidBody::setMass(float kg) {
  KV_CHECK(kg > 0.0f && std::isfinite(kg), "RigidBody mass must be positive, got " + str(kg));
  settings_.mass = kg;
  // Mass can be changed in place without a rebuild. A kinematic body must stay at mass 0 in
  // Bullet, so the new value is just stored and takes effect if it becomes simulated. The centre
  // of mass depends on volumes and stays where it is.
  if (body_ && !settings_.isKinematic) {
    btVector3 inertia(0, 0, 0);
    if (!members_.empty()) compound_->calculateLocalInertia(kg, inertia);
    body_->setMassProps(kg, inertia);
    body_->updateInertiaTensor();
  }
}

// Mass, flags and sleeping rules all differ between the two modes, so the body is built anew at
// the next flush() instead of being altered in place.
void RigidBody::setKinematic(bool kinematic) {
  if (kinematic == settings_.isKinematic) return;
  settings_.isKinematic = kinematic;
  if (body_) {
    rebuild_ = true;
    world_->impl().dirty = true;
  }
}

void RigidBody::setVelocity(Vec3 v) {
  KV_CHECK(finite(v), "RigidBody velocity must be finite");
  // A kinematic body's velocity is measured from its movement, so a value set here would be
  // overwritten at the next step.
  if (settings_.isKinematic) return;
  // Stored even without a Bullet body: build() uses it as the starting velocity when the body
  // first enters the world.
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

// Unless it was set explicitly, this is what the last build() worked out, so it follows a change
// of colliders after the next flush().
Vec3 RigidBody::centerOfMass() const {
  return com_;
}

void RigidBody::setCenterOfMass(Vec3 local) {
  KV_CHECK(finite(local), "RigidBody centre of mass must be finite");
  // From here on build() keeps this value and no longer derives one from the colliders. The
  // rebuild is needed because the child shapes and wheel mounts are placed relative to it.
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
  // A body not yet built takes the values from its settings in build().
  if (body_) body_->setDamping(linear, angular);
}

void RigidBody::setAirDrag(float coefficient) {
  KV_CHECK(coefficient >= 0.0f && std::isfinite(coefficient),
           "RigidBody air drag must be 0 or more, got " + str(coefficient));
  settings_.airDrag = coefficient;
}

void RigidBody::addForce(Vec3 newtons) {
  KV_CHECK(finite(newtons), "RigidBody force must be finite");
  // Forces add up until the next step applies and clears them, so calling this twice before a step
  // doubles the push.
  pendingForce_ += newtons;
}

void RigidBody::addForceAtPosition(Vec3 newtons, Vec3 worldPoint) {
  KV_CHECK(finite(newtons) && finite(worldPoint), "RigidBody force must be finite");
  pendingForce_ += newtons;
  // A force off the centre of mass also turns the body. A force of (0, 0, 10) applied 2 m along x
  // gives the torque (0, -20, 0). The arm uses the pose at the time of the call.
  pendingTorque_ += glm::cross(worldPoint - worldCenterOfMass(), newtons);
}

// ---------------------------------------------------------------- colliders

std::string validate(const ColliderOptions& o) {
  // Layers are single bits of a 32-bit mask, hence the upper limit of 31.
  if (o.layer < 0 || o.layer > 31) return "layer must be 0 to 31, got " + std::to_string(o.layer);
  if (o.seenByRays && !o.isTrigger)
    return "seenByRays is for triggers; solid colliders are always seen";
  if (!(o.friction >= 0.0f) || !std::isfinite(o.friction))
    return "friction must be 0 or more, got " + str(o.friction);
  if (!(o.restitution >= 0.0f && o.restitution <= 1.0f))
    return "restitution must be 0 to 1, got " + str(o.restitution);
  return {};
}

Collider::Collider(const ColliderOptions& options) : options_(options) {
  const std::string problem = validate(options);
  KV_CHECK(problem.empty(), "ColliderOptions: " + problem);
}

Collider::~Collider() {
  if (world_) world_->impl().removeCollider(*this);
  // removeCollider() leaves the pointer null after deleting the shape, so this does not delete it
  // a second time.
  delete shape_;
}

void Collider::onActivate() {
  world_ = &scene().system<PhysicsWorld>();
  world_->impl().addCollider(*this);
}

void Collider::onDeactivate() {
  if (world_) world_->impl().removeCollider(*this);
}

std::string validate(const BoxColliderSettings& s) {
  if (!finite(s.center)) return "center must be finite, got " + str(s.center);
  if (!(s.size.x > 0.0f && s.size.y > 0.0f && s.size.z > 0.0f) || !finite(s.size))
    return "size must be positive on every axis, got " + str(s.size);
  return validate(s.options);
}

namespace {
// Returns its argument so that the check can stand in the constructor's initialiser list and run
// before the base receives the options.
const BoxColliderSettings& checked(const BoxColliderSettings& s) {
  const std::string problem = validate(s);
  KV_CHECK(problem.empty(), "BoxColliderSettings: " + problem);
  return s;
}
}  // namespace

BoxCollider::BoxCollider(const BoxColliderSettings& settings)
    : Collider(checked(settings).options), center_(settings.center), size_(settings.size) {}

// The scale is built into the shape, since Bullet transforms carry none. A size of (2, 4, 1) at
// scale (1, 1, 2) gives half sizes (1, 2, 1) and a volume of 8 * 1 * 2 * 1 = 16. The offset is
// scaled but not turned; the code that places the shape turns it.
Collider::ShapeDesc BoxCollider::makeShape(Vec3 scale) const {
  const Vec3 half = 0.5f * size_ * scale;
  ShapeDesc d;
  d.shape = std::make_unique<btBoxShape>(bt(half));
  d.offset = center_ * scale;
  d.volume = 8.0f * half.x * half.y * half.z;
  return d;
}

PlaneCollider::PlaneCollider(const ColliderOptions& options) : Collider(options) {
  KV_CHECK(!options.isTrigger, "a PlaneCollider cannot be a trigger");
}

// The plane is endless and passes through the object's origin with its normal along the object's y
// axis, so scale has no effect on it.
Collider::ShapeDesc PlaneCollider::makeShape(Vec3 /*scale*/) const {
  ShapeDesc d;
  d.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0.0f);
  return d;
}

std::string validate(const MeshColliderSettings& s) {
  if (s.options.isTrigger) return "a mesh collider cannot be a trigger";
  if (s.indices.empty() || s.indices.size() % 3 != 0)
    return "indices must hold whole triangles, got " + std::to_string(s.indices.size());
  // makeShape() looks vertices up without a bounds check, so an index equal to or above the vertex
  // count has to be refused here.
  for (size_t i = 0; i < s.indices.size(); ++i)
    if (s.indices[i] >= s.vertices.size())
      return "index " + std::to_string(i) + " is " + std::to_string(s.indices[i]) +
             " but there are " + std::to_string(s.vertices.size()) + " vertices";
  for (size_t i = 0; i < s.vertices.size(); ++i)
    if (!finite(s.vertices[i])) return "vertex " + std::to_string(i) + " is not finite";
  return validate(s.options);
}

namespace {
const MeshColliderSettings& checked(const MeshColliderSettings& s) {
  const std::string problem = validate(s);
  KV_CHECK(problem.empty(), "MeshColliderSettings: " + problem);
  return s;
}
}  // namespace

// The base is initialised first, so the settings are checked and the options copied while the
// vectors still hold their data; the moves come after.
MeshCollider::MeshCollider(MeshColliderSettings settings)
    : Collider(checked(settings).options),
      vertices_(std::move(settings.vertices)),
      indices_(std::move(settings.indices)) {}

Collider::ShapeDesc MeshCollider::makeShape(Vec3 scale) const {
  // The arguments ask for 32-bit indices and three-component vertices. Vertices are scaled as they
  // are added, and the final false leaves out the search for shared vertices.
  auto mesh = std::make_unique<btTriangleMesh>(true, false);
  for (size_t i = 0; i + 2 < indices_.size(); i += 3)
    mesh->addTriangle(bt(vertices_[indices_[i]] * scale), bt(vertices_[indices_[i + 1]] * scale),
                      bt(vertices_[indices_[i + 2]] * scale), false);
  ShapeDesc d;
  d.shape = std::make_unique<OwnedMeshShape>(std::move(mesh));
  return d;
}

// ---------------------------------------------------------------- HingeJoint hooks

void HingeJoint::onActivate() {
  world_ = &scene().system<PhysicsWorld>();
  world_->impl().addJoint(*this);
}

// The body links and the angle are cleared, but the hinge's place on the connected body stays,
// ready for the next activation.
void HingeJoint::onDeactivate() {
  if (world_) world_->impl().removeJoint(*this);
}

HingeJoint::~HingeJoint() {
  if (world_) world_->impl().removeJoint(*this);
}

// ---------------------------------------------------------------- Wheel hooks

void Wheel::onActivate() {
  world_ = &scene().system<PhysicsWorld>();
  world_->impl().addWheel(*this);
}

void Wheel::onDeactivate() {
  if (world_) world_->impl().removeWheel(*this);
  // Marks the stored wheel pose as out of date; the next finishVehicle() sets it again. The spin
  // is kept, so a wheel that returns continues from its old angle.
  posed_ = false;
}

Wheel::~Wheel() {
  if (world_) world_->impl().removeWheel(*this);
}

}  // namespace engine
