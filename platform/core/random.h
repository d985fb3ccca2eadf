#pragma once
// The shared random generator: a small PCG32, so a seed gives the same draws on every machine
// and every standard library (std distributions differ between implementations).

#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }

  // Restarts the sequence from `seed`.
  void reseed(uint64_t seed);
  // Next raw 32 random bits.
  uint32_t nextBits();
  // Whole number in [lo, hi): the lower bound is included, the upper excluded; an empty range
  // (hi <= lo) gives lo.
  int range(int lo, int hi);
  // Float in [lo, hi], both bounds included; reversed bounds are taken as given (lo + t*(hi-lo)).
  float range(float lo, float hi);
  // Float in [0, 1], both included.
  float value();

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

}  // namespace engine
