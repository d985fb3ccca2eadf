#include "content/drive_scene.h"

#include <string>

#include "content/bus.h"
#include "content/bus_overlay.h"
#include "content/city.h"
#include "content/gamepad_controls.h"
#include "content/keyboard_controls.h"
#include "content/lines.h"
#include "content/traffic.h"
#include "game/KazaTitresimi.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace content {

using engine::Color;
using engine::SceneObject;
using engine::Vec3;
using MaterialRef = std::shared_ptr<engine::Material>;

namespace {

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

}  // namespace

void buildDriveScene(engine::Scene& s, const DriveSceneSettings& settings) {
  const BusTunings tunings = loadBusTunings(settings.tuningPath);

  // Glow materials as authored: the day look (transparent); the setup rewrites them every drive.
  MaterialRef street1 = glow("StreetLightMat", {0.972549f, 0.827451f, 0.49803922f, 0.0f});
  MaterialRef street2 = glow("StreetLightMat2", {0.972549f, 0.827451f, 0.49803922f, 0.0f});
  MaterialRef carLight = glow("CarLightMat", {1.0f, 1.0f, 0.78431374f, 0.0f});

  auto& env = s.system<engine::Environment>();
  env.sky = sky("GunduzGok", {0.32f, 0.52f, 0.85f, 1}, {0.75f, 0.84f, 0.95f, 1});
  // A haze of the sky's colour over the distance: the far plane's edge and the city's end stay
  // out of sight, by day, at night and in rain alike.
  env.fog = true;
  env.fogMatchesHorizon = true;
  env.fogDensity = 0.0025f;

  // The city, or bare ground when its level cannot be read (the start-up already refused a
  // broken level file, so this only happens when it changed while the game ran).
  std::shared_ptr<const Level> level = settings.level;
  if (!level) {
    if (auto loaded = loadLevel(settings.levelPath))
      level = std::make_shared<const Level>(std::move(*loaded));
  }
  if (level && settings.cityGeometry) {
    buildCity(s, *level, {street1, street2, carLight});
  } else {
    if (!level) engine::log("drive scene: no city, driving on bare ground");
    place(s, nullptr, "Zemin", {0, 0, 0}).addComponent<engine::PlaneCollider>();
  }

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
  engine::CanvasSettings hudCanvas;
  hudCanvas.referenceSize /= storedButtonScale(s);  // grows with the bus's controls
  hud.addComponent<engine::Canvas>(hudCanvas);
  SceneObject& stick = s.createObject("Joystick", &hud);
  // Left, between the equipment row and the steering wheel: off the bus in the chase view.
  stick.addComponent<engine::UiRect>(
      engine::Layout::at({0.0f, 0.0f}, {30, kTouchGap + kTouchTarget + kTouchGap}, {150, 150}));
  s.createObject("Klavye").addComponent<KeyboardControls>();
  s.createObject("Gamepad").addComponent<GamepadControls>();
  s.createObject("KazaTitresimi").addComponent<KazaTitresimi>();
  engine::JoystickSettings js;
  js.deadZone = 0.08f;
  stick.addComponent<engine::Joystick>(js);

  BusKit kit = BusKit::make();
  kit.signGlow = carLight;  // the signs glow when the lamps of the town do
  std::vector<SceneObject*> buses;
  for (int i = 0; i < kBusCount; ++i) {
    const BusTuning& t = tunings[static_cast<size_t>(i)];
    SimpleCarController& c = buildBus(s, i, t, kit, rig, {kStartX, 0.05f, kStartZ});
    buses.push_back(&c.object());
  }
  if (level) addTraffic(s, *level);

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
  setup.Hatlar = buildLines(s, level ? linesOf(*level) : builtInLines());
}

}  // namespace content
