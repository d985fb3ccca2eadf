// The shipped city: it loads, and what it derives is what the lines and the traffic rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/level.h"
#include "platform/core/log.h"

namespace {

using content::Level;
using engine::Vec3;

// Checks the shipped level as loaded data: its lines, its traffic loops with their spawn points,
// and its light sites. The tests share one Level, loaded on the first call to city() and kept for
// the rest of the process. A failed load is recorded there as a test failure and yields a default
// Level, so each test asserts on a container's size before it indexes into it. The tests only read
// the level and can run in any order. Two helpers supply the geometry: flat() measures distance on
// the ground and tightestRadius() measures bends.
const Level& city() {
  static const Level level = [] {
    engine::LogCapture log;
    auto l = content::loadLevel(content::defaultLevelPath());
    EXPECT_TRUE(l.has_value()) << (log.lines().empty() ? "" : log.lines().front());
    return l.value_or(Level{});
  }();
  return level;
}

float flat(Vec3 a, Vec3 b) { return glm::length(Vec3(a.x - b.x, 0, a.z - b.z)); }

// Smallest turning radius along a polyline, from the heading change per metre.
float tightestRadius(const std::vector<Vec3>& p, bool closed) {
  // Stays at this huge value when nothing bends, so a straight polyline passes a minimum-radius
  // check.
  float best = 1e9f;
  const size_t n = p.size();
  // An open line skips its two end points, which lack a neighbour on one side; a closed one takes
  // every point and wraps round.
  for (size_t i = closed ? 0 : 1; i + (closed ? 0 : 1) < n; ++i) {
    const Vec3 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
    const Vec3 u = glm::normalize(b - a), v = glm::normalize(c - b);
    // Rounding can push the dot product just past -1, where acos gives NaN; the test below would
    // then skip a full reversal.
    const float turn = std::acos(std::clamp(glm::dot(u, v), -1.0f, 1.0f));
    // Radius is arc length over angle: two 2 m segments meeting at 0.2 rad give 0.5 * 4 / 0.2 = 10
    // m.
    if (turn > 1e-3f) best = std::min(best, 0.5f * (glm::length(b - a) + glm::length(c - b)) / turn);
  }
  return best;
}

TEST(CityLevel, LinesAreDrivableRoutesThroughTheGrid) {
  const Level& l = city();
  ASSERT_GE(l.lines.size(), 2u);
  for (const content::Line& line : l.lines) {
    SCOPED_TRACE(line.number);
    // Point 0 is the start, stop k is point k + 1 and the last point is the finish, so 9 to 14
    // points hold 7 to 12 stops.
    ASSERT_GE(line.points.size(), 9u);
    ASSERT_LE(line.points.size(), 14u);
    ASSERT_GE(static_cast<int>(line.points.size()), line.yolcuAl + 4);
    ASSERT_EQ(line.points.size(), line.pointDistance.size());
    ASSERT_EQ(line.path.size(), line.pathDistance.size());
    // The path starts on point 0, ends on the finish, has no gap and bends gently enough.
    EXPECT_LT(flat(line.path.front(), line.points.front().position), 1e-3f);
    EXPECT_LT(flat(line.path.back(), line.points.back().position), 1e-3f);
    for (size_t i = 1; i < line.path.size(); ++i) {
      EXPECT_LE(glm::length(line.path[i] - line.path[i - 1]), 10.01f);
      EXPECT_NEAR(line.pathDistance[i] - line.pathDistance[i - 1],
                  glm::length(line.path[i] - line.path[i - 1]), 1e-3f);
    }
    EXPECT_GT(tightestRadius(line.path, false), 7.5f);
    // Every point lies on the path where its distance says, facing along it, in order.
    int turns = 0;
    for (size_t i = 0; i < line.points.size(); ++i) {
      const content::Pose& p = line.points[i];
      EXPECT_LT(flat(line.pathAt(line.pointDistance[i]), p.position), 0.05f) << "point " << i;
      // Samples the path 2 m further on to get its heading; the last point is exempt because the
      // path ends there.
      const Vec3 ahead = line.pathAt(line.pointDistance[i] + 2.0f) - line.pathAt(line.pointDistance[i]);
      if (i + 1 < line.points.size()) {
        EXPECT_GT(glm::dot(glm::normalize(ahead), p.forward()), 0.999f) << "point " << i;
      }
      if (i > 0) {
        EXPECT_GE(line.pointDistance[i] - line.pointDistance[i - 1], 25.0f) << "point " << i;
        if (std::fabs(p.yaw - line.points[i - 1].yaw) > 1.0f) ++turns;
      }
    }
    EXPECT_GE(turns, 1) << "a line is not one straight road";
    // Stops are beside their shelters: the shelter stands to the right, on the pavement.
    for (size_t k = 0; k < line.stops.size(); ++k) {
      const content::Stop& s = l.stops[static_cast<size_t>(line.stops[k])];
      const content::Pose& bay = line.points[k + 1];
      // Projecting onto the bay's right vector gives a signed offset, so a shelter on the wrong
      // side comes out negative and fails.
      const float side = glm::dot(s.shelter.position - bay.position, bay.right());
      EXPECT_GT(side, 3.0f) << s.name;
      EXPECT_LT(side, 12.0f) << s.name;
      EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), line.number), s.lines.end());
    }
  }
}

TEST(CityLevel, TrafficLoopsCloseAndSpawnOnStraights) {
  const Level& l = city();
  ASSERT_GE(l.trafficRoutes.size(), 4u);
  for (const content::TrafficRoute& r : l.trafficRoutes) {
    SCOPED_TRACE(r.name);
    ASSERT_GE(r.waypoints.size(), 20u);
    for (size_t i = 0; i < r.waypoints.size(); ++i)
      EXPECT_LE(glm::length(r.waypoints[(i + 1) % r.waypoints.size()] - r.waypoints[i]), 10.01f);
    // Passing true also measures the bend where the last waypoint joins the first.
    EXPECT_GT(tightestRadius(r.waypoints, true), 7.5f);
  }
  ASSERT_FALSE(l.spawnPoints.empty());
  for (const content::SpawnPoint& s : l.spawnPoints) {
    ASSERT_LT(s.route, static_cast<int>(l.trafficRoutes.size()));
    const auto& w = l.trafficRoutes[static_cast<size_t>(s.route)].waypoints;
    ASSERT_LT(s.waypoint, static_cast<int>(w.size()));
    for (const content::Junction& j : l.junctions)
      EXPECT_GT(flat(w[static_cast<size_t>(s.waypoint)], j.centre), 20.0f);
  }
}

TEST(CityLevel, LightsHaveTwoGroupsWithRadarsOnTheirLanes) {
  const Level& l = city();
  ASSERT_GE(l.lights.size(), 4u);
  for (const content::TrafficLightSite& site : l.lights) {
    const content::Junction& j = l.junctions[static_cast<size_t>(site.junction)];
    SCOPED_TRACE(j.name);
    int groups[2] = {0, 0};
    for (const content::LightApproach& a : site.approaches) {
      ++groups[a.group];
      ASSERT_FALSE(a.lanes.empty());
      for (int li : a.lanes) {
        const content::Lane& lane = l.lanes[static_cast<size_t>(li)];
        EXPECT_EQ(lane.to, site.junction);
        // The radar spans the lane's centre line just before its stop line.
        const Vec3 rel = lane.stopLine.position - a.radar.centre;
        const Vec3 f = content::forwardOf(a.radar.yaw);
        // Turning f a quarter turn on the ground gives the sideways axis: (0, 0, 1) becomes (1, 0,
        // 0). The offset along it must stay within half the radar's width.
        EXPECT_LT(std::fabs(glm::dot(rel, Vec3(f.z, 0, -f.x))), a.radar.size.x * 0.5f);
        EXPECT_LT(std::fabs(glm::dot(rel, f)), 1.0f);
      }
      // The pole stands off the carriageway, facing the traffic it governs.
      EXPECT_GT(flat(a.pole.position, j.centre), 8.0f);
      EXPECT_LT(glm::dot(a.pole.forward(), content::forwardOf(a.radar.yaw)), -0.99f);
    }
    EXPECT_GE(groups[0], 1);
    EXPECT_GE(groups[1], 1);
  }
}

}  // namespace
