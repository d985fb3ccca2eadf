// The player's settings: their file beside the preferences, the settings panel's controls, and
// what each one changes (master volume, the renderer's scale and distance, the crash rumble).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/KazaTitresimi.h"
#include "game/Script/SimpleCarController.h"
#include "menu_world.h"

using menu_world::World;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder: gtest builds a new fixture object per test, the constructor
// makes the folder, and the destructor removes it with whatever is left inside, such as a
// kept-aside copy.
class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() {
    char tmpl[] = "/tmp/korvanta-settings-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    dir_ = mkdtemp(tmpl);
    path_ = PlayerSettings::pathBeside((dir_ / "prefs.sqlite").string());
  }
  ~SettingsFile() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // following open() reads it. Earlier content is replaced.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  std::string path_;
};

}  // namespace

TEST_F(SettingsFile, LivesBesideThePreferencesAndKeepsEveryChange) {
  EXPECT_EQ(path_, (dir_ / "prefs.settings.json").string());
  {
    auto s = PlayerSettings::open(path_);  // no file yet: defaults, nothing written
    EXPECT_FLOAT_EQ(s->values().volume, 1.0f);
    EXPECT_TRUE(s->values().vibration);
    EXPECT_FALSE(fs::exists(path_));
    s->setVolume(0.25f);
    s->setRenderScale(0.1f);       // clamped to 0.5
    s->setDrawDistance(400.0f);
    s->setVibration(false);
    // A NaN compares false with both ends of a range, so clamping alone would not stop it. The
    // 0.25 set above must survive.
    s->setVolume(std::nanf(""));  // ignored
  }
  // The first object is gone by now, so these values can only come from the file: 0.1 was stored
  // as 0.5, and the NaN left no trace.
  auto again = PlayerSettings::open(path_);
  EXPECT_FLOAT_EQ(again->values().volume, 0.25f);
  EXPECT_FLOAT_EQ(again->values().renderScale, 0.5f);
  EXPECT_FLOAT_EQ(again->values().drawDistance, 400.0f);
  EXPECT_FALSE(again->values().vibration);
}

TEST_F(SettingsFile, BadValuesAreNamedAndABrokenFileIsKeptAside) {
  write(R"({"volume": "loud", "renderScale": 3, "drawDistance": 300, "vibration": 1})");
  engine::LogCapture log;
  auto s = PlayerSettings::open(path_);
  EXPECT_TRUE(log.contains(path_ + ": /volume: expected a number, got \"loud\""));
  EXPECT_TRUE(log.contains(path_ + ": /renderScale: 3 is outside 0.5..1"));
  EXPECT_TRUE(log.contains(path_ + ": /vibration: expected true or false, got 1"));
  EXPECT_FLOAT_EQ(s->values().volume, 1.0f);
  // A number out of range in the file falls back to the default 0.6 and is not pulled to the
  // nearest end: 3 does not become 1, whereas setRenderScale(0.1) does become 0.5.
  EXPECT_FLOAT_EQ(s->values().renderScale, 0.6f);
  EXPECT_FLOAT_EQ(s->values().drawDistance, 300.0f) << "the good one is still read";
  EXPECT_EQ(log.lines().size(), 3u);

  write("{\"volume\": 0.5,");  // cut off mid-write by something else
  // Without this the three lines from the first open would be counted again below.
  log.clear();
  auto broken = PlayerSettings::open(path_);
  EXPECT_FLOAT_EQ(broken->values().volume, 1.0f);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("kept as " + path_ + ".broken-1"));
  // The damaged file is moved, not copied, so its old path is free again.
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(read(path_ + ".broken-1"), "{\"volume\": 0.5,") << "nothing the player had is lost";
}

TEST_F(SettingsFile, AnEarlierStoredButtonSizeIsTakenOverOnlyWhileTheFileHasNone) {
  auto prefs = engine::Prefs::open({});
  prefs->setFloat(keys::DugmeBoyutu, 1.15f);
  {
    auto s = PlayerSettings::open(path_);
    s->adoptStoredButtonSize(*prefs);
    EXPECT_FLOAT_EQ(s->values().buttonSize, 1.15f);
  }
  EXPECT_FLOAT_EQ(PlayerSettings::open(path_)->values().buttonSize, 1.15f) << "written to the file";
  EXPECT_TRUE(prefs->hasKey(keys::DugmeBoyutu)) << "the preference is left as it was";

  // The preference still holds 1.15, so reading 1.05 at the end shows that a size in the file wins
  // over it.
  write(R"({"buttonSize": 1.05})");  // the player's own choice since: the old value is history
  auto s = PlayerSettings::open(path_);
  s->adoptStoredButtonSize(*prefs);
  EXPECT_FLOAT_EQ(s->values().buttonSize, 1.05f);
}

TEST_F(SettingsFile, WhatIsNotAFileIsLeftAloneAndDeepValuesAreNamedByKind) {
  // A FIFO would block the open forever; neither it nor a folder is a file to keep aside.
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  // Round one meets the FIFO. The end of each round puts an empty folder in its place, so round
  // two meets the folder, and one more folder is left for the remove after the loop.
  for (const char* what : {"is a FIFO", "is a folder"}) {
    engine::LogCapture log;
    auto s = PlayerSettings::open(path_);
    EXPECT_FLOAT_EQ(s->values().volume, 1.0f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(what), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(fs::exists(fs::symlink_status(path_)));
    EXPECT_FALSE(fs::exists(path_ + ".broken-1"));
    fs::remove(path_);
    fs::create_directory(path_);
  }
  fs::remove(path_);
  // This is well-formed JSON, so the complaint is about the value's type and not a broken file.
  // The line gives only the kind, since printing the value would mean 200000 brackets.
  write("{\"volume\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  engine::LogCapture log;
  auto s = PlayerSettings::open(path_);
  EXPECT_TRUE(log.contains(path_ + ": /volume: expected a number, got an array"));
}

TEST(SettingsPanel, ControlsShowTheSettingsAndChangeThem) {
  World w;
  // Both differ from the defaults and are set before the scene opens, so the slider's 0.5 must
  // have been read from the settings.
  w.settings().setVolume(0.5f);
  w.settings().setVibration(false);
  w.open(0);
  w.frames(1);
  const std::string panel = "Canvas/Icerik/AyarPanel/";
  ASSERT_TRUE(w.tap("Canvas/Menu/Ayarlar"));
  EXPECT_FLOAT_EQ(w.get<engine::Slider>(panel + "Ses").value(), 0.5f);
  EXPECT_FLOAT_EQ(w.get<engine::Slider>(panel + "Kalite").value(), 0.6f);

  ASSERT_TRUE(w.ui().setSlider(panel + "Ses", 0.2f));
  EXPECT_FLOAT_EQ(w.settings().values().volume, 0.2f);
  EXPECT_FLOAT_EQ(w.audio().masterGain(), 0.2f) << "the game's master volume, at once";
  ASSERT_TRUE(w.ui().setSlider(panel + "Kalite", 0.8f));
  EXPECT_FLOAT_EQ(w.settings().values().renderScale, 0.8f);
  ASSERT_TRUE(w.ui().setSlider(panel + "Mesafe", 5000.0f));
  EXPECT_FLOAT_EQ(w.settings().values().drawDistance, PlayerSettings::kMaxDrawDistance);
  ASSERT_TRUE(w.ui().setSlider(panel + "Dugme", 1.1f));
  EXPECT_FLOAT_EQ(w.settings().values().buttonSize, 1.1f);
  // Held as a copy, because the tap changes the tint and the old colour is needed for the
  // comparison.
  const engine::Color off = w.get<engine::Image>(panel + "Titresim/Isik").tint();
  ASSERT_TRUE(w.tap(panel + "Titresim"));
  EXPECT_TRUE(w.settings().values().vibration);
  EXPECT_NE(w.get<engine::Image>(panel + "Titresim/Isik").tint(), off);
  // None of it is a preference key.
  for (const char* k : {"volume", "renderScale", "drawDistance", "vibration", "buttonSize"})
    EXPECT_FALSE(w.prefs().hasKey(k));
}

TEST(CrashRumble, AHitShakesTheControllerOnlyWithVibrationOn) {
  World w;
  w.prefs().setInt(keys::OtobusSec, 0);
  w.open(1);
  w.frames(2);
  // The counter is static and outlives any one World, so the test adds to whatever it holds and
  // relies on the rise, not on a total.
  SimpleCarController::hasar += 10.0f;  // what a traffic vehicle does when the bus hits it
  w.frames(1);
  EXPECT_EQ(w.rumble().count(), 1);
  w.frames(5);
  EXPECT_EQ(w.rumble().count(), 1) << "once per hit";
  w.settings().setVibration(false);
  SimpleCarController::hasar += 10.0f;
  w.frames(1);
  // The count runs on from the first hit, so a count still at 1 means the second hit gave no
  // rumble.
  EXPECT_EQ(w.rumble().count(), 1);
}
