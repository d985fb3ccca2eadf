/*
 * Turns an automation script into checked commands, then plays them against a running engine.
 * parse() splits the text into lines, tokenize() cuts a line into words, and LineParser fills one
 * Command, so a mistake in wording is reported with its line before anything runs. Runner::run()
 * then carries out the commands in order. The conditions of print, expect and wait share one path:
 * subject() picks what to look at, Runner::read() fetches it, and holds() compares it by the same
 * Shape the parser used. Durations become frame counts while parsing, so parser and Runner must be
 * given the same frame time.
 */
#include "app/script.h"

#include "app/autopilot.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

#include "content/traffic.h"
#include "game/Script/SimpleCarController.h"
#include "platform/ads/local.h"
#include "platform/core/file.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"

namespace app::script {
namespace {

// A run measured in days is a typo (a missing "frames" or a stray digit), not a test.
constexpr double kLongestWait = 24.0 * 3600.0;
// How long an autopilot line may take unless the script says otherwise, game seconds.
constexpr double kAutopilotLimit = 600.0;

// The named input axes the game reads ("Horizontal": steer degrees).
constexpr std::string_view kAxes[] = {"Horizontal"};

// One word of a line. The quoted flag outlives the quotes so that peek() can tell a keyword from
// the same word meant as text, and so that joined() can write the line back as it was typed. An
// empty quoted text is still a token.
struct Token {
  std::string text;
  bool quoted = false;
};

// The reverse of what tokenize() does with a quoted text: a"b becomes "a\"b". Both sides must
// escape the same two characters, or echoed lines would no longer read back the same.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Splits a line into words and "quoted texts" (with \" and \\); an unquoted word starting with
// '#' ends the line. Returns an error text for an unterminated quote.
std::string tokenize(std::string_view line, std::vector<Token>& out) {
  // Carriage returns count as blanks, so files with CRLF line ends parse the same. A blank or
  // comment-only line succeeds and leaves the list empty.
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested only where a new token starts, so a '#' inside a word stays part of it: a#b is one
    // word, while a #b is just a.
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          t.text += line[i++];
        } else {
          t.text += d;
        }
      }
      if (!closed) return "unterminated quoted text";
    } else {
      // A quote in the middle of a word has no special meaning here: ab"c d" gives the two words
      // ab"c and d".
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return {};
}

// Rebuilds the words from index `from` up to but not including `to`, for messages. Runs of blanks
// shrink to one space, quoted words get their quotes back, and a `to` past the end is cut to the
// token count.
std::string joined(const std::vector<Token>& tokens, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < tokens.size(); ++i) {
    if (!s.empty()) s += ' ';
    s += tokens[i].quoted ? quote(engine::clipped(tokens[i].text)) : engine::clipped(tokens[i].text);
  }
  return s;
}

// The whole text must be one finite number. from_chars takes no leading '+', so one is removed
// first; it does accept inf and nan, which the last test refuses. `out` means something only when
// this returns true: "5x" is refused, although 5 has been written to it.
bool toNumber(std::string_view s, double& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

// A number the game will hold as a float: refused when the float would be infinite.
bool toFloat(std::string_view s, float& out) {
  double d = 0.0;
  if (!toNumber(s, d)) return false;
  out = static_cast<float>(d);
  return std::isfinite(out);
}

// Takes decimal digits with an optional sign. "30.0" is refused because ".0" is left over, and a
// value too large for a long is refused through the error code.
bool toWhole(std::string_view s, long& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Shortest text that reads back as the same float; fixed notation, so cash never shows as 1e+06.
std::string number(double v) {
  // Going through float drops the noise a double would show: a third prints as 0.33333334. Fixed
  // notation needs 39 digits for the largest float and a few dozen for the smallest, so the buffer
  // has plenty of room; the plain double form picks the shorter of fixed and scientific notation.
  char buf[400];
  // A distance between two far-apart floats can exceed any float.
  const auto r = std::abs(v) <= FLT_MAX ? std::to_chars(buf, buf + sizeof buf,
                                                        static_cast<float>(v),
                                                        std::chars_format::fixed)
                                        : std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // Negative zero would otherwise show in messages as "-0", for example for a speed of zero whose
  // sign was flipped.
  return s == "-0" ? "0" : s;
}

// Three numbers with single blanks between them, the same layout in which a script writes
// coordinates.
std::string vector(engine::Vec3 v) {
  return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

// Result lies above -180 and up to 180. fmod keeps the sign and leaves less than one full turn, so
// a single correction is enough: 350 becomes -10, -190 becomes 170, and -180 becomes 180.
float wrap180(float deg) {
  deg = std::fmod(deg, 360.0f);
  if (deg > 180.0f) deg -= 360.0f;
  if (deg <= -180.0f) deg += 360.0f;
  return deg;
}

// Heading of a rotation in degrees: 0 along +z, positive towards +x (to the right).
float heading(engine::Quat q) {
  // Turns the forward axis and looks only at its x and z parts, so the height the object points at
  // does not enter the result. A forward of (1, 0, 0) gives atan2(1, 0), which is 90 degrees.
  const engine::Vec3 f = q * engine::Vec3(0, 0, 1);
  return glm::degrees(std::atan2(f.x, f.z));
}

// The subjects that accept a unit as the last word of the line. read() has to apply unitScale for
// each subject named here, or the unit would be printed but have no effect.
bool isSpeed(Subject s) {
  return s == Subject::Speed || s == Subject::ForwardSpeed || s == Subject::VehicleSpeed;
}

// The kind of value a condition is compared with. condition() uses it to decide which words to
// expect and holds() to decide how to compare, so the two cannot disagree about a subject.
enum class Shape { Text, Flag, Number, Vector, Listing };

// A stored preference takes its shape from the type given in the script. A preference with no type
// counts as a number here, but subject() refuses that in a comparison, so only print gets that
// far. Subjects not listed fall to Number; one that reads as text, a flag or a vector needs its
// own case.
Shape shapeOf(const Condition& c) {
  switch (c.subject) {
    case Subject::Text:
    case Subject::Light:
    case Subject::VehicleSees:
      return Shape::Text;
    case Subject::Shown:
    case Subject::Interactable:
    case Subject::VehicleHazards:
      return Shape::Flag;
    case Subject::Pref:
      return c.prefType == PrefType::String ? Shape::Text : Shape::Number;
    case Subject::Position:
    case Subject::Rotation:
      return Shape::Vector;
    case Subject::Widgets:
      return Shape::Listing;
    default:
      return Shape::Number;
  }
}

// Reads one line's words; remembers where it is for messages.
class LineParser {
 public:
  // `frame` is the frame time waits are counted in, seconds; `marked` the paths marked so far.
  LineParser(std::vector<Token> tokens, std::set<std::string>& marked, float frame)
      : t_(std::move(tokens)), marked_(marked), frame_(frame) {}

  // Why parse() returned false, without file or line, which the caller puts in front.
  std::string error;

  // Needs at least one token, and the first must be unquoted; the free function parse() sees to
  // both. Each branch takes its own words, and the closing end() then refuses whatever is left, so
  // a stray word is an error and is not ignored.
  bool parse(Command& c) {
    const std::string& word = t_[0].text;
    i_ = 1;
    if (word == "tap" || word == "press" || word == "release" || word == "mark") {
      c.op = word == "tap"       ? Op::Tap
             : word == "press"   ? Op::Press
             : word == "release" ? Op::Release
                                 : Op::Mark;
      if (!path(c.path, "a widget path")) return false;
      // Noted while parsing, so that a later line asking how far this path moved is accepted, and
      // one placed before the mark is refused without running the script.
      if (c.op == Op::Mark) marked_.insert(c.path);
    } else if (word == "slider") {
      c.op = Op::Slider;
      if (!path(c.path, "a slider path") || !num(c.x, "a slider value")) return false;
    } else if (word == "axis") {
      c.op = Op::SetAxis;
      if (!axisName(c.path) || !num(c.x, "an axis value")) return false;
    } else if (word == "joystick") {
      c.op = Op::Joystick;
      if (!path(c.path, "a joystick path") || !num(c.x, "a horizontal deflection -1..1") ||
          !num(c.y, "a vertical deflection -1..1"))
        return false;
    } else if (word == "key") {
      if (!keyCommand(c)) return false;
    } else if (word == "wait") {
      if (!wait(c)) return false;
    } else if (word == "print") {
      c.op = Op::Print;
      Condition cond;
      if (!subject(cond, false)) return false;
      // Built after subject(), which has taken a unit word off the tokens; the next line puts it
      // back. "print speed km/h" is therefore labelled "speed km/h", while the word "units" leaves
      // no trace.
      cond.source = joined(t_, 1, t_.size());
      if (!cond.unit.empty()) cond.source += " " + cond.unit;
      c.until = std::move(cond);
    } else if (word == "expect") {
      c.op = Op::Expect;
      Condition cond;
      if (!condition(cond)) return false;
      c.until = std::move(cond);
    } else if (word == "set") {
      if (!setPref(c)) return false;
    } else if (word == "ads") {
      c.op = Op::SetAds;
      if (!take("on, off or ad settings like fill=0.5,delay=1,errors=0")) return false;
      c.value = cur();
      std::string why;
      // Parsed against default settings only to find mistakes early; the result is dropped. The
      // text is kept, and Runner::step() parses it again on top of the settings in force at that
      // moment.
      if (!engine::parseLocalAdConfig(c.value, {}, &why)) {
        error = "ads: " + why;
        return false;
      }
    } else if (word == "autopilot") {
      c.op = Op::Autopilot;
      // The limit in whole frames, rounded up: 600 s at 1/60 s is 36000 frames. The text on the
      // next line is what a timeout message shows, so it has to change together with
      // kAutopilotLimit.
      c.frames = static_cast<long>(std::ceil(kAutopilotLimit / frame_));
      c.waitText = "600s";
      if (peek("line")) {
        ++i_;
        long n = 0;
        if (!take("a line index") || !toWhole(cur(), n) || n < 0 || n > 99)
          return bad("is not a line index (0 for the menu's first line)");
        c.plan.line = static_cast<int>(n);
        // The choices may come in any order, and a repeated one overrides the earlier: "day night"
        // drives at night. They are read only after "line N"; without it, just "within" may
        // follow.
        while (more() && !peek("within")) {
          ++i_;
          const std::string w = cur();
          if (w == "bus") {
            if (!take("a bus number") || !toWhole(cur(), n) || n < 0 || n > 99)
              return bad("is not a bus number (0 to 5)");
            c.plan.bus = static_cast<int>(n);
          } else if (w == "paint") {
            static const char* paints[] = {"red", "blue", "yellow", "green"};
            if (!take("a paint (red, blue, yellow or green)")) return false;
            // The plan holds the paint as its position in the list above, so the order of the
            // names matters: yellow is 2.
            int found = -1;
            for (int k = 0; k < 4; ++k)
              if (cur() == paints[k]) found = k;
            if (found < 0) return bad("is not a paint (red, blue, yellow or green)");
            c.plan.paint = found;
          } else if (w == "day" || w == "night") {
            c.plan.night = w == "night";
          } else if (w == "clear" || w == "rain") {
            c.plan.rain = w == "rain";
          } else if (w == "wheel" || w == "arrows") {
            c.plan.arrows = w == "arrows";
          } else {
            return bad("is not an autopilot choice (bus B, day, night, clear, rain, paint P, "
                       "wheel, arrows, within DURATION)");
          }
        }
      }
      if (peek("within")) {
        ++i_;
        // A scratch command lets "within" take the same durations as wait. Only the frame count
        // and the text are copied over, since wait() also sets the operation, which must stay
        // Autopilot here.
        Command w;
        if (!wait(w)) return false;
        if (w.until) return bad("takes no condition");
        c.frames = w.frames;
        c.waitText = w.waitText;
      }
    } else if (word == "load") {
      c.op = Op::LoadScene;
      // The range only catches nonsense. Whether the scene exists is known once an engine is
      // there, so Runner::step() checks that.
      long n = 0;
      if (!keyword("scene")) return false;
      if (!take("a scene build index") || !toWhole(cur(), n) || n < 0 || n > 1000)
        return bad("is not a scene build index (0 main menu, 1 drive, 2 garage, 3 loading)");
      c.scene = static_cast<int>(n);
    } else {
      error = "unknown command '" + engine::clipped(word) + "'";
      return false;
    }
    return end();
  }

 private:
  // The word taken last, not the next one. Right after a failed take() it is still the word before
  // the missing one.
  const std::string& cur() const { return t_[i_ - 1].text; }
  bool more() const { return i_ < t_.size(); }
  // Looks at the next word without taking it. Quoted words never match, so a keyword can serve as
  // plain text: `expect text P "contains"` compares with the word contains, while unquoted it
  // would be the operator.
  bool peek(std::string_view w) const { return more() && !t_[i_].quoted && t_[i_].text == w; }
  // Moves past the next word, which cur() then returns. At the end of the line it leaves the
  // position alone and sets an error naming what was expected.
  bool take(std::string_view what) {
    if (!more()) {
      error = "missing " + std::string(what);
      return false;
    }
    ++i_;
    return true;
  }
  // Names the word taken last and returns false, so a caller can report and give up in one
  // statement.
  bool bad(std::string_view why) {
    error = "'" + engine::clipped(cur()) + "' " + std::string(why);
    return false;
  }
  bool keyword(std::string_view w) {
    if (!take("'" + std::string(w) + "'")) return false;
    if (cur() != w) return bad("should be '" + std::string(w) + "'");
    return true;
  }
  // Refuses only an empty text, which can come from a pair of quotes. Whether the object exists is
  // tested when the command runs, because scenes can change during a script.
  bool path(std::string& out, std::string_view what) {
    if (!take(what)) return false;
    if (cur().empty()) return bad("is not " + std::string(what));
    out = cur();
    return true;
  }
  // Only the axes the game reads: any other name would set or read a value nothing looks at.
  bool axisName(std::string& out) {
    if (!take("an axis name")) return false;
    for (std::string_view known : kAxes)
      if (cur() == known) {
        out = cur();
        return true;
      }
    std::string list;
    for (std::string_view known : kAxes) list += (list.empty() ? "" : ", ") + std::string(known);
    return bad("is not an axis name (" + list + ")");
  }
  // For values handed on as floats: 1e39 is a fine double but is refused here because it would
  // become infinite. dbl() keeps bounds and tolerances in double.
  bool num(float& out, std::string_view what) {
    if (!take(what)) return false;
    if (!toFloat(cur(), out)) return bad("is not " + std::string(what));
    return true;
  }
  bool dbl(double& out, std::string_view what) {
    if (!take(what)) return false;
    if (!toNumber(cur(), out)) return bad("is not " + std::string(what));
    return true;
  }
  bool end() {
    if (!more()) return true;
    error = "unexpected '" + engine::clipped(t_[i_].text) + "' at the end of the line";
    return false;
  }

  // The word after "key" picks the operation, and then the key name is looked up. A bad name is
  // reported as it was typed, because bad() quotes the token and not the Num form built from it.
  bool keyCommand(Command& c) {
    if (!take("down, up or tap")) return false;
    const std::string how = cur();
    if (how == "down")
      c.op = Op::KeyDown;
    else if (how == "up")
      c.op = Op::KeyUp;
    else if (how == "tap")
      c.op = Op::KeyTap;
    else
      return bad("should be down, up or tap");
    if (!take("a key name")) return false;
    std::string name = cur();
    // Digits as players write them; the engine calls them Num0..Num9.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') name = "Num" + name;
    const auto key = engine::keyFromName(name);
    if (!key)
      return bad("is not a key (A..Z, 0..9, Left, Right, Up, Down, Space, Enter, Escape, ...)");
    c.key = *key;
    return true;
  }

  // Reads a duration with an optional "until" condition. A number without a unit means seconds, so
  // "wait 30" is thirty seconds and "wait 30 frames" is half a second at 1/60 s. A duration of 0
  // is allowed and gives no frames.
  bool wait(Command& c) {
    c.op = Op::Wait;
    if (!take("a duration (2.5, 2.5s or 30 frames)")) return false;
    std::string amount = cur();
    const size_t from = i_ - 1;
    bool seconds = true;
    // Strips an attached "s" only after a digit or a dot, so "2.5s" becomes 2.5 and a word that
    // merely ends in s stays whole and is named in full by the error. A unit written as a separate
    // word is taken in the branches below.
    if (amount.size() > 1 && amount.back() == 's' &&
        (std::isdigit(static_cast<unsigned char>(amount[amount.size() - 2])) ||
         amount[amount.size() - 2] == '.')) {
      amount.pop_back();
    } else if (peek("s") || peek("seconds") || peek("second")) {
      ++i_;
    } else if (peek("frames") || peek("frame")) {
      ++i_;
      seconds = false;
    }
    // Covers the amount and its unit but not the condition, since it is taken before "until" is
    // read. The timeout message shows it after the word "within".
    c.waitText = joined(t_, from, i_);
    if (seconds) {
      double s = 0.0;
      if (!toNumber(amount, s) || s < 0.0 || s > kLongestWait) {
        error = "'" + c.waitText + "' is not a duration (seconds from 0 to 86400, or N frames)";
        return false;
      }
      // Whole frames, at least as long as asked; the tolerance keeps 0.5 s at exactly 30.
      c.frames = static_cast<long>(std::ceil(s / frame_ - 1e-4));
      if (c.frames < 0) c.frames = 0;
    } else {
      // The same one-day limit as for seconds, counted in frames: a little under 5.2 million at
      // 1/60 s.
      if (!toWhole(amount, c.frames) || c.frames < 0 ||
          c.frames > static_cast<long>(kLongestWait / frame_)) {
        error = "'" + amount + "' is not a frame count (a whole number, 0 or more)";
        return false;
      }
    }
    // condition() reads to the end of the line, so nothing can follow an "until".
    if (peek("until")) {
      ++i_;
      Condition cond;
      if (!condition(cond)) return false;
      c.until = std::move(cond);
    }
    return true;
  }

  // Checks the value against its type but stores it as text. Runner::step() converts it again and
  // relies on the checks made here, so a new type needs work in both places.
  bool setPref(Command& c) {
    c.op = Op::SetPref;
    if (!keyword("pref") || !path(c.path, "a stored key")) return false;
    if (!prefType(c.prefType, false)) return false;
    if (!take("a value")) return false;
    c.value = cur();
    if (c.prefType == PrefType::Int) {
      long v = 0;
      // A long can be wider than 32 bits, and the runner casts the value to int, so anything
      // outside that range has to stop here.
      if (!toWhole(c.value, v) || v < INT32_MIN || v > INT32_MAX)
        return bad("is not a whole number for an int");
    } else if (c.prefType == PrefType::Float) {
      double v = 0.0;
      float f = 0.0f;
      // Read twice on purpose. The float reading refuses what is too large, and comparing both
      // catches what is too small: 1e-50 is not zero as a double but is zero as a float. A plain 0
      // is zero in both and passes.
      if (!toNumber(c.value, v) || !toFloat(c.value, f)) return bad("is not a number for a float");
      // Stored, it would silently read back as 0.
      if (f == 0.0f && v != 0.0) return bad("is too small for a float (it would be stored as 0)");
    }
    return true;
  }

  // With `optional` set, a missing type or a word that is no type leaves `out` untouched and
  // succeeds.
  bool prefType(PrefType& out, bool optional) {
    if (optional && !more()) return true;
    if (!take("a type (int, float or string)")) return false;
    if (cur() == "int")
      out = PrefType::Int;
    else if (cur() == "float")
      out = PrefType::Float;
    else if (cur() == "string")
      out = PrefType::String;
    else if (optional) {
      // Gives the word back, so that the caller meets it again as the next one. After print, end()
      // then reports it as unexpected.
      --i_;
      return true;
    } else
      return bad("is not a type (int, float or string)");
    return true;
  }

  // The subject words; `compared` is false for print (which takes no comparison).
  bool subject(Condition& c, bool compared) {
    if (!take("what to look at (text, shown, interactable, pref, speed, ...)")) return false;
    const std::string w = cur();
    // Sets the subject and reads the path that goes with it; the result is false when the path is
    // missing or empty.
    auto withPath = [&](Subject s, std::string_view what) {
      c.subject = s;
      return path(c.target, what);
    };
    bool ok = true;
    if (w == "text")
      ok = withPath(Subject::Text, "a label path");
    else if (w == "shown")
      ok = withPath(Subject::Shown, "an object path");
    else if (w == "interactable")
      ok = withPath(Subject::Interactable, "a widget path");
    else if (w == "value")
      ok = withPath(Subject::Value, "a slider path");
    else if (w == "position")
      ok = withPath(Subject::Position, "an object path");
    else if (w == "rotation")
      ok = withPath(Subject::Rotation, "an object path");
    else if (w == "moved" || w == "ahead" || w == "turned") {
      ok = withPath(w == "moved"   ? Subject::Moved
                    : w == "ahead" ? Subject::Ahead
                                   : Subject::Turned,
                    "an object path");
      // These three subjects measure from a mark, so the path must have been marked on an earlier
      // line or be in the set handed to parse(). The spelling has to be the same, as paths are
      // compared as text.
      if (ok && !marked_.count(c.target)) {
        error = "'" + engine::clipped(c.target) + "' is not marked yet; put 'mark " +
                engine::clipped(c.target) + "' before this line";
        return false;
      }
    } else if (w == "axis") {
      c.subject = Subject::Axis;
      ok = axisName(c.target);
    }
    else if (w == "pref") {
      c.subject = Subject::Pref;
      ok = path(c.target, "a stored key") && prefType(c.prefType, true);
      // Without a type it would be unclear whether to read a text or a number after it. print
      // needs none, because it shows whatever type is stored.
      if (ok && compared && c.prefType == PrefType::Any) {
        error = "expect pref " + engine::clipped(c.target) + " needs a type: int, float or string";
        return false;
      }
    } else if (w == "speed")
      c.subject = Subject::Speed;
    else if (w == "forward") {
      c.subject = Subject::ForwardSpeed;
      ok = keyword("speed");
    } else if (w == "scene")
      c.subject = Subject::Scene;
    else if (w == "time")
      c.subject = Subject::Time;
    else if (w == "widgets" && !compared)
      c.subject = Subject::Widgets;
    else if (w == "riders")
      c.subject = Subject::Riders;
    else if (w == "fares")
      c.subject = Subject::Fares;
    else if (w == "penalty")
      c.subject = Subject::Penalty;
    else if (w == "damage")
      c.subject = Subject::Damage;
    else if (w == "traffic") {
      // Here the target is not a path but the word driving or pooled, which read() uses to choose
      // between the two counts.
      c.subject = Subject::Traffic;
      ok = take("driving or pooled");
      if (ok && cur() != "driving" && cur() != "pooled") return bad("is not driving or pooled");
      if (ok) c.target = cur();
    } else if (w == "vehicle") {
      ok = take("speed, sees or hazards");
      if (ok && cur() != "speed" && cur() != "sees" && cur() != "hazards")
        return bad("is not speed, sees or hazards");
      // cur() still names the kind of reading at this point: the arguments are worked out before
      // withPath() moves on to the path.
      if (ok)
        ok = withPath(cur() == "speed"  ? Subject::VehicleSpeed
                      : cur() == "sees" ? Subject::VehicleSees
                                        : Subject::VehicleHazards,
                      "a traffic vehicle's path");
    }
    else if (w == "light")
      ok = withPath(Subject::Light, "a traffic light's path");
    else
      return bad(
          compared
              ? "cannot be checked (text, shown, interactable, pref, speed, forward speed, value, "
                "axis, position, rotation, moved, ahead, turned, scene, time, riders, fares, "
                "penalty, damage, traffic, vehicle speed|sees|hazards, light)"
              : "cannot be printed (text, shown, interactable, pref, speed, forward speed, value, "
                "axis, position, rotation, moved, ahead, turned, scene, time, riders, fares, "
                "penalty, damage, traffic, vehicle speed|sees|hazards, light, widgets)");
    if (!ok) return false;
    // A speed may be given in m/s or km/h as the line's last word.
    if (isSpeed(c.subject) && !t_.empty() && !t_.back().quoted) {
      const std::string& u = t_.back().text;
      if (u == "m/s" || u == "km/h" || u == "units") {
        c.unit = u == "units" ? "" : u;
        // The scale is applied to the reading, not to the number in the script. A raw speed of 100
        // reads as 10 m/s, 36 km/h or 100 units.
        c.unitScale = u == "m/s" ? 0.1f : u == "km/h" ? 0.36f : 1.0f;
        t_.pop_back();
      }
    }
    return true;
  }

  // Reads subject, comparison and the end of the line. A condition is therefore the last thing on
  // its line, and its source text can run from the subject to the last token.
  bool condition(Condition& c) {
    const size_t from = i_;
    if (!subject(c, true)) return false;
    switch (shapeOf(c)) {
      case Shape::Text:
        // Without "contains" the whole text has to match exactly, including upper and lower case.
        if (peek("contains")) {
          ++i_;
          c.compare = Compare::Contains;
        }
        if (!take("the text to compare with")) return false;
        c.text = cur();
        break;
      case Shape::Flag:
        if (!take("true or false")) return false;
        if (cur() != "true" && cur() != "false") return bad("should be true or false");
        c.flag = cur() == "true";
        break;
      case Shape::Number:
        if (!comparison(c)) return false;
        break;
      case Shape::Vector:
        // A coordinate given as _ is left out of the comparison, and the 0 stored for it is never
        // looked at. "position P 1 _ 3 within 0.5" checks x and z only.
        for (int k = 0; k < 3; ++k) {
          if (!take("three coordinates (use _ to skip one)")) return false;
          float f = 0.0f;
          if (cur() == "_")
            c.axisUsed[k] = false;
          else if (!toFloat(cur(), f))
            return bad("is not a coordinate (a number, or _ to skip it)");
          c.vec[k] = f;
        }
        // The tolerance covers the whole vector, not each coordinate, and is 0.01 unless the
        // script gives another with "within".
        c.compare = Compare::Near;
        c.b = 0.01;
        if (peek("within")) {
          ++i_;
          if (!dbl(c.b, "a tolerance")) return false;
          if (c.b < 0.0) return bad("is not a tolerance (0 or more)");
        }
        break;
      case Shape::Listing:
        break;
    }
    if (!end()) return false;
    // Must come after subject() has removed the unit, which is added back from c.unit below, so
    // messages show the unit once.
    c.source = joined(t_, from, t_.size());
    if (!c.unit.empty()) c.source += " " + c.unit;
    return true;
  }

  // Accepts an operator and a number, a bare number, or "between" with two bounds. Bounds that are
  // equal are allowed; an upper bound below the lower one is refused, as nothing could lie between
  // them.
  bool comparison(Condition& c) {
    if (!take("a comparison (< 5, > 5, = 5, 5 within 0.1, between 1 2)")) return false;
    const std::string op = cur();
    if (op == "between") {
      c.compare = Compare::Between;
      if (!dbl(c.a, "a lower bound") || !dbl(c.b, "an upper bound")) return false;
      if (c.b < c.a) return bad("is below the lower bound");
      return true;
    }
    if (op == "<")
      c.compare = Compare::Less;
    else if (op == "<=")
      c.compare = Compare::LessEqual;
    else if (op == ">")
      c.compare = Compare::Greater;
    else if (op == ">=")
      c.compare = Compare::GreaterEqual;
    else if (op == "=" || op == "==")
      c.compare = Compare::Equal;
    else
      --i_;  // a bare number means equal
    if (!dbl(c.a, "a number")) return false;
    // A tolerance goes with equality only: "= 5 within 0.1" and "5 within 0.1" both become Near.
    // After "< 5" the word is not taken, and end() refuses it.
    if (c.compare == Compare::Equal && peek("within")) {
      ++i_;
      if (!dbl(c.b, "a tolerance")) return false;
      if (c.b < 0.0) return bad("is not a tolerance (0 or more)");
      c.compare = Compare::Near;
    }
    // Refused while parsing because it could only fail: an int preference is never 2.5. With a
    // tolerance the same number makes sense, as "2.5 within 0.5" accepts 2 and 3.
    if (c.subject == Subject::Pref && c.prefType == PrefType::Int && c.compare == Compare::Equal &&
        c.a != std::floor(c.a)) {
      error = "'" + number(c.a) + "' can never equal an int";
      return false;
    }
    return true;
  }

  std::vector<Token> t_;
  // Index of the next word to take. It starts past the command word, so cur() is valid from the
  // beginning.
  size_t i_ = 1;
  // Belongs to the free function parse() and is shared by the parsers of all its lines; this is
  // how a mark on one line is known on the next.
  std::set<std::string>& marked_;
  float frame_;
};

}  // namespace

// Stops at the first mistake and empties the command list, so a script with an error is never half
// returned. `marked` is a copy: marks found here do not reach the caller's set.
Parsed parse(std::string_view text, const std::string& file, float frame,
             std::set<std::string> marked) {
  KV_CHECK(frame > 0.0f, "script frame time must be positive");
  Parsed p;
  p.script.file = file;
  int lineNo = 0;
  size_t pos = 0;
  // The <= lets an empty text, or the empty rest after a final newline, pass as one blank line.
  // `pos` is moved beyond the end after the last line, which ends the loop on the path that skips
  // blank lines too.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    std::vector<Token> tokens;
    auto fail = [&](const std::string& why) {
      p.error = file + ":" + std::to_string(lineNo) + ": " + why;
      p.script.commands.clear();
      return p;
    };
    if (std::string e = tokenize(line, tokens); !e.empty()) return fail(e);
    if (tokens.empty()) continue;
    // LineParser compares the first word without asking whether it was quoted, so the test has to
    // be made before it is built.
    if (tokens[0].quoted) return fail("a line starts with a command, not with quoted text");
    Command c;
    c.line = lineNo;
    LineParser lp(std::move(tokens), marked, frame);
    if (!lp.parse(c)) return fail(lp.error);
    p.script.commands.push_back(std::move(c));
    if (nl == text.size()) break;
  }
  return p;
}

// A file that cannot be read comes back as an error text in the same field as a parse error, so a
// caller has one thing to test. The path also becomes the file name in later messages.
Parsed load(const std::string& path, float frame) {
  std::string why;
  const std::optional<std::string> text = engine::readRegularFile(path, why);
  if (!text) {
    Parsed p;
    p.error = engine::clipped(path, 4096) + ": cannot read the script: it " + why;
    return p;
  }
  return parse(*text, path, frame);
}

// ------------------------------------------------------------------------------------ runner

Runner::Runner(engine::Engine& engine, float frame, std::ostream& out, std::ostream& err)
    : engine_(&engine), frame_(frame), out_(&out), err_(&err) {
  // Waits arrive as frame counts, so this has to be the frame time the script was parsed with: 60
  // frames meant as one second at 1/60 s last two seconds at 1/30 s. The engine and both streams
  // are held by pointer and must outlive the runner.
  KV_CHECK(frame > 0.0f, "script frame time must be positive");
}

// Two kinds of trouble are kept apart. A command that cannot be carried out ends the run at once
// with kBadScript; an expectation that is not met only sets failed_, so later lines still run and
// report. The script is held by pointer for messages during the run, and marks_ is not cleared
// here.
int Runner::run(const Script& script) {
  script_ = &script;
  failed_ = false;
  for (const Command& c : script.commands) {
    line_ = c.line;
    if (!step(c)) {
      out_->flush();
      return kBadScript;
    }
  }
  out_->flush();
  return failed_ ? kFailed : kPassed;
}

// Asks the engine anew each time. A "load scene" command changes the scene in the middle of a run,
// so the pointer should not be kept across commands or frames.
engine::Scene* Runner::scene() {
  return engine_->scene();
}

// Null while no scene is loaded. After control() or object() has found something there is a scene,
// so those callers can use the result directly.
engine::UiSystem* Runner::ui() {
  engine::Scene* s = scene();
  return s ? &s->system<engine::UiSystem>() : nullptr;
}

// For commands that cannot be carried out. Returning false through step() ends the run, so missed
// expectations must not come this way; they write their own line and set failed_.
bool Runner::fail(const std::string& reason) {
  *err_ << script_->file << ":" << line_ << ": " << reason << "\n";
  err_->flush();
  return false;
}

// Steps the engine by the fixed frame time. The count goes up before the callback, so the callback
// sees a total that includes the frame just finished.
void Runner::frame() {
  engine_->frame(frame_);
  ++framesRun_;
  if (afterFrame_) afterFrame_();
}

// Finds an object in the current scene. When it returns null the reason has already been written,
// so callers only pass the failure on and add no second message.
engine::SceneObject* Runner::object(std::string_view path) {
  engine::Scene* s = scene();
  engine::SceneObject* o = s ? s->find(path) : nullptr;
  if (!o) {
    fail("no object at '" + engine::clipped(path) + "' in scene " +
         (s ? std::to_string(s->buildIndex()) + " (" + s->name() + ")" : std::string("(none)")));
  }
  return o;
}

// Finds a widget the script may operate as a player could: it must exist, be of the right kind, be
// shown and be interactable, tested in that order so that the message names the first obstacle.
// Like object(), it has reported the reason when it returns null.
engine::Widget* Runner::control(std::string_view path, std::string_view what,
                                std::optional<engine::WidgetKind> kind) {
  engine::SceneObject* o = object(path);
  if (!o) return nullptr;
  const std::string p = "'" + engine::clipped(path) + "'";
  engine::Widget* any = nullptr;
  engine::Widget* ctl = nullptr;
  // One object can carry several widgets. Labels and images only display, so an object with an
  // image ahead of a slider yields the slider; `any` remembers the first widget of whatever kind,
  // for the message when no control is found.
  for (const auto& comp : o->components()) {
    auto* w = dynamic_cast<engine::Widget*>(comp.get());
    if (!w) continue;
    if (!any) any = w;
    if (!ctl && w->kind() != engine::WidgetKind::Label && w->kind() != engine::WidgetKind::Image)
      ctl = w;
  }
  const std::string wanted = kind ? "a " + std::string(engine::widgetKindName(*kind)) : "a control";
  if (!ctl) {
    fail("cannot " + std::string(what) + " " + p + ": " +
         (any ? "it is a " + std::string(engine::widgetKindName(any->kind())) + ", not " + wanted
              : std::string("it has no widget")));
    return nullptr;
  }
  if (kind && ctl->kind() != *kind) {
    fail("cannot " + std::string(what) + " " + p + ": it is a " +
         std::string(engine::widgetKindName(ctl->kind())) + ", not " + wanted);
    return nullptr;
  }
  if (!ctl->shown()) {
    fail("cannot " + std::string(what) + " " + p + ": it is hidden");
    return nullptr;
  }
  if (!ctl->interactable()) {
    fail("cannot " + std::string(what) + " " + p + ": it is not interactable");
    return nullptr;
  }
  return ctl;
}

// Fetches the current value of a subject without comparing it. Cases that give a number set only
// r.number and count on a fresh Reading being of the Number kind. False means the subject cannot
// be read at all, which ends the script; a value that merely differs from the wanted one is for
// holds() to judge.
bool Runner::read(const Condition& c, Reading& r) {
  using K = Reading::Kind;
  auto obj = [&]() { return object(c.target); };
  switch (c.subject) {
    case Subject::Text: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      r.kind = K::Text;
      // A label is tried first, so on an object with both, its text wins over the world text.
      if (auto* l = o->getComponent<engine::Label>())
        r.text = l->text();
      else if (auto* t = o->getComponent<engine::WorldText>())
        r.text = t->text;
      else
        return fail("'" + engine::clipped(c.target) + "' has no label or world text");
      return true;
    }
    case Subject::Shown: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      r.kind = K::Flag;
      // For a widget, its own idea of being shown counts; an object without one counts as shown
      // when it is active in the hierarchy.
      auto* w = o->getComponent<engine::Widget>();
      r.flag = w ? w->shown() : o->activeInHierarchy();
      return true;
    }
    case Subject::Interactable: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      auto* w = o->getComponent<engine::Widget>();
      if (!w) return fail("'" + engine::clipped(c.target) + "' has no widget");
      r.kind = K::Flag;
      r.flag = w->interactable();
      return true;
    }
    case Subject::Pref: {
      auto* prefs = engine_->findService<engine::Prefs>();
      if (!prefs) return fail("this run has no stored preferences");
      r.kind = c.prefType == PrefType::String ? K::Text : K::Number;
      if (!prefs->hasKey(c.target)) {
        r.kind = K::Text;
        r.text = "(nothing stored)";
        r.flag = true;  // missing: never equal to anything
        return true;
      }
      switch (c.prefType) {
        case PrefType::Int:
          r.number = prefs->getInt(c.target);
          break;
        case PrefType::Float:
          r.number = prefs->getFloat(c.target);
          break;
        case PrefType::String:
          r.text = prefs->getString(c.target);
          break;
        case PrefType::Any:
          // With no type in the script, the type in the store decides. String and unusual types
          // turn the reading into text, and everything else not float is read as an int.
          switch (prefs->typeOf(c.target)) {
            case engine::PrefsType::String:
              r.kind = K::Text;
              r.text = prefs->getString(c.target);
              break;
            case engine::PrefsType::Float:
              r.number = prefs->getFloat(c.target);
              break;
            case engine::PrefsType::Other:
              r.kind = K::Text;
              r.text = prefs->describe(c.target);
              break;
            default:
              r.number = prefs->getInt(c.target);
              break;
          }
          break;
      }
      return true;
    }
    case Subject::Speed:
    case Subject::ForwardSpeed: {
      engine::SceneObject* bus = SimpleCarController::player;
      auto* ctl = bus ? bus->getComponent<SimpleCarController>() : nullptr;
      if (!ctl) return fail("no bus is being driven in this scene");
      r.number = ctl->currentSpeed * static_cast<double>(c.unitScale);
      if (c.subject == Subject::ForwardSpeed) {
        if (!SimpleCarController::rg) return fail("the bus has no rigid body");
        // Velocity along the bus's nose. Below zero the bus rolls backwards and the speed gets a
        // minus: 100 raw, in reverse and in km/h, reads -36. Plain "speed" leaves the sign alone.
        const float along =
            glm::dot(SimpleCarController::rg->velocity(), bus->transform().forward());
        if (along < 0.0f) r.number = -r.number;
      }
      return true;
    }
    case Subject::Value: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      if (auto* s = o->getComponent<engine::Slider>())
        r.number = s->value();
      else if (auto* b = o->getComponent<engine::ScrollBar>())
        r.number = b->value();
      else
        return fail("'" + engine::clipped(c.target) + "' is not a slider or scroll bar");
      return true;
    }
    case Subject::Axis:
      r.number = ui()->axis(c.target);
      return true;
    case Subject::Position:
    case Subject::Rotation: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      r.kind = K::Vector;
      r.vec =
          c.subject == Subject::Position ? o->transform().position() : o->transform().eulerAngles();
      return true;
    }
    case Subject::Moved:
    case Subject::Ahead:
    case Subject::Turned: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      auto m = marks_.find(c.target);
      if (m == marks_.end()) return fail("'" + engine::clipped(c.target) + "' was not marked");
      const engine::Transform& t = o->transform();
      // Measured in a straight line from the mark, not along the way driven. With a mark facing +z
      // and a shift of (3, 0, 4), "moved" is 5 and "ahead" is 4; behind the mark "ahead" is
      // negative. "turned" is the change of heading from -180 to 180, so a full circle reads 0.
      const engine::Vec3 d = t.position() - m->second.position;
      if (c.subject == Subject::Moved)
        r.number = glm::length(d);
      else if (c.subject == Subject::Ahead)
        r.number = glm::dot(d, m->second.rotation * engine::Vec3(0, 0, 1));
      else
        r.number = wrap180(heading(t.rotation()) - heading(m->second.rotation));
      return true;
    }
    case Subject::Scene:
      // -1 stands for no scene, which a script can test without ending in an error.
      r.number = scene() ? scene()->buildIndex() : -1;
      return true;
    case Subject::Time:
      r.number = engine_->clock().time;
      return true;
    case Subject::Widgets:
      r.kind = K::Text;
      r.text = scene() ? listWidgets(*scene()) : std::string();
      return true;
    case Subject::Riders: {
      engine::SceneObject* bus = SimpleCarController::player;
      auto* ctl = bus ? bus->getComponent<SimpleCarController>() : nullptr;
      if (!ctl) return fail("no bus is being driven in this scene");
      r.number = ctl->KoltukIndex;
      return true;
    }
    case Subject::Fares:
      r.number = SimpleCarController::yolcugelir;
      return true;
    case Subject::Penalty:
      r.number = SimpleCarController::ceza;
      return true;
    case Subject::Damage:
      r.number = SimpleCarController::hasar;
      return true;
    case Subject::Traffic: {
      if (!scene()) return fail("no scene");
      const content::TrafficCounts n = content::countTraffic(*scene());
      r.number = c.target == "driving" ? n.driving : n.pooled;
      return true;
    }
    case Subject::VehicleSpeed: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      // A negative result is the sign for an object that is not a traffic vehicle, so it must be
      // tested before any scaling.
      const float v = content::trafficVehicleSpeed(*o);
      if (v < 0.0f) return fail("'" + engine::clipped(c.target) + "' is not a traffic vehicle");
      // The factor 10 brings the value to the raw scale of the bus speed, so one unitScale serves
      // both: 5 becomes 50, which reads as 5 m/s or 18 km/h.
      r.number = 10.0 * v * static_cast<double>(c.unitScale);
      return true;
    }
    case Subject::VehicleSees: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      r.kind = K::Text;
      r.text = content::trafficVehicleSees(*o);
      // An empty text is the sign for the wrong kind of object. The light's phase below is handled
      // in the same manner.
      if (r.text.empty()) return fail("'" + engine::clipped(c.target) + "' is not a traffic vehicle");
      return true;
    }
    case Subject::VehicleHazards: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      const std::optional<bool> on = content::trafficVehicleHazards(*o);
      if (!on) return fail("'" + engine::clipped(c.target) + "' is not a traffic vehicle");
      r.kind = K::Flag;
      r.flag = *on;
      return true;
    }
    case Subject::Light: {
      engine::SceneObject* o = obj();
      if (!o) return false;
      r.kind = K::Text;
      r.text = content::trafficLightPhase(*o);
      if (r.text.empty()) return fail("'" + engine::clipped(c.target) + "' is not a traffic light");
      return true;
    }
  }
  return false;
}

// Compares a reading with what the script asked for. It writes no message and changes nothing, so
// a wait can call it once per frame.
bool Runner::holds(const Condition& c, const Reading& r) const {
  if (c.subject == Subject::Pref && r.flag) return false;  // nothing stored
  switch (shapeOf(c)) {
    case Shape::Text:
      return c.compare == Compare::Contains ? r.text.find(c.text) != std::string::npos
                                            : r.text == c.text;
    case Shape::Flag:
      return r.flag == c.flag;
    case Shape::Listing:
      return true;
    case Shape::Vector: {
      // With all three angles given, the rotations themselves are compared, because different
      // angles can describe the same one: 180 180 180 is the same as 0 0 0. With an angle skipped
      // there is no full rotation to build, so the single angles are compared below.
      if (c.subject == Subject::Rotation && c.axisUsed[0] && c.axisUsed[1] && c.axisUsed[2])
        return engine::angleBetween(engine::fromEuler(r.vec), engine::fromEuler(c.vec)) <= c.b;
      double sq = 0.0;
      for (int k = 0; k < 3; ++k) {
        if (!c.axisUsed[k]) continue;
        // Angles are compared the short way round: 359 against 1 differs by 2, not by 358.
        const double d = c.subject == Subject::Rotation ? wrap180(r.vec[k] - c.vec[k])
                                                        : static_cast<double>(r.vec[k] - c.vec[k]);
        sq += d * d;
      }
      // The coordinates count together: being off by 3 on one and 4 on another is off by 5. With
      // all three skipped the sum stays 0 and the condition holds.
      return std::sqrt(sq) <= c.b;
    }
    case Shape::Number:
      break;
  }
  const double v = r.number;
  switch (c.compare) {
    case Compare::Equal:
      return v == c.a;
    case Compare::Less:
      return v < c.a;
    case Compare::LessEqual:
      return v <= c.a;
    case Compare::Greater:
      return v > c.a;
    case Compare::GreaterEqual:
      return v >= c.a;
    case Compare::Between:
      // Both bounds are included, so "between 1 2" accepts 1 and 2.
      return v >= c.a && v <= c.b;
    case Compare::Near:
      return std::abs(v - c.a) <= c.b;
    case Compare::Contains:
      return false;
  }
  return false;
}

// Carries out one command. False means it could not be done, and run() stops; true means the
// script goes on, even if an expectation was missed. Clicks, keys and axes only prepare input and
// run no frame themselves, so the script needs a wait for the game to react.
bool Runner::step(const Command& c) {
  using engine::WidgetKind;
  // Puts a reading into words. Text is quoted in failure messages, where an empty text or an outer
  // blank would otherwise be invisible, and left bare for print.
  auto describe = [](const Condition& cond, const Reading& r, bool forPrint) {
    switch (r.kind) {
      case Reading::Kind::Text:
        if (cond.subject == Subject::Pref && r.flag) return r.text;
        return forPrint ? r.text : quote(r.text);
      case Reading::Kind::Flag:
        return std::string(r.flag ? "true" : "false");
      case Reading::Kind::Vector:
        return vector(r.vec);
      case Reading::Kind::Number:
        break;
    }
    return number(r.number);
  };
  switch (c.op) {
    case Op::Tap:
    case Op::Press: {
      const char* what = c.op == Op::Tap ? "tap" : "press";
      if (!control(c.path, what)) return false;
      const bool ok = c.op == Op::Tap ? ui()->tap(c.path) : ui()->press(c.path);
      return ok || fail(std::string("cannot ") + what + " '" + engine::clipped(c.path) +
                        "': it is already held");
    }
    case Op::Release:
      // Asks only that the object exists, not that it is shown or interactable as control() would.
      // A button that was hidden or disabled while held can still be let go.
      if (!object(c.path)) return false;
      return ui()->release(c.path) ||
             fail("cannot release '" + engine::clipped(c.path) + "': this script is not holding it");
    case Op::Slider:
      return control(c.path, "set", WidgetKind::Slider) && ui()->setSlider(c.path, c.x);
    case Op::SetAxis:
      return ui()->setAxis(c.path, c.x) || fail("cannot set axis '" + engine::clipped(c.path) + "'");
    case Op::Joystick: {
      if (!control(c.path, "move", WidgetKind::Joystick)) return false;
      // A joystick deflects at most to its rim; say so rather than quietly hold another value.
      const engine::Vec2 v(c.x, c.y);
      const double len = std::hypot(static_cast<double>(c.x), static_cast<double>(c.y));
      if (len > 1.0) {
        // Dividing by the length keeps the direction and shortens it to 1: a deflection of 3 4 has
        // length 5 and is held at 0.6 0.8.
        const engine::Vec2 rim(static_cast<float>(c.x / len), static_cast<float>(c.y / len));
        *err_ << script_->file << ":" << line_ << ": note: joystick " << engine::clipped(c.path)
              << " deflected by " << number(c.x) << " " << number(c.y)
              << ", beyond its rim; held at " << number(rim.x) << " " << number(rim.y) << "\n";
        return ui()->setJoystick(c.path, rim);
      }
      return ui()->setJoystick(c.path, v);
    }
    case Op::KeyDown:
    case Op::KeyUp:
      ui()->input().push(engine::KeyEvent{c.key, c.op == Op::KeyDown});
      return true;
    case Op::KeyTap:
      // Down and up are pushed together, with no frame between them.
      ui()->input().push(engine::KeyEvent{c.key, true});
      ui()->input().push(engine::KeyEvent{c.key, false});
      return true;
    case Op::Wait: {
      if (!c.until) {
        for (long i = 0; i < c.frames; ++i) frame();
        return true;
      }
      Reading r;
      // Looks before the first frame and again after the last, so N frames give N + 1 checks. A
      // condition that holds already costs no time, and "wait 0 until" is a single check. The loop
      // ends on the frame where the condition first holds.
      for (long i = 0;; ++i) {
        if (!read(*c.until, r)) return false;
        if (holds(*c.until, r)) return true;
        if (i == c.frames) break;
        frame();
      }
      *err_ << script_->file << ":" << line_ << ": expected " << c.until->source << " within "
            << c.waitText << ", got " << describe(*c.until, r, false) << "\n";
      failed_ = true;
      return true;
    }
    case Op::Print: {
      Reading r;
      if (!read(*c.until, r)) return false;
      // The list of widgets has several lines that each end in a newline, so it is written without
      // a label or an extra line break.
      if (c.until->subject == Subject::Widgets)
        *out_ << r.text;
      else
        *out_ << c.until->source << " = " << describe(*c.until, r, true) << "\n";
      return true;
    }
    case Op::Expect: {
      Reading r;
      if (!read(*c.until, r)) return false;
      if (holds(*c.until, r)) return true;
      std::string got = describe(*c.until, r, false);
      if (r.kind == Reading::Kind::Vector) {
        // In double: two far-apart float coordinates must not overflow into inf or nan.
        double sq = 0.0;
        for (int k = 0; k < 3; ++k) {
          if (!c.until->axisUsed[k]) continue;
          // For angles the remainder folds the difference to the nearest turn, so 358 counts as -2
          // and the reported distance stays small.
          double d = static_cast<double>(r.vec[k]) - static_cast<double>(c.until->vec[k]);
          if (c.until->subject == Subject::Rotation)
            d = std::remainder(d, 360.0);
          sq += d * d;
        }
        got += " (off by " + number(std::sqrt(sq)) + ")";
      }
      *err_ << script_->file << ":" << line_ << ": expected " << c.until->source << ", got " << got
            << "\n";
      err_->flush();
      failed_ = true;
      return true;
    }
    case Op::SetPref: {
      auto* prefs = engine_->findService<engine::Prefs>();
      if (!prefs) return fail("this run has no stored preferences");
      // The value was checked when the script was parsed.
      long whole = 0;
      double real = 0.0;
      // After the checks made while parsing, an int or float converts here and takes its own
      // branch, so only a string reaches the last one.
      if (c.prefType == PrefType::Int && toWhole(c.value, whole))
        prefs->setInt(c.path, static_cast<int>(whole));
      else if (c.prefType == PrefType::Float && toNumber(c.value, real))
        prefs->setFloat(c.path, static_cast<float>(real));
      else
        prefs->setString(c.path, c.value);
      return true;
    }
    case Op::SetAds: {
      // The cast gives null both for a run without an ad service and for one with another kind, so
      // one message serves both.
      auto* ads = dynamic_cast<engine::LocalAdService*>(engine_->findService<engine::AdService>());
      if (!ads) return fail("this run has no local ad service");
      std::string why;  // checked when the script was parsed
      // Passes the current settings as the base, where the check while parsing used the defaults.
      if (auto config = engine::parseLocalAdConfig(c.value, ads->config(), &why))
        ads->configure(*config);
      return true;
    }
    case Op::LoadScene:
      // The parser only limited the range of the number; whether the engine has such a scene is
      // settled here, before loading.
      if (!engine_->hasScene(c.scene)) return fail("there is no scene " + std::to_string(c.scene));
      engine_->loadSceneNow(c.scene);
      return true;
    case Op::Autopilot: {
      Autopilot pilot(*engine_, *out_, c.plan);
      // The pilot acts before each frame and once more after the last, so a finish reached in the
      // final frame still counts. It lives only for this command; the limit is c.frames frames
      // with one step more.
      for (long i = 0; i <= c.frames; ++i) {
        if (pilot.step() != Autopilot::State::Running) break;
        if (i == c.frames) break;
        frame();
      }
      if (pilot.state() == Autopilot::State::Finished) return true;
      *err_ << script_->file << ":" << line_ << ": "
            << (pilot.state() == Autopilot::State::Failed
                    ? pilot.failure()
                    : "autopilot: did not reach the finish within " + c.waitText)
            << "\n";
      // Failing to finish is treated like a missed expectation: the run is marked failed, but the
      // following commands still run.
      failed_ = true;
      return true;
    }
    case Op::Mark: {
      engine::SceneObject* o = object(c.path);
      if (!o) return false;
      // Marking the same path again replaces the earlier mark, and later distances are measured
      // from the new place.
      marks_[c.path] = {o->transform().position(), o->transform().rotation()};
      return true;
    }
  }
  return false;
}

// Writes one line per widget in the order the UI system lists them: path, kind, shown or hidden,
// interactable or disabled. A scene without widgets gives an empty text.
std::string listWidgets(engine::Scene& scene) {
  std::string out;
  for (const engine::WidgetInfo& w : scene.system<engine::UiSystem>().widgets()) {
    out += w.path;
    out += ' ';
    out += engine::widgetKindName(w.kind);
    out += w.shown ? " shown" : " hidden";
    out += w.interactable ? " interactable\n" : " disabled\n";
  }
  return out;
}

}  // namespace app::script
