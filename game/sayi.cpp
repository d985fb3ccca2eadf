#include "game/sayi.h"

#include <charconv>
#include <cmath>

namespace sayi {

std::string yaz(float deger) {
  if (deger == 0.0f) return "0";  // also -0: a sign in front of nothing reads as a fault
  if (std::isfinite(deger) && deger == std::trunc(deger) && std::fabs(deger) < 1e15f)
    return std::to_string(static_cast<long long>(deger));
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, deger);
  return std::string(buf, r.ptr);
}

}  // namespace sayi
