// The command line: every flag, and the messages for what is wrong.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/host.h"
#include "app/options.h"

using app::parseOptions;

TEST(Options, ReadsEveryFlag) {
  // Two spellings are mixed on purpose: "--frames 120" takes its value from the next argument,
  // "--seed=7" carries it after the equals sign. Flags without a value stand directly before other
  // flags, so if --guides swallowed what follows it, --fullscreen would be lost and the check on
  // both would fail.
  const auto r = parseOptions({"--headless", "--frames", "120", "--seed=7", "--prefs", "/tmp/p.sqlite",
                               "--scene", "1", "--window", "800x480", "--screenshot", "a.png",
                               "--guides", "--fullscreen", "--ads", "fill=0.5,delay=2",
                               "--render-scale", "0.5", "--page-scale", "1.5"});
  ASSERT_EQ(r.error, "");
  const app::Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.prefsPath, "/tmp/p.sqlite");
  EXPECT_EQ(o.scene, 1);
  EXPECT_EQ(o.windowWidth, 800);
  EXPECT_EQ(o.windowHeight, 480);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_TRUE(o.guides && o.fullscreen);
  EXPECT_EQ(o.renderScale, 0.5f);
  EXPECT_EQ(o.pageScale, 1.5f);
  EXPECT_EQ(o.ads, "fill=0.5,delay=2");
  // The frame count is optional, so a run without --frames can be told apart from one that asks
  // for a number of frames.
  EXPECT_FALSE(parseOptions({}).options.frames.has_value());
  EXPECT_EQ(parseOptions({}).options.renderScale, 0.6f);
}

// The rows cover an unknown name, a missing value, a value on a flag that takes none, text left
// over after a number ("12x", "1.5x"), and numbers that parse but lie out of range. "nan" has its
// own rows because comparisons with it are false, so a range check written as "too small or too
// large" would let it through.
TEST(Options, BadInputNamesTheArgumentAndTheValue) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--fly"}, "unknown argument '--fly'"},
      {{"headless"}, "unknown argument 'headless'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames: 'ten' is not a frame count"},
      {{"--frames", "-3"}, "--frames: '-3' is not a frame count"},
      {{"--frames", "12x"}, "--frames: '12x' is not a frame count"},
      {{"--seed", "-1"}, "--seed: '-1' is not a seed"},
      {{"--scene", "4"}, "--scene: '4' is not a scene build index"},
      {{"--scene=1.5"}, "--scene: '1.5' is not a scene build index"},
      {{"--window", "800"}, "--window: '800' is not a window size"},
      {{"--window", "10x10"}, "--window: '10x10' is not a window size"},
      {{"--prefs="}, "--prefs: '' is not a file path"},
      {{"--render-scale", "2"}, "--render-scale: '2' is not a share of the window's resolution"},
      {{"--render-scale=nan"}, "--render-scale: 'nan' is not a share"},
      {{"--headless=yes"}, "--headless takes no value (got 'yes')"},
      {{"--page-scale", "5"}, "--page-scale: '5' is not a page scale"},
      {{"--page-scale", "0.1"}, "--page-scale: '0.1' is not a page scale"},
      {{"--page-scale", "1.5x"}, "--page-scale: '1.5x' is not a page scale"},
      {{"--page-scale", "nan"}, "--page-scale: 'nan' is not a page scale"},
      {{"--ads", "fill=2"}, "--ads: \"fill=2\": fill is a chance from 0 to 1"},
      {{"--ads=sometimes"}, "--ads: \"sometimes\" is not on, off"},
  };
  for (const auto& c : cases) {
    const auto r = parseOptions(c.args);
    // rfind from position 0 returns 0 only when the error begins with the expected text. A row may
    // therefore hold just the start of a message, as the "nan" share does, and the rest can be
    // reworded without touching it.
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << "got: " << r.error;
  }
}

TEST(Options, TheExecutableExitsWithStatus2OnBadInput) {
  const std::string bin = KORVANTA_BINARY;
  auto run = [&](const std::string& args) {
    // system() returns a wait status, not the exit code, so it has to be unpacked. Anything but a
    // normal exit becomes -1, which matches none of the statuses expected below.
    const int status = std::system((bin + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--bogus"), 2);
  EXPECT_EQ(run("--headless --frames nope"), 2);
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(run("--version"), 0);
  // The frame limit ends the run by itself, and the preferences file of its own keeps the test off
  // the default one.
  EXPECT_EQ(run("--headless --frames 3 --prefs /tmp/korvanta-options-test.sqlite"), 0);
  // Asked for a window where there is no display: it says so and exits 2.
  const int status = std::system(("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + bin +
                                  " --frames 2 --prefs /tmp/korvanta-options-test.sqlite >/dev/null 2>&1")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

// Players' ad settings come from the file, scripts' from a fixed set; the flag wins over both.
TEST(Options, AdConfigurationFromFileScriptAndFlag) {
  engine::AdSettings file;
  // In order: enabled, fill, delay, errors. The "errors=0" row shows that a flag replaces just the
  // setting it names: errors goes from 0.3 to 0 while fill 0.2 and delay 4 stay as the file has
  // them.
  file.service = engine::LocalAdConfig{true, 0.2f, 4.0f, 0.3f};
  struct Case {
    const char* name;
    bool script;
    const char* flag;
    engine::LocalAdConfig want;
  };
  const Case cases[] = {
      {"player", false, "", {true, 0.2f, 4.0f, 0.3f}},
      {"player, flag", false, "errors=0", {true, 0.2f, 4.0f, 0.0f}},
      {"script", true, "", app::kScriptAds},
      {"script, flag", true, "off", {false, 1.0f, 1.0f, 0.0f}},
  };
  // All four rows get the same file settings, so the script rows also prove that these are
  // ignored: with "off" the fill is expected to be 1, not the file's 0.2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::Options o;
    if (c.script) o.script = "a.kvs";
    o.ads = c.flag;
    const engine::LocalAdConfig got = app::adConfig(o, file);
    EXPECT_EQ(got.enabled, c.want.enabled);
    EXPECT_FLOAT_EQ(got.fill, c.want.fill);
    EXPECT_FLOAT_EQ(got.delay, c.want.delay);
    EXPECT_FLOAT_EQ(got.errors, c.want.errors);
  }
  app::Options none;
  // Compared with a default-made config instead of a number, so changing the default does not
  // break this check.
  EXPECT_FLOAT_EQ(app::adConfig(none, engine::AdSettings{}).fill, engine::LocalAdConfig{}.fill);
}
