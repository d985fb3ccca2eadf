// Road surfaces. Markings are cut into the asphalt instead of laid on top of it: each street is a
// grid of rectangles, each either paint or asphalt, all in one plane, so nothing can flicker
// between two surfaces at a distance.

#include <algorithm>
#include <cmath>

#include "content/city_parts.h"

namespace content::city_detail {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kLine = 0.15f;   // width of a painted line, metres
constexpr float kDash = 3.0f;    // dashed lines: paint, then a gap twice as long
constexpr float kStripe = 0.5f;  // zebra stripes and the gaps between them

struct Rect {
  float u0, u1, v0, v1;
};

Vec3 rightOf(Vec3 d) { return {d.z, 0.0f, -d.x}; }

void street(const Level& l, int si, Kit& kit) {
  const Street& s = l.streets[static_cast<size_t>(si)];
  const Vec3 ca = l.junctions[static_cast<size_t>(s.from)].centre;
  const Vec3 cb = l.junctions[static_cast<size_t>(s.to)].centre;
  const float length = glm::length(cb - ca);
  const Vec3 d = (cb - ca) / length, r = rightOf(d);
  const float ea = l.junctionEdge(s.from, si), eb = l.junctionEdge(s.to, si);
  const float len = length - ea - eb;
  const float hw = s.halfWidth(), carriage = hw - s.shoulder;
  auto world = [&](float u, float v) { return ca + d * (ea + u) + r * v; };

  // Painted rectangles in street coordinates: u along from the edge of `from`'s junction box,
  // v across, positive to the right of the way from `from` to `to`.
  std::vector<Rect> paint;
  const float z0 = l.cornerRadius + l.crossingSetback, z1 = z0 + l.crossingWidth;
  const float near = z1 + 12.0f;  // solid centre line before a junction
  for (float v = -carriage + 0.25f; v + kStripe <= carriage - 0.25f + 1e-3f; v += 2 * kStripe) {
    paint.push_back({z0, z1, v, v + kStripe});
    paint.push_back({len - z1, len - z0, v, v + kStripe});
  }
  const float stopA = z1 + 1.0f, stopB = len - z1 - 1.0f;  // where traffic waits
  paint.push_back({stopA - 0.4f, stopA, -carriage, -kLine * 0.5f});
  paint.push_back({stopB, stopB + 0.4f, kLine * 0.5f, carriage});
  paint.push_back({z1 + 1.0f, near, -kLine * 0.5f, kLine * 0.5f});
  paint.push_back({len - near, len - z1 - 1.0f, -kLine * 0.5f, kLine * 0.5f});
  auto dashed = [&](float v) {
    for (float u = near + kDash; u + kDash <= len - near - kDash; u += 3 * kDash)
      paint.push_back({u, u + kDash, v - kLine * 0.5f, v + kLine * 0.5f});
  };
  dashed(0.0f);
  for (int k = 1; k < s.lanes; ++k) {
    const float v = static_cast<float>(k) * s.laneWidth;
    dashed(v);
    dashed(-v);
  }
  if (s.shoulder >= 0.3f)
    for (float side : {-1.0f, 1.0f}) {
      const float v = side * (carriage + kLine * 0.5f);
      paint.push_back({z1, len - z1, v - kLine * 0.5f, v + kLine * 0.5f});
    }

  std::vector<float> us{0.0f, len}, vs{-hw, hw};
  for (const Rect& p : paint) {
    us.insert(us.end(), {p.u0, p.u1});
    vs.insert(vs.end(), {p.v0, p.v1});
  }
  auto tidy = [](std::vector<float>& xs, float lo, float hi) {
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end(), [](float a, float b) { return b - a < 1e-3f; }),
             xs.end());
    xs.erase(std::remove_if(xs.begin(), xs.end(), [&](float x) { return x < lo || x > hi; }),
             xs.end());
  };
  tidy(us, 0.0f, len);
  tidy(vs, -hw, hw);
  const Vec3 up(0, 1, 0), mid = world(len * 0.5f, 0.0f);
  for (size_t j = 0; j + 1 < vs.size(); ++j) {
    const float v0 = vs[j], v1 = vs[j + 1], vm = 0.5f * (v0 + v1);
    // Runs of cells of one kind along the street become one quad.
    size_t i = 0;
    while (i + 1 < us.size()) {
      auto painted = [&](size_t k) {
        const float um = 0.5f * (us[k] + us[k + 1]);
        for (const Rect& p : paint)
          if (um > p.u0 && um < p.u1 && vm > p.v0 && vm < p.v1) return true;
        return false;
      };
      const bool kind = painted(i);
      size_t e = i + 1;
      while (e + 1 < us.size() && painted(e) == kind) ++e;
      const MaterialRef& m = kind ? kit.paint : kit.asphalt;
      kit.look.at(m, mid).quad(world(us[i], v0), world(us[e], v0), world(us[e], v1),
                               world(us[i], v1), up);
      i = e;
    }
  }
}

// The asphalt between a block's rounded corner and the square corner it was cut from.
void cornerFill(const Block& b, float radius, Kit& kit) {
  const Vec2 corners[4] = {{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y},
                           {b.min.x, b.max.y}};
  const Vec2 inward[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const Vec3 up(0, 1, 0);
  for (int k = 0; k < 4; ++k) {
    const Vec2 c = corners[k];
    const Vec2 centre = c + inward[k] * radius;
    MeshBuilder mb = kit.look.at(kit.asphalt, {c.x, 0, c.y});
    const uint32_t apex = mb.vertex({c.x, 0, c.y}, up);
    constexpr int n = 8;
    uint32_t prev = 0;
    for (int i = 0; i <= n; ++i) {
      // From the tangent point on the x edge round to the one on the z edge.
      const float a = 0.5f * 3.14159265f * static_cast<float>(i) / n;
      const Vec2 p = centre - Vec2(inward[k].x * std::sin(a), inward[k].y * std::cos(a)) * radius;
      const uint32_t cur = mb.vertex({p.x, 0, p.y}, up);
      if (i > 0) mb.triangle(apex, prev, cur);
      prev = cur;
    }
  }
}

}  // namespace

void buildRoads(const Level& l, Kit& kit) {
  for (size_t si = 0; si < l.streets.size(); ++si) street(l, static_cast<int>(si), kit);
  const Vec3 up(0, 1, 0);
  for (const Junction& j : l.junctions) {
    const Vec3 c = j.centre;
    const float hx = j.size.x * 0.5f, hz = j.size.y * 0.5f;
    kit.look.at(kit.asphalt, c).quad(c + Vec3(-hx, 0, -hz), c + Vec3(hx, 0, -hz),
                                     c + Vec3(hx, 0, hz), c + Vec3(-hx, 0, hz), up);
  }
  for (const Block& b : l.blocks)
    if (b.kind != BlockKind::Rim) cornerFill(b, l.cornerRadius, kit);
}

}  // namespace content::city_detail
