/*
 * Advances a 64-bit linear congruential state and scrambles its old value into 32 bits; the ranged
 * and fractional draws build on that step, so the order of calls decides what each gets.
 */
#include "platform/core/random.h"

namespace engine {

void Random::reseed(uint64_t seed) {
  state_ = 0;
  // An odd increment is needed for the full period.
  inc_ = (seed << 1u) | 1u;
  nextBits();
  state_ += 0x853c49e6748fea9bULL ^ seed;
  nextBits();
}

uint32_t Random::nextBits() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  // For lo 0 and hi 6, span is 6 and 2^32 % 6 is 4, so the top four raw values are redrawn.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  // Rejection keeps every value equally likely.
  const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
  uint64_t bits = nextBits();
  while (bits >= limit) bits = nextBits();
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(bits % span));
}

float Random::value() {
  // 24 bits over [0, 2^24] inclusive so that both ends can come out.
  const uint32_t bits = nextBits() % ((1u << 24) + 1u);
  return static_cast<float>(bits) / static_cast<float>(1u << 24);
}

float Random::range(float lo, float hi) { return lo + value() * (hi - lo); }

}  // namespace engine
