/*
 * Builds a small driving scene in code, with one fully wired bus on a plane, so that tests run the
 * real game classes on real physics. The constructor only registers the services and the scene;
 * start() loads it, which runs build(), and then advances one frame. Preferences that start-up
 * should see must therefore be set between construction and start(). build() also fills refs_ and
 * mats, through which tests reach the objects, while the UI is driven by object paths and named
 * operations.
 */
#include "drive_fixture.h"

#include "content/gamepad_controls.h"
#include "content/keyboard_controls.h"
#include "platform/physics/wheel.h"

namespace drive_fixture {
namespace {

// The sound is made in memory from 800 equal samples. Tests compare clips by identity and name, so
// the content does not matter.
std::shared_ptr<const engine::AudioClip> clip(const char* name) {
  return engine::AudioClip::make(name, 8000, std::vector<float>(800, 0.1f));
}

engine::Slider& slider(engine::Scene& s, engine::SceneObject& canvas, const char* name, float lo,
                       float hi, bool whole, float value) {
  engine::SliderSettings st;
  st.min = lo;
  st.max = hi;
  st.wholeNumbers = whole;
  st.value = value;
  return s.createObject(name, &canvas).addComponent<engine::Slider>(st);
}

}  // namespace

// The scene callback captures this, so the fixture must stay at the same address while the engine
// can still load the scene. Nothing in refs_ points to an object until start() has run.
DriveFixture::DriveFixture() : prefs_(engine::Prefs::open({})) {
  engine_.provide<engine::Prefs>(prefs_.get());
  engine_.provide<engine::AudioDevice>(&audio_);
  engine_.registerScene(1, "drive", [this](engine::Scene& s) { build(s); });
}

DriveFixture::~DriveFixture() = default;

// One frame of 0.02 s is as long as one step in the tests (250 steps make 5 s). Tests check the
// result of start-up straight after this call.
void DriveFixture::start() {
  engine_.loadSceneNow(1);
  engine_.frame(0.02f);
}

void DriveFixture::build(engine::Scene& s) {
  using engine::Vec3;
  // Each build makes its own materials, so an emission or colour changed in one fixture does not
  // carry over into the next.
  mats.yagmur = engine::makeMaterial("YagmurMat");
  mats.gece = engine::makeMaterial("GeceMat");
  mats.street1 = engine::makeMaterial("StreetLightMat");
  mats.street2 = engine::makeMaterial("StreetLightMat2");
  mats.carLight = engine::makeMaterial("CarLightMat");
  mats.discam = engine::makeMaterial("Discam", {0.5f, 0.5f, 0.5f, 0.5f});
  mats.discamSilecek = engine::makeMaterial("Discamsilecek", {0.5f, 0.5f, 0.5f, 0.5f});
  mats.iccam = engine::makeMaterial("Iccam", {0.5f, 0.5f, 0.5f, 0.5f});
  mats.iccamSilecek = engine::makeMaterial("Iccamsilecek", {0.5f, 0.5f, 0.5f, 0.5f});
  mats.paint = engine::makeMaterial("BusRenk", {0.9f, 0.9f, 0.9f, 1});
  mats.day = engine::makeMaterial("GunduzMat");
  s.system<engine::Environment>().sky = mats.day;

  engine::SceneObject& ground = s.createObject("Ground");
  ground.addComponent<engine::PlaneCollider>();

  engine::SceneObject& sunObj = s.createObject("Sun");
  refs_.sun = &sunObj.addComponent<engine::Light>();

  // --- the bus ---
  engine::SceneObject& buses = s.createObject("Otobusler");
  // The names form the paths tests use, such as Otobusler/Bus0/Canvas/Fren, so renaming an object
  // here breaks those lookups.
  engine::SceneObject& bus = s.createObject("Bus0", &buses);
  bus.setTag("Player");
  // The wheel centres sit 0.3 below this point and the radius is 0.5, so the wheels' lowest points
  // start at 1.2 - 0.3 - 0.5 = 0.4. The bus first has to settle on its springs, and tests that
  // need a standstill wait for that.
  bus.transform().setPosition({0, 1.2f, 0});
  engine::RigidBodySettings rb;
  rb.mass = 12000;
  rb.airDrag = 3.5f;
  bus.addComponent<engine::RigidBody>(rb);
  engine::BoxColliderSettings body;
  body.size = {2.5f, 2.6f, 11.0f};
  // The box spans 0.9 - 1.3 = -0.4 to 2.2 in local height. The wheels reach down to -0.8, which
  // leaves the body clear of the ground.
  body.center = {0, 0.9f, 0};
  bus.addComponent<engine::BoxCollider>(body);
  auto& audio = bus.addComponent<PlayerAudio>();
  audio.busSound = clip("busSound");
  audio.busEngine = clip("busEngine");
  audio.busHorn = clip("busHorn");
  audio.busDoor = clip("busDoor");
  audio.busSignal = clip("busSignal");
  audio.busWiper = clip("busWiper");
  audio.busSwitch = clip("busSwitch");
  audio.busVentil1 = clip("busVentil1");
  audio.busVentil2 = clip("busVentil2");
  audio.rainSound = clip("rainSound");
  audio.checkSound = clip("checkSound");
  audio.successSound = clip("successSound");
  auto& c = bus.addComponent<SimpleCarController>();
  // The drive tests rely on this value: at full throttle the revs are 2500 less the current speed.
  c.maxTorque = 2500;
  c.cofmass = {0, 0.3f, 0};
  c.distance = 10;

  auto wheel = [&](const char* name, Vec3 at) -> engine::Wheel* {
    engine::SceneObject& w = s.createObject(name, &bus);
    w.transform().setLocalPosition(at);
    engine::WheelSettings ws;
    ws.radius = 0.5f;
    auto& wc = w.addComponent<engine::Wheel>(ws);
    s.createObject(std::string(name) + "Visual", &w);
    return &wc;
  };
  // The three flags are, in order, driven, steering and braking. The front axle steers and the
  // rear one drives, while both brake.
  AxleInfo front{wheel("FL", {-1.1f, -0.3f, 3.5f}), wheel("FR", {1.1f, -0.3f, 3.5f}), false,
                 true, true};
  AxleInfo rear{wheel("RL", {-1.1f, -0.3f, -3.0f}), wheel("RR", {1.1f, -0.3f, -3.0f}), true,
                false, true};
  c.axleInfos = {front, rear};

  c.direksiyon = &s.createObject("Direksiyon", &bus);
  c.needle = &s.createObject("Needle", &bus).transform();
  c.needle2 = &s.createObject("Needle2", &bus).transform();

  c.brakelightOn = engine::makeMaterial("brakelightOn");
  c.brakelightOff = engine::makeMaterial("brakelightOff");
  c.headlightOn = engine::makeMaterial("headlightOn");
  c.headlightOff = engine::makeMaterial("headlightOff");
  c.lrsignalOn = engine::makeMaterial("lrsignalOn");
  c.lrsignalOff = engine::makeMaterial("lrsignalOff");
  // Makes two lamps per name that start with their dark material. Tests recognise a lit lamp by
  // comparing its shared material with the controller's on material.
  auto lamps = [&](const char* name, const std::shared_ptr<engine::Material>& off) {
    std::vector<engine::MeshRenderer*> out;
    for (int i = 0; i < 2; ++i) {
      auto& r = s.createObject(std::string(name) + std::to_string(i), &bus)
                    .addComponent<engine::MeshRenderer>(engine::Mesh::box(Vec3(0.2f)), off);
      out.push_back(&r);
    }
    return out;
  };
  c.solSinyal = lamps("SolSinyal", c.lrsignalOff);
  c.sagSinyal = lamps("SagSinyal", c.lrsignalOff);
  c.onFarlar = lamps("OnFar", c.headlightOff);
  c.arkaFarlar = lamps("ArkaFar", c.brakelightOff);
  c.geriSinyal = lamps("GeriSinyal", c.headlightOff);
  c.OnIsik = &s.createObject("OnIsik", &bus).addComponent<engine::Light>();
  c.OnIsik->type = engine::LightType::Spot;
  c.OnIsik->intensity = 0;

  // The states carry nothing but their names, which is what tests query: Kapali is the initial,
  // closed one and Acik the open one. The trigger string has to match the one fired by the code
  // that operates the part.
  auto toggle = [](const char* name, const char* trigger) {
    engine::AnimState closed, open;
    closed.name = "Kapali";
    open.name = "Acik";
    return engine::AnimatorController::makeToggle(name, trigger, closed, open);
  };
  c.Silecekler = &s.createObject("Silecek", &bus).addComponent<engine::Animator>(
      toggle("wiper", "silecekackapat"));
  c.solkapilar = {&s.createObject("SolKapi", &bus).addComponent<engine::Animator>(
      toggle("left door", "SolAcKapat"))};
  c.sagkapilar = {&s.createObject("SagKapi", &bus).addComponent<engine::Animator>(
      toggle("right door", "SagAcKapat"))};
  for (int i = 0; i < 3; ++i) c.Koltuk.push_back(&s.createObject("Koltuk" + std::to_string(i), &bus).transform());
  c.YolcuHedef = {&s.createObject("KapiHedef", &bus).transform()};
  c.sofor = &s.createObject("Sofor", &bus);
  c.rainObj = &s.createObject("Rain", &bus);
  c.rainObj->addComponent<engine::Rain>();
  c.rainObj->setActive(false);
  c.target = &s.createObject("Target", &bus).transform();
  // Starts at the same place as distarget, the outside view's look-at point. Switching the camera
  // inside moves it to ictarget.
  c.target->setLocalPosition({0, 1.5f, 0});
  c.ictarget = &s.createObject("IcTarget", &bus).transform();
  c.ictarget->setLocalPosition({-0.6f, 1.8f, 4.5f});
  c.distarget = &s.createObject("DisTarget", &bus).transform();
  c.distarget->setLocalPosition({0, 1.5f, 0});

  engine::SceneObject& canvas = s.createObject("Canvas", &bus);
  canvas.addComponent<engine::Canvas>();
  c.canvas = &canvas;
  c.gaz = &slider(s, canvas, "Gaz", 0, 1, false, 0);
  // The pedal's value is used directly as brake torque, so the range is in torque units: 20000 on
  // the slider gives 20000 at each wheel. The throttle is a 0 to 1 share instead.
  c.fren = &slider(s, canvas, "Fren", 0, 20000, false, 0);
  // Whole numbers limit the lever to -1 reverse, 0 neutral and 1 forward. It starts in forward, so
  // a test only has to set the throttle to drive off.
  c.vites = &slider(s, canvas, "Vites", -1, 1, true, 1);
  // Handlers are bound by operation name, so these strings must match names the controller offers.
  // Both pedals share PedalBirak on release.
  c.fren->onPress.bind(c, "Fren");
  c.fren->onRelease.bind(c, "PedalBirak");
  c.gaz->onRelease.bind(c, "PedalBirak");
  c.vites->onValueChanged.bind(c, "vitesdegis");
  c.steerCanvas = &s.createObject("Direksiyon", &canvas);
  c.steerCanvas->addComponent<engine::SteeringWheel>();
  // Arrows act on press and release because steering continues while they are held. Both releases
  // go to the same Birak.
  c.oklarA = &s.createObject("SolOk", &canvas);
  auto& sol = c.oklarA->addComponent<engine::Button>();
  sol.onPress.bind(c, "SolBas");
  sol.onRelease.bind(c, "Birak");
  c.oklarB = &s.createObject("SagOk", &canvas);
  auto& sag = c.oklarB->addComponent<engine::Button>();
  sag.onPress.bind(c, "SagBas");
  sag.onRelease.bind(c, "Birak");
  auto button = [&](const char* name, const char* op) -> engine::Button& {
    auto& b = s.createObject(name, &canvas).addComponent<engine::Button>();
    b.onClick.bind(c, op);
    return b;
  };
  button("Farlar", "OnFarlar");
  button("SolSinyal", "SolSinyal");
  button("SagSinyal", "SagSinyal");
  button("Dortlu", "Dortluler");
  // These two buttons are kept on the controller because it locks them for a time after a tap; the
  // others need no reference.
  c.WiperButton = &button("Silecek", "silecekac");
  c.KapiButton = &button("Kapi", "kapiac");
  auto& horn = s.createObject("Korna", &canvas).addComponent<engine::Button>();
  horn.onPress.bind(c, "korna");
  horn.onRelease.bind(c, "kornabirak");
  c.Uyari = &s.createObject("Uyari", &canvas);
  c.uyariTxt = &s.createObject("Text", c.Uyari).addComponent<engine::Label>();
  c.Uyari->setActive(false);
  canvas.setActive(false);
  // The bus and its overlay are left inactive once everything is wired. Start-up switches them on,
  // and the activation test checks that the overlay is then visible.
  bus.setActive(false);

  // --- the camera and its joystick ---
  engine::SceneObject& cam = s.createObject("Camera");
  cam.addComponent<engine::Camera>();
  refs_.camera = &cam.addComponent<CameraFollow>();
  engine::SceneObject& hud = s.createObject("Hud");
  hud.addComponent<engine::Canvas>();
  refs_.joystick = &s.createObject("Joystick", &hud).addComponent<engine::Joystick>();

  s.createObject("Keyboard").addComponent<content::KeyboardControls>();
  s.createObject("Gamepad").addComponent<content::GamepadControls>();

  // --- the setup object ---
  auto& setup = s.createObject("OyunKurulum").addComponent<OyunKurulum>();
  setup.YagmurMat = mats.yagmur;
  setup.GeceMat = mats.gece;
  setup.StreetLightMat = mats.street1;
  setup.StreetLightMat2 = mats.street2;
  setup.CarLightMat = mats.carLight;
  setup.Discam = mats.discam;
  setup.Discamsilecek = mats.discamSilecek;
  setup.Iccam = mats.iccam;
  setup.Iccamsilecek = mats.iccamSilecek;
  setup.BusRenk = mats.paint;
  setup.DirectLight = refs_.sun;
  // The list has a single bus, so the stored choice OtobusSec has to be 0, as the tests set it.
  setup.Otobusler = {&bus};

  // These are plain pointers to components the scene owns, so they must not be used after the
  // scene is gone.
  refs_.setup = &setup;
  refs_.bus = &c;
  refs_.audio = &audio;
}

}  // namespace drive_fixture
