#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <optional>

namespace engine {

using namespace physics_detail;

namespace {

// Resolves the collider a ray met: the compound child for bodies, the object's own otherwise.
Collider* colliderOf(const btCollisionObject* co, const btCollisionWorld::LocalShapeInfo* info) {
  const int kind = co->getUserIndex();
  if (kind == kStatic || kind == kTrigger) return static_cast<Collider*>(co->getUserPointer());
  if (kind != kBody || !info) return nullptr;
  const auto* compound = static_cast<const btCompoundShape*>(co->getCollisionShape());
  const int child = info->m_triangleIndex;
  if (child < 0 || child >= compound->getNumChildShapes()) return nullptr;
  return static_cast<Collider*>(compound->getChildShape(child)->getUserPointer());
}

// What a ray that looks past static colliders may meet: bodies, and the triggers rays see.
bool seenByBodyRays(const btCollisionObject* co) {
  const int kind = co->getUserIndex();
  if (kind == kBody) return true;
  const auto* collider = static_cast<const Collider*>(co->getUserPointer());
  return kind == kTrigger && collider->options().seenByRays;
}

struct RayQuery : btCollisionWorld::ClosestRayResultCallback {
  RayQuery(const btVector3& from, const btVector3& to, LayerMask layers, RayScratch& scratch)
      : ClosestRayResultCallback(from, to),
        layers_(layers),
        boxes_(scratch.boxes),
        bodies_(scratch.bodies),
        boxItems_(scratch.boxItems),
        bodyItems_(scratch.bodyItems) {
    boxes_.clear();
    bodies_.clear();
    boxItems_.clear();
    bodyItems_.clear();
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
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
    Collider* c = colliderOf(r.m_collisionObject, r.m_localShapeInfo);
    if (c && !(layerBit(c->options().layer) & layers_)) return m_closestHitFraction;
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
    const bool gridded = grid && grid->gather(m_rayFromWorld, m_rayToWorld);
    if (gridded) {
      btTransform from, to;
      from.setIdentity();
      to.setIdentity();
      from.setOrigin(m_rayFromWorld);
      to.setOrigin(m_rayToWorld);
      for (uint32_t i : grid->found) {
        if (m_closestHitFraction == btScalar(0)) break;  // as Bullet's pass stops
        btCollisionObject* co = grid->items[i].object;
        const size_t boxes = boxes_.size(), bodies = bodies_.size();
        if (needsCollision(co->getBroadphaseHandle()))
          btCollisionWorld::rayTestSingle(from, to, co, co->getCollisionShape(), co->getWorldTransform(), *this);
        else if (boxes_.size() != boxes)
          boxItems_.push_back(i);  // met exactly below
        else if (bodies_.size() != bodies)
          bodyItems_.push_back(i);
      }
    } else {
      world.rayTest(m_rayFromWorld, m_rayToWorld, *this);
    }
    // Through the grid, a box's placement is the grid's, made once a step for every ray.
    size_t next = 0;
    for (const btCollisionObject* co : boxes_) {
      const auto* box = static_cast<const btBoxShape*>(co->getCollisionShape());
      auto* c = static_cast<Collider*>(co->getUserPointer());
      if (gridded) {
        const RayGrid::Placement& p = grid->placement(boxItems_[next++])[0];
        meetBox(co, p.place, p.inverse, box, c);
      } else {
        meetBox(co, co->getWorldTransform(), co->getWorldTransform().inverse(), box, c);
      }
    }
    next = 0;
    for (const btCollisionObject* co : bodies_) {
      const auto* compound = static_cast<const btCompoundShape*>(co->getCollisionShape());
      const RayGrid::Placement* placed = nullptr;
      if (gridded) {
        const uint32_t item = bodyItems_[next++];
        // A body is rebuilt, and the grid listed again, whenever its parts change.
        if (grid->placementCount(item) == static_cast<uint32_t>(compound->getNumChildShapes()))
          placed = grid->placement(item);
      }
      for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const btCollisionShape* shape = compound->getChildShape(i);
        auto* c = static_cast<Collider*>(shape->getUserPointer());
        if (c && !(layerBit(c->options().layer) & layers_)) continue;
        const auto* box = static_cast<const btBoxShape*>(shape);
        if (placed) {
          meetBox(co, placed[i].place, placed[i].inverse, box, c);
        } else {
          const btTransform place = co->getWorldTransform() * compound->getChildTransform(i);
          meetBox(co, place, place.inverse(), box, c);
        }
      }
    }
  }

  // The slab test of the ray against one box placed at `place` (`inv` its inverse); keeps it when
  // nearest so far.
  void meetBox(const btCollisionObject* co, const btTransform& place, const btTransform& inv,
               const btBoxShape* box, Collider* collider) {
    const btVector3 a = inv * m_rayFromWorld, d = inv * m_rayToWorld - a;
    const btVector3 half = box->getHalfExtentsWithMargin();
    btScalar enter = 0, leave = 1;
    int axis = -1;
    btScalar side = 0;
    bool miss = false;
    for (int i = 0; i < 3 && !miss; ++i) {
      if (std::fabs(d[i]) < 1e-12f) {
        miss = a[i] < -half[i] || a[i] > half[i];
        continue;
      }
      btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
      const btScalar s = d[i] > 0 ? -1 : 1;  // the face the ray enters by
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > enter) {
        enter = t0;
        axis = i;
        side = s;
      }
      leave = std::min(leave, t1);
      miss = enter > leave;
    }
    // A ray starting inside a box does not meet it, as with Bullet's own shapes.
    if (miss || axis < 0 || enter >= m_closestHitFraction) return;
    btVector3 n(0, 0, 0);
    n[axis] = side;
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
  bool withStatic_ = true;
  Collider* hitCollider_ = nullptr;
  std::vector<const btCollisionObject*>& boxes_;
  std::vector<const btCollisionObject*>& bodies_;
  // Through the grid: the grid items of boxes_ and of bodies_, one for one.
  std::vector<uint32_t>& boxItems_;
  std::vector<uint32_t>& bodyItems_;
};

}  // namespace

namespace physics_detail {

void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to,
                              btVehicleRaycasterResult& result) {
  const btBroadphaseProxy* own = self_->getBroadphaseHandle();
  RayQuery query(from, to, static_cast<LayerMask>(own->m_collisionFilterMask), *scratch_);
  query.ignore_ = self_;
  query.solidOnly_ = true;
  query.run(*world_);
  if (!query.hasHit()) return nullptr;
  const btBroadphaseProxy* other = query.m_collisionObject->getBroadphaseHandle();
  if (!(other->m_collisionFilterMask & own->m_collisionFilterGroup)) return nullptr;
  result.m_hitPointInWorld = query.m_hitPointWorld;
  result.m_hitNormalInWorld = query.m_hitNormalWorld.normalized();
  result.m_distFraction = query.m_closestHitFraction;
  return const_cast<btCollisionObject*>(query.m_collisionObject);
}

}  // namespace physics_detail

// ---------------------------------------------------------------- PhysicsWorld queries

uint64_t PhysicsWorld::membershipRevision() {
  impl_->flush();
  return impl_->membershipRevision;
}

std::optional<RayHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                            LayerMask layerMask, const RigidBody* ignore,
                                            RayTargets targets) {
  KV_CHECK(finite(origin) && finite(direction), "raycast with a non-finite origin or direction");
  const float length = glm::length(direction);
  KV_CHECK(length > 0.0f, "raycast with a zero direction");
  if (!(maxDistance > 0.0f) || layerMask == 0) return std::nullopt;
  impl_->flush();
  const Vec3 dir = direction / length;
  const btVector3 from = bt(origin), to = bt(origin + dir * maxDistance);
  RayQuery query(from, to, layerMask, impl_->rayScratch);
  query.ignore_ = impl_->bodyObject(ignore);
  query.ignoreToo_ = impl_->hingedTo(ignore);
  query.withStatic_ = targets == RayTargets::All;
  RayGrid* grid = nullptr;
  if (!query.withStatic_) {
    RayGrid& g = impl_->rayGrid;
    if (g.builtFor != impl_->broadphaseRevision) {
      if (g.listedFor != impl_->membershipRevision)
        g.list(impl_->world, impl_->membershipRevision, seenByBodyRays);
      g.build(impl_->broadphaseRevision);
    }
    grid = &impl_->rayGrid;
  }
  query.run(impl_->world, grid);
  if (!query.hasHit()) return std::nullopt;
  RayHit hit;
  hit.collider = query.hitCollider_;
  const ObjectInfo info = infoOf(query.m_collisionObject);
  hit.body = info.kind == kBody ? static_cast<RigidBody*>(query.m_collisionObject->getUserPointer())
                                : nullptr;
  hit.object = hit.collider ? &hit.collider->object() : info.object;
  hit.point = gl(query.m_hitPointWorld);
  hit.normal = glm::normalize(gl(query.m_hitNormalWorld));
  hit.distance = query.m_closestHitFraction * maxDistance;
  return hit;
}

}  // namespace engine
