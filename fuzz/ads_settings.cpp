// The ad settings file: any bytes give settings (defaults where the file is wrong) and one line
// per problem, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  engine::parseAdSettings(text, "fuzz.json", &problems);
  for (const std::string& p : problems)
    if (p.size() > 4096 || p.find('\n') != std::string::npos) std::abort();
  return 0;
}
