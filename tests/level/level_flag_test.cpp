// The game refuses a broken level file before anything starts, as it does a bad flag.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the real game binary through the shell and judges it from outside, by its exit status and
// what it writes to stderr. All runs share one temporary directory that holds the broken level,
// the captured stderr and the prefs store, so the order matters: the refused runs come first,
// while the absence of a store still proves that nothing started.
struct Outcome {
  // Real exit statuses run from 0 to 255, so -1 marks a run that did not exit normally.
  int status = -1;
  std::string err;
};

// The arguments reach the shell as they are, so callers must quote any paths in them.
Outcome korvanta(const fs::path& dir, const std::string& args) {
  const fs::path err = dir / "stderr";
  const std::string cmd = std::string(KORVANTA_BINARY) + " --prefs '" + (dir / "prefs.sqlite").string() +
                          "' " + args + " >/dev/null 2>'" + err.string() + "'";
  const int s = std::system(cmd.c_str());
  std::ifstream in(err, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(s) ? WEXITSTATUS(s) : -1, text.str()};
}

TEST(LevelFlag, ABrokenLevelStopsTheGameWithStatusTwoAndSaysWhere) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/korvanta-level-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path bad = dir / "city.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // game reads it.
  std::ofstream(bad) << R"({"name": "x", "grid": {"columns": [0, 100], "rows": [0, "far"]}})";
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--headless --scene 1 --frames 5 --level ", "/grid/rows/1: must be a number, got \"far\""},
      {"--headless --frames 5 --level ", "/grid/rows/1"},  // from the main menu too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = korvanta(dir, std::string(c.args) + "'" + bad.string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(bad.string() + ": " + c.says), std::string::npos) << r.err;
    // Nothing started: no store was made.
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite"));
  }
  const Outcome missing = korvanta(dir, "--headless --level '" + (dir / "none.json").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.json: the level file cannot be read"), std::string::npos)
      << missing.err;
  // The shipped level plays.
  EXPECT_EQ(korvanta(dir, "--headless --scene 1 --frames 5").status, 0);
  fs::remove_all(dir);
}

}  // namespace
