// korvanta: the game. With --headless it runs without a window at a fixed frame time.

#include <cstdio>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/options.h"

namespace {

int runHeadless(const app::Options& options) {
  app::Host host(options);
  host.start();
  const long frames = options.frames.value_or(600);
  for (long i = 0; i < frames; ++i) host.frame(app::kHeadlessFrame);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const app::ParseResult parsed = app::parseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "korvanta: %s\ntry 'korvanta --help'\n", parsed.error.c_str());
    return 2;
  }
  const app::Options& options = parsed.options;
  if (options.help) {
    std::fputs(app::usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("korvanta %s\n", KORVANTA_VERSION);
    return 0;
  }
  if (!options.headless) {
    std::fprintf(stderr, "korvanta: this build has no window yet; run with --headless\n");
    return 2;
  }
  return runHeadless(options);
}
