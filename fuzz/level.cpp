// The level loader with its derived road data: any bytes give a level or one error line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto level = content::parseLevel(text, "fuzz.json", error);
  if (!level && error.empty()) std::abort();
  if (error.size() > 4096) std::abort();
  return 0;
}
