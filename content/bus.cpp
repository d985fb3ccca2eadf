#include "content/bus.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "content/bus_body.h"
#include "content/bus_overlay.h"
#include "content/bus_sections.h"
#include "content/dashboard.h"
#include "content/halos.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/PlayerAudio.h"
#include "game/Script/SimpleCarController.h"
#include "platform/anim/anim.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel.h"
#include "platform/ui/ui.h"

namespace content {

using engine::Color;
using engine::Mesh;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

namespace {

std::shared_ptr<engine::Material> material(const char* name, Color color, bool lit = true) {
  auto m = engine::makeMaterial(name, color);
  m->lit = lit;
  return m;
}

// Glass is single-sided: tinted from the side it faces, clear from behind, so the inside view
// is not darkened by the outside tints.
std::shared_ptr<engine::Material> glass(const char* name, Color color) {
  auto m = material(name, color);
  m->blend = engine::Blend::Transparent;
  return m;
}

SceneObject& child(engine::Scene& s, SceneObject& parent, std::string name, Vec3 at = Vec3(0),
                   Vec3 euler = Vec3(0)) {
  SceneObject& o = s.createObject(std::move(name), &parent);
  o.transform().setLocalPosition(at);
  o.transform().setLocalEulerAngles(euler);
  return o;
}

engine::MeshRenderer& box(engine::Scene& s, SceneObject& parent, std::string name, Vec3 at,
                          Vec3 size, const std::shared_ptr<engine::Material>& m) {
  return child(s, parent, std::move(name), at)
      .addComponent<engine::MeshRenderer>(Mesh::box(size), m);
}

// --- door and wiper poses ---
//
// Poses read how far a part already is, so entering a state never snaps a part across: a door
// that starts closed stays closed through the closing state's first pass, and wipers stopped
// mid-sweep fall back from wherever they were.

constexpr float kDoorTime = 1.2f;    // seconds to open or close, well inside the button lock-out
constexpr float kLeafSlide = 0.55f;  // metres each passenger-door leaf slides along the body
constexpr float kLeafOut = 0.12f;    // metres it steps out of the body
constexpr float kCabDoorAngle = 75.0f;
constexpr float kWiperArc = 95.0f;  // degrees of one sweep
constexpr float kWiperPass = 1.4f;  // seconds for one sweep there and back

// A passenger door's leaves are its children: they step out of the body and slide apart, leaf 0
// forwards and leaf 1 backwards, both in proportion to how open the door is.
void placeLeaves(engine::Transform& door, float open) {
  for (int i = 0; i < door.childCount(); ++i) {
    const float side = i == 0 ? 1.0f : -1.0f;
    door.child(i).setLocalPosition({open * kLeafOut, 0.0f, side * (0.275f + open * kLeafSlide)});
  }
}
float passengerDoorOpenness(engine::Transform& door) {
  return door.childCount() > 0 ? engine::clamp01(door.child(0).localPosition().x / kLeafOut) : 0.0f;
}

float signedAngle(float deg) {
  return deg > 180.0f ? deg - 360.0f : deg;
}

// The cab door swings outwards about its front hinge; the hinge's child is the leaf.
float cabDoorOpenness(engine::Transform& hinge) {
  return engine::clamp01(signedAngle(hinge.localEulerAngles().y) / kCabDoorAngle);
}
void placeCabDoor(engine::Transform& hinge, float open) {
  hinge.setLocalEulerAngles({0.0f, open * kCabDoorAngle, 0.0f});
}

std::shared_ptr<const engine::AnimatorController> passengerDoorController() {
  engine::AnimState closed{"Kapali", kDoorTime, false, [](engine::Transform& door, float t) {
                             placeLeaves(door, std::min(passengerDoorOpenness(door), 1.0f - t));
                           }};
  engine::AnimState open{"Acik", kDoorTime, false, [](engine::Transform& door, float t) {
                           placeLeaves(door, std::max(passengerDoorOpenness(door), t));
                         }};
  return engine::AnimatorController::makeToggle("passenger door", "SagAcKapat", closed, open);
}

std::shared_ptr<const engine::AnimatorController> cabDoorController() {
  engine::AnimState closed{"Kapali", kDoorTime, false, [](engine::Transform& hinge, float t) {
                             placeCabDoor(hinge, std::min(cabDoorOpenness(hinge), 1.0f - t));
                           }};
  engine::AnimState open{"Acik", kDoorTime, false, [](engine::Transform& hinge, float t) {
                           placeCabDoor(hinge, std::max(cabDoorOpenness(hinge), t));
                         }};
  return engine::AnimatorController::makeToggle("cab door", "SolAcKapat", closed, open);
}

// Wiper arms are the children of the wiper object; 0 is parked flat along the screen's foot.
float wiperAngle(engine::Transform& wipers) {
  return wipers.childCount() > 0 ? signedAngle(wipers.child(0).localEulerAngles().z) : 0.0f;
}
void placeWipers(engine::Transform& wipers, float angle) {
  for (int i = 0; i < wipers.childCount(); ++i)
    wipers.child(i).setLocalEulerAngles({0.0f, 0.0f, angle});
}

std::shared_ptr<const engine::AnimatorController> wiperController() {
  engine::AnimState parked{"Park", 0.5f, false, [](engine::Transform& w, float t) {
                             placeWipers(w, std::min(wiperAngle(w), kWiperArc * (1.0f - t)));
                           }};
  engine::AnimState sweeping{
      "Calisiyor", kWiperPass, true, [](engine::Transform& w, float t) {
        placeWipers(w, kWiperArc * 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * t)));
      }};
  return engine::AnimatorController::makeToggle("wipers", "silecekackapat", parked, sweeping);
}

}  // namespace

BusKit BusKit::make() {
  BusKit k;
  k.paint = material("BusRenk", {0.85f, 0.85f, 0.85f, 1.0f});
  k.discam = glass("Discam", {0.0f, 0.0f, 0.0f, 0.7058824f});
  k.discamSilecek = glass("Discamsilecek", {0.0f, 0.0f, 0.0f, 0.7058824f});
  k.iccam = glass("Iccam", {0.0f, 0.0f, 0.0f, 0.3137255f});
  k.iccamSilecek = glass("Iccamsilecek", {0.0f, 0.0f, 0.0f, 0.3137255f});
  k.brakelightOn = material("brakelightOn", {1.0f, 0.08f, 0.05f, 1.0f}, false);
  k.brakelightOn->emission = {1.2f, 0.1f, 0.05f, 1.0f};
  k.brakelightOff = material("brakelightOff", {0.35f, 0.05f, 0.04f, 1.0f});
  k.headlightOn = material("headlightOn", {1.0f, 0.97f, 0.85f, 1.0f}, false);
  k.headlightOn->emission = {1.5f, 1.45f, 1.2f, 1.0f};
  k.headlightOff = material("headlightOff", {0.7f, 0.72f, 0.75f, 1.0f});
  // Lit indicators pulse through their emission, written every physics step.
  k.lrsignalOn = material("lrsignalOn", {1.0f, 0.6f, 0.05f, 1.0f});
  k.lrsignalOff = material("lrsignalOff", {0.45f, 0.3f, 0.08f, 1.0f});
  k.sideGlass = glass("YanCam", {0.05f, 0.07f, 0.1f, 0.8f});
  k.trim = material("Trim", {0.12f, 0.12f, 0.13f, 1.0f});
  k.tyre = material("Lastik", {0.08f, 0.08f, 0.08f, 1.0f});
  k.interior = material("IcMekan", {0.35f, 0.36f, 0.38f, 1.0f});
  k.seat = material("Koltuk", {0.15f, 0.25f, 0.55f, 1.0f});
  k.signBoard = material("Tabela", {0.02f, 0.02f, 0.02f, 1.0f});
  k.driver = material("Sofor", {0.25f, 0.3f, 0.4f, 1.0f});
  k.needle = material("Ibre", {1.0f, 0.95f, 0.9f, 1.0f}, false);
  k.lining = material("IcKaplama", {0.74f, 0.74f, 0.7f, 1.0f});
  k.innerGlass = glass("IcCam", {0.45f, 0.55f, 0.6f, 0.16f});
  k.clips = makeBusClips();
  return k;
}

SimpleCarController& buildBus(engine::Scene& s, int number, const BusTuning& t, const BusKit& kit,
                              CameraFollow& camera, Vec3 position) {
  const float width = t.size.x, height = t.size.y, length = t.size.z;
  const float halfW = width * 0.5f, front = length * 0.5f, rear = -length * 0.5f;
  const float floorY = kFloorHeight;

  SceneObject& bus = s.createObject("Bus" + std::to_string(number));
  bus.setTag("Player");
  bus.transform().setPosition(position);

  engine::RigidBodySettings rb;
  rb.mass = t.mass;
  rb.airDrag = t.airDrag;
  bus.addComponent<engine::RigidBody>(rb);
  // The body box starts at the floor, well above kerb height, so kerbs meet the wheels only.
  engine::BoxColliderSettings body;
  body.center = {0.0f, floorY + (height - floorY) * 0.5f, 0.0f};
  body.size = {width, height - floorY, length};
  const Articulation joint = articulationOf(t);
  if (joint.articulated) {  // the front section's body ends at its bodywork; the rear has its own
    body.center.z = (front + joint.frontEnd) * 0.5f;
    body.size.z = front - joint.frontEnd;
  }
  bus.addComponent<engine::BoxCollider>(body);

  auto& audio = bus.addComponent<PlayerAudio>();
  const BusClips& clips = kit.clips;
  audio.busSound = clips.busSound;
  audio.busEngine = clips.busEngine;
  audio.busHorn = clips.busHorn;
  audio.busDoor = clips.busDoor;
  audio.busSignal = clips.busSignal;
  audio.busWiper = clips.busWiper;
  audio.busSwitch = clips.busSwitch;
  audio.busVentil1 = clips.busVentil1;
  audio.busVentil2 = clips.busVentil2;
  audio.rainSound = clips.rainSound;
  audio.checkSound = clips.checkSound;
  audio.successSound = clips.successSound;

  auto& c = bus.addComponent<SimpleCarController>();
  c.maxTorque = t.maxTorque;
  c.cofmass = t.centerOfMass;
  c.distance = t.cameraDistance;

  // --- body shell: paint below and above the window band, glass between ---
  SceneObject& shell = child(s, bus, "Kasa");
  const float beltY = 1.15f, roofY = height - 0.3f;
  // Passenger doors on the kerb side: ahead of the front axle and between each pair of axles.
  const float frontDoorZ = front - 0.8f;
  std::vector<float> doorZ;
  for (size_t i = 0; i + 1 < t.axles.size(); ++i)
    doorZ.push_back((t.axles[i].z + t.axles[i + 1].z) * 0.5f - 0.3f);
  // The authored shell when its model loads; otherwise a plain one of panels.
  if (!addBusBody(s, shell, number, kit)) {
    // The lower body is a shell of panels, not a solid block, so the seats and the riders on them
    // show through the windows; the kerb-side panel leaves the door openings free.
    {
      const float h = beltY - floorY, y = (floorY + beltY) * 0.5f, skin = 0.06f;
      box(s, shell, "AltSol", {-halfW + skin * 0.5f, y, 0}, {skin, h, length}, kit.paint);
      box(s, shell, "AltOn", {0, y, front - skin * 0.5f}, {width, h, skin}, kit.paint);
      box(s, shell, "AltArka", {0, y, rear + skin * 0.5f}, {width, h, skin}, kit.paint);
      std::vector<float> openings = doorZ;
      openings.push_back(frontDoorZ);
      std::sort(openings.begin(), openings.end());
      const float halfOpening = 0.56f;
      float from = rear;
      int n = 0;
      auto panel = [&](float z0, float z1) {
        if (z1 - z0 > 0.01f)
          box(s, shell, "AltSag" + std::to_string(n++), {halfW - skin * 0.5f, y, (z0 + z1) * 0.5f},
              {skin, h, z1 - z0}, kit.paint);
      };
      for (float z : openings) {
        panel(from, z - halfOpening);
        from = z + halfOpening;
      }
      panel(from, front);
    }
    box(s, shell, "Tavan", {0, (roofY + height) * 0.5f, 0}, {width, height - roofY, length},
        kit.paint);
    // Between belt and roof: glass down the sides, painted corner posts front and rear.
    const float bandH = roofY - beltY, bandY = (beltY + roofY) * 0.5f;
    box(s, shell, "YanCamlar", {0, bandY, 0}, {width - 0.02f, bandH, length - 0.8f}, kit.sideGlass);
    for (float side : {-1.0f, 1.0f})
      box(s, shell, side < 0 ? "OnDirekSol" : "OnDirekSag",
          {side * (halfW - 0.05f), bandY, front - 0.2f}, {0.1f, bandH, 0.4f}, kit.paint);
    box(s, shell, "ArkaDirek", {0, bandY, rear + 0.2f}, {width, bandH, 0.4f}, kit.paint);
    box(s, shell, "ArkaCam", {0, bandY + 0.2f, rear - 0.01f}, {width - 0.5f, bandH - 0.4f, 0.02f},
        kit.sideGlass);
  }
  lineShell(s, shell, kit);
  box(s, shell, "OnTampon", {0, floorY + 0.15f, front + 0.05f}, {width, 0.3f, 0.12f}, kit.trim);
  box(s, shell, "ArkaTampon", {0, floorY + 0.15f, rear - 0.05f}, {width, 0.3f, 0.12f}, kit.trim);
  box(s, shell, "Zemin", {0, floorY + 0.01f, 0}, {width - 0.1f, 0.02f, length - 0.2f},
      kit.interior);

  // --- windscreen: the swept lower part and the band above it, each as a pane seen only from
  // outside and one seen only from inside, so each view looks through one tint ---
  const float screenW = width - 0.2f, sweepTop = roofY - 0.45f;
  const float sweepH = sweepTop - beltY, topH = roofY - sweepTop;
  auto pane = [&](const char* name, float y, float h, float z, bool outward,
                  const std::shared_ptr<engine::Material>& m) {
    child(s, bus, name, {0, y, z}, {outward ? 90.0f : -90.0f, 0, 0})
        .addComponent<engine::MeshRenderer>(Mesh::plane(screenW, h), m);
  };
  pane("Discam", sweepTop + topH * 0.5f, topH, front + 0.015f, true, kit.discam);
  pane("DiscamSilecek", beltY + sweepH * 0.5f, sweepH, front + 0.015f, true, kit.discamSilecek);
  pane("Iccam", sweepTop + topH * 0.5f, topH, front - 0.03f, false, kit.iccam);
  pane("IccamSilecek", beltY + sweepH * 0.5f, sweepH, front - 0.03f, false, kit.iccamSilecek);

  // --- lamps ---
  auto lamp = [&](const char* name, Vec3 at, Vec3 size,
                  const std::shared_ptr<engine::Material>& off) {
    return &box(s, bus, name, at, size, off);
  };
  const Vec3 headSize{0.35f, 0.2f, 0.04f}, smallSize{0.16f, 0.14f, 0.04f};
  const float lampY = floorY + 0.45f;
  c.onFarlar = {
      lamp("OnFarSol", {-halfW + 0.35f, lampY, front + 0.02f}, headSize, kit.headlightOff),
      lamp("OnFarSag", {halfW - 0.35f, lampY, front + 0.02f}, headSize, kit.headlightOff)};
  c.arkaFarlar = {
      lamp("StopSol", {-halfW + 0.25f, lampY + 0.3f, rear - 0.02f}, smallSize, kit.brakelightOff),
      lamp("StopSag", {halfW - 0.25f, lampY + 0.3f, rear - 0.02f}, smallSize, kit.brakelightOff)};
  c.geriSinyal = {
      lamp("GeriSol", {-halfW + 0.25f, lampY, rear - 0.02f}, smallSize, kit.headlightOff),
      lamp("GeriSag", {halfW - 0.25f, lampY, rear - 0.02f}, smallSize, kit.headlightOff)};
  const Vec3 sideSize{0.04f, 0.1f, 0.2f};
  c.solSinyal = {
      lamp("SinyalOnSol", {-halfW + 0.1f, lampY, front + 0.02f}, smallSize, kit.lrsignalOff),
      lamp("SinyalArkaSol", {-halfW + 0.25f, lampY + 0.55f, rear - 0.02f}, smallSize,
           kit.lrsignalOff),
      lamp("SinyalYanSol", {-halfW - 0.02f, lampY, front - 2.0f}, sideSize, kit.lrsignalOff)};
  c.sagSinyal = {
      lamp("SinyalOnSag", {halfW - 0.1f, lampY, front + 0.02f}, smallSize, kit.lrsignalOff),
      lamp("SinyalArkaSag", {halfW - 0.25f, lampY + 0.55f, rear - 0.02f}, smallSize,
           kit.lrsignalOff),
      lamp("SinyalYanSag", {halfW + 0.02f, lampY, front - 2.0f}, sideSize, kit.lrsignalOff)};
  const Vec3 reach{halfW, 0.0f, front};
  for (auto* l : c.onFarlar) addLampHalos(l->object(), kHeadlampHalo, bus.transform(), reach);
  for (const auto* group : {&c.arkaFarlar, &c.geriSinyal})
    for (auto* l : *group) addLampHalos(l->object(), kTailLampHalo, bus.transform(), reach);
  for (const auto* group : {&c.solSinyal, &c.sagSinyal})
    for (auto* l : *group) addLampHalos(l->object(), kIndicatorHalo, bus.transform(), reach);
  c.brakelightOn = kit.brakelightOn;
  c.brakelightOff = kit.brakelightOff;
  c.headlightOn = kit.headlightOn;
  c.headlightOff = kit.headlightOff;
  c.lrsignalOn = kit.lrsignalOn;
  c.lrsignalOff = kit.lrsignalOff;

  auto& beam =
      child(s, bus, "OnIsik", {0, lampY, front + 0.1f}, {8, 0, 0}).addComponent<engine::Light>();
  beam.type = engine::LightType::Spot;
  beam.color = {1.0f, 0.96f, 0.85f, 1.0f};
  beam.range = 45.0f;
  beam.spotAngle = 70.0f;
  beam.intensity = 0.0f;
  c.OnIsik = &beam;

  // --- wheels: mounts placed so the body rests with its origin about on the road ---
  const float wheelCount = 2.0f * static_cast<float>(t.axles.size());
  const float sag = engine::clampf(t.mass * 9.81f / wheelCount / t.wheel.suspensionStiffness, 0.0f,
                                   t.wheel.suspensionRestLength * 0.8f);
  const float mountY = t.wheel.radius + t.wheel.suspensionRestLength - sag;
  auto tyreMesh = Mesh::wheel(t.wheel.radius, 0.3f, 20);
  for (size_t i = 0; i < t.axles.size(); ++i) {
    const AxleTuning& a = t.axles[i];
    auto wheel = [&](const char* side, float x) {
      SceneObject& w = child(s, bus, "Teker" + std::to_string(i) + side, {x, mountY, a.z});
      auto& wc = w.addComponent<engine::Wheel>(t.wheel);
      // The visual wheel is the wheel object's first child: the drive loop poses it.
      child(s, w, "Gorsel").addComponent<engine::MeshRenderer>(tyreMesh, kit.tyre);
      return &wc;
    };
    AxleInfo info;
    info.leftWheel = wheel("Sol", -t.track * 0.5f);
    info.rightWheel = wheel("Sag", t.track * 0.5f);
    info.steering = a.steering;
    info.motor = a.motor;
    info.brake = a.brake;
    c.axleInfos.push_back(info);
  }

  // --- cab: dashboard needles, steering wheel, driver, the driver's camera point ---
  const float cabX = -halfW + 0.65f;
  SceneObject& cab = child(s, bus, "Kabin", {cabX, floorY, front - 0.5f});
  box(s, cab, "Konsol", {0.35f, 0.45f, 0.1f}, {1.3f, 0.9f, 0.5f}, kit.trim);
  buildDashboard(s, cab, c);
  SceneObject& column = child(s, cab, "DireksiyonMili", {0, 0.95f, -0.45f}, {-30, 0, 0});
  SceneObject& steer = child(s, column, "Direksiyon");
  steer.addComponent<engine::MeshRenderer>(Mesh::cylinder(0.25f, 0.04f, 24), kit.trim);
  box(s, steer, "Kol", {0, 0.025f, 0}, {0.48f, 0.02f, 0.05f}, kit.interior);
  c.direksiyon = &steer;

  SceneObject& sofor = child(s, bus, "Sofor", {cabX, floorY, front - 1.35f});
  sofor.addComponent<engine::MeshRenderer>(Mesh::person(1.7f), kit.driver);
  c.sofor = &sofor;

  // --- camera points: the chase pivot over the middle, the driver's eye inside ---
  c.target = &child(s, bus, "KameraHedef", {0, 2.5f, 0}).transform();
  c.distarget = &child(s, bus, "DisHedef", {0, 2.5f, 0}).transform();
  c.ictarget = &child(s, bus, "IcHedef", {cabX, floorY + 1.45f, front - 1.25f}).transform();

  // --- doors: kerb-side passenger doors between the axles and ahead of the front one, the
  // driver's own door on the left ---
  auto passengerDoors = passengerDoorController();
  // Leaf meshes stand on the door's foot, so the door object sits at floor level.
  const float leafH = roofY - floorY - 0.1f;
  auto leafMesh = Mesh::box({0.05f, leafH, 0.54f});
  for (Vec3& p : leafMesh->positions) p.y += leafH * 0.5f;
  auto door = [&](const std::string& name, float z) {
    SceneObject& d = child(s, bus, name, {halfW - 0.02f, floorY, z});
    child(s, d, "OnKanat").addComponent<engine::MeshRenderer>(leafMesh, kit.sideGlass);
    child(s, d, "ArkaKanat").addComponent<engine::MeshRenderer>(leafMesh, kit.sideGlass);
    placeLeaves(d.transform(), 0.0f);
    return &d.addComponent<engine::Animator>(passengerDoors);
  };
  c.sagkapilar.push_back(door("KapiOn", frontDoorZ));
  for (size_t i = 0; i < doorZ.size(); ++i) {
    c.sagkapilar.push_back(door("KapiOrta" + std::to_string(i), doorZ[i]));
  }

  SceneObject& hinge = child(s, bus, "SoforKapisi", {-halfW - 0.02f, floorY + 0.3f, front - 0.9f});
  box(s, hinge, "Kanat", {0, 0.8f, -0.35f}, {0.04f, 1.6f, 0.7f}, kit.paint);
  c.solkapilar.push_back(&hinge.addComponent<engine::Animator>(cabDoorController()));

  // Passengers board by the door nearest the bus's middle: they start walking only while the
  // bus's origin is within 5 m, so both waypoints must lie well inside that reach. The step
  // inside lands in the door's free floor, clear of the seats.
  float boardZ = frontDoorZ;
  for (float z : doorZ)
    if (std::fabs(z) < std::fabs(boardZ)) boardZ = z;
  c.YolcuHedef = {&child(s, bus, "KapiDisi", {halfW + 0.7f, 0.0f, boardZ}).transform(),
                  &child(s, bus, "KapiIci", {halfW - 0.6f, floorY, boardZ}).transform()};

  // --- wipers: two arms pivoting at the foot of the swept glass ---
  SceneObject& wipers = child(s, bus, "Silecekler", {0, beltY + 0.05f, front + 0.04f});
  for (int i = 0; i < 2; ++i) {
    SceneObject& arm =
        child(s, wipers, i == 0 ? "SolKol" : "SagKol", {i == 0 ? -screenW * 0.45f : 0.05f, 0, 0});
    box(s, arm, "Lastik", {screenW * 0.2f, 0, 0}, {screenW * 0.4f, 0.03f, 0.02f}, kit.trim);
  }
  c.Silecekler = &wipers.addComponent<engine::Animator>(wiperController());

  // --- seats: pairs either side of the aisle from behind the front door back, front first,
  // leaving the kerb side of each middle door free; rows close up when a tuning asks for more
  // seats than fit at a comfortable pitch ---
  const float seatFront = frontDoorZ - 1.0f, seatRear = rear + 0.7f;
  const float seatX[] = {-halfW + 0.4f, -halfW + 0.85f, halfW - 0.85f, halfW - 0.4f};
  std::vector<Vec3> places;
  for (float pitch = 0.8f; pitch > 0.44f && static_cast<int>(places.size()) < t.capacity;
       pitch -= 0.05f) {
    places.clear();
    for (float z = seatFront; z >= seatRear; z -= pitch)
      for (int col = 0; col < 4; ++col) {
        const bool kerbSide = col >= 2;
        const bool atDoor = std::any_of(doorZ.begin(), doorZ.end(),
                                        [&](float d) { return std::fabs(z - d) < 0.85f; });
        if (!(kerbSide && atDoor)) places.push_back({seatX[col], floorY, z});
      }
  }
  if (static_cast<int>(places.size()) < t.capacity)
    engine::log("bus " + std::to_string(number) + ": " + std::to_string(t.capacity) +
                " seats do not fit in " + std::to_string(length) + " m; some share a place");
  SceneObject& seats = child(s, bus, "Koltuklar");
  auto seatMesh = Mesh::box({0.42f, 0.45f, 0.42f});
  auto backMesh = Mesh::box({0.42f, 0.5f, 0.06f});
  for (int n = 0; n < t.capacity; ++n) {
    const Vec3 at =
        places.empty() ? Vec3(0, floorY, 0) : places[static_cast<size_t>(n) % places.size()];
    SceneObject& seat = child(s, seats, "Koltuk" + std::to_string(n), at);
    child(s, seat, "Minder", {0, 0.225f, 0}).addComponent<engine::MeshRenderer>(seatMesh, kit.seat);
    child(s, seat, "Sirt", {0, 0.7f, -0.2f}).addComponent<engine::MeshRenderer>(backMesh, kit.seat);
    c.Koltuk.push_back(&seat.transform());
  }

  // --- destination signs: front, kerb side and rear; the line writes them ---
  auto sign = [&](const char* name, Vec3 at, float yaw, float boardWidth) {
    SceneObject& board = child(s, bus, name, at, {0, yaw, 0});
    box(s, board, "Pano", {0, 0, 0.02f}, {boardWidth, 0.3f, 0.02f}, kit.signBoard);
    auto& text = child(s, board, "Yazi").addComponent<engine::WorldText>();
    text.color = {1.0f, 0.7f, 0.1f, 1.0f};
    text.size = 0.22f;
    c.hatText.push_back(&text);
    addSignHalo(board, boardWidth, kit.signGlow, text.color);
  };
  sign("OnTabela", {0, height - 0.16f, front + 0.04f}, 180.0f, width - 0.4f);
  sign("YanTabela", {halfW + 0.04f, height - 0.16f, front - 2.6f}, -90.0f, 1.6f);
  sign("ArkaTabela", {0, height - 0.16f, rear - 0.04f}, 0.0f, 1.2f);

  // --- rain around the camera, carried with the bus; the setup switches it on in rain ---
  SceneObject& rain = child(s, bus, "Yagmur");
  auto& drops = rain.addComponent<engine::Rain>();
  drops.shelter = &bus.transform();  // dry inside the body
  drops.shelterCentre = body.center;
  drops.shelterSize = body.size + Vec3(0.1f);
  rain.setActive(false);
  c.rainObj = &rain;

  if (joint.articulated) splitIntoSections(s, bus, t, kit, joint);
  buildOverlay(s, bus, c, t, camera, storedButtonScale(s));
  bus.setActive(false);
  return c;
}

}  // namespace content
