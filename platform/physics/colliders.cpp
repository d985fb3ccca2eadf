/*
 * Turns colliders into Bullet shapes and puts those without a body into the world as static
 * objects. A collider has its shape either inside a body's compound or on its own standalone
 * object, and detachCollider() undoes both cases. The shape is made on first need by the
 * subclass's makeShape(), is owned by the collider, and must leave Bullet before it is deleted.
 * Settings are validated in the constructors, so the shape code can rely on them.
 */
#include "platform/physics/physics_internal.h"

#include <memory>
#include <utility>

namespace engine {

using namespace physics_detail;

namespace {

// A mesh shape that owns the triangles it points at.
struct OwnedMeshShape : btBvhTriangleMeshShape {
  // The base is initialised before mesh_, so mesh.get() is read while the parameter still holds
  // the triangles; the move then keeps them alive for as long as the shape points at them.
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> mesh)
      : btBvhTriangleMeshShape(mesh.get(), true), mesh_(std::move(mesh)) {}
  std::unique_ptr<btTriangleMesh> mesh_;
};

}  // namespace

void PhysicsWorld::Impl::addCollider(Collider& c) {
  if (c.listed_) return;
  c.listed_ = true;
  c.id_ = nextId++;
  colliders.push_back(&c);
  dirty = true;
}

// Detaching comes before the delete, because a compound or standalone object would otherwise still
// point at the freed shape.
void PhysicsWorld::Impl::removeCollider(Collider& c) {
  if (!c.listed_) return;
  c.listed_ = false;
  colliders.erase(std::find(colliders.begin(), colliders.end(), &c));
  detachCollider(c);
  delete c.shape_;
  c.shape_ = nullptr;
}

// Leaves shape_ in place, so the collider can be attached elsewhere without making it again. In a
// body, the child is taken out of the compound at once, while centre of mass, filter and inertia
// wait for the rebuild that rebuild_ asks for.
void PhysicsWorld::Impl::detachCollider(Collider& c) {
  if (c.standalone_) {
    world.removeCollisionObject(c.standalone_);
    ++broadphaseRevision;
    ++membershipRevision;
    delete c.standalone_;
    c.standalone_ = nullptr;
    --standaloneCount;
    standalonesListed = false;
    dropPairs(c.id_);
  }
  if (RigidBody* b = c.body_) {
    if (b->compound_ && c.shape_) b->compound_->removeChildShape(c.shape_);
    std::erase(b->members_, &c);
    b->rebuild_ = true;
    dirty = true;
    c.body_ = nullptr;
  }
}

// The world scale is baked in when the shape is made. While shape_ is set, a later change of scale
// has no effect here.
void PhysicsWorld::Impl::ensureShape(Collider& c) {
  if (c.shape_) return;
  Collider::ShapeDesc desc = c.makeShape(lossyScale(c.transform()));
  KV_CHECK(desc.shape != nullptr, "collider on " + c.object().path() + " made no shape");
  c.shape_ = desc.shape.release();
  c.shape_->setUserPointer(&c);
  c.shapeOffset_ = desc.offset;
  c.volume_ = desc.volume;
}

// The object stays where it is put until someone moves it, so the pose used is kept in
// syncedPosition_ and syncedRotation_. A trigger still produces contact points, but
// CF_NO_CONTACT_RESPONSE stops it from pushing anything.
void PhysicsWorld::Impl::makeStandalone(Collider& c) {
  ensureShape(c);
  auto* co = new btCollisionObject();
  co->setCollisionShape(c.shape_);
  co->setUserPointer(&c);
  co->setUserIndex(c.isTrigger() ? kTrigger : kStatic);
  co->setUserIndex2(c.id_);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  co->setCollisionFlags(flags);
  co->setFriction(c.options_.friction);
  co->setRestitution(c.options_.restitution);
  c.syncedPosition_ = c.transform().position();
  c.syncedRotation_ = c.transform().rotation();
  co->setWorldTransform(btTransform(bt(c.syncedRotation_),
                                    bt(c.syncedPosition_ + c.syncedRotation_ * c.shapeOffset_)));
  world.addCollisionObject(co, static_cast<int>(layerBit(c.options_.layer)),
                           static_cast<int>(c.options_.collidesWith));
  ++broadphaseRevision;
  ++membershipRevision;
  c.standalone_ = co;
  ++standaloneCount;
  standalonesListed = false;
}

// ---------------------------------------------------------------- colliders

std::string validate(const ColliderOptions& o) {
  // A layer is used as a bit position in a mask, hence the upper limit of 31.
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
  // removeCollider() nulls shape_ after freeing it, so this can't free the same shape twice.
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
// Returns its argument so that it can run inside the base initialiser, ahead of the members.
const BoxColliderSettings& checked(const BoxColliderSettings& s) {
  const std::string problem = validate(s);
  KV_CHECK(problem.empty(), "BoxColliderSettings: " + problem);
  return s;
}
}  // namespace

BoxCollider::BoxCollider(const BoxColliderSettings& settings)
    : Collider(checked(settings).options), center_(settings.center), size_(settings.size) {}

// Bullet's box takes half extents: size (2, 1, 4) at scale (1, 2, 1) gives half (1, 1, 2) and
// volume 8 * 1 * 1 * 2 = 16.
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

// The plane passes through the collider's origin and faces its local +y. It has no extent, so
// scale doesn't matter, and offset and volume keep their defaults.
Collider::ShapeDesc PlaneCollider::makeShape(Vec3 /*scale*/) const {
  ShapeDesc d;
  d.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0.0f);
  return d;
}

std::string validate(const MeshColliderSettings& s) {
  if (s.options.isTrigger) return "a mesh collider cannot be a trigger";
  if (s.indices.empty() || s.indices.size() % 3 != 0)
    return "indices must hold whole triangles, got " + std::to_string(s.indices.size());
  // makeShape() looks up vertices by index with no check of its own, so each index has to be
  // proved in range here.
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

// The options are checked and copied by the base initialiser before the arrays are moved out of
// settings; validating afterwards would see empty lists.
MeshCollider::MeshCollider(MeshColliderSettings settings)
    : Collider(checked(settings).options),
      vertices_(std::move(settings.vertices)),
      indices_(std::move(settings.indices)) {}

// Vertices are scaled one by one as they are copied into Bullet's mesh, so the stored originals
// stay unscaled for the next shape.
Collider::ShapeDesc MeshCollider::makeShape(Vec3 scale) const {
  auto mesh = std::make_unique<btTriangleMesh>(true, false);
  for (size_t i = 0; i + 2 < indices_.size(); i += 3)
    mesh->addTriangle(bt(vertices_[indices_[i]] * scale), bt(vertices_[indices_[i + 1]] * scale),
                      bt(vertices_[indices_[i + 2]] * scale), false);
  ShapeDesc d;
  d.shape = std::make_unique<OwnedMeshShape>(std::move(mesh));
  return d;
}

}  // namespace engine
