/*
 * Turns the command line into an Options value and holds the help text that describes it. The
 * arguments are walked once, left to right; small lambdas fetch a flag's value or refuse one, and
 * the helpers above turn text into numbers. The first problem ends the walk with its message in
 * the result's error, so callers must look at that before using the options, which may be half
 * filled. Conflicts between flags, such as --frames with --script, are not judged here but by
 * run() in app/main.cpp.
 */
#include "app/options.h"

#include <charconv>
#include <limits>

#include "platform/ads/local.h"

namespace app {
namespace {

// Accepts the text only if the whole of it is one number: from_chars stops at the first character
// it cannot use, so "12x" leaves ptr short of last and fails. Leading spaces and a leading plus
// sign fail too. In that "12x" case out has already been set to 12, so its value means nothing
// after a false return.
template <class T>
bool parseNumber(const std::string& text, T& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last && !text.empty();
}

// Splits at the first lower-case x: "1280x720" gives 1280 and 720, while "1280x720x2" fails
// because "720x2" is not wholly a number. The width may already be stored when the height turns
// out bad.
bool parseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return parseNumber(text.substr(0, x), w) && parseNumber(text.substr(x + 1), h) && w >= 64 &&
         h >= 64 && w <= 16384 && h <= 16384;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Flags that take a value accept both "--flag value" and "--flag=value".
    std::string name = a, value;
    bool inlineValue = false;
    if (a.rfind("--", 0) == 0) {
      // Only the first equals sign splits, so "--ads=fill=0.5,delay=2" keeps "fill=0.5,delay=2" as
      // its value. Single-dash arguments are never split.
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
    }
    // Taking the next argument moves i past it, so the loop does not read it again as a flag. That
    // argument is taken even if it starts with a dash: "--frames --headless" fails as a bad count.
    // An inline value may be empty, as in "--prefs=", which is why the path flags test for that
    // themselves.
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        r.error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    // Returns a copy of the result with the error set, so a branch can report and leave in one
    // statement.
    auto bad = [&](const std::string& what) {
      r.error = name + ": '" + value + "' is not " + what;
      return r;
    };
    auto noValue = [&]() {
      if (!inlineValue) return true;
      r.error = name + " takes no value (got '" + value + "')";
      return false;
    };

    if (name == "--headless") {
      if (!noValue()) return r;
      o.headless = true;
    } else if (name == "--help" || name == "-h") {
      if (!noValue()) return r;
      o.help = true;
    } else if (name == "--version") {
      if (!noValue()) return r;
      o.version = true;
    } else if (name == "--list-widgets") {
      if (!noValue()) return r;
      o.listWidgets = true;
    } else if (name == "--fullscreen") {
      if (!noValue()) return r;
      o.fullscreen = true;
    } else if (name == "--guides") {
      if (!noValue()) return r;
      o.guides = true;
    } else if (name == "--frames") {
      if (!takeValue()) return r;
      // Parsed into a local first, so that frames stays unset unless the count is good; run() and
      // runHeadless() tell an absent count from a given 0.
      long n = 0;
      if (!parseNumber(value, n) || n < 0) return bad("a frame count (a whole number, 0 or more)");
      o.frames = n;
    } else if (name == "--seed") {
      if (!takeValue()) return r;
      if (!parseNumber(value, o.seed)) return bad("a seed (a whole number, 0 or more)");
    } else if (name == "--prefs") {
      if (!takeValue()) return r;
      if (value.empty()) return bad("a file path");
      o.prefsPath = value;
    } else if (name == "--scene") {
      if (!takeValue()) return r;
      if (!parseNumber(value, o.scene) || o.scene < 0 || o.scene > 3)
        return bad("a scene build index (0 main menu, 1 drive, 2 garage, 3 loading screen)");
    } else if (name == "--script") {
      if (!takeValue()) return r;
      if (value.empty()) return bad("a file path");
      o.script = value;
    } else if (name == "--level") {
      if (!takeValue()) return r;
      if (value.empty()) return bad("a file path");
      o.levelPath = value;
    } else if (name == "--window") {
      // The size is optional, so `--script FILE --window` reads naturally.
      o.windowGiven = true;
      // An argument starting with a dash is the next flag, not a size. "--window=" counts as sized
      // and is then refused for its empty value.
      const bool sized = inlineValue ||
                         (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-');
      if (!sized) continue;
      if (!takeValue()) return r;
      if (!parseSize(value, o.windowWidth, o.windowHeight))
        return bad("a window size WIDTHxHEIGHT (64 to 16384 each, e.g. 1280x720)");
    } else if (name == "--autopilot") {
      if (!noValue()) return r;
      o.autopilot = true;
    } else if (name == "--render-scale") {
      if (!takeValue()) return r;
      // The range test is written as a negated "inside" because from_chars also reads "nan", for
      // which both comparisons are false; testing for "outside" would let it through.
      if (!parseNumber(value, o.renderScale) || !(o.renderScale >= 0.25f && o.renderScale <= 1.0f))
        return bad("a share of the window's resolution from 0.25 to 1 (e.g. 0.75)");
      o.renderScaleGiven = true;
    } else if (name == "--page-scale") {
      if (!takeValue()) return r;
      if (!parseNumber(value, o.pageScale) || !(o.pageScale >= 0.25f && o.pageScale <= 4.0f))
        return bad("a page scale (a number from 0.25 to 4, e.g. 2)");
    } else if (name == "--ads") {
      if (!takeValue()) return r;
      std::string why;
      // Parsed here only to report a mistake early. The text itself is kept, since adConfig()
      // parses it again over the settings file's values or the script defaults.
      if (!engine::parseLocalAdConfig(value, {}, &why)) {
        r.error = name + ": " + why;
        return r;
      }
      o.ads = value;
    } else if (name == "--screenshot") {
      if (!takeValue()) return r;
      if (value.empty()) return bad("a file path");
      o.screenshot = value;
    } else {
      // Stray words without a dash end up here too, such as a size that does not follow --window.
      r.error = "unknown argument '" + a + "'";
      return r;
    }
  }
  return r;
}

// The defaults quoted in this text are typed by hand, for instance the 600 frames set in
// runHeadless(), so a changed default must be changed here as well.
std::string usage() {
  return R"(usage: korvanta [options]

  --headless          run without a window (fixed frame time of 1/60 s, silent audio)
  --frames N          stop after N frames (headless default 600 without a script)
  --seed S            seed of the shared random generator (default 1)
  --prefs PATH        stored-preferences file (default: $XDG_DATA_HOME/korvanta/, else
                      ~/.local/share/korvanta/)
  --scene N           start in scene N: 0 main menu, 1 drive, 2 garage, 3 loading screen
  --script FILE       play an automation script (implies --headless unless --window is
                      given; not with --frames; see README.md)
  --autopilot         watch the autopilot choose bus 0 and line 0 in the menu and drive it
  --level PATH        the city's level file (default assets/levels/city.json); a broken
                      file is reported and the game does not start (status 2)
  --list-widgets      print the widget paths of the loaded scene and exit
  --window [WxH]      window size in pixels (default 1280x720); with --script or
                      --autopilot, watch the run in a window at real speed, frame for frame
                      the run a headless script makes
  --fullscreen        fill the screen
  --render-scale S    draw the city at S times the window's resolution, 0.25 to 1 (default
                      0.6); buttons and text are always drawn at full resolution
  --screenshot PATH   write a PNG of the last frame (with --frames; works headless)
  --guides            draw route and trigger guides
  --page-scale S      browser page only: canvas pixels per page pixel, 0.25 to 4 (default 1;
                      the phone's pixel ratio is sharpest, lower is faster)
  --ads SPEC          the house ads: on, off, or fill=F,delay=S,errors=E (chances 0 to 1,
                      mean load delay in seconds; default from assets/settings/ads.json;
                      --script runs use fill=1,delay=1,errors=0 unless this is given)
  --help              this text
  --version           the version

keys (desktop):
  W / Up            throttle            S / Down      brake
  A D / Left Right  steer               R / F         gear up / down (reverse, neutral, drive)
  O                 doors               L             head lamps
  Q / E             left / right indicator          X             hazard lights
  V                 wipers              H (hold)      horn
  C                 inside / outside view           1 2 3 4       camera presets
  Escape            back

game controller (plug it in at any time):
  right / left trigger  throttle / brake   left stick        steer
  right stick           camera             D-pad up / down   gear up / down
  A                     doors              B (hold)          horn
  X                     head lamps         Y                 inside / outside view
  LB / RB               left / right indicator               Back          hazard lights
  left stick press      wipers             D-pad left/right, right stick press   presets 1 2 3
  Start                 back

environment:
  KORVANTA_ASSETS   folder of the game's files (default: beside the program, share/korvanta)
)";
}

}  // namespace app
