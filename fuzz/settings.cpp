// The player's settings file: any bytes give settings in their ranges, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/scratch.h"
#include "game/player_settings.h"
#include "platform/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder is emptied on each call, so nothing saved for one input can affect the next.
  const std::string& dir = fuzz::emptyScratch("settings");
  const std::string path = dir + "/prefs.settings.json";
  // The stream is a temporary that closes at the end of this statement, so the bytes are on file
  // before open reads them.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                              static_cast<std::streamsize>(size));
  engine::LogCapture quiet;
  const auto s = PlayerSettings::open(path);
  const PlayerSettingsValues& v = s->values();
  // Written as a negated "in range" test so that a NaN, which fails every comparison, aborts as
  // well.
  if (!(v.volume >= PlayerSettings::kMinVolume && v.volume <= PlayerSettings::kMaxVolume &&
        v.renderScale >= PlayerSettings::kMinRenderScale &&
        v.renderScale <= PlayerSettings::kMaxRenderScale &&
        v.drawDistance >= PlayerSettings::kMinDrawDistance &&
        v.drawDistance <= PlayerSettings::kMaxDrawDistance))
    std::abort();
  return 0;
}
