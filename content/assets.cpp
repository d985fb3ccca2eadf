/*
 * Finds the folder holding buses.json and joins file names onto it. assetPath goes through
 * assetsDir, whose first call feeds the environment variable and the program's own path to
 * findAssetsDir and keeps the answer, even an empty one, so later changes to the variable have no
 * effect.
 */
#include "content/assets.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/core/log.h"

namespace content {
namespace {

namespace fs = std::filesystem;

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool holdsAssets(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "buses.json", ec);
}

// Empty when the link cannot be read, which leaves findAssetsDir without candidates unless the
// override is set.
std::string runningExecutable() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

}  // namespace

std::string findAssetsDir(const char* overrideDir, const std::string& executable,
                          std::string& looked) {
  looked.clear();
  std::vector<fs::path> candidates;
  if (overrideDir && *overrideDir) {
    // An explicit choice is taken or refused, never quietly replaced by another folder.
    const fs::path chosen(overrideDir);
    if (holdsAssets(chosen)) return chosen.lexically_normal().string();
    looked = "KORVANTA_ASSETS=" + chosen.string();
    return {};
  }
  if (!executable.empty()) {
    const fs::path dir = fs::path(executable).parent_path();
    // For /opt/bin/korvanta these normalise to /opt/share/korvanta, /opt/bin/assets and
    // /opt/assets; the first that fits wins.
    candidates = {dir / ".." / "share" / "korvanta", dir / "assets", dir / ".." / "assets"};
  }
  for (const fs::path& c : candidates) {
    if (holdsAssets(c)) return c.lexically_normal().string();
    looked += (looked.empty() ? "" : ", ") + c.lexically_normal().string();
  }
  if (candidates.empty()) looked = "(the running program's path is unknown)";
  return {};
}

const std::string& assetsDir() {
  static const std::string dir = [] {
    std::string looked;
    std::string found = findAssetsDir(std::getenv("KORVANTA_ASSETS"), runningExecutable(), looked);
    if (found.empty())
      engine::log("assets: no game files found (looked in " + looked +
                  "); set KORVANTA_ASSETS to the folder that holds buses.json");
    return found;
  }();
  return dir;
}

std::string assetPath(std::string_view relative) {
  const std::string& dir = assetsDir();
  if (dir.empty()) return std::string(relative);
  // An absolute `relative` replaces the folder, as path's operator/ does.
  return (fs::path(dir) / relative).string();
}

}  // namespace content
