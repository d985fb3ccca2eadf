// Where the game finds its shipped files: beside the executable, whichever way it was put
// there, or where KORVANTA_ASSETS says.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "content/assets.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
  fs::path root = fs::temp_directory_path() / ("korvanta-assets-" + std::to_string(::getpid()));
  Tree() { fs::remove_all(root); }
  ~Tree() { fs::remove_all(root); }
  std::string assets(const std::string& dir) {
    fs::create_directories(root / dir);
    std::ofstream(root / dir / "buses.json") << "{}";
    return (root / dir).string();
  }
  std::string at(const std::string& p) { return (root / p).string(); }
};

}  // namespace

TEST(Assets, FoundBesideTheExecutableOrWhereTheOverrideSays) {
  const struct {
    const char* name;
    const char* assets;      // folder given buses.json, "" for none
    const char* executable;  // relative to the tree, "" for unknown
    const char* override;    // relative to the tree, nullptr for unset
    const char* found;       // expected folder relative to the tree, "" for none
  } cases[] = {
      {"install prefix", "usr/share/korvanta", "usr/bin/korvanta", nullptr, "usr/share/korvanta"},
      {"build tree", "build/assets", "build/korvanta", nullptr, "build/assets"},
      {"test in the build tree", "build/assets", "build/tests/test_drive", nullptr, "build/assets"},
      {"override", "mine", "usr/bin/korvanta", "mine", "mine"},
      {"override wins over an install", "usr/share/korvanta", "usr/bin/korvanta", "mine", ""},
      {"empty override is unset", "usr/share/korvanta", "usr/bin/korvanta", "",
       "usr/share/korvanta"},
      {"nothing anywhere", "", "opt/korvanta", nullptr, ""},
      {"folder without the game's files", "", "usr/bin/korvanta", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    if (*c.assets) t.assets(c.assets);
    fs::create_directories(t.root / "usr/share/korvanta");  // a folder alone is not enough
    if (*c.executable) fs::create_directories(fs::path(t.at(c.executable)).parent_path());
    const std::string over = c.override ? (*c.override ? t.at(c.override) : "") : "";
    std::string looked;
    const std::string found = content::findAssetsDir(
        c.override ? over.c_str() : nullptr, *c.executable ? t.at(c.executable) : "", looked);
    EXPECT_EQ(found, *c.found ? fs::path(t.at(c.found)).lexically_normal().string() : "");
    if (found.empty()) {
      EXPECT_FALSE(looked.empty());
    }
    if (found.empty() && c.override && *c.override) {
      EXPECT_EQ(looked, "KORVANTA_ASSETS=" + over);
    }
  }
}

TEST(Assets, TheLogLineNamesEveryPlaceLookedIn) {
  Tree t;
  std::string looked;
  EXPECT_EQ(content::findAssetsDir(nullptr, t.at("bin/korvanta"), looked), "");
  EXPECT_EQ(looked, t.at("share/korvanta") + ", " + t.at("bin/assets") + ", " + t.at("assets"));
  EXPECT_EQ(content::findAssetsDir(nullptr, "", looked), "");
  EXPECT_EQ(looked, "(the running program's path is unknown)");
}

TEST(Assets, ThisTestFindsTheBuildTreesAssets) {
  // The tests run from build/tests/, so the shipped tuning is found through build/assets.
  EXPECT_TRUE(fs::is_regular_file(content::assetPath("buses.json")));
  EXPECT_EQ(fs::path(content::assetsDir()).filename(), "assets");
}
