// The drive scene as a player meets it: the overlay's widgets at their stable paths, laid out
// on a landscape phone without covering each other, each wired to what it should work; the
// shared materials the setup recolours being the ones the scene actually wears.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/PlayerAudio.h"
#include "game/keys.h"

using drive_test::Drive;
using drive_test::overlaps;
using engine::WidgetKind;

namespace {

// Drive's constructor registers the scenes first, then this body stores the choices and calls
// start(). The choices must be in the store before start(), which loads the scene from them and
// runs its first frame. An oklar of 0 gives the steering wheel and 1 the arrows.
struct Started : Drive {
  explicit Started(int bus, int oklar = 0) {
    prefs().setInt(keys::OtobusSec, bus);
    prefs().setInt(keys::Oklar, oklar);
    start();
  }
};

// Compares material pointers, not colours, so a lamp wearing an identical copy fails. The empty
// check matters because all_of is true for an empty list, which would let a bus with no lamps
// pass.
bool wears(const std::vector<engine::MeshRenderer*>& lamps,
           const std::shared_ptr<engine::Material>& m) {
  return !lamps.empty() &&
         std::all_of(lamps.begin(), lamps.end(), [&](auto* r) { return r->sharedMaterial() == m; });
}

}  // namespace

TEST(DriveOverlay, WidgetsSitAtTheirPathsWithTheirKinds) {
  Started d(3);
  struct Expect {
    const char* path;
    WidgetKind kind;
  };
  const Expect table[] = {
      {"Bus3/Canvas/Gaz", WidgetKind::Slider},
      {"Bus3/Canvas/Fren", WidgetKind::Slider},
      {"Bus3/Canvas/Vites", WidgetKind::Slider},
      {"Bus3/Canvas/Direksiyon", WidgetKind::SteeringWheel},
      {"Bus3/Canvas/SolOk", WidgetKind::Button},
      {"Bus3/Canvas/SagOk", WidgetKind::Button},
      {"Bus3/Canvas/Farlar", WidgetKind::Button},
      {"Bus3/Canvas/SolSinyal", WidgetKind::Button},
      {"Bus3/Canvas/Dortlu", WidgetKind::Button},
      {"Bus3/Canvas/SagSinyal", WidgetKind::Button},
      {"Bus3/Canvas/Silecek", WidgetKind::Button},
      {"Bus3/Canvas/Kapi", WidgetKind::Button},
      {"Bus3/Canvas/Korna", WidgetKind::Button},
      {"Bus3/Canvas/Kamera1", WidgetKind::Button},
      {"Bus3/Canvas/Kamera2", WidgetKind::Button},
      {"Bus3/Canvas/Kamera3", WidgetKind::Button},
      {"Bus3/Canvas/Kamera4", WidgetKind::Button},
      {"Bus3/Canvas/IcKamera", WidgetKind::Button},
      {"Bus3/Canvas/Uyari", WidgetKind::Image},
      {"Bus3/Canvas/Uyari/Text", WidgetKind::Label},
      {"Hud/Joystick", WidgetKind::Joystick},
  };
  for (const Expect& e : table) {
    // A missing path stops the test here, before the kind is read through a null pointer.
    engine::Widget* w = d.ui().find(e.path);
    ASSERT_NE(w, nullptr) << e.path;
    EXPECT_EQ(w->kind(), e.kind) << e.path;
  }
  // The controller's own fields must point at the very widgets found by path, or a tap on the path
  // would work one object while the bus code watches another.
  SimpleCarController& c = d.bus(3);
  EXPECT_EQ(&c.gaz->object(), &d.object("Bus3/Canvas/Gaz"));
  EXPECT_EQ(&c.WiperButton->object(), &d.object("Bus3/Canvas/Silecek"));
  EXPECT_EQ(&c.KapiButton->object(), &d.object("Bus3/Canvas/Kapi"));
  EXPECT_EQ(c.uyariTxt, d.ui().find<engine::Label>("Bus3/Canvas/Uyari/Text"));
  // One joystick in the whole scene, so the camera rig cannot pick a wrong one.
  EXPECT_EQ(d.scene().findAll<engine::Joystick>(true).size(), 1u);
}

// The parameter is the value stored under keys::Oklar: 0 for the wheel, 1 for the arrows.
class OverlayLayout : public ::testing::TestWithParam<int> {};

// Every control the player can touch lies on a 1280x720 screen and on no other control, in both
// steering modes (shown widgets only; captions live inside their own control).
TEST_P(OverlayLayout, ControlsAreOnScreenAndApart) {
  Started d(2, GetParam());
  d.frames(1);
  std::vector<std::pair<std::string, engine::Rect>> controls;
  // Labels and images take no touches and are dropped here, since a caption lies on its own
  // control and would count as an overlap. Nothing in this test sets a screen size, so the 1280
  // and 720 below rely on the UI starting with that size.
  for (const engine::DrawItem& item : d.ui().drawList())
    if (item.widget->receivesTouches())
      controls.push_back({item.widget->object().path(), item.rect});
  // Seven equipment buttons, five camera buttons, three sliders, the steering and the joystick
  // make 17. The check also keeps the loops below from passing on an empty list.
  ASSERT_GE(controls.size(), 17u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const engine::Rect& r = controls[i].second;
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 1280 && r.y + r.h <= 720) << controls[i].first;
    EXPECT_GE(std::min(r.w, r.h), 60.0f) << controls[i].first << " is too small for a thumb";
    // Starting at i + 1 compares each pair once and no control with itself. overlaps() is strict,
    // so controls that share just an edge pass: one spanning 0 to 100 and the next starting at 100
    // do not overlap.
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(overlaps(r, controls[j].second))
          << controls[i].first << " covers " << controls[j].first;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OverlayLayout, ::testing::Values(0, 1),
                         [](const auto& p) { return p.param == 1 ? "Arrows" : "Wheel"; });

// No frame runs between an action and its check, so each handler has to change the state and the
// lamps within the UI call itself.
TEST(DriveOverlay, EquipmentButtonsWorkTheBus) {
  Started d(1);
  SimpleCarController& c = d.bus(1);
  PlayerAudio& a = *c.sesSeti();
  engine::UiSystem& ui = d.ui();

  ASSERT_TRUE(ui.tap("Bus1/Canvas/Farlar"));
  EXPECT_TRUE(c.farlarAcik());
  EXPECT_EQ(c.OnIsik->intensity, 5.0f);
  EXPECT_TRUE(wears(c.onFarlar, c.headlightOn));

  // One field holds the signal state, so each tap must displace the choice before it. After the
  // last tap the left lamps have to wear the off material, although left and hazard were both
  // chosen moments earlier.
  ASSERT_TRUE(ui.tap("Bus1/Canvas/SolSinyal"));
  EXPECT_EQ(c.Sinyal, SimpleCarController::solacik);
  ASSERT_TRUE(ui.tap("Bus1/Canvas/Dortlu"));
  EXPECT_EQ(c.Sinyal, SimpleCarController::dortluacik);
  ASSERT_TRUE(ui.tap("Bus1/Canvas/SagSinyal"));
  EXPECT_EQ(c.Sinyal, SimpleCarController::sagacik);
  EXPECT_TRUE(wears(c.sagSinyal, c.lrsignalOn));
  EXPECT_TRUE(wears(c.solSinyal, c.lrsignalOff));

  // The horn follows the finger, so press and release are checked apart. Letting go leaves the
  // source paused, not stopped.
  ASSERT_TRUE(ui.press("Bus1/Canvas/Korna"));
  EXPECT_EQ(a.m_busHorn->state(), engine::PlayState::Playing);
  ASSERT_TRUE(ui.release("Bus1/Canvas/Korna"));
  EXPECT_EQ(a.m_busHorn->state(), engine::PlayState::Paused);

  ASSERT_TRUE(ui.press("Bus1/Canvas/Fren"));
  EXPECT_TRUE(wears(c.arkaFarlar, c.brakelightOn));
  ASSERT_TRUE(ui.release("Bus1/Canvas/Fren"));
  EXPECT_TRUE(wears(c.arkaFarlar, c.brakelightOff));

  // The reversing lamps share the headlight's on and off materials. Position -1 lights them, and
  // 0.4 snaps to 0, which puts them out again.
  ASSERT_TRUE(ui.setSlider("Bus1/Canvas/Vites", -1.0f));
  EXPECT_TRUE(wears(c.geriSinyal, c.headlightOn));
  ASSERT_TRUE(ui.setSlider("Bus1/Canvas/Vites", 0.4f));  // the lever snaps to whole positions
  EXPECT_EQ(c.vites->value(), 0.0f);
  EXPECT_TRUE(wears(c.geriSinyal, c.headlightOff));
}

// The buttons carry icons and light while their equipment is on; the chase view reads the speed.
TEST(DriveOverlay, ButtonsShowWhatIsOnAndTheChaseViewShowsTheSpeed) {
  Started d(1);
  SimpleCarController& c = d.bus(1);
  engine::UiSystem& ui = d.ui();
  auto button = [&](const char* name) {
    return d.object(std::string("Bus1/Canvas/") + name).getComponent<engine::Button>();
  };
  auto lit = [&](const char* name) { return button(name)->on(); };
  // Icons: one character of the icon font's private area each.
  for (const char* name : {"Farlar", "SolSinyal", "Dortlu", "SagSinyal", "Silecek", "Kapi",
                           "Korna", "IcKamera"}) {
    // Private-area characters, U+E000 to U+F8FF, take three bytes in UTF-8 and begin with 0xEE or
    // 0xEF, so masking the first byte with 0xF0 leaves 0xE0. A plain letter would have size 1.
    const std::string& text =
        d.object(std::string("Bus1/Canvas/") + name + "/Yazi").getComponent<engine::Label>()->text();
    ASSERT_EQ(text.size(), 3u) << name;
    EXPECT_EQ(static_cast<unsigned char>(text[0]) & 0xF0u, 0xE0u) << name;
  }
  d.frames(1);
  for (const char* name : {"Farlar", "SolSinyal", "Dortlu", "SagSinyal", "Silecek", "Kapi"})
    EXPECT_FALSE(lit(name)) << name;
  ASSERT_TRUE(ui.tap("Bus1/Canvas/Farlar"));
  ASSERT_TRUE(ui.tap("Bus1/Canvas/Kapi"));
  ASSERT_TRUE(ui.tap("Bus1/Canvas/Silecek"));
  ASSERT_TRUE(ui.tap("Bus1/Canvas/Dortlu"));
  d.frames(1);
  EXPECT_TRUE(lit("Farlar"));
  EXPECT_TRUE(lit("Kapi"));
  EXPECT_TRUE(lit("Silecek"));
  // The hazard button blinks with the lamps: over a second it is lit about half the time.
  int on = 0;
  // 50 frames of 0.02 s make one second. The bounds accept 16 to 34 lit frames, leaving room for
  // where in its blink the lamp starts. The single-side buttons must stay dark throughout, as
  // hazard is a state of its own.
  for (int i = 0; i < 50; ++i) {
    d.frames(1);
    on += lit("Dortlu") ? 1 : 0;
    EXPECT_FALSE(lit("SolSinyal") || lit("SagSinyal"));
  }
  EXPECT_GT(on, 15);
  EXPECT_LT(on, 35);

  const engine::Label& speed =
      *d.object("Bus1/Canvas/Hiz/Yazi").getComponent<engine::Label>();
  ASSERT_TRUE(ui.setSlider("Bus1/Canvas/Gaz", 1.0f));
  d.frames(250);
  // 100 speed units are 36 km/h, hence the 0.36: a currentSpeed of 50 reads "18 km/h". The exact
  // match needs the label to be written from the same speed the controller holds after the last
  // frame.
  EXPECT_EQ(speed.text(),
            std::to_string(static_cast<int>(std::lround(c.currentSpeed * 0.36f))) + " km/h");
  // Without this, a bus that never moved would pass the comparison above.
  EXPECT_NE(speed.text(), "0 km/h");
  EXPECT_TRUE(speed.object().activeInHierarchy());
  ASSERT_TRUE(ui.tap("Bus1/Canvas/IcKamera"));  // the cab has its speedometer
  d.frames(1);
  EXPECT_FALSE(speed.object().activeInHierarchy());
}

TEST(DriveOverlay, DoorsAndWipersMoveOnTheirButtons) {
  Started d(4);
  SimpleCarController& c = d.bus(4);
  auto leafOut = [&](size_t door) {
    return c.sagkapilar[door]->transform().child(0).localPosition().x;
  };
  // Euler angles may come back as 0 to 360, so those above 180 are wrapped: 350 becomes -10.
  // Otherwise a slight swing the wrong way would read as a wide-open door.
  auto cabDoorYaw = [&] {
    const float y = c.solkapilar[0]->transform().localEulerAngles().y;
    return y > 180 ? y - 360 : y;
  };
  auto wiper = [&] {
    const float z = c.Silecekler->transform().child(0).localEulerAngles().z;
    return z > 180 ? z - 360 : z;
  };
  d.frames(60);
  for (size_t i = 0; i < c.sagkapilar.size(); ++i) EXPECT_EQ(leafOut(i), 0.0f) << "door " << i;
  EXPECT_EQ(cabDoorYaw(), 0.0f);
  EXPECT_EQ(wiper(), 0.0f);

  ASSERT_TRUE(d.ui().tap("Bus4/Canvas/Kapi"));
  EXPECT_TRUE(c.kapiB);
  EXPECT_FALSE(c.KapiButton->interactable());
  d.frames(75);                        // 1.5 s
  EXPECT_EQ(c.sagkapilar.size(), 3u);  // front, middle, rear
  for (size_t i = 0; i < c.sagkapilar.size(); ++i) EXPECT_GT(leafOut(i), 0.1f) << "door " << i;
  EXPECT_GT(cabDoorYaw(), 70.0f);
  // 75 and 110 frames come to 3.7 s since the tap, just past the lock-out that made the button
  // non-interactable.
  d.frames(110);  // the lock-out ends at 3.5 s
  ASSERT_TRUE(d.ui().tap("Bus4/Canvas/Kapi"));
  EXPECT_FALSE(c.kapiB);
  d.frames(10);
  EXPECT_GT(leafOut(0), 0.0f);  // closing, not snapped shut
  d.frames(65);
  for (size_t i = 0; i < c.sagkapilar.size(); ++i) EXPECT_EQ(leafOut(i), 0.0f) << "door " << i;

  ASSERT_TRUE(d.ui().tap("Bus4/Canvas/Silecek"));
  EXPECT_TRUE(c.silecekB);
  float highest = 0.0f;
  // The arm sweeps back and forth, so a single reading could catch it at any angle. The highest of
  // 70 frames, 1.4 s, shows how far it swings.
  for (int i = 0; i < 70; ++i) {
    d.frames(1);
    highest = std::max(highest, wiper());
  }
  EXPECT_GT(highest, 80.0f);
  d.frames(100);
  ASSERT_TRUE(d.ui().tap("Bus4/Canvas/Silecek"));
  d.frames(30);
  EXPECT_EQ(wiper(), 0.0f);
}

TEST(DriveOverlay, SteeringAndCameraControls) {
  {
    // The block destroys this Drive before the arrows one starts, so one scene at a time stands
    // behind static pointers such as SimpleCarController::player.
    Started d(0);
    SimpleCarController& c = d.bus(0);
    // The axis value arrives as degrees, unscaled, after one frame. The front axle turns by it and
    // the second axle stays straight.
    ASSERT_TRUE(d.ui().setAxis("Horizontal", 35.0f));
    d.frames(1);
    EXPECT_NEAR(c.steering, 35.0f, 1e-3f);
    EXPECT_NEAR(c.axleInfos[0].leftWheel->steerAngle(), 35.0f, 1e-3f);
    EXPECT_EQ(c.axleInfos[1].leftWheel->steerAngle(), 0.0f);

    auto& rig = *d.scene().findFirst<CameraFollow>();
    ASSERT_TRUE(d.ui().tap("Bus0/Canvas/Kamera4"));
    EXPECT_EQ(rig.yatayAci(), 180.0f);
    ASSERT_TRUE(d.ui().tap("Bus0/Canvas/IcKamera"));
    EXPECT_TRUE(rig.icGorunum());
    EXPECT_FALSE(c.sofor->activeSelf());
    ASSERT_TRUE(d.ui().setJoystick("Hud/Joystick", {1.0f, 0.0f}));
    d.frames(10);
    EXPECT_GT(rig.yatayAci(), 0.0f);
  }
  {
    Started d(0, 1);
    SimpleCarController& c = d.bus(0);
    ASSERT_TRUE(d.ui().press("Bus0/Canvas/SagOk"));
    EXPECT_TRUE(c.sagSteer);
    d.frames(10);
    // With the arrows the angle builds up while the button is held, so it is checked after 10
    // frames against a small threshold, not a set angle.
    EXPECT_GT(c.steering, 1.0f);
    ASSERT_TRUE(d.ui().release("Bus0/Canvas/SagOk"));
    EXPECT_FALSE(c.sagSteer);
    ASSERT_TRUE(d.ui().press("Bus0/Canvas/SolOk"));
    EXPECT_TRUE(c.solSteer);
  }
}

TEST(DriveScene, WearsTheMaterialsTheSetupRecolours) {
  Started d(5);
  OyunKurulum& setup = *OyunKurulum::oyunscp;
  // Recolouring a shared material reaches just the renderers holding that same pointer, so those
  // are counted. Inactive objects are included because five of the six buses are switched off, yet
  // each must wear the paint and glass.
  auto wearers = [&](const std::shared_ptr<engine::Material>& m) {
    int n = 0;
    for (auto* r : d.scene().findAll<engine::MeshRenderer>(true)) n += r->sharedMaterial() == m;
    return n;
  };
  EXPECT_GE(wearers(setup.StreetLightMat), 5);
  EXPECT_GE(wearers(setup.StreetLightMat2), 5);
  EXPECT_GE(wearers(setup.CarLightMat), 2);
  // Each bus wears the paint and all four windscreen glasses.
  for (const auto& m :
       {setup.BusRenk, setup.Discam, setup.Discamsilecek, setup.Iccam, setup.Iccamsilecek})
    EXPECT_GE(wearers(m), content::kBusCount) << m->name;
  EXPECT_NE(setup.DirectLight, nullptr);
  EXPECT_EQ(setup.DirectLight->type, engine::LightType::Directional);
  // The lines, all waiting for the setup to switch the chosen one on.
  EXPECT_FALSE(setup.Hatlar.empty());
  for (engine::SceneObject* h : setup.Hatlar) EXPECT_TRUE(h != nullptr && !h->activeInHierarchy());
  // The size is asserted first because the loop indexes the list. Slot i must hold bus i, the
  // numbering used by the stored bus choice.
  ASSERT_EQ(setup.Otobusler.size(), static_cast<size_t>(content::kBusCount));
  for (int i = 0; i < content::kBusCount; ++i)
    EXPECT_EQ(setup.Otobusler[static_cast<size_t>(i)]->name(), "Bus" + std::to_string(i));
}

TEST(DriveScene, NightLightsTheLampsAndRainComesWithTheBus) {
  // A plain Drive is used because Started loads the scene in its constructor, too early for the
  // time and weather to be stored.
  Drive d;
  d.prefs().setInt(keys::OtobusSec, 2);
  d.prefs().setInt(keys::ZamanSec, 1);
  d.prefs().setInt(keys::HavaSec, 1);
  d.start();
  OyunKurulum& setup = *OyunKurulum::oyunscp;
  EXPECT_GT(setup.StreetLightMat->color.w, 0.4f);
  EXPECT_GT(setup.StreetLightMat2->color.w, 0.4f);
  SimpleCarController& c = d.bus(2);
  // Active in the hierarchy means both the rain object and its bus are on; in the default weather
  // the rain object itself is off.
  EXPECT_TRUE(c.rainObj->activeInHierarchy());
  EXPECT_NE(c.rainObj->getComponent<engine::Rain>(), nullptr);
  EXPECT_NE(c.sesSeti()->m_rainSound, nullptr);
}
