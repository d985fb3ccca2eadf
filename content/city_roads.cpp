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
constexpr float kSection = 27.0f;  // metres of street drawn as one strip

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

  auto tidy = [](std::vector<float>& xs, float lo, float hi) {
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end(), [](float a, float b) { return b - a < 1e-3f; }),
             xs.end());
    xs.erase(std::remove_if(xs.begin(), xs.end(), [&](float x) { return x < lo || x > hi; }),
             xs.end());
  };
  // The street is cut across into short sections, each with only the lines that cross it:
  // the rasteriser pays for long slivers, and a zebra's stripes need not split the whole street.
  std::vector<float> cuts{0.0f, z0, z1, len - z1, len - z0, len};
  for (float u = z1 + kSection; u < len - z1 - 0.5f * kSection; u += kSection) cuts.push_back(u);
  tidy(cuts, 0.0f, len);
  const Vec3 up(0, 1, 0);
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    const float s0 = cuts[c], s1 = cuts[c + 1];
    std::vector<float> us{s0, s1}, vs{-hw, hw};
    std::vector<Rect> here;
    for (const Rect& p : paint)
      if (p.u1 > s0 + 1e-3f && p.u0 < s1 - 1e-3f) {
        here.push_back(p);
        us.insert(us.end(), {p.u0, p.u1});
        vs.insert(vs.end(), {p.v0, p.v1});
      }
    tidy(us, s0, s1);
    tidy(vs, -hw, hw);
    const Vec3 mid = world(0.5f * (s0 + s1), 0.0f);
    // Seen from afar (kRoadLinesRange) the section is one quad of plain asphalt.
    kit.farRoad.at(kit.asphalt, mid).quad(world(s0, -hw), world(s1, -hw), world(s1, hw),
                                          world(s0, hw), up);
    for (size_t j = 0; j + 1 < vs.size(); ++j) {
      const float v0 = vs[j], v1 = vs[j + 1], vm = 0.5f * (v0 + v1);
      auto painted = [&](size_t k) {
        const float um = 0.5f * (us[k] + us[k + 1]);
        for (const Rect& p : here)
          if (um > p.u0 && um < p.u1 && vm > p.v0 && vm < p.v1) return true;
        return false;
      };
      // Runs of cells of one kind along the section become one quad.
      size_t i = 0;
      while (i + 1 < us.size()) {
        const bool kind = painted(i);
        size_t e = i + 1;
        while (e + 1 < us.size() && painted(e) == kind) ++e;
        const MaterialRef& m = kind ? kit.paint : kit.asphalt;
        kit.road.at(m, mid).quad(world(us[i], v0), world(us[e], v0), world(us[e], v1),
                                 world(us[i], v1), up);
        i = e;
      }
    }
  }
}

// The asphalt between a block's rounded corner and the square corner it was cut from, on the
// very points of the kerb's curve so that no crack opens between them.
void cornerFill(const Block& b, float radius, Kit& kit) {
  const Vec2 corners[4] = {{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y},
                           {b.min.x, b.max.y}};
  const std::vector<Vec2> curve = outline(b, 0, 0, 0, 0, radius);
  const Vec3 up(0, 1, 0);
  for (int k = 0; k < 4; ++k) {
    const Vec2 c = corners[k];
    MeshBuilder mb = kit.look.at(kit.asphalt, {c.x, 0, c.y});
    const uint32_t apex = mb.vertex({c.x, 0, c.y}, up);
    uint32_t prev = 0;
    for (int i = 0; i <= kArc; ++i) {
      const Vec2 p = curve[static_cast<size_t>(k * (kArc + 1) + i)];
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
