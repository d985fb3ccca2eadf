#pragma once
// Where the game's shipped files (level files, tuning, ...) are found at run time, so that an
// installed game, a build tree and a browser page all read them the same way. Every loader
// names its file relative to the assets folder: assetPath("buses.json").
//
// The folder is, in this order: $KORVANTA_ASSETS when set and not empty; beside the running
// executable, an install prefix's share/korvanta (<prefix>/bin/korvanta); the build tree's
// assets link (build/korvanta, or build/tests/test_x one level down). A candidate counts when
// it holds buses.json.

#include <string>
#include <string_view>

namespace content {

// The assets folder, found once per process (the first call looks and, when nothing fits, logs
// one line naming the places it looked). Empty when no folder was found. Valid for the process.
const std::string& assetsDir();

// `relative` (like "levels/city.json") inside the assets folder. When no folder was found it
// is returned as it is, so the loader's own "cannot be read" line names the file.
std::string assetPath(std::string_view relative);

// The folder that assetsDir() would choose, looked up afresh: `overrideDir` stands for
// $KORVANTA_ASSETS and `executable` for the running program's path. Empty when none fits;
// `looked` then lists the places tried, for the log line.
std::string findAssetsDir(const char* overrideDir, const std::string& executable,
                          std::string& looked);

}  // namespace content
