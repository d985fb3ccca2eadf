#pragma once
// The command line of the korvanta executable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool headless = false;           // no window, no GL; fixed frame time
  std::optional<long> frames;      // stop after this many frames (headless default: 600)
  uint64_t seed = 1;               // shared random generator
  std::string prefsPath;           // empty: the user's data directory
  int scene = 0;                   // build index to start in
  std::string script;              // automation script to play (headless)
  std::string levelPath;           // the city's level file; empty: assets/levels/city.json
  bool listWidgets = false;        // print the loaded scene's widget paths and exit
  bool windowGiven = false;        // --window: also watch a --script in a window
  bool autopilot = false;          // --autopilot: the autopilot drives a line in the window
  int windowWidth = 1280;          // window size in pixels
  int windowHeight = 720;
  bool fullscreen = false;
  std::string screenshot;          // PNG written after the last frame
  bool guides = false;             // draw guide lines and spheres
  float renderScale = 0.6f;        // share of the window's resolution the world is drawn at
  bool renderScaleGiven = false;   // --render-scale was given: it wins over the player's setting
  float pageScale = 1.0f;          // browser page only: canvas pixels per page pixel, 0.25..4
  std::string ads;                 // --ads: "on", "off" or "fill=F,delay=S,errors=E" (checked);
                                   // empty: the ad settings file's, else the defaults
  bool help = false;
  bool version = false;
};

// Parsed options, or an error text naming the argument and what was wrong with it.
struct ParseResult {
  Options options;
  std::string error;  // empty on success
};

// Reads argv[1..argc-1]. Never exits; the caller prints the error with usage() and exits 2.
ParseResult parseOptions(const std::vector<std::string>& args);
// The --help text, with the keyboard controls.
std::string usage();

}  // namespace app
