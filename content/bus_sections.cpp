#include "content/bus_sections.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/Script/SimpleCarController.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"

namespace content {

using engine::Mesh;
using engine::SceneObject;
using engine::Vec3;

namespace {

constexpr float kRearShare = 0.35f;  // of the whole mass, carried by the rear section
constexpr float kBellowsGap = 0.8f;  // metres of bellows between the two bodyworks
constexpr float kFullLock = 44.0f;   // degrees the front wheels turn at full steering

struct Span {
  float z0, z1;  // bus-local extent along z
};

Span spanOf(engine::Transform& t, const engine::MeshRenderer* r) {
  float lo = 0.0f, hi = 0.0f;
  if (r && r->mesh() && !r->mesh()->positions.empty()) {
    lo = 1e9f;
    hi = -1e9f;
    for (const Vec3& p : r->mesh()->positions) {
      lo = std::min(lo, p.z);
      hi = std::max(hi, p.z);
    }
  }
  const float z = t.localPosition().z;
  return {z + lo, z + hi};
}

}  // namespace

Articulation articulationOf(const BusTuning& t) {
  Articulation a;
  if (t.axles.size() < 3) return a;
  a.articulated = true;
  a.hingeZ = t.axles[1].z - 1.0f;
  a.frontEnd = a.hingeZ + kBellowsGap * 0.5f;
  a.rearStart = a.hingeZ - kBellowsGap * 0.5f;
  return a;
}

void splitIntoSections(engine::Scene& s, SceneObject& bus, const BusTuning& t, const BusKit& kit,
                       const Articulation& where) {
  const float width = t.size.x, height = t.size.y, rear = -t.size.z * 0.5f;
  const float floorY = kFloorHeight;
  SceneObject& section = s.createObject("ArkaBolum", &bus);
  // Traffic stops for, and counts a crash into, the rear section as for the bus itself.
  section.setTag("Player");

  auto& frontBody = *bus.getComponent<engine::RigidBody>();
  frontBody.setMass(t.mass * (1.0f - kRearShare));
  frontBody.setAirDrag(t.airDrag * (1.0f - kRearShare));
  // A short front section turns tighter than the wheel's 35 degrees allow: full lock is 44.
  if (auto* c = bus.getComponent<SimpleCarController>())
    for (AxleInfo& a : c->axleInfos)
      if (a.steering) a.steerRatio = kFullLock / 35.0f;
  // The front section's weight sits between its two axles, not at the whole bus's middle.
  if (auto* c = bus.getComponent<SimpleCarController>())
    c->cofmass.z = (t.axles[0].z + t.axles[1].z) * 0.5f - 0.5f;
  engine::RigidBodySettings rb;
  rb.mass = t.mass * kRearShare;
  rb.airDrag = t.airDrag * kRearShare;
  auto& rearBody = section.addComponent<engine::RigidBody>(rb);
  rearBody.setCenterOfMass({0.0f, t.centerOfMass.y, (where.rearStart + rear) * 0.5f});
  engine::BoxColliderSettings box;
  box.center = {0.0f, floorY + (height - floorY) * 0.5f, (where.rearStart + rear) * 0.5f};
  box.size = {width, height - floorY, where.rearStart - rear};
  section.addComponent<engine::BoxCollider>(box);
  engine::HingeJointSettings hinge;
  hinge.anchor = {0.0f, 0.9f, where.hingeZ};
  // At full lock the rear section bends almost 70 degrees; held at less, its wheels scrub
  // sideways and push the front section onto a wider circle.
  hinge.minAngle = -70.0f;
  hinge.maxAngle = 70.0f;
  section.addComponent<engine::HingeJoint>(frontBody, hinge);

  // Parts standing wholly behind the hinge ride on the rear section as they are.
  auto behind = [&](engine::Transform& part) {
    return part.localPosition().z < where.hingeZ;
  };
  std::vector<engine::Transform*> moving;
  for (int i = 0; i < bus.transform().childCount(); ++i) {
    engine::Transform& c = bus.transform().child(i);
    if (&c.object() == &section) continue;
    const std::string& n = c.object().name();
    // The shell and the seats are cut below; the overlay, camera points and rain stay in front.
    if (n == "Kasa" || n == "Koltuklar" || n == "Canvas" || n == "Yagmur" || n == "KameraHedef" ||
        n == "DisHedef" || n == "IcHedef")
      continue;
    if (behind(c)) moving.push_back(&c);
  }
  for (engine::Transform* c : moving) c->setParent(&section.transform(), true);

  if (engine::Transform* seats = bus.transform().findChild("Koltuklar")) {
    SceneObject& rearSeats = s.createObject("Koltuklar", &section);
    std::vector<engine::Transform*> back;
    for (int i = 0; i < seats->childCount(); ++i)
      if (behind(seats->child(i))) back.push_back(&seats->child(i));
    for (engine::Transform* seat : back) seat->setParent(&rearSeats.transform(), true);
  }

  // The authored shell comes already in two, "KasaOn" and "KasaArka" under its own "Kasa", cut
  // at this same turntable with the bellows' gap between: its rear half moves over whole.
  // The plain shell's panels run the whole length: each one across the hinge is cut in two, the
  // front piece ending at the front bodywork's end and the rear piece starting behind the
  // bellows; panels wholly behind move over.
  engine::Transform* shell = bus.transform().findChild("Kasa");
  engine::Transform* authored = shell ? shell->findChild("Kasa") : nullptr;
  engine::Transform* authoredRear = authored ? authored->findChild("KasaArka") : nullptr;
  if (shell) {
    SceneObject& rearShell = s.createObject("Kasa", &section);
    if (authoredRear) authoredRear->setParent(&rearShell.transform(), true);
    // The floor and the bumpers stand beside the authored shell, and are cut like the panels.
    std::vector<engine::Transform*> parts;
    for (int i = 0; i < shell->childCount(); ++i)
      if (&shell->child(i) != authored) parts.push_back(&shell->child(i));
    for (engine::Transform* p : parts) {
      auto* r = p->object().getComponent<engine::MeshRenderer>();
      const Span span = spanOf(*p, r);
      if (span.z1 <= where.hingeZ) {
        p->setParent(&rearShell.transform(), true);
        continue;
      }
      if (span.z0 >= where.hingeZ || !r || !r->mesh()) continue;
      // A box: its mesh spans its size about the object's origin.
      Vec3 lo(1e9f), hi(-1e9f);
      for (const Vec3& v : r->mesh()->positions) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
      }
      const Vec3 size = hi - lo, mid = p->localPosition() + (lo + hi) * 0.5f;
      const auto material = r->sharedMaterial();
      const std::string name = p->object().name();
      if (where.frontEnd < span.z1) {
        r->setMesh(Mesh::box({size.x, size.y, span.z1 - where.frontEnd}));
        p->setLocalPosition({mid.x, mid.y, (span.z1 + where.frontEnd) * 0.5f});
      }
      if (span.z0 < where.rearStart) {
        SceneObject& piece = s.createObject(name, &rearShell);
        piece.transform().setLocalPosition({mid.x, mid.y, (span.z0 + where.rearStart) * 0.5f});
        piece.addComponent<engine::MeshRenderer>(
            Mesh::box({size.x, size.y, where.rearStart - span.z0}), material);
      }
    }
  }

  // Bellows: a dark pleated sleeve a little inside the bodywork, over the whole gap and a
  // little into both bodies so no light shows through while bent.
  SceneObject& bellows = s.createObject("Korukler", &section);
  bellows.transform().setLocalPosition({0.0f, 0.0f, where.hingeZ});
  const float sleeveH = height - floorY - 0.15f;
  const int pleats = 6;
  for (int i = 0; i < pleats; ++i) {
    const float z = -kBellowsGap * 0.5f + (static_cast<float>(i) + 0.5f) * kBellowsGap / pleats;
    const float inset = (i % 2 == 0) ? 0.08f : 0.14f;
    SceneObject& pleat = s.createObject("Kivrim" + std::to_string(i), &bellows);
    pleat.transform().setLocalPosition({0.0f, floorY + sleeveH * 0.5f, z});
    pleat.addComponent<engine::MeshRenderer>(
        Mesh::box({width - 2.0f * inset, sleeveH, kBellowsGap / pleats + 0.02f}), kit.trim);
  }
  // The turntable's floor plate, which passengers stand on.
  SceneObject& plate = s.createObject("DonerTabla", &bellows);
  plate.transform().setLocalPosition({0.0f, floorY + 0.01f, 0.0f});
  plate.addComponent<engine::MeshRenderer>(Mesh::cylinder(0.9f, 0.02f, 24), kit.interior);
}

}  // namespace content
