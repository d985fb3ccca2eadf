// Automation scripts in process: what the parser refuses and where, how waits count frames, and
// that each command reaches the scene the way a finger or key would.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <utility>

#include "app/script.h"
#include "game/Script/SimpleCarController.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace {

using app::script::kBadScript;
using app::script::kFailed;
using app::script::kPassed;

// The same length goes to the parser and to the runner, and the frame counts expected below rest
// on it: 0.5 s is 30 frames, and 15 frames make 0.25 s.
constexpr float kFrame = 1.0f / 60.0f;
// The scripts below spell both build indices out as digits ("load scene 8", "in scene 7 (panel)"),
// so a new value here needs the same change in those strings. Indices 0 and 5 have to stay unused:
// tests rely on the current scene not being 0 and on there being no scene 5.
constexpr int kPanelScene = 7;
constexpr int kOtherScene = 8;

// Sees what the scene sees: button bindings, frames and keys.
class Probe : public engine::Behaviour {
 public:
  // Buttons bind to these handlers by string, as in bind(probe, "Tik"), so a new handler has to be
  // listed here under the name the binding uses. The table is static because it is returned by
  // reference; it is built on the first call and shared by later probes.
  const engine::OperationTable& operations() const override {
    static const engine::OperationTable table = engine::OperationTable::of<Probe>({
        {"Tik", &Probe::Tik},
        {"Bas", &Probe::Bas},
        {"Birak", &Probe::Birak},
    });
    return table;
  }
  // Puts the tap count on screen, so a script can check it with "expect text" as well as the test
  // through taps. The increment comes first: the first tap shows "1". It uses label without a
  // check, so buildPanel has to set it before a tap.
  void Tik() { label->setText(std::to_string(++taps)); }
  void Bas() { held = true; }
  void Birak() { held = false; }
  void onFrame() override {
    ++frames;
    // The slot is emptied before the callback runs, so a callback acts on one frame only, and one
    // that installs a successor does not have it wiped afterwards.
    if (onFrameOnce) std::exchange(onFrameOnce, nullptr)();
    auto& ui = scene().system<engine::UiSystem>();
    // Counts frames, not key events: a key held across five frames adds five. A back press that
    // stayed true for longer than one frame would likewise show up as more than one in
    // backPresses.
    if (ui.keyHeld(engine::Key::W)) ++wHeldFrames;
    if (ui.backPressed()) ++backPresses;
  }

  engine::Label* label = nullptr;
  int taps = 0;
  bool held = false;
  int frames = 0;
  int wHeldFrames = 0;
  int backPresses = 0;
  std::function<void()> onFrameOnce;
};

// Follows the loaded scene: buildPanel sets it, teardown clears it, and reloading the panel points
// it at a new Probe with its counters at zero. Read it again after a scene load instead of keeping
// a copy, and not while the other scene is loaded, when it is null.
Probe* gProbe = nullptr;

// A panel with one of each widget, a hidden and a disabled button, and a stand-in bus whose
// speed the test sets (its controller stays switched off: the drive loop is not under test).
void buildPanel(engine::Scene& s) {
  engine::SceneObject& panel = s.createObject("Panel");
  panel.addComponent<engine::Canvas>();
  Probe& probe = panel.addComponent<Probe>();
  gProbe = &probe;
  s.atTeardown([] { gProbe = nullptr; });

  probe.label = &s.createObject("Info", &panel)
                     .addComponent<engine::Label>(engine::LabelSettings{.text = "Merhaba"});
  auto& kapi = s.createObject("Kapi", &panel).addComponent<engine::Button>();
  kapi.onClick.bind(probe, "Tik");
  auto& korna = s.createObject("Korna", &panel).addComponent<engine::Button>();
  korna.onPress.bind(probe, "Bas");
  korna.onRelease.bind(probe, "Birak");
  s.createObject("Gaz", &panel).addComponent<engine::Slider>();
  // A lever with the three stops -1, 0 and 1; wholeNumbers is what turns the -0.6 a script asks
  // for into -1.
  engine::SliderSettings gear;
  gear.min = -1;
  gear.max = 1;
  gear.wholeNumbers = true;
  s.createObject("Vites", &panel).addComponent<engine::Slider>(gear);
  s.createObject("Direksiyon", &panel).addComponent<engine::SteeringWheel>();
  s.createObject("Joystick", &panel).addComponent<engine::Joystick>();
  // Hidden but still interactable, while Kapali below is shown but not interactable. Keeping the
  // two states on separate buttons lets a test tell which of them caused a refusal.
  engine::SceneObject& hidden = s.createObject("Gizli", &panel);
  hidden.addComponent<engine::Button>();
  hidden.setActive(false);
  engine::ButtonSettings off;
  off.interactable = false;
  s.createObject("Kapali", &panel).addComponent<engine::Button>(off);

  engine::SceneObject& bus = s.createObject("Bus");
  // The position checks below are worked out from (10, 0, 5). Gravity is off so that the bus stays
  // there while scripts run frames.
  bus.transform().setPosition({10, 0, 5});
  engine::RigidBodySettings rb;
  rb.useGravity = false;
  bus.addComponent<engine::RigidBody>(rb);
  bus.addComponent<SimpleCarController>().setEnabled(false);
  // These statics point into the scene but outlive it, so the teardown step below has to clear
  // them; otherwise a script run in the next scene would read a destroyed bus. The test that loads
  // scene 8 and prints the speed depends on this.
  SimpleCarController::player = &bus;
  SimpleCarController::rg = bus.getComponent<engine::RigidBody>();
  s.atTeardown([] {
    SimpleCarController::player = nullptr;
    SimpleCarController::rg = nullptr;
  });
}

// Gives each test its own engine with the panel scene already loaded. No frame has run yet at that
// point, so frame counts start from zero.
class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest() : prefs_(engine::Prefs::open({})) {
    engine_.provide<engine::Prefs>(prefs_.get());
    engine_.provide<engine::AudioDevice>(&audio_);
    engine_.registerScene(kPanelScene, "panel", buildPanel);
    engine_.registerScene(kOtherScene, "other", [](engine::Scene& s) { s.createObject("Bos"); });
    engine_.loadSceneNow(kPanelScene);
  }

  // Parses (which must succeed) and runs `text`; output lands in out_ and err_.
  int run(const std::string& text) {
    const app::script::Parsed p = app::script::parse(text, "t.kvs", kFrame);
    EXPECT_EQ(p.error, "") << text;
    if (!p.error.empty()) return -1;
    return runner_.run(p.script);
  }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }
  // Works only while the panel scene is loaded, since neither lookup is checked for null. It asks
  // the current scene each time, so it stays right after a reload.
  SimpleCarController& bus() { return *scene().find("Bus")->getComponent<SimpleCarController>(); }

  // Declaration order matters. The engine is given raw pointers to the preferences and the audio
  // device, so both come first and are destroyed after it; runner_ is built from engine_ and the
  // two streams and so has to follow them.
  std::unique_ptr<engine::Prefs> prefs_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
  std::ostringstream out_, err_;
  app::script::Runner runner_{engine_, kFrame, out_, err_};
  engine::LogCapture log_;  // the UI's own refusals stay out of the test output
};

TEST(ScriptParse, BadLinesNameTheFileTheLineAndTheValue) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump Bus0", "t.kvs:1: unknown command 'jump'"},
      {"# setup\n\ntap\n", "t.kvs:3: missing a widget path"},
      {"tap A B", "t.kvs:1: unexpected 'B' at the end of the line"},
      {"slider Gaz full", "t.kvs:1: 'full' is not a slider value"},
      {"slider Gaz nan", "t.kvs:1: 'nan' is not a slider value"},
      {"joystick J 0.5", "t.kvs:1: missing a vertical deflection"},
      {"axis Horizontal 1e999", "t.kvs:1: '1e999' is not an axis value"},
      {"axis Horizntal 10", "t.kvs:1: 'Horizntal' is not an axis name (Horizontal)"},
      {"expect axis Nothing 0", "t.kvs:1: 'Nothing' is not an axis name (Horizontal)"},
      {"slider Gaz 1e39", "t.kvs:1: '1e39' is not a slider value"},
      {"set pref k float 1e-46", "t.kvs:1: '1e-46' is too small for a float (it would be stored"},
      {"set pref k float 3.5e38", "t.kvs:1: '3.5e38' is not a number for a float"},
      {"expect rotation Bus 0 1e39 0", "t.kvs:1: '1e39' is not a coordinate"},
      {"key press W", "t.kvs:1: 'press' should be down, up or tap"},
      {"key down Wheel", "t.kvs:1: 'Wheel' is not a key"},
      {"wait", "t.kvs:1: missing a duration"},
      {"wait 2.5x", "t.kvs:1: '2.5x' is not a duration"},
      {"wait -1", "t.kvs:1: '-1' is not a duration"},
      {"wait 100000s", "t.kvs:1: '100000s' is not a duration"},
      {"wait 2.5 frames", "t.kvs:1: '2.5' is not a frame count"},
      {"wait 1s until", "t.kvs:1: missing what to look at"},
      {"wait 1s speed > 3", "t.kvs:1: unexpected 'speed' at the end of the line"},
      {"expect text Info", "t.kvs:1: missing the text to compare with"},
      {"expect text Info \"open", "t.kvs:1: unterminated quoted text"},
      {"expect shown Info yes", "t.kvs:1: 'yes' should be true or false"},
      {"expect speed", "t.kvs:1: missing a comparison"},
      {"expect speed > fast", "t.kvs:1: 'fast' is not a number"},
      {"expect speed between 5 1", "t.kvs:1: '1' is below the lower bound"},
      {"expect speed 5 within -1", "t.kvs:1: '-1' is not a tolerance"},
      {"expect pref nakit 5", "t.kvs:1: expect pref nakit needs a type"},
      {"expect pref OtobusSec int 2.5", "t.kvs:1: '2.5' can never equal an int"},
      {"expect position Bus 1 2", "t.kvs:1: missing three coordinates"},
      {"expect position Bus 1 2 x", "t.kvs:1: 'x' is not a coordinate"},
      {"expect widgets", "t.kvs:1: 'widgets' cannot be checked"},
      {"print speed > 3", "t.kvs:1: unexpected '>' at the end of the line"},
      {"expect ahead Bus > 3\nmark Bus", "t.kvs:1: 'Bus' is not marked yet"},
      {"set pref nakit int 1.5", "t.kvs:1: '1.5' is not a whole number for an int"},
      {"set pref nakit int 99999999999", "t.kvs:1: '99999999999' is not a whole number"},
      {"set pref nakit double 1", "t.kvs:1: 'double' is not a type"},
      {"set nakit int 1", "t.kvs:1: 'nakit' should be 'pref'"},
      {"load scene -1", "t.kvs:1: '-1' is not a scene build index"},
      {"load 1", "t.kvs:1: '1' should be 'scene'"},
      {"print vehicle colour Arac0", "t.kvs:1: 'colour' is not speed, sees or hazards"},
      {"expect vehicle sees", "t.kvs:1: missing a traffic vehicle's path"},
      {"\"tap\" Kapi", "t.kvs:1: a line starts with a command"},
  };
  for (const auto& c : cases) {
    const app::script::Parsed p = app::script::parse(c.text, "t.kvs", kFrame);
    // rfind from position 0 is a starts-with test: it returns 0 only if the message begins with
    // the expected text. Entries may therefore leave off the tail of a long message, as the 1e-46
    // one does.
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << p.error;
    EXPECT_TRUE(p.script.commands.empty()) << c.text;
  }
}

TEST(ScriptParse, ReadsCommentsQuotesUnitsAndWindowsLineEnds) {
  const app::script::Parsed p = app::script::parse(
      "# a comment\r\n"
      "  tap \"Bus0/Canvas/Ön Kapı\"   # the front door\r\n"
      "expect text A \"say \\\"#1\\\"\"\r\n"
      "expect speed between 10 20 km/h\n"
      "key tap 1",
      "t.kvs", kFrame);
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.script.commands.size(), 4u);
  EXPECT_EQ(p.script.commands[0].path, "Bus0/Canvas/Ön Kapı");
  EXPECT_EQ(p.script.commands[0].line, 2);
  EXPECT_EQ(p.script.commands[1].until->text, "say \"#1\"");
  // The bus keeps its speed in tenths of a metre per second. One such unit is 0.1 * 3.6 = 0.36
  // km/h, so a stored 36 reads as 12.96 km/h.
  EXPECT_FLOAT_EQ(p.script.commands[2].until->unitScale, 0.36f);
  // The check keeps its own wording without the command word, which is the form in which failure
  // messages and printed lines quote it.
  EXPECT_EQ(p.script.commands[2].until->source, "speed between 10 20 km/h");
  EXPECT_EQ(p.script.commands[3].key, engine::Key::Num1);
}

TEST_F(ScriptTest, WaitsCountWholeFramesExactly) {
  // A part of a frame counts as a whole one: 0.51 s is 30.6 frames and runs 31, and 0.001 s runs
  // 1. Durations that come out even must not gain a frame through float rounding, so 0.5 s stays
  // at 30.
  const struct {
    const char* wait;
    long frames;
  } cases[] = {
      {"wait 30 frames", 30}, {"wait 1 frame", 1},   {"wait 0 frames", 0}, {"wait 0.5", 30},
      {"wait 0.5s", 30},      {"wait 2.5 s", 150},   {"wait 0.51", 31},    {"wait 0.001s", 1},
      {"wait 0", 0},          {"wait 1 second", 60},
  };
  for (const auto& c : cases) {
    // The runner's count, the engine's clock and the frames the scene saw are compared separately,
    // so a frame that is counted but not run, or run without reaching the scene, is caught.
    // Differences are used because all three keep growing from case to case.
    const long before = runner_.framesRun();
    const int probeBefore = gProbe->frames;
    const uint64_t engineBefore = engine_.clock().frameCount;
    ASSERT_EQ(run(c.wait), kPassed);
    EXPECT_EQ(runner_.framesRun() - before, c.frames) << c.wait;
    EXPECT_EQ(static_cast<long>(engine_.clock().frameCount - engineBefore), c.frames) << c.wait;
    EXPECT_EQ(gProbe->frames - probeBefore, c.frames) << c.wait;
  }
}

TEST_F(ScriptTest, WaitUntilStopsOnTheFirstFrameThatHoldsAndFailsAtItsLimit) {
  EXPECT_EQ(run("wait 5s until time >= 0.25"), kPassed);
  EXPECT_EQ(runner_.framesRun(), 15);
  EXPECT_EQ(run("wait 5s until time >= 0.25"), kPassed);  // already true: no frame at all
  EXPECT_EQ(runner_.framesRun(), 15);

  // Nothing taps the button, so the label never becomes "1" and the wait runs to its limit. The
  // total is 15 from the first wait, 10 from this one and 2 from the line after it: 27.
  EXPECT_EQ(run("wait 10 frames until text Panel/Info \"1\"\nwait 2 frames"), kFailed);
  EXPECT_EQ(runner_.framesRun(), 27);  // the failed wait used its 10 frames, the run went on
  EXPECT_EQ(err_.str(),
            "t.kvs:1: expected text Panel/Info \"1\" within 10 frames, got \"Merhaba\"\n");
}

TEST_F(ScriptTest, WidgetCommandsWorkTheControlsAsAFingerWould) {
  // No line here waits, so each expect also shows that the command before it took effect at once,
  // without a frame. The taps travel through onClick to Tik and come back as the label's text "2".
  EXPECT_EQ(run("tap Panel/Kapi\n"
                "tap Panel/Kapi\n"
                "expect text Panel/Info \"2\"\n"
                "press Panel/Korna\n"
                "slider Panel/Gaz 0.75\n"
                "slider Panel/Vites -0.6\n"  // whole-number lever: rounds as a drag would
                "axis Horizontal 20\n"
                "joystick Panel/Joystick 0.5 0\n"
                "expect value Panel/Gaz 0.75\n"
                "expect value Panel/Vites -1\n"
                "expect axis Horizontal 20 within 0.001\n"),
            kPassed)
      << err_.str();
  EXPECT_EQ(gProbe->taps, 2);
  EXPECT_TRUE(gProbe->held);
  // The script never names the wheel: setting the Horizontal axis takes hold of it. That hold
  // lasts until the script releases the wheel by its path, as the next run does before it expects
  // the axis to be back at 0.
  EXPECT_TRUE(ui().find("Panel/Direksiyon")->held());
  const engine::Joystick* stick = ui().find<engine::Joystick>("Panel/Joystick");
  ASSERT_NE(stick, nullptr);
  EXPECT_FLOAT_EQ(stick->horizontal(), 0.5f);

  // These releases are accepted only because the same runner did the pressing in the run before.
  // The wait gives the wheel 120 frames to come back to centre.
  EXPECT_EQ(run("release Panel/Korna\nrelease Panel/Joystick\nrelease Panel/Direksiyon\n"
                "wait 2s\nexpect axis Horizontal 0"),
            kPassed)
      << err_.str();
  EXPECT_FALSE(gProbe->held);
  EXPECT_FLOAT_EQ(stick->horizontal(), 0.0f);
}

TEST_F(ScriptTest, OddValuesAreHeldAsDocumentedAndSaidSo) {
  // Far beyond the rim, a joystick is held at the rim in the direction asked for, not centred.
  EXPECT_EQ(run("joystick Panel/Joystick 1e20 0\n"), kPassed) << err_.str();
  const engine::Joystick* stick = ui().find<engine::Joystick>("Panel/Joystick");
  ASSERT_NE(stick, nullptr);
  EXPECT_FLOAT_EQ(stick->horizontal(), 1.0f);
  // The odd digits are 1e20 as the nearest float, written out in full.
  EXPECT_EQ(err_.str(),
            "t.kvs:1: note: joystick Panel/Joystick deflected by 100000002004087734272 0, beyond "
            "its rim; held at 1 0\n");
  // This deflection has length sqrt(0.36 + 0.64) = 1, exactly on the rim, so it is kept as asked.
  // The stick is released first and then taken hold of again.
  EXPECT_EQ(run("release Panel/Joystick\njoystick Panel/Joystick 0.6 -0.8\n"), kPassed);
  EXPECT_NEAR(stick->vertical(), -0.8f, 1e-6f);

  // A check far off still says by how much, in numbers.
  scene().find("Bus")->transform().setEulerAngles({0, 90, 0});
  err_.str("");
  // Each axis is off by about 3e38, so the distance is 3e38 * sqrt(3) = 5.19615e38. That is beyond
  // the largest float, and so are the squares on the way to it; worked out in float, the message
  // could not give the figure.
  EXPECT_EQ(run("expect position Bus -3e38 3e38 -3e38\nexpect rotation Bus 0 3e38 0 within 1\n"),
            kFailed);
  EXPECT_EQ(err_.str().find("nan"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("(off by 5.19615"), std::string::npos) << err_.str();
}

TEST_F(ScriptTest, HugeWordsAreClippedInEveryMessage) {
  // About four million characters. The first use is refused by the parser; the second is a
  // well-formed line that fails only when the runner looks the object up, so both ways of building
  // a message are covered, and the log as well.
  const std::string huge(4 << 20, 'x');
  const app::script::Parsed bad = app::script::parse("jump" + huge, "t.kvs", kFrame);
  EXPECT_EQ(bad.error.rfind("t.kvs:1: unknown command 'jumpxxx", 0), 0u);
  EXPECT_LT(bad.error.size(), 200u);
  err_.str("");
  EXPECT_EQ(run("tap Panel/" + huge), app::script::kBadScript);
  EXPECT_LT(err_.str().size(), 200u);
  EXPECT_EQ(err_.str().rfind("t.kvs:1: no object at 'Panel/xxx", 0), 0u) << err_.str().substr(0, 200);
  for (const std::string& line : log_.lines()) EXPECT_LT(line.size(), 200u);
}

TEST_F(ScriptTest, KeysReachTheGameOnTheNextFrame) {
  ASSERT_EQ(
      run("key down W\nwait 5 frames\nkey up W\nwait 3 frames\nkey tap Escape\nwait 2 frames"),
      kPassed);
  // Eight frames pass before Escape, but only the five before the key came up count. The tap is
  // seen as a back press on one of the two frames that follow it.
  EXPECT_EQ(gProbe->wHeldFrames, 5);
  EXPECT_EQ(gProbe->backPresses, 1);
}

TEST_F(ScriptTest, ExpectsCompareWhatTheSceneShowsAndStores) {
  prefs_->setInt("OtobusSec", 2);
  prefs_->setFloat("ses", 0.5f);
  prefs_->setString("isim", "Ayşe");
  scene().find("Bus")->transform().setEulerAngles({0, 90, 0});
  // Several pairs pin down the limits. The bus is exactly 1 away from (10, 0, 6), so "within 1"
  // holds and "within 0.5" does not; "between 1 2" includes 2, while "> 0.5" excludes 0.5. An
  // underscore leaves that coordinate unchecked, and angles compare as turns, so -270 equals 90
  // and 360 equals 0.
  const struct {
    const char* line;
    bool holds;
  } cases[] = {
      {"expect text Panel/Info \"Merhaba\"", true},
      {"expect text Panel/Info Merhaba", true},
      {"expect text Panel/Info \"merhaba\"", false},
      {"expect text Panel/Info contains \"rhab\"", true},
      {"expect shown Panel/Kapi true", true},
      {"expect shown Panel/Gizli false", true},
      {"expect shown Bus true", true},  // a plain object: active in the hierarchy
      {"expect interactable Panel/Kapali false", true},
      {"expect interactable Panel/Kapi false", false},
      {"expect pref OtobusSec int 2", true},
      {"expect pref OtobusSec int = 3", false},
      {"expect pref OtobusSec int between 1 2", true},
      {"expect pref ses float 0.5", true},
      {"expect pref ses float > 0.5", false},
      {"expect pref isim string \"Ayşe\"", true},
      {"expect pref nakit int 0", false},  // nothing stored is not 0
      {"expect position Bus 10 0 5", true},
      {"expect position Bus 10 0 6 within 0.5", false},
      {"expect position Bus 10 0 6 within 1", true},
      {"expect position Bus _ _ 5", true},
      {"expect rotation Bus 0 90 0", true},
      {"expect rotation Bus 0 -270 0 within 0.01", true},  // the same turn
      {"expect rotation Bus 0 _ 360", true},
      {"expect rotation Bus 0 80 0 within 5", false},
      {"expect scene 7", true},
      {"expect time < 0", false},
  };
  for (const auto& c : cases) {
    err_.str("");
    EXPECT_EQ(run(c.line), c.holds ? kPassed : kFailed) << c.line << "\n" << err_.str();
  }
}

TEST_F(ScriptTest, FailedExpectsSayWhatWasExpectedAndWhatCameAndTheRunGoesOn) {
  prefs_->setInt("nakit", 250);
  // The bus stands at (10, 0, 5), so the third line misses by 3 in y and 4 in z, which gives the
  // distance of 5 in the message. The last line stores a value the test reads back to show that
  // failed expects did not end the run.
  EXPECT_EQ(run("expect pref nakit int > 300\n"
                "expect pref elmas int 1\n"
                "expect position Bus 10 3 9 within 0.1\n"
                "expect text Panel/Info \"Kaza Yaptınız!\"\n"
                "set pref sonra int 1\n"),
            kFailed);
  EXPECT_EQ(err_.str(),
            "t.kvs:1: expected pref nakit int > 300, got 250\n"
            "t.kvs:2: expected pref elmas int 1, got (nothing stored)\n"
            "t.kvs:3: expected position Bus 10 3 9 within 0.1, got 10 0 5 (off by 5)\n"
            "t.kvs:4: expected text Panel/Info \"Kaza Yaptınız!\", got \"Merhaba\"\n");
  EXPECT_EQ(prefs_->getInt("sonra"), 1);
}

TEST_F(ScriptTest, PrintWritesPlainLines) {
  prefs_->setInt("nakit", 1000000);
  prefs_->setString("isim", "Ayşe");
  bus().currentSpeed = 52.5f;
  // "print pref" names no type, unlike "expect pref"; the line shows whatever kind of value is
  // stored. The large number also checks that whole numbers are not shortened to exponent form.
  ASSERT_EQ(run("print text Panel/Info\nprint pref nakit\nprint pref isim\nprint pref yok\n"
                "print speed\nprint speed m/s\nprint position Bus\nprint shown Panel/Gizli\n"
                "print scene\n"),
            kPassed);
  EXPECT_EQ(out_.str(),
            "text Panel/Info = Merhaba\n"
            "pref nakit = 1000000\n"
            "pref isim = Ayşe\n"
            "pref yok = (nothing stored)\n"
            "speed = 52.5\n"
            "speed m/s = 5.25\n"
            "position Bus = 10 0 5\n"
            "shown Panel/Gizli = false\n"
            "scene = 7\n");
  out_.str("");
  ASSERT_EQ(run("print widgets"), kPassed);
  EXPECT_NE(out_.str().find("Panel/Gaz Slider shown interactable\n"), std::string::npos);
  // Visibility and interactability are listed independently, so a hidden button can still read as
  // interactable.
  EXPECT_NE(out_.str().find("Panel/Gizli Button hidden interactable\n"), std::string::npos);
  EXPECT_NE(out_.str().find("Panel/Kapali Button shown disabled\n"), std::string::npos);
}

TEST_F(ScriptTest, TheDrivesRidersAndTalliesCanBeReadAndChecked) {
  // Riders are read from this bus, but the fares, penalty and damage tallies are statics of the
  // class.
  bus().KoltukIndex = 3;
  SimpleCarController::yolcugelir = 60;
  SimpleCarController::ceza = 0;
  SimpleCarController::hasar = 10;
  EXPECT_EQ(run("expect riders 3\nexpect fares >= 60\nexpect penalty 0\nexpect damage 10\n"
                "print riders\nprint fares\nprint damage\n"),
            kPassed);
  EXPECT_EQ(out_.str(), "riders = 3\nfares = 60\ndamage = 10\n");
  EXPECT_EQ(run("expect fares 80\n"), app::script::kFailed);
  EXPECT_NE(err_.str().find("expected fares 80, got 60"), std::string::npos) << err_.str();
  // The tallies outlive the scene and buildPanel does not reset them, so without this line later
  // tests in the same process would start with these values. The checks above are EXPECTs, so a
  // failing one still lets this line run.
  SimpleCarController::yolcugelir = SimpleCarController::hasar = 0;
}

TEST_F(ScriptTest, SpeedsAndMarksMeasureTheBus) {
  bus().currentSpeed = 36.0f;  // 3.6 m/s
  auto* body = SimpleCarController::rg;
  // Plain speed comes from currentSpeed and stays positive, while forward speed follows the body's
  // velocity along its facing: -3.6 m/s, or -36 in the bus's own units, which satisfies "< -35".
  body->setVelocity({0, 0, -3.6f});  // facing +z, rolling backwards
  EXPECT_EQ(run("expect speed 36\nexpect speed between 3.5 3.7 m/s\nexpect speed > 12.9 km/h\n"
                "expect forward speed < -35\nexpect forward speed -3.6 within 0.001 m/s\n"),
            kPassed)
      << err_.str();

  // With the body at rest, only the hook below moves the bus during the waited frame, so the
  // distances come out exact.
  body->setVelocity({0, 0, 0});
  // The bus turns and moves during the frame after the mark, as it would under its own power.
  engine::Transform& t = scene().find("Bus")->transform();
  t.setEulerAngles({0, 90, 0});  // facing +x
  // The step of (3, 0, 4) has length 5. "Ahead" is measured along the facing at the mark, +x, and
  // gives 3; along the facing after the turn to 120 degrees it would be about 0.6. Turns are
  // signed and take the short way round: 90 to 350 is 260 to the right, so it counts as -100.
  const struct {
    float yaw;
    const char* expects;
  } cases[] = {
      {120,
       "expect moved Bus 5 within 0.001\nexpect ahead Bus 3 within 0.001\n"
       "expect turned Bus 30 within 0.01\n"},
      {60, "expect turned Bus -30 within 0.01\nexpect ahead Bus 3 within 0.001"},
      {350, "expect turned Bus -100 within 0.01"},  // across north: left 100, not right 260
  };
  for (const auto& c : cases) {
    const engine::Vec3 start = t.position();
    // The hook may hold t and c by reference because it runs inside the run() call of the same
    // pass. start is read afresh each time, since the bus is not moved back between cases; only
    // its heading is restored.
    gProbe->onFrameOnce = [&t, &c, start] {
      t.setPosition(start + engine::Vec3(3, 0, 4));
      t.setEulerAngles({0, c.yaw, 0});
    };
    EXPECT_EQ(run(std::string("mark Bus\nwait 1 frame\n") + c.expects), kPassed) << err_.str();
    t.setEulerAngles({0, 90, 0});
  }
}

TEST_F(ScriptTest, LinesTheSceneCannotCarryOutStopTheRunAtOnce) {
  // Each of these lines parses; it is the scene that refuses it. They run as the second line of a
  // script, hence the t.kvs:2 in every message.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"tap Panel/Yok", "t.kvs:2: no object at 'Panel/Yok' in scene 7 (panel)"},
      {"tap Panel/Info", "t.kvs:2: cannot tap 'Panel/Info': it is a Label, not a control"},
      {"tap Bus", "t.kvs:2: cannot tap 'Bus': it has no widget"},
      {"slider Panel/Kapi 1", "t.kvs:2: cannot set 'Panel/Kapi': it is a Button, not a Slider"},
      {"joystick Panel/Gaz 1 0",
       "t.kvs:2: cannot move 'Panel/Gaz': it is a Slider, not a Joystick"},
      {"press Panel/Gizli", "t.kvs:2: cannot press 'Panel/Gizli': it is hidden"},
      {"tap Panel/Kapali", "t.kvs:2: cannot tap 'Panel/Kapali': it is not interactable"},
      {"release Panel/Korna",
       "t.kvs:2: cannot release 'Panel/Korna': this script is not holding it"},
      {"expect text Panel/Kapi \"x\"", "t.kvs:2: 'Panel/Kapi' has no label or world text"},
      {"print value Panel/Kapi", "t.kvs:2: 'Panel/Kapi' is not a slider or scroll bar"},
      {"print vehicle sees Panel/Kapi", "t.kvs:2: 'Panel/Kapi' is not a traffic vehicle"},
      {"expect vehicle hazards Bus false", "t.kvs:2: 'Bus' is not a traffic vehicle"},
      {"load scene 5", "t.kvs:2: there is no scene 5"},
  };
  for (const auto& c : cases) {
    err_.str("");
    // The failed expect before it does not soften the status; the set after it never runs.
    EXPECT_EQ(run(std::string("expect scene 0\n") + c.line + "\nset pref after int 1"), kBadScript)
        << c.line;
    EXPECT_EQ(err_.str(), std::string("t.kvs:1: expected scene 0, got 7\n") + c.error + "\n");
    EXPECT_FALSE(prefs_->hasKey("after")) << c.line;
  }
}

TEST_F(ScriptTest, LoadSceneReplacesTheSceneAtOnceAndStartsItOnTheNextFrame) {
  // The horn is still held when its scene is replaced, and that must not fail the run. The expects
  // straight after each load show that the new scene can be read before its first frame.
  EXPECT_EQ(run("press Panel/Korna\nload scene 8\nexpect scene 8\nexpect shown Bos true\n"
                "wait 1 frame\nload scene 7\nexpect text Panel/Info Merhaba\n"),
            kPassed)
      << err_.str();
  // This is the Probe of the reloaded panel; the one frame the script waited went to the other
  // scene.
  EXPECT_EQ(gProbe->frames, 0);  // the fresh panel has not had a frame yet
  // Scene-wide state went with the old scene: nothing measures a bus that is gone.
  EXPECT_EQ(run("load scene 8\nprint speed"), kBadScript);
  EXPECT_NE(err_.str().find("t.kvs:2: no bus is being driven in this scene"), std::string::npos);
}

TEST_F(ScriptTest, SetPrefWritesEachTypeExactly) {
  // The key nakit is written twice, first as an int and then as a float. The float replaces the
  // int, so the getInt below finds no int and gives 0 rather than -5 or 7.
  ASSERT_EQ(run("set pref OtobusSec int 3\nset pref ses float 0.1\n"
                "set pref isim string \"Çağla Öztürk\"\nset pref nakit int -5\n"
                "set pref nakit float 7\n"),  // a later write takes the key's type with it
            kPassed);
  EXPECT_EQ(prefs_->getInt("OtobusSec"), 3);
  EXPECT_EQ(prefs_->getFloat("ses"), 0.1f);
  EXPECT_EQ(prefs_->getString("isim"), "Çağla Öztürk");
  EXPECT_EQ(prefs_->getInt("nakit"), 0);
  EXPECT_EQ(prefs_->getFloat("nakit"), 7.0f);
}

}  // namespace
