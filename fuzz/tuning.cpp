// The bus tuning loader: any bytes give six checked buses or one error line.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto tunings = content::parseBusTunings(text, "fuzz.json", error);
  if (!tunings && error.empty()) std::abort();
  if (error.size() > 4096) std::abort();
  // What passes the checks is what the bus builder relies on.
  if (tunings)
    for (const content::BusTuning& b : *tunings)
      if (!(std::isfinite(b.mass) && b.mass > 0 && b.size.y >= content::kBusSizeMin.y &&
            b.axles.size() >= 2 && b.capacity >= 1))
        std::abort();
  return 0;
}
