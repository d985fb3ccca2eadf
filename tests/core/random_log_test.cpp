/*
 * Checks the bounds and repeatability of the random generator, and that log captures nest, with
 * the inner one hiding its lines from the outer.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/core/log.h"
#include "platform/core/random.h"

TEST(Random, IntegerRangesIncludeTheLowerBoundOnly) {
  engine::Random r(7);
  std::set<int> seen;
  // With 2000 draws over three values, a missing 1, 2 or 3 means that range leaves it out, not bad
  // luck.
  for (int i = 0; i < 2000; ++i) seen.insert(r.range(1, 4));
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(r.range(1, 1), 1);   // empty range gives the lower bound
  EXPECT_EQ(r.range(5, 2), 5);
  EXPECT_EQ(r.range(-3, -2), -3);
}

TEST(Random, FloatRangesIncludeBothBounds) {
  engine::Random r(3);
  float lo = 1, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const float v = r.range(-0.5f, 0.5f);
    ASSERT_GE(v, -0.5f);
    ASSERT_LE(v, 0.5f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, -0.49f);
  EXPECT_GT(hi, 0.49f);
  EXPECT_EQ(r.range(2.0f, 2.0f), 2.0f);
}

TEST(Random, ASeedGivesTheSameSequence) {
  engine::Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = a.nextBits();
    EXPECT_EQ(x, b.nextBits());
    // One differing draw in 100 is enough, since two seeds may agree on single values.
    differs |= x != c.nextBits();
  }
  EXPECT_TRUE(differs);
  a.reseed(42);
  b.reseed(42);
  EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

TEST(Log, CapturesPlainLinesAndNests) {
  engine::LogCapture outer;
  engine::log("dilsecimiyaptm");
  {
    engine::LogCapture inner;
    engine::log("inner line");
    EXPECT_EQ(inner.lines(), (std::vector<std::string>{"inner line"}));
  }
  engine::log("dilsecimiyaptm");
  // The lines before and after the nested capture both count, so ending the inner one hands
  // logging back to the outer.
  EXPECT_EQ(outer.count("dilsecimiyaptm"), 2);
  EXPECT_FALSE(outer.contains("inner"));
}
