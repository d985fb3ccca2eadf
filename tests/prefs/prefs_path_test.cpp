// Where the store lives when the app is not told otherwise.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/prefs/prefs.h"
#include "prefs_fixture.h"

namespace {

using Env = std::optional<std::string>;  // nullopt: the variable is unset

// Sets XDG_DATA_HOME and HOME for one test and puts the originals back afterwards.
class DataFolders {
 public:
  DataFolders(const Env& xdg, const Env& home) {
    set("XDG_DATA_HOME", xdg);
    set("HOME", home);
  }
  ~DataFolders() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }
  DataFolders(const DataFolders&) = delete;
  DataFolders& operator=(const DataFolders&) = delete;

 private:
  void set(const char* name, const Env& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? Env(old) : std::nullopt});
    apply(name, value);
  }
  static void apply(const std::string& name, const Env& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, Env>> saved_;
};

TEST(PrefsPath, FollowsXdgDataHomeThenHome) {
  const std::string fromPasswd =
      std::string(getpwuid(getuid())->pw_dir) + "/.local/share/korvanta/prefs.sqlite";
  struct Case {
    Env xdg, home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/data/x", "/home/ayse", "/data/x/korvanta/prefs.sqlite"},
      {"/data/x/", "/home/ayse", "/data/x/korvanta/prefs.sqlite"},
      {"/data/şoför", "/home/ayse", "/data/şoför/korvanta/prefs.sqlite"},
      // A relative or empty XDG_DATA_HOME is not a place: it would move with the working folder.
      {"data/x", "/home/ayse", "/home/ayse/.local/share/korvanta/prefs.sqlite"},
      {"", "/home/ayse", "/home/ayse/.local/share/korvanta/prefs.sqlite"},
      {std::nullopt, "/home/ayse", "/home/ayse/.local/share/korvanta/prefs.sqlite"},
      // With no usable HOME the user's entry in the password database still names a home.
      {std::nullopt, std::nullopt, fromPasswd},
      {std::nullopt, "ayse", fromPasswd},
  };
  for (const Case& c : cases) {
    DataFolders env(c.xdg, c.home);
    EXPECT_EQ(engine::defaultPrefsPath(), c.expected)
        << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)") << " HOME=" << c.home.value_or("(unset)");
  }
}

TEST(PrefsPath, DefaultPlaceIsCreatedOnFirstUse) {
  prefs_test::TempDir dir;
  DataFolders env(dir.file("xdg"), "/nonexistent");
  const std::string path = engine::defaultPrefsPath();
  engine::Prefs::open({path})->setString("dilsecimi", "fr");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("xdg/korvanta/prefs.sqlite")));
  EXPECT_EQ(engine::Prefs::open({path})->getString("dilsecimi"), "fr");
}

}  // namespace
