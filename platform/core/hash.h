#pragma once
// FNV-1a, for digests of what the game has done or built and for seeding looks from names:
// the same bytes give the same number on every machine and standard library (std::hash does not).

#include <cstddef>
#include <cstdint>

namespace engine {

// Folds `bytes` bytes at `data` into `h`; start `h` from any fixed value.
inline void hashBytes(uint64_t& h, const void* data, size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

}  // namespace engine
