#pragma once
// Rigid bodies, colliders, trigger volumes, contact notifications and ray queries, on Bullet.
//
// One PhysicsWorld per scene (scene.system<PhysicsWorld>()), stepped once per fixed step by the
// frame loop. Components find the world themselves; nothing needs registering by hand.
//
// How objects become physical:
// - A RigidBody on an object makes it a body. Every Collider on that object or its descendants
//   (down to the next RigidBody) is part of the body's compound shape.
// - A Collider with no RigidBody above it is static: it follows its object if the object moves.
// - A Collider with isTrigger is a volume with no contact response. It never becomes part of a
//   body; it follows its object's transform every step (also when that object rides on a body).
// - Dynamic bodies write their pose to their object after each step. Kinematic bodies follow
//   their object. Moving a dynamic body's object by hand teleports the body (velocity kept).
// - Deactivating an object takes its bodies and colliders out of the world at once; activating
//   it puts them back before the next step or query. Destroying a component detaches it.
//
// Notifications are collected during the step and handed out in deliver(), right after it:
//   trigger enter / stay / leave once per step and pair, to both sides;
//   contact-begin once per touch between two solid parties (body-body or body-static), both sides.
// The "other" object a behaviour receives is the other party's body object where it has one,
// otherwise the object of its collider. A trigger or body taken out of the world (deactivated)
// drops its pairs without a leave; putting it back starts a new enter.
// Only active behaviours that have started receive hooks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/scene.h"

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btDiscreteDynamicsWorld;

namespace engine {

class RigidBody;
class Collider;
namespace physics_detail {
struct DynamicsWorld;
}
class Wheel;
struct PhysicsVehicle;

// Collision layers: a collider sits on one layer (0..31) and lists the layers it meets. Two
// parties interact only if each one's mask holds the other's layer.
using LayerMask = uint32_t;
inline constexpr LayerMask kAllLayers = 0xffffffffu;
constexpr LayerMask layerBit(int layer) {
  return 1u << static_cast<unsigned>(layer);
}

struct PhysicsSettings {
  Vec3 gravity{0.0f, -9.81f, 0.0f};  // m/s², finite
  int solverIterations = 10;         // contact solver passes per step, 1..100
};
// Empty when the settings are usable, else a message naming the field and its value.
std::string validate(const PhysicsSettings& settings);

// What a ray query looks at: everything, or bodies and rays-seen triggers only.
enum class RayTargets { All, BodiesAndTriggers };

// The nearest thing a ray met.
struct RayHit {
  SceneObject* object = nullptr;  // the hit collider's object; valid as long as the scene
  Collider* collider = nullptr;   // the hit collider; valid until it is destroyed
  RigidBody* body = nullptr;      // the body that collider belongs to, or nullptr
  Vec3 point{0.0f};               // world position of the hit, metres
  Vec3 normal{0.0f};              // world surface normal at the hit, unit length
  float distance = 0.0f;          // metres from the ray's origin
};

class PhysicsWorld : public SceneSystem {
 public:
  // Made by Scene::system<PhysicsWorld>() with default settings.
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Replaces the settings; a bad value is a broken promise (check with validate() first).
  void configure(const PhysicsSettings& settings);
  const PhysicsSettings& settings() const { return settings_; }

  // Advances by `step` seconds: syncs moved objects, applies forces and wheel inputs, steps
  // Bullet, writes dynamic poses back and collects the step's notifications.
  void simulate(float step) override;
  // Hands the notifications collected by the last simulate() to behaviours.
  void deliver() override;

  // Nearest collider hit by the ray from `origin` along `direction` (any length but not zero)
  // within `maxDistance` metres, on a layer in `layerMask`. Triggers are skipped unless their
  // collider has seenByRays. A maxDistance of zero or less hits nothing.
  // `ignore`, when given, is looked through (a camera looking out from inside its own bus), and
  // so is a body hinged to it (an articulated bus's other section).
  // `targets` BodiesAndTriggers looks through static colliders (ground, city): the cheap ray of
  // something that only cares about what moves or signals.
  std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                LayerMask layerMask = kAllLayers,
                                const RigidBody* ignore = nullptr,
                                RayTargets targets = RayTargets::All);

  // Steps simulated so far.
  uint64_t stepCount() const { return stepCount_; }
  // A count that grows whenever a body or a standalone collider joins or leaves the world
  // (pending activations and removals are brought in first). A ray that met nothing and no
  // count change since leaves only what moved to be found again.
  uint64_t membershipRevision();
  // Bodies and standalone colliders (static and trigger) currently in the world.
  int bodyCount() const;
  int standaloneColliderCount() const;
  // The Bullet world underneath, for benchmarks that hold this layer against the bare library;
  // read it between frames only. Valid as long as this world.
  const btDiscreteDynamicsWorld& bulletWorld() const;

  // Internal state; reached by the physics components only.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  Scene* scene_;
  PhysicsSettings settings_;
  uint64_t stepCount_ = 0;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- bodies

struct RigidBodySettings {
  float mass = 1.0f;             // kg, positive; unused while kinematic
  bool isKinematic = false;      // follows its object instead of being simulated
  float linearDamping = 0.0f;    // fraction of linear speed lost per second, 0..1
  float angularDamping = 0.05f;  // fraction of spin lost per second, 0..1
  float airDrag = 0.0f;          // quadratic drag, N per (m/s)²; a 12 t bus is about 3.5
  bool useGravity = true;
};
std::string validate(const RigidBodySettings& settings);

class RigidBody : public Component {
 public:
  explicit RigidBody(const RigidBodySettings& settings = {});
  ~RigidBody() override;

  float mass() const { return settings_.mass; }
  // kg, positive; the inertia follows.
  void setMass(float kg);
  bool isKinematic() const { return settings_.isKinematic; }
  void setKinematic(bool kinematic);

  // The body's true motion over the last step, m/s in world space: the displacement of its
  // centre of mass divided by the step (a body at rest reads 0, not gravity's pull per step).
  // After setVelocity() and until the next step, the value set.
  Vec3 velocity() const { return velocity_; }
  // Dynamic bodies only (a kinematic body moves with its object); m/s, world space.
  void setVelocity(Vec3 metresPerSecond);
  // Degrees per second about each world axis.
  Vec3 angularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(Vec3 degreesPerSecond);

  // Centre of mass in the object's local coordinates. Until set, the volume-weighted centre of
  // the body's colliders.
  Vec3 centerOfMass() const;
  void setCenterOfMass(Vec3 local);
  // Centre of mass in world coordinates.
  Vec3 worldCenterOfMass() const;

  void setDamping(float linear, float angular);
  // Quadratic air drag, N per (m/s)².
  void setAirDrag(float coefficient);
  const RigidBodySettings& settings() const { return settings_; }

  // Force in newtons through the centre of mass (or at a world point), for the next step only.
  void addForce(Vec3 newtons);
  void addForceAtPosition(Vec3 newtons, Vec3 worldPoint);

  // The wheels riding on this body, in activation order; valid until wheels change.
  const std::vector<Wheel*>& wheels() const { return wheels_; }

  void onActivate() override;
  void onDeactivate() override;

 private:
  friend struct PhysicsWorld::Impl;
  RigidBodySettings settings_;
  Vec3 velocity_{0.0f};
  Vec3 angularVelocity_{0.0f};
  Vec3 pendingForce_{0.0f};
  Vec3 pendingTorque_{0.0f};  // from forces applied off the centre, N·m
  bool comSet_ = false;
  Vec3 com_{0.0f};  // local; the computed default until comSet_

  // World-side state, owned through the world.
  PhysicsWorld* world_ = nullptr;
  btRigidBody* body_ = nullptr;
  btCompoundShape* compound_ = nullptr;
  std::vector<Collider*> members_;
  std::vector<Wheel*> wheels_;
  PhysicsVehicle* vehicle_ = nullptr;  // while wheels ride on it
  bool listed_ = false;
  bool rebuild_ = false;
  int id_ = 0;
  Vec3 writtenPosition_{0.0f};
  Quat writtenRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 comBefore_{0.0f};
  // Kinematic: the step's velocities were last worked out from a pose that had not moved.
  friend struct physics_detail::DynamicsWorld;
  bool savedAtRest_ = false;
};

// ---------------------------------------------------------------- colliders

struct ColliderOptions {
  bool isTrigger = false;               // a volume that reports overlaps and blocks nothing
  bool seenByRays = false;              // triggers only: ray queries report this one
  int layer = 0;                        // 0..31
  LayerMask collidesWith = kAllLayers;  // layers this collider meets (contacts, triggers, wheels)
  float friction = 0.8f;                // >= 0
  float restitution = 0.0f;             // 0..1
};
std::string validate(const ColliderOptions& options);

class Collider : public Component {
 public:
  ~Collider() override;
  const ColliderOptions& options() const { return options_; }
  bool isTrigger() const { return options_.isTrigger; }
  // The body this collider is part of, or nullptr (static, trigger, or not in the world).
  RigidBody* attachedBody() const { return body_; }

  void onActivate() override;
  void onDeactivate() override;

 protected:
  explicit Collider(const ColliderOptions& options);
  // A new shape in the collider's object frame scaled by `scale`, with its own offset and
  // rotation in that frame.
  struct ShapeDesc {
    std::unique_ptr<btCollisionShape> shape;
    Vec3 offset{0.0f};
    float volume = 0.0f;  // m³, weights the default centre of mass
  };
  virtual ShapeDesc makeShape(Vec3 scale) const = 0;
  // Only simple convex shapes can join a moving body.
  virtual bool canJoinBody() const { return true; }

 private:
  friend struct PhysicsWorld::Impl;
  ColliderOptions options_;
  PhysicsWorld* world_ = nullptr;
  RigidBody* body_ = nullptr;                // when part of a body
  btCollisionShape* shape_ = nullptr;        // owned, made on entering the world
  btCollisionObject* standalone_ = nullptr;  // when static or a trigger
  Vec3 shapeOffset_{0.0f};
  float volume_ = 0.0f;
  int id_ = 0;
  bool listed_ = false;
  Vec3 syncedPosition_{0.0f};
  Quat syncedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

struct BoxColliderSettings {
  Vec3 center{0.0f};  // box centre in the object's local coordinates, metres
  Vec3 size{1.0f};    // full edge lengths, metres, each positive
  ColliderOptions options{};
};
std::string validate(const BoxColliderSettings& settings);

class BoxCollider : public Collider {
 public:
  explicit BoxCollider(const BoxColliderSettings& settings = {});
  Vec3 center() const { return center_; }
  Vec3 size() const { return size_; }
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<BoxCollider>(BoxColliderSettings{center_, size_, options()});
  }

 protected:
  ShapeDesc makeShape(Vec3 scale) const override;

 private:
  Vec3 center_;
  Vec3 size_;
};

// An endless flat ground through its object's position, facing the object's up axis. Static.
class PlaneCollider : public Collider {
 public:
  explicit PlaneCollider(const ColliderOptions& options = {});
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<PlaneCollider>(options());
  }

 protected:
  ShapeDesc makeShape(Vec3 scale) const override;
  bool canJoinBody() const override { return false; }
};

struct MeshColliderSettings {
  std::vector<Vec3> vertices;     // object-local positions, metres
  std::vector<uint32_t> indices;  // three per triangle, each below vertices.size()
  ColliderOptions options{};      // isTrigger is not supported for meshes
};
std::string validate(const MeshColliderSettings& settings);

// Static triangle mesh (roads, kerbs, buildings). Never part of a moving body.
class MeshCollider : public Collider {
 public:
  explicit MeshCollider(MeshColliderSettings settings);

 protected:
  ShapeDesc makeShape(Vec3 scale) const override;
  bool canJoinBody() const override { return false; }

 private:
  std::vector<Vec3> vertices_;
  std::vector<uint32_t> indices_;
};

}  // namespace engine
