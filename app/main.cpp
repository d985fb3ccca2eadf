// korvanta: the game. With --headless it runs without a window at a fixed frame time; --script
// and --list-widgets are headless runs too.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/leak_check.h"
#include "app/options.h"
#include "app/script.h"
#include "app/window_run.h"
#include "content/level.h"
#include "content/mesh_builder.h"

namespace {

// A screenshot that cannot be written has already been logged; the run still says it failed.
int finish(app::Host& host, const app::Options& options, int status) {
  if (!options.screenshot.empty() && !app::writeOffscreenScreenshot(host, options.screenshot))
    return status == 0 ? 1 : status;
  return status;
}

// A headless run that ends without a picture is never drawn: its scenes keep only the shape of
// their scenery, which is most of the memory such a run would hold.
void markUndrawn(app::Host& host, const app::Options& options) {
  static content::UndrawnRun undrawn;
  if (options.headless && options.screenshot.empty()) host.engine().provide(&undrawn);
}

int runHeadless(const app::Options& options) {
  app::Host host(options);
  markUndrawn(host, options);
  host.start();
  // Start-ups run in the first frame, so a listing before it would show the scene half set up.
  const long frames = options.frames.value_or(options.listWidgets ? 1 : 600);
  for (long i = 0; i < frames; ++i) host.frame(app::kHeadlessFrame);
  if (options.listWidgets) std::cout << app::script::listWidgets(*host.engine().scene());
  return finish(host, options, 0);
}

int runScript(const app::Options& options, bool watch) {
  // The whole script is checked before the store is even opened, so a typo changes nothing.
  const app::script::Parsed parsed =
      options.autopilot
          ? app::script::parse(app::kAutopilotDemo, "--autopilot", app::kHeadlessFrame)
          : app::script::load(options.script, app::kHeadlessFrame);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return app::script::kBadScript;
  }
  std::unique_ptr<app::ScriptWatcher> watcher;
  if (watch) {
    watcher = app::ScriptWatcher::open(options);
    if (!watcher) return 2;
  }
  app::Host host(options);
  markUndrawn(host, options);
  host.start();
  app::script::Runner runner(host.engine(), app::kHeadlessFrame, std::cout, std::cerr);
  if (watcher) runner.setAfterFrame([&] { watcher->show(host); });
  const int status = runner.run(parsed.script);
  if (options.listWidgets) std::cout << app::script::listWidgets(*host.engine().scene());
  std::cout.flush();
  return finish(host, options, status);
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const app::ParseResult parsed = app::parseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "korvanta: %s\ntry 'korvanta --help'\n", parsed.error.c_str());
    return 2;
  }
  app::Options options = parsed.options;
  if (options.help) {
    std::fputs(app::usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("korvanta %s\n", KORVANTA_VERSION);
    return 0;
  }
  // A broken level file stops the game before anything starts, as a bad flag does; the loader
  // has printed what is wrong and where.
  if (!content::loadLevel(app::levelPath(options))) return 2;
  if (options.autopilot || !options.script.empty()) {
    if (options.autopilot && !options.script.empty()) {
      std::fprintf(stderr, "korvanta: --autopilot plays its own script; drop --script\n");
      return 2;
    }
    if (options.frames) {
      std::fprintf(stderr,
                   "korvanta: --frames cannot be used with --script (the script's waits decide "
                   "how long it runs)\n");
      return 2;
    }
    // Watched in a window the frames are the same fixed 1/60 s as headless, shown at that pace.
    const bool watch = (options.windowGiven || options.autopilot) && !options.headless;
    options.headless = !watch;
    return runScript(options, watch);
  }
  if (options.listWidgets) options.headless = true;
  if (options.headless) return runHeadless(options);
  return app::runWindow(options);
}

}  // namespace

// The executable checks for leaks itself, when the run is over, so that a leak has its own exit
// status; the sanitizer's check at exit would only repeat the report.
extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }

int main(int argc, char** argv) { return app::leakCheckedStatus(run(argc, argv)); }
