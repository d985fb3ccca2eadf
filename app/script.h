#pragma once
// Automation scripts: a line-based language that plays any scene as a player would (fingers on
// the widgets, keys, waits) and checks what the game shows and stores. Players attach scripts to
// bug reports, so the language is documented in README.md ("Automation scripts") and must stay
// stable: add commands, never change what an existing line means.
//
// A script is parsed whole before anything runs, so a typo on line 40 costs nothing; what can
// only be known in the running scene (a widget path, the kind of widget, a bus to measure) is
// checked when its line is reached.

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/autopilot.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace app::script {

// Exit statuses of a scripted run.
inline constexpr int kPassed = 0;     // every expect held
inline constexpr int kFailed = 1;     // the script ran to its end, some expect did not hold
inline constexpr int kBadScript = 2;  // a line could not be parsed or could not be carried out

// What a print, expect or "wait ... until" looks at.
enum class Subject {
  Text,          // text PATH: a label's or world text's text
  Shown,         // shown PATH: the widget is shown (a plain object: active in the hierarchy)
  Interactable,  // interactable PATH
  Pref,          // pref KEY [int|float|string]
  Speed,         // speed: the bus's speed
  ForwardSpeed,  // forward speed: the same, negative while the bus moves backwards
  Value,         // value PATH: a slider's or scroll bar's value
  Axis,          // axis NAME: a named input axis
  Position,      // position PATH: world position, metres
  Rotation,      // rotation PATH: world Euler angles, degrees
  Moved,         // moved PATH: metres from where `mark PATH` saw it
  Ahead,         // ahead PATH: metres along the marked heading (negative: behind the mark)
  Turned,        // turned PATH: degrees of heading change since the mark, positive to the right
  Scene,         // scene: the current build index
  Time,          // time: game seconds
  Widgets,       // widgets: the listing of --list-widgets (print only)
  Riders,        // riders: passengers aboard the bus
  Fares,         // fares: the drive's fare tally
  Penalty,       // penalty: the drive's penalty points
  Damage,        // damage: the drive's damage tally
  Traffic,       // traffic driving | traffic pooled: traffic vehicles on the road / in the pool
  VehicleSpeed,  // vehicle speed PATH: a traffic vehicle's speed, in the bus's speed units
  VehicleSees,   // vehicle sees PATH: the path of what its forward ray meets, or "nothing"
  VehicleHazards,  // vehicle hazards PATH: its hazard lights are on
  Light,         // light PATH: the phase a traffic light shows ("A", "yellow after A", ...)
};

enum class PrefType { Any, Int, Float, String };

enum class Compare { Equal, Less, LessEqual, Greater, GreaterEqual, Between, Near, Contains };

// A subject and, for expect and wait-until, what it must be.
struct Condition {
  Subject subject = Subject::Time;
  std::string target;  // path, stored key or axis name; empty when not used
  PrefType prefType = PrefType::Any;
  float unitScale = 1.0f;  // speed units per reported unit (m/s: 0.1, km/h: 1/3.6)
  std::string unit;        // the unit as written, for messages ("" = speed units)
  Compare compare = Compare::Equal;
  double a = 0.0, b = 0.0;                // numbers of the comparison (b: upper bound or tolerance)
  std::string text;                       // expected text
  bool flag = false;                      // expected true or false
  engine::Vec3 vec{0.0f};                 // expected position or rotation
  bool axisUsed[3] = {true, true, true};  // '_' in place of a coordinate skips it
  std::string source;                     // the condition as written, for messages
};

enum class Op {
  Tap,        // tap PATH
  Press,      // press PATH
  Release,    // release PATH
  Slider,     // slider PATH VALUE
  SetAxis,    // axis NAME VALUE
  Joystick,   // joystick PATH X Y
  KeyDown,    // key down KEY
  KeyUp,      // key up KEY
  KeyTap,     // key tap KEY
  Wait,       // wait DURATION [until CONDITION]
  Print,      // print SUBJECT
  Expect,     // expect CONDITION
  SetPref,    // set pref KEY int|float|string VALUE
  LoadScene,  // load scene N
  Mark,       // mark PATH
  Autopilot,  // autopilot [line N [bus B] [day|night] [clear|rain] [paint P] [wheel|arrows]]
              //   [within DURATION]
  SetAds,     // ads on|off|fill=F,delay=S,errors=E
};

struct Command {
  int line = 0;  // 1-based line in the file
  Op op = Op::Wait;
  std::string path;  // widget or object path, axis name, or stored key
  float x = 0.0f, y = 0.0f;
  engine::Key key = engine::Key::Unknown;
  long frames = 0;                    // wait: whole frames
  std::string waitText;               // wait: the duration as written ("2.5s", "30 frames")
  std::optional<Condition> until;     // wait until, print and expect
  PrefType prefType = PrefType::Int;  // set pref
  std::string value;                  // set pref: the value as written; ads: the settings
  int scene = 0;                      // load scene
  AutopilotPlan plan;                 // autopilot: what to choose in the menu
};

struct Script {
  std::string file;  // as given, for messages
  std::vector<Command> commands;
};

// A parsed script, or the first problem as "FILE:LINE: reason".
struct Parsed {
  Script script;
  std::string error;  // empty on success
};

// Parses a whole script. `frame` is the frame time the waits are counted in (seconds).
// `marked` names paths an earlier script on the same Runner has already marked.
Parsed parse(std::string_view text, const std::string& file, float frame,
             std::set<std::string> marked = {});
// Reads and parses `path`; a file that cannot be read is reported as "FILE: reason".
Parsed load(const std::string& path, float frame);

// Plays scripts on an engine that has a scene loaded. The stored preferences are the engine's
// Prefs service; key events go to the scene's input. Output lines of print go to `out`, problems
// and failed expects to `err`.
class Runner {
 public:
  Runner(engine::Engine& engine, float frame, std::ostream& out, std::ostream& err);

  // Runs every command in order, stepping the engine by whole frames of the frame time on
  // waits. Returns kPassed, kFailed (after the last line) or kBadScript (at once, at the line
  // that could not be carried out).
  int run(const Script& script);

  // Frames stepped by this runner so far.
  long framesRun() const { return framesRun_; }
  // Runs after every frame the script steps (drawing it, when a script is watched in a window);
  // it does not change what the frame does.
  void setAfterFrame(std::function<void()> hook) { afterFrame_ = std::move(hook); }

 private:
  struct Mark {
    engine::Vec3 position;
    engine::Quat rotation;
  };
  // One evaluated subject: exactly one of the three is meaningful.
  struct Reading {
    enum class Kind { Text, Flag, Number, Vector } kind = Kind::Number;
    std::string text;
    bool flag = false;
    double number = 0.0;
    engine::Vec3 vec{0.0f};
  };
  bool step(const Command& c);
  bool read(const Condition& cond, Reading& out);
  bool holds(const Condition& cond, const Reading& r) const;
  engine::Scene* scene();
  engine::UiSystem* ui();
  engine::SceneObject* object(std::string_view path);
  // A control that a finger could work now; reports why not otherwise.
  engine::Widget* control(std::string_view path, std::string_view what,
                          std::optional<engine::WidgetKind> kind = std::nullopt);
  bool fail(const std::string& reason);  // reports a line that cannot be carried out
  void frame();

  engine::Engine* engine_;
  float frame_;
  std::ostream* out_;
  std::ostream* err_;
  const Script* script_ = nullptr;
  int line_ = 0;
  bool failed_ = false;
  long framesRun_ = 0;
  std::map<std::string, Mark, std::less<>> marks_;
  std::function<void()> afterFrame_;
};

// The widget listing of --list-widgets and "print widgets": one line per widget,
// "PATH KIND shown|hidden interactable|disabled", in hierarchy order.
std::string listWidgets(engine::Scene& scene);

}  // namespace app::script
