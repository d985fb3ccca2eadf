// Which meshes a lamp is given to: a mesh left out is shaded as if the lamp were not there, so a
// lamp must never be left out of a mesh it lights; and a spot must not be given to what lies
// behind it or beside its cone, or every pixel of the bus it sits in pays for its light.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl/gl_lamps.h"

namespace {

using engine::Vec3;
using engine::Vec4;

struct Case {
  const char* what;
  Vec4 pos;     // position, range
  bool spot;
  Vec3 facing;  // the spot's direction
  float cone;   // the spot's full angle, degrees
  Vec3 centre, half;
  bool reaches;
};

TEST(LampReach, SpotsReachOnlyWhatLiesInTheirCone) {
  const Vec3 z(0, 0, 1), down(0, -1, 0);
  const Case cases[] = {
      {"point lamp, box in range", {0, 1, 0, 5}, false, z, 0, {3, 0, 0}, Vec3(0.5f), true},
      {"point lamp, box out of range", {0, 1, 0, 5}, false, z, 0, {8, 0, 0}, Vec3(0.5f), false},
      {"point lamp, the box it sits in", {0, 1, 0, 5}, false, z, 0, {0, 0, 0}, Vec3(2), true},
      {"spot, box on its axis", {0, 1, 0, 45}, true, z, 70, {0, 1, 20}, Vec3(1), true},
      {"spot, box behind it", {0, 1, 0, 45}, true, z, 70, {0, 1, -6}, Vec3(1), false},
      {"spot, the body it is set in", {0, 1, 0.02f, 45}, true, z, 70, {0, 1, -4}, {1.2f, 1.5f, 4},
       false},
      {"spot, box beside its cone", {0, 1, 0, 45}, true, z, 70, {14, 1, 10}, Vec3(1), false},
      {"spot, wide box reaching into its cone", {0, 1, 0, 45}, true, z, 70, {14, 1, 10},
       {9, 1, 1}, true},
      {"spot, floor under it", {0, 3, 0, 10}, true, down, 60, {0, -0.05f, 0}, {15, 0.05f, 15},
       true},
      {"spot, box out of range on its axis", {0, 1, 0, 45}, true, z, 70, {0, 1, 50}, Vec3(1),
       false},
      {"spot of more than half a turn, box behind it", {0, 1, 0, 45}, true, z, 200, {0, 1, -6},
       Vec3(1), true},
  };
  for (const Case& c : cases) {
    const Vec4 colour(1, 1, 1, c.spot ? 1.0f : 0.0f);
    const Vec4 dir(c.facing, std::cos(glm::radians(c.cone * 0.5f)));
    EXPECT_EQ(engine::gldetail::lampReaches(c.pos, colour, dir, c.centre, c.half), c.reaches)
        << c.what;
  }
}

}  // namespace
