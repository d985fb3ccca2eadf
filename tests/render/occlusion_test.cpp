// The coarse depth picture of solid boxes: what it calls hidden is behind them from every point
// of view that sees it (checked against rays), and what shows round, over, through a gap or in
// front of them is never called hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/render/occlusion.h"

using namespace engine;

namespace occlusion_test {

namespace {

// The camera at the origin looking along +z, a wide view (x and y up to twice the depth).
constexpr float kScale = 0.5f;
constexpr float kNear = 0.3f;

OcclusionBuffer picture(const std::vector<Occluder>& boxes) {
  OcclusionBuffer b;
  b.begin(Mat4(1.0f), kScale, kScale, kNear);
  for (const Occluder& o : boxes) b.add(o);
  return b;
}

// A box from its middle and size, turned `yaw` degrees about y.
Occluder solid(Vec3 middle, Vec3 size, float yaw = 0, uint8_t open = 0) {
  return Occluder::standing(middle - Vec3(0, 0.5f * size.y, 0), size, yaw, open);
}

TEST(Occlusion, HidesOnlyWhatIsBehind) {
  const Occluder wall = solid({0, 0, 20}, {20, 20, 2});
  const Occluder alongside = solid({5, 0, 0}, {2, 20, 200});  // runs past the camera
  struct Case {
    const char* name;
    std::vector<Occluder> boxes;
    Vec3 centre, half;
    bool hidden;
  } cases[] = {
      {"behind the wall", {wall}, {0, 0, 40}, {2, 2, 2}, true},
      {"over its top", {wall}, {0, 25, 40}, {2, 2, 2}, false},
      {"beside its end", {wall}, {25, 0, 40}, {2, 2, 2}, false},
      {"in front of it", {wall}, {0, 0, 10}, {2, 2, 2}, false},
      {"in it, its front level with the wall's", {wall}, {0, 0, 20}, {1, 1, 1}, false},
      {"behind a wall whose near face is open", {solid({0, 0, 20}, {20, 20, 2}, 0, 1u << 5)},
       {0, 0, 40}, {2, 2, 2}, false},
      {"behind a wall that runs past the camera", {alongside}, {40, 0, 30}, {2, 2, 2}, true},
      {"seen through the gap between two walls",
       {solid({-10.5f, 0, 20}, {19, 20, 2}), solid({10.5f, 0, 20}, {19, 20, 2})},
       {0, 0, 40}, {0.5f, 0.5f, 0.5f}, false},
      {"from inside the wall", {solid({0, 0, 0}, {4, 4, 4})}, {0, 0, 40}, {2, 2, 2}, false},
      {"behind a turned wall", {solid({0, 0, 20}, {30, 20, 2}, 30)}, {0, 0, 45}, {2, 2, 2}, true},
      {"nothing drawn", {}, {0, 0, 40}, {2, 2, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture(c.boxes).hides(c.centre, c.half), c.hidden);
  }
}

// True when the segment from the eye to `p` passes through the box before reaching it.
bool blocked(const Occluder& o, Vec3 p) {
  const Mat4 toBox = glm::inverse(o.toWorld);
  const Vec3 a(toBox * Vec4(0, 0, 0, 1)), b(toBox * Vec4(p, 1));
  float enter = 0.0f, leave = 0.999f;
  for (int axis = 0; axis < 3; ++axis) {
    const float d = b[axis] - a[axis];
    if (std::fabs(d) < 1e-9f) {
      if (std::fabs(a[axis]) > 1.0f) return false;
      continue;
    }
    float t0 = (-1.0f - a[axis]) / d, t1 = (1.0f - a[axis]) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  return enter <= leave;
}

TEST(Occlusion, WhatItHidesIsBehindAlongEveryRay) {
  uint64_t state = 12345;
  auto next = [&state](float lo, float hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<float>(state >> 40) / static_cast<float>(1ull << 24);
  };
  int hiddenSeen = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Occluder> boxes;
    for (int i = 0; i < 4; ++i)
      boxes.push_back(solid({next(-30, 30), next(-5, 5), next(-10, 40)},
                            {next(1, 30), next(2, 20), next(1, 30)}, next(0, 90)));
    const OcclusionBuffer b = picture(boxes);
    for (int t = 0; t < 10; ++t) {
      const Vec3 centre(next(-40, 40), next(-5, 10), next(5, 80)), half(next(0.2f, 4), next(0.2f, 4), next(0.2f, 4));
      if (!b.hides(centre, half)) continue;
      ++hiddenSeen;
      // Points over the box, its corners and edges included: each is behind one of the solids
      // or out of the view.
      for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
          for (int k = 0; k <= 4; ++k) {
            const Vec3 p = centre + half * (Vec3(i, j, k) * 0.5f - 1.0f);
            const bool inView = p.z > kNear && std::fabs(kScale * p.x) <= p.z && std::fabs(kScale * p.y) <= p.z;
            if (!inView) continue;
            const bool behind = std::any_of(boxes.begin(), boxes.end(),
                                            [&](const Occluder& o) { return blocked(o, p); });
            ASSERT_TRUE(behind) << "round " << round << " point " << p.x << " " << p.y << " " << p.z;
          }
    }
  }
  EXPECT_GT(hiddenSeen, 50) << "the rounds should hide enough to say something";
}

}  // namespace

}  // namespace occlusion_test
