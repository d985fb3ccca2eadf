// Scripts played by the real executable: exit statuses, what goes to stdout and stderr, and the
// shipped scripts (tests/script/*.kvs on the drive scene, one drive per bus in
// tests/drive_scripts/).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/assets.h"
#include "platform/prefs/prefs.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets its own folder: scripts, the preferences file and the captured output.
class Executable : public ::testing::Test {
 protected:
  Executable() {
    char tmpl[] = "/tmp/korvanta-script-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~Executable() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path prefsPath() const { return dir_ / "prefs.sqlite"; }
  Outcome run(const std::string& args) {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const std::string cmd = std::string(KORVANTA_BINARY) + " --prefs '" + prefsPath().string() +
                            "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int s = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }
  Outcome script(const fs::path& file) { return run("--script '" + file.string() + "'"); }
  bool stored(const std::string& key) {
    engine::PrefsSettings s;
    s.path = prefsPath().string();
    return engine::Prefs::open(s)->hasKey(key);
  }

  fs::path dir_;
};

TEST_F(Executable, ExitStatusSaysWhetherTheScriptPassedFailedOrCouldNotRun) {
  const fs::path pass = write("pass.kvs",
                              "set pref nakit int 250\n"
                              "expect pref nakit int 250\n"
                              "print pref nakit\n"
                              "wait 0.5s\n"
                              "print time\n");
  Outcome r = script(pass);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "pref nakit = 250\ntime = 0.5\n");

  const fs::path fail = write("fail.kvs",
                              "expect pref nakit int 300\n"
                              "expect scene 2\n"
                              "set pref sonra int 1\n");
  r = script(fail);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fail.string() + ":1: expected pref nakit int 300, got 250\n" + fail.string() +
                       ":2: expected scene 2, got 0\n");
  EXPECT_TRUE(stored("sonra"));  // a failed expect does not stop the run

  // Found when parsing: nothing runs, so line 1's write never happens.
  const fs::path typo = write("typo.kvs", "set pref once int 1\nwait 2 minutes\n");
  r = script(typo);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, typo.string() + ":2: unexpected 'minutes' at the end of the line\n");
  EXPECT_FALSE(stored("once"));

  // Found when reached: the lines before it ran, the ones after it did not.
  const fs::path missing =
      write("missing.kvs", "set pref once int 1\ntap Canvas/Yok\nset pref twice int 1\n");
  r = script(missing);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(missing.string() + ":2: no object at 'Canvas/Yok' in scene 0"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(stored("once"));
  EXPECT_FALSE(stored("twice"));

  // What is not a regular file runs nothing, and a FIFO does not wait for a writer.
  fs::create_directory(dir_ / "folder.kvs");
  ASSERT_EQ(mkfifo((dir_ / "fifo.kvs").c_str(), 0600), 0);
  for (const auto& [name, why] : {std::pair{"nowhere.kvs", "it does not exist"},
                                  std::pair{"folder.kvs", "it is a folder, not a file"},
                                  std::pair{"fifo.kvs", "it is a FIFO, not a regular file"}}) {
    r = script(dir_ / name);
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, (dir_ / name).string() + ": cannot read the script: " + why + "\n");
  }

  r = run("--frames 10 --script '" + pass.string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--frames cannot be used with --script"), std::string::npos);
}

TEST_F(Executable, ListWidgetsPrintsTheSceneAfterItsFirstFrame) {
  // No bus chosen: every bus overlay stays hidden, the camera's joystick is there.
  const Outcome r = run("--scene 1 --list-widgets");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Hud/Joystick Joystick shown interactable\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bus0/Canvas/Gaz Slider hidden interactable\n"), std::string::npos);

  // After a script it lists the scene the script left behind.
  const fs::path pick = write("pick.kvs", "set pref OtobusSec int 4\nload scene 1\nwait 1 frame\n");
  const Outcome after = run("--list-widgets --script '" + pick.string() + "'");
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.out.find("Bus4/Canvas/Gaz Slider shown interactable\n"), std::string::npos);
}

TEST_F(Executable, SceneScriptsEndAsTheySay) {
  const struct {
    const char* file;
    int status;
    std::vector<std::string> errors;  // each on stderr, after the file name
    bool reachedTheEnd;               // the script's last line stores "reached"
  } cases[] = {
      {"arrows.kvs", 0, {}, false},
      {"start_button.kvs", 0, {}, false},
      {"keys.kvs", 0, {}, false},
      {"hidden_wheel.kvs", 2, {":7: cannot press 'Bus0/Canvas/Direksiyon': it is hidden\n"}, false},
      {"failing_expects.kvs",
       1,
       {":5: expected speed > 100, got ", ":6: expected shown Bus3/Canvas/Uyari true, got false\n"},
       true},
      {"bad_line.kvs", 2, {":5: unknown command 'sliderr'\n"}, false},
      {"traffic.kvs", 0, {}, false},
      {"traffic_drive.kvs", 0, {}, false},
  };
  for (const auto& c : cases) {
    fs::remove(prefsPath());
    const fs::path file = fs::path(KORVANTA_TESTS) / "script" / c.file;
    const Outcome r = script(file);
    EXPECT_EQ(r.status, c.status) << c.file << "\n" << r.err;
    for (const std::string& e : c.errors)
      EXPECT_NE(r.err.find(file.string() + e), std::string::npos) << c.file << "\n" << r.err;
    EXPECT_EQ(stored("reached"), c.reachedTheEnd) << c.file;
  }
}

// One program run per bus, so a bus that stops driving shows up by name.
class DriveScript : public Executable, public ::testing::WithParamInterface<int> {};

TEST_P(DriveScript, DrivesBrakesAndReverses) {
  const fs::path file =
      fs::path(KORVANTA_TESTS) / "drive_scripts" / ("bus" + std::to_string(GetParam()) + ".kvs");
  ASSERT_TRUE(fs::exists(file)) << file;
  const Outcome r = script(file);
  EXPECT_EQ(r.status, 0) << file << "\n" << r.err << r.out;
}

INSTANTIATE_TEST_SUITE_P(EveryBus, DriveScript, ::testing::Range(0, 6));

// The whole loop, menu to finish to garage to a drive with the new bus, through the widgets.
// It plays in the shipped city without its traffic: the script steers blind, and a car crossing
// on green would stop it where a player would have braked.
TEST_F(Executable, MenuLoopPlaysFromTheMenuToADriveWithANewBus) {
  nlohmann::json city = nlohmann::json::parse(slurp(content::assetPath("levels/city.json")));
  ASSERT_TRUE(city.erase("traffic"));
  const fs::path quiet = write("quiet_city.json", city.dump());
  const fs::path file = fs::path(KORVANTA_TESTS) / "script" / "menu_loop.kvs";
  const Outcome r = run("--level '" + quiet.string() + "' --script '" + file.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err << r.out;
}

// One program run per language: the menu's, the garage's and the loading screen's texts.
class MenuTextScript : public Executable, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuTextScript, ShowsEveryTextInTheChosenLanguage) {
  const fs::path file =
      fs::path(KORVANTA_TESTS) / "script" / ("menu_" + std::string(GetParam()) + ".kvs");
  ASSERT_TRUE(fs::exists(file)) << file;
  const Outcome r = script(file);
  EXPECT_EQ(r.status, 0) << file << "\n" << r.err << r.out;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, MenuTextScript,
                         ::testing::Values("tr", "en", "de", "es", "it", "fr"));

}  // namespace
