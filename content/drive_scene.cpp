#include "content/drive_scene.h"

#include <string>

#include "content/bus.h"
#include "content/gamepad_controls.h"
#include "content/keyboard_controls.h"
#include "content/lines.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace content {

using engine::Color;
using engine::Mesh;
using engine::SceneObject;
using engine::Vec3;
using MaterialRef = std::shared_ptr<engine::Material>;

namespace {

constexpr float kRoadHalfLength = 200.0f;  // the main road runs north-south, z -200..200
constexpr float kRoadHalfWidth = 5.0f;     // two 3.5 m lanes and their shoulders
constexpr float kCrossZ = 50.0f;           // where the cross street meets it
constexpr float kCrossHalfLength = 100.0f;
constexpr float kSidewalkWidth = 4.0f;
constexpr float kKerbHeight = 0.15f;

MaterialRef lit(const char* name, Color c) {
  return engine::makeMaterial(name, c);
}

MaterialRef glow(const char* name, Color c) {
  auto m = engine::makeMaterial(name, c);
  m->lit = false;
  m->blend = engine::Blend::Transparent;
  return m;
}

MaterialRef sky(const char* name, Color zenith, Color horizon) {
  auto m = engine::makeMaterial(name, zenith);
  m->horizon = horizon;
  m->lit = false;
  return m;
}

SceneObject& place(engine::Scene& s, SceneObject* parent, std::string name, Vec3 at,
                   Vec3 euler = Vec3(0)) {
  SceneObject& o = s.createObject(std::move(name), parent);
  o.transform().setLocalPosition(at);
  o.transform().setLocalEulerAngles(euler);
  return o;
}

// A flat painted patch lying on the road, `y` above it to stay clear of the surface below.
void patch(engine::Scene& s, SceneObject& parent, std::string name, Vec3 centre, float width,
           float depth, const MaterialRef& m) {
  place(s, &parent, std::move(name), centre)
      .addComponent<engine::MeshRenderer>(Mesh::plane(width, depth), m);
}

// A static solid box: mesh and collider of the same size, standing on `base`.
SceneObject& block(engine::Scene& s, SceneObject& parent, std::string name, Vec3 base, Vec3 size,
                   const MaterialRef& m, float yaw = 0.0f) {
  SceneObject& o = place(s, &parent, std::move(name), base, {0, yaw, 0});
  engine::BoxColliderSettings bc;
  bc.center = {0, size.y * 0.5f, 0};
  bc.size = size;
  o.addComponent<engine::BoxCollider>(bc);
  place(s, &o, "Gorsel", {0, size.y * 0.5f, 0})
      .addComponent<engine::MeshRenderer>(Mesh::box(size), m);
  return o;
}

struct Palette {
  MaterialRef grass, asphalt, paint, kerb, sidewalk, concrete, pole, housing, car, carGlass;
  MaterialRef buildings[4];
};

void buildRoads(engine::Scene& s, const Palette& p) {
  SceneObject& ground = place(s, nullptr, "Zemin", {0, 0, 0});
  ground.addComponent<engine::PlaneCollider>();
  ground.addComponent<engine::MeshRenderer>(Mesh::plane(800.0f, 800.0f), p.grass);

  SceneObject& roads = place(s, nullptr, "Yollar", {0, 0, 0});
  patch(s, roads, "AnaYol", {0, 0.01f, 0}, 2 * kRoadHalfWidth, 2 * kRoadHalfLength, p.asphalt);
  patch(s, roads, "AraYol", {0, 0.011f, kCrossZ}, 2 * kCrossHalfLength, 2 * kRoadHalfWidth,
        p.asphalt);

  // Markings: a dashed centre line, solid edge lines, a stop line and a zebra before the
  // junction, so the road reads as one from the driver's seat.
  SceneObject& marks = place(s, &roads, "Cizgiler", {0, 0, 0});
  int dash = 0;
  for (float z = -kRoadHalfLength + 2.0f; z < kRoadHalfLength; z += 9.0f) {
    if (z > kCrossZ - kRoadHalfWidth - 2.0f && z < kCrossZ + kRoadHalfWidth + 1.0f) continue;
    patch(s, marks, "Orta" + std::to_string(dash++), {0, 0.02f, z + 1.5f}, 0.15f, 3.0f, p.paint);
  }
  for (float side : {-1.0f, 1.0f}) {
    const float x = side * (kRoadHalfWidth - 0.4f);
    const float southLen = kCrossZ - kRoadHalfWidth + kRoadHalfLength;
    const float northLen = kRoadHalfLength - kCrossZ - kRoadHalfWidth;
    const char* tag = side < 0 ? "Sol" : "Sag";
    patch(s, marks, std::string("KenarGuney") + tag, {x, 0.02f, -kRoadHalfLength + southLen * 0.5f},
          0.15f, southLen, p.paint);
    patch(s, marks, std::string("KenarKuzey") + tag, {x, 0.02f, kRoadHalfLength - northLen * 0.5f},
          0.15f, northLen, p.paint);
  }
  patch(s, marks, "DurCizgisi", {kRoadHalfWidth * 0.5f, 0.02f, kCrossZ - kRoadHalfWidth - 4.0f},
        kRoadHalfWidth, 0.4f, p.paint);
  for (int i = 0; i < 7; ++i)
    patch(s, marks, "Zebra" + std::to_string(i),
          {-kRoadHalfWidth + 0.9f + 1.4f * static_cast<float>(i), 0.02f,
           kCrossZ - kRoadHalfWidth - 1.8f},
          0.6f, 3.0f, p.paint);
  for (float x = -kCrossHalfLength + 3.0f; x < kCrossHalfLength; x += 9.0f)
    if (x < -kRoadHalfWidth - 2.0f || x > kRoadHalfWidth + 1.0f)
      patch(s, marks, "AraOrta" + std::to_string(dash++), {x + 1.5f, 0.021f, kCrossZ}, 3.0f, 0.15f,
            p.paint);

  // Raised pavements with kerbs along both roads, open at the junction.
  SceneObject& walks = place(s, nullptr, "Kaldirimlar", {0, 0, 0});
  const float walkX = kRoadHalfWidth + kSidewalkWidth * 0.5f;
  const float southLen = kCrossZ - kRoadHalfWidth + kRoadHalfLength;
  const float northLen = kRoadHalfLength - kCrossZ - kRoadHalfWidth;
  int n = 0;
  for (float side : {-1.0f, 1.0f}) {
    block(s, walks, "Kaldirim" + std::to_string(n++),
          {side * walkX, 0, -kRoadHalfLength + southLen * 0.5f},
          {kSidewalkWidth, kKerbHeight, southLen}, p.sidewalk);
    block(s, walks, "Kaldirim" + std::to_string(n++),
          {side * walkX, 0, kRoadHalfLength - northLen * 0.5f},
          {kSidewalkWidth, kKerbHeight, northLen}, p.sidewalk);
    const float crossLen = kCrossHalfLength - kRoadHalfWidth - kSidewalkWidth;
    for (float end : {-1.0f, 1.0f})
      block(s, walks, "Kaldirim" + std::to_string(n++),
            {end * (kCrossHalfLength - crossLen * 0.5f), 0, kCrossZ + side * walkX},
            {crossLen, kKerbHeight, kSidewalkWidth}, p.sidewalk, 0.0f);
  }
}

// Street lamps down both sides of the main road. The two kinds wear the two glow materials the
// setup lights at night; by day their glow is fully transparent and only the housings show.
void buildLamps(engine::Scene& s, const Palette& p, const MaterialRef& glow1,
                const MaterialRef& glow2) {
  SceneObject& lamps = place(s, nullptr, "SokakLambalari", {0, 0, 0});
  auto pole = Mesh::cylinder(0.09f, 7.0f, 10);
  auto arm = Mesh::box({1.8f, 0.1f, 0.12f});
  auto head = Mesh::box({0.7f, 0.18f, 0.35f});
  auto lens = Mesh::box({0.8f, 0.06f, 0.4f});
  // The patch of road each lamp lights, in the same glow: it shows only when the glow does.
  auto pool = Mesh::cylinder(3.5f, 0.01f, 24);
  int n = 0;
  for (float z = -kRoadHalfLength + 10.0f; z < kRoadHalfLength; z += 30.0f) {
    if (z > kCrossZ - 12.0f && z < kCrossZ + 12.0f) continue;
    for (float side : {-1.0f, 1.0f}) {
      const bool kind2 = side < 0;
      SceneObject& lamp =
          place(s, &lamps, "Lamba" + std::to_string(n++),
                {side * (kRoadHalfWidth + 0.8f), kKerbHeight, z}, {0, side < 0 ? 0.0f : 180.0f, 0});
      place(s, &lamp, "Direk", {0, 3.5f, 0}).addComponent<engine::MeshRenderer>(pole, p.pole);
      // The arm reaches over the road: towards +x on the west side, -x on the east.
      place(s, &lamp, "Kol", {0.85f, 6.95f, 0}).addComponent<engine::MeshRenderer>(arm, p.pole);
      place(s, &lamp, "Kafa", {1.6f, 6.85f, 0}).addComponent<engine::MeshRenderer>(head, p.housing);
      const MaterialRef& light = kind2 ? glow2 : glow1;
      place(s, &lamp, "Isik", {1.6f, 6.74f, 0}).addComponent<engine::MeshRenderer>(lens, light);
      place(s, &lamp, "IsikHavuzu", {1.6f, 0.03f - kKerbHeight, 0})
          .addComponent<engine::MeshRenderer>(pool, light);
      if (kind2) {
        // The second kind carries a lower lantern over the pavement as well.
        place(s, &lamp, "Fener", {-0.3f, 4.2f, 0})
            .addComponent<engine::MeshRenderer>(Mesh::sphere(0.25f, 12, 6), glow2);
      }
    }
  }
}

// A parked car: a solid obstacle whose lamps wear the vehicles' glow material.
void parkedCar(engine::Scene& s, SceneObject& parent, const Palette& p, const MaterialRef& carGlow,
               std::string name, Vec3 at, float yaw, const MaterialRef& paint) {
  SceneObject& car = block(s, parent, std::move(name), at, {1.8f, 0.9f, 4.3f}, paint, yaw);
  place(s, &car, "Kabin", {0, 1.25f, -0.2f})
      .addComponent<engine::MeshRenderer>(Mesh::box({1.6f, 0.65f, 2.2f}), p.carGlass);
  for (float side : {-1.0f, 1.0f}) {
    place(s, &car, side < 0 ? "FarSol" : "FarSag", {side * 0.6f, 0.6f, 2.16f})
        .addComponent<engine::MeshRenderer>(Mesh::box({0.3f, 0.14f, 0.04f}), carGlow);
    place(s, &car, side < 0 ? "StopSol" : "StopSag", {side * 0.65f, 0.65f, -2.16f})
        .addComponent<engine::MeshRenderer>(Mesh::box({0.25f, 0.14f, 0.04f}), carGlow);
  }
}

void buildObstacles(engine::Scene& s, const Palette& p, const MaterialRef& carGlow) {
  SceneObject& things = place(s, nullptr, "Engeller", {0, 0, 0});
  // Concrete barriers closing the west end of the cross street.
  for (int i = 0; i < 4; ++i)
    block(s, things, "Bariyer" + std::to_string(i),
          {-kCrossHalfLength + 4.0f, 0, kCrossZ - 3.6f + 2.4f * static_cast<float>(i)},
          {0.6f, 0.9f, 2.2f}, p.concrete);
  // Cars parked along the cross street's eastbound kerb.
  parkedCar(s, things, p, carGlow, "ParkArac0", {24.0f, 0, kCrossZ - 3.6f}, 90.0f, p.car);
  parkedCar(s, things, p, carGlow, "ParkArac1", {31.0f, 0, kCrossZ - 3.6f}, 90.0f, p.buildings[1]);
  parkedCar(s, things, p, carGlow, "ParkArac2", {-40.0f, 0, kCrossZ + 3.6f}, -90.0f, p.car);
  // A loading bay with crates beyond the junction, off the carriageway.
  block(s, things, "Kasa0", {8.2f, kKerbHeight, 95.0f}, {1.2f, 1.2f, 1.2f}, p.housing);
  block(s, things, "Kasa1", {8.3f, kKerbHeight, 96.6f}, {1.2f, 1.0f, 1.2f}, p.housing, 15.0f);

  // Town blocks behind the pavements, so the road has something to run between.
  SceneObject& town = place(s, nullptr, "Binalar", {0, 0, 0});
  int n = 0;
  for (float z = -kRoadHalfLength + 15.0f; z < kRoadHalfLength; z += 26.0f) {
    if (z > kCrossZ - 16.0f && z < kCrossZ + 16.0f) continue;
    for (float side : {-1.0f, 1.0f}) {
      const float h = 8.0f + static_cast<float>((n * 7) % 5) * 4.0f;
      block(s, town, "Bina" + std::to_string(n), {side * 17.0f, 0, z}, {12.0f, h, 20.0f},
            p.buildings[n % 4]);
      ++n;
    }
  }
}

}  // namespace

void buildDriveScene(engine::Scene& s, const DriveSceneSettings& settings) {
  const BusTunings tunings = loadBusTunings(settings.tuningPath);

  Palette p;
  p.grass = lit("Cimen", {0.28f, 0.42f, 0.2f, 1});
  p.asphalt = lit("Asfalt", {0.18f, 0.18f, 0.19f, 1});
  p.paint = lit("YolBoyasi", {0.92f, 0.92f, 0.88f, 1});
  p.kerb = lit("Bordur", {0.7f, 0.7f, 0.68f, 1});
  p.sidewalk = lit("Kaldirim", {0.55f, 0.54f, 0.52f, 1});
  p.concrete = lit("Beton", {0.75f, 0.74f, 0.7f, 1});
  p.pole = lit("Direk", {0.3f, 0.32f, 0.34f, 1});
  p.housing = lit("Kasa", {0.45f, 0.36f, 0.25f, 1});
  p.car = lit("ArabaBoya", {0.2f, 0.3f, 0.55f, 1});
  p.carGlass = lit("ArabaCam", {0.1f, 0.12f, 0.15f, 1});
  p.buildings[0] = lit("Bina0", {0.78f, 0.72f, 0.62f, 1});
  p.buildings[1] = lit("Bina1", {0.62f, 0.35f, 0.3f, 1});
  p.buildings[2] = lit("Bina2", {0.7f, 0.7f, 0.72f, 1});
  p.buildings[3] = lit("Bina3", {0.85f, 0.8f, 0.55f, 1});

  // Glow materials as authored: the day look (transparent); the setup rewrites them every drive.
  MaterialRef street1 = glow("StreetLightMat", {0.972549f, 0.827451f, 0.49803922f, 0.0f});
  MaterialRef street2 = glow("StreetLightMat2", {0.972549f, 0.827451f, 0.49803922f, 0.0f});
  MaterialRef carLight = glow("CarLightMat", {1.0f, 1.0f, 0.78431374f, 0.0f});

  auto& env = s.system<engine::Environment>();
  env.sky = sky("GunduzGok", {0.32f, 0.52f, 0.85f, 1}, {0.75f, 0.84f, 0.95f, 1});

  buildRoads(s, p);
  buildLamps(s, p, street1, street2);
  buildObstacles(s, p, carLight);

  SceneObject& sunObj = place(s, nullptr, "Gunes", {0, 50, 0}, {120, 160, 0});
  auto& sun = sunObj.addComponent<engine::Light>();
  sun.type = engine::LightType::Directional;
  sun.color = {1.0f, 0.97f, 0.9f, 1.0f};
  sun.intensity = 0.5f;

  // The camera rig. Its defaults suit a slow cinematic drift; a player turning the view with a
  // thumb wants it to answer, and a chase camera that trails by metres loses the bus. The height
  // keeps the low front and side presets above the road even behind the articulated bus.
  SceneObject& camObj = place(s, nullptr, "Kamera", {kStartX, 6.0f, kStartZ - 14.0f});
  auto& cam = camObj.addComponent<engine::Camera>();
  cam.fieldOfView = 60.0f;
  cam.nearClip = 0.1f;
  cam.farClip = 900.0f;
  auto& rig = camObj.addComponent<CameraFollow>();
  rig.rotationSpeed = 60.0f;
  rig.verticalSpeed = 30.0f;
  rig.height = 3.5f;
  rig.smoothFactor = 4.0f;

  SceneObject& hud = s.createObject("Hud");
  hud.addComponent<engine::Canvas>();
  SceneObject& stick = s.createObject("Joystick", &hud);
  stick.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 1.0f}, {-150, -30}, {190, 190}));
  s.createObject("Klavye").addComponent<KeyboardControls>();
  s.createObject("Gamepad").addComponent<GamepadControls>();
  engine::JoystickSettings js;
  js.deadZone = 0.08f;
  stick.addComponent<engine::Joystick>(js);

  BusKit kit = BusKit::make();
  std::vector<SceneObject*> buses;
  for (int i = 0; i < kBusCount; ++i) {
    const BusTuning& t = tunings[static_cast<size_t>(i)];
    SimpleCarController& c = buildBus(s, i, t, kit, rig, {kStartX, 0.05f, kStartZ});
    buses.push_back(&c.object());
  }

  auto& setup = s.createObject("OyunKurulum").addComponent<OyunKurulum>();
  setup.YagmurMat = sky("YagmurMat", {0.42f, 0.45f, 0.5f, 1}, {0.62f, 0.64f, 0.67f, 1});
  setup.GeceMat = sky("GeceMat", {0.01f, 0.02f, 0.06f, 1}, {0.07f, 0.09f, 0.16f, 1});
  setup.StreetLightMat = street1;
  setup.StreetLightMat2 = street2;
  setup.CarLightMat = carLight;
  setup.Discam = kit.discam;
  setup.Discamsilecek = kit.discamSilecek;
  setup.Iccam = kit.iccam;
  setup.Iccamsilecek = kit.iccamSilecek;
  setup.BusRenk = kit.paint;
  setup.DirectLight = &sun;
  setup.Otobusler = buses;
  setup.Hatlar = buildLines(s, builtInLines());
}

}  // namespace content
