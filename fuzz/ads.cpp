// The ad settings file and the --ads text: any bytes give settings the service can run with, or
// named problems; never an exception or a crash.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/settings.h"

namespace {

bool runnable(const engine::LocalAdConfig& c) {
  return c.fill >= 0 && c.fill <= 1 && c.errors >= 0 && c.errors <= 1 && c.delay >= 0 &&
         std::isfinite(c.delay);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  const engine::AdSettings s = engine::parseAdSettings(text, "ads.json", &problems);
  for (const std::string* unit : {&s.units.fullScreen, &s.units.rewarded, &s.units.banner,
                                  &s.units.bannerKeyword})
    if (unit->empty()) std::abort();
  if (s.service && !runnable(*s.service)) std::abort();
  for (const std::string& p : problems)
    if (p.rfind("ads.json: ", 0) != 0) std::abort();
  std::string why;
  if (const auto c = engine::parseLocalAdConfig(text, {}, &why)) {
    if (!runnable(*c)) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  return 0;
}
