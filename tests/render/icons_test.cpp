// Icon names read from the icon font's codepoints file, in either form it comes in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "platform/render/icons.h"

TEST(IconNames, ReadsBothFormsSkipsTheRestAndSaysWhenThereIsNothing) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "korvanta-icon-names.txt").string();
  // The unnamed stream closes at the end of this statement, so the whole text is on disk before it
  // is loaded.
  std::ofstream(path) << "$material-icons-codepoints: () !default;\n"
                         "$material-icons-codepoints: map-merge((\n"
                         "\t\"warning\": e002,\n"
                         "\t\"360\": e577,\n"
                         "door_sliding effe\n"
                         "\t\"bad name!\": e003,\n"
                         "\t\"nohex\": zz,\n"
                         "), $material-icons-codepoints);\n";
  engine::LogCapture log;
  const engine::IconNames names = engine::IconNames::load(path);
  // Lines that name no icon are skipped silently.
  EXPECT_TRUE(log.lines().empty());
  // Counts warning, 360 and door_sliding; the two header lines, the name with a space and the code
  // that is not hexadecimal add nothing.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.text("warning"), "\xEE\x80\x82");  // U+E002
  // The code e577 becomes three UTF-8 bytes: 1110 gives EE, 010101 gives 95 and 110111 gives B7.
  EXPECT_EQ(names.text("360"), "\xEE\x95\xB7");
  EXPECT_EQ(names.text("door_sliding"), "\xEE\xBF\xBE");
  EXPECT_EQ(names.text("nohex"), "");
  EXPECT_EQ(names.text("missing"), "");
  std::filesystem::remove(path);

  // A file that cannot be read gives an empty table and a log line naming the path.
  const engine::IconNames none = engine::IconNames::load("/nonexistent/codepoints");
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(log.contains("/nonexistent/codepoints"));
}

TEST(IconNames, TheInstalledIconFontNamesTheGamesIcons) {
  const engine::IconNames names = engine::IconNames::load(engine::IconNames::defaultPath());
  // EXPECT carries on after a failure, so one run lists each missing name.
  for (const char* name : {"highlight", "arrow_left", "arrow_right", "warning", "water_drop",
                           "door_sliding", "campaign", "cameraswitch", "chevron_left",
                           "chevron_right"})
    EXPECT_FALSE(names.text(name).empty()) << name;
}
