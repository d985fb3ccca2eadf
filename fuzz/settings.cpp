// The player's settings file: any bytes give settings in their ranges, never a crash or a hang.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/player_settings.h"
#include "platform/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "korvanta-fuzz-settings-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
  const std::string path = dir + "/prefs.settings.json";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                              static_cast<std::streamsize>(size));
  engine::LogCapture quiet;
  const auto s = PlayerSettings::open(path);
  const PlayerSettingsValues& v = s->values();
  if (!(v.volume >= PlayerSettings::kMinVolume && v.volume <= PlayerSettings::kMaxVolume &&
        v.renderScale >= PlayerSettings::kMinRenderScale &&
        v.renderScale <= PlayerSettings::kMaxRenderScale &&
        v.drawDistance >= PlayerSettings::kMinDrawDistance &&
        v.drawDistance <= PlayerSettings::kMaxDrawDistance))
    std::abort();
  return 0;
}
