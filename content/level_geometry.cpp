// Everything the road graph implies: junction boxes, lanes, stop bays, the paths of lines and
// traffic loops through curves a bus can take, signal poles and radars, blocks and their lots.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/level.h"
#include "content/level_derive.h"
#include "platform/core/hash.h"

namespace content {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kPi = 3.14159265358979f;
// An upper limit, not a fixed pitch: straights are cut into equal steps no longer than this, so a
// 92 m straight gets ten steps of 9.2 m.
constexpr float kStep = 10.0f;         // metres between path points on a straight
// Six segments make 15 degrees each. Only the five inner points are added as arc points, since the
// straights on either side supply the two ends.
constexpr int kArcPoints = 6;          // path segments per quarter turn
// The error texts in deriveLine spell this distance out as "25 m", so change them together with
// the value.
constexpr float kMinPointGap = 25.0f;  // metres between two points of a line

// A quarter turn clockwise seen from above: north (0, 0, 1) gives east (1, 0, 0), and east gives
// south (0, 0, -1). The length is kept and y is dropped.
Vec3 rightOf(Vec3 d) { return {d.z, 0.0f, -d.x}; }

// std::fmod keeps the sign of its input, so a negative remainder needs a full turn added: -90
// becomes 270 and 450 becomes 90.
float normalisedYaw(float yaw) {
  yaw = std::fmod(yaw, 360.0f);
  return yaw < 0.0f ? yaw + 360.0f : yaw;
}

// Deterministic numbers for the look of a block, independent of the game's shared generator.
class LotRandom {
 public:
  // Seeding from a name ties a block's look to that name alone, so adding or moving other blocks
  // does not reshuffle its lots.
  explicit LotRandom(const std::string& seed) {
    engine::hashBytes(state_, seed.data(), seed.size());
  }
  // Each call advances the state by one step, so the numbers a lot gets depend on how many draws
  // came before it. Adding, removing or reordering calls changes the buildings that follow in the
  // block.
  float uniform(float lo, float hi) {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits are as many as a float holds exactly, so u stays below 1 and cannot round up
    // to it.
    const float u = static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
    return lo + (hi - lo) * u;
  }
  // The product in uniform can still round up to n itself, which the min turns into n - 1. Needs n
  // of at least 1; for 0 the result would be -1.
  int below(int n) { return std::min(n - 1, static_cast<int>(uniform(0.0f, static_cast<float>(n)))); }

 private:
  uint64_t state_ = 1469598103934665603ull;
};

// One street of a path, driven from junction a to b on its kerb-side lane.
struct Leg {
  // The street's index and the two junctions in driving order, which may be opposite to the
  // street's own from and to.
  int street = 0, a = 0, b = 0;
  Vec3 origin{0};  // centre of a, shifted onto the lane
  Vec3 dir{0}, right{0};
  float length = 0;               // centre of a to centre of b
  // These start as the whole leg, 0 to length. Each turn in buildPath then cuts the end of the leg
  // before it and the begin of the leg after it.
  float begin = 0, end = 0;       // the straight part, metres from a's centre
  // Filled in only when the leg's straight is laid down; deriveLine uses it to turn metres along a
  // street into metres along the path.
  float beginDistance = 0;        // path metres at `begin`
  // Measured from a's centre, not from `begin`, so a stop's `at` can be passed in directly.
  Vec3 at(float metres) const { return origin + dir * metres; }
};

// Metres from the centre line to the middle of a lane. With two lanes of 3.5 m, lane 0 lies at 7 -
// 1.75 = 5.25 and lane 1 at 7 - 5.25 = 1.75; the shoulder cancels out.
float laneOffset(const Street& s, int index) {
  return s.halfWidth() - s.shoulder - (static_cast<float>(index) + 0.5f) * s.laneWidth;
}

// A path along the kerb-side lanes through a chain of neighbouring junctions. `points` gets the
// polyline; `clear` flags points on a straight well away from both junctions.
struct Path {
  std::vector<Leg> legs;
  std::vector<Vec3> points;
  // Running metres from the first point, one entry per point. A closed path does not count the gap
  // from its last point back to the first.
  std::vector<float> distance;
  std::vector<bool> clear;
};

// Appends to points, distance and clear together so they stay the same length. A point within 1 mm
// of the last one is dropped, which lets neighbouring pieces both emit their shared end and keeps
// the distances strictly rising.
void add(Path& p, Vec3 v, bool clear) {
  if (!p.points.empty()) {
    const float d = glm::length(v - p.points.back());
    if (d < 1e-3f) return;
    p.distance.push_back(p.distance.back() + d);
  } else {
    p.distance.push_back(0.0f);
  }
  p.points.push_back(v);
  p.clear.push_back(clear);
}

// Works in three passes: make a leg per pair of junctions, fit a quarter circle at each turn and
// shorten the legs around it, then emit straights and arcs in order. Points can only come last,
// because a leg's end is not known until the next turn is fitted, and in a closed path the turn
// into leg 0 also shortens the last leg. Each pair in `js` must be joined by a street, as the
// result of streetBetween is used unchecked, and an open path needs at least two junctions.
Path buildPath(const Level& l, const std::vector<int>& js, bool closed) {
  Path p;
  const size_t n = js.size();
  // A closed chain has one more leg, from the last junction back to the first, which the modulo
  // below picks up.
  const size_t m = closed ? n : n - 1;
  for (size_t k = 0; k < m; ++k) {
    Leg g;
    g.a = js[k];
    g.b = js[(k + 1) % n];
    g.street = l.streetBetween(g.a, g.b);
    const Street& s = l.streets[static_cast<size_t>(g.street)];
    const Vec3 ca = l.junctions[static_cast<size_t>(g.a)].centre;
    const Vec3 cb = l.junctions[static_cast<size_t>(g.b)].centre;
    g.length = glm::length(cb - ca);
    g.dir = (cb - ca) / g.length;
    g.right = rightOf(g.dir);
    g.origin = ca + g.right * laneOffset(s, 0);
    g.begin = 0.0f;
    g.end = g.length;
    p.legs.push_back(g);
  }
  // The curve into leg k from the leg before it, once the straight parts are known.
  struct Turn {
    bool turns = false;
    Vec3 centre{0}, u{0}, v{0};
  };
  std::vector<Turn> turns(m);
  for (size_t k = 0; k < m; ++k) {
    // An open path has nothing before its first leg; in a closed one, leg 0 is entered from the
    // last leg.
    if (!closed && k == 0) continue;
    Leg& prev = p.legs[(k + m - 1) % m];
    Leg& next = p.legs[k];
    // On the grid the dot product is 1 for straight on and 0 for a turn, so any threshold between
    // them separates the two. The arc below relies on the legs meeting at a right angle.
    if (glm::dot(prev.dir, next.dir) > 0.5f) continue;  // straight on
    const int j = next.a;
    const Vec3 c = l.junctions[static_cast<size_t>(j)].centre;
    const Street& sp = l.streets[static_cast<size_t>(prev.street)];
    const Street& sn = l.streets[static_cast<size_t>(next.street)];
    const float op = laneOffset(sp, 0), on = laneOffset(sn, 0);
    const Vec3 corner = c + prev.right * op + next.right * on;  // where the two lanes cross
    const bool right = glm::dot(next.dir, prev.right) > 0.5f;
    float r;
    if (right) {
      // Concentric with the kerb's corner curve.
      r = l.cornerRadius + 0.5f * ((sp.halfWidth() - op) + (sn.halfWidth() - on));
    } else {
      // Wide enough to start at the junction's edge and swing clear of the far corner.
      r = std::max(on + l.junctionEdge(j, prev.street), op + l.junctionEdge(j, next.street)) + 2.0f;
    }
    // The arc touches both lanes r metres from where they cross. Its centre lies sideways from
    // this start, towards the inside of the turn; u points from the centre back to the start and v
    // along the old heading, so centre + u cos a + v sin a runs from the start at 0 to the next
    // lane at 90 degrees.
    const Vec3 start = corner - prev.dir * r;
    const Vec3 normal = right ? prev.right : -prev.right;
    Turn& t = turns[k];
    t.turns = true;
    t.centre = start + normal * r;
    t.u = -normal * r;
    t.v = prev.dir * r;
    // Projecting the arc's ends onto the legs converts them to metres from each leg's own first
    // junction, the unit of begin and end.
    prev.end = glm::dot(start - prev.origin, prev.dir);
    next.begin = glm::dot(corner + next.dir * r - next.origin, next.dir);
  }
  auto straight = [&](Leg& g) {
    // A point counts as clear only 10 m or more beyond the stop line distance at both ends. With
    // that distance at 15 m on a 100 m leg, clear points lie between 25 and 75 m.
    const float lo = l.stopLineDistance(g.a, g.street) + 10.0f;
    const float hi = g.length - l.stopLineDistance(g.b, g.street) - 10.0f;
    const int steps = std::max(1, static_cast<int>(std::ceil((g.end - g.begin) / kStep)));
    add(p, g.at(g.begin), false);
    // Holds even when add dropped the point, since the last point kept is then at the same spot.
    g.beginDistance = p.distance.back();
    for (int i = 1; i <= steps; ++i) {
      const float x = g.begin + (g.end - g.begin) * static_cast<float>(i) / static_cast<float>(steps);
      add(p, g.at(x), x >= lo && x <= hi);
    }
  };
  auto arc = [&](const Turn& t) {
    for (int i = 1; i < kArcPoints; ++i) {
      const float a = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(kArcPoints);
      add(p, t.centre + t.u * std::cos(a) + t.v * std::sin(a), false);
    }
  };
  for (size_t k = 0; k < m; ++k) {
    if (k > 0 && turns[k].turns) arc(turns[k]);
    straight(p.legs[k]);
  }
  // The path starts at leg 0's straight, so the curve leading into it has to come last to close
  // the loop.
  if (closed && m > 0 && turns.front().turns) arc(turns.front());
  // When the loop closes straight on, the last straight ends where the first began. The repeated
  // point goes from all three vectors, so that driving from the last waypoint to the first has a
  // real length.
  if (closed && p.points.size() > 1 && glm::length(p.points.back() - p.points.front()) < 1e-3f) {
    p.points.pop_back();
    p.distance.pop_back();
    p.clear.pop_back();
  }
  return p;
}

// Linear interpolation between the two points around `metres`. With distances 0, 10, 20 and metres
// 12, upper_bound finds 20 at index 2 and t is 0.2. The end checks come first so that index i - 1
// and i both exist.
Vec3 pointAlong(const std::vector<Vec3>& pts, const std::vector<float>& dist, float metres) {
  if (pts.empty()) return Vec3(0);
  if (metres <= dist.front()) return pts.front();
  if (metres >= dist.back()) return pts.back();
  const auto it = std::upper_bound(dist.begin(), dist.end(), metres);
  const size_t i = static_cast<size_t>(it - dist.begin());
  const float t = (metres - dist[i - 1]) / std::max(1e-6f, dist[i] - dist[i - 1]);
  return glm::mix(pts[i - 1], pts[i], t);
}

}  // namespace

Vec3 Pose::forward() const { return forwardOf(yaw); }
Vec3 Pose::right() const { return rightOf(forwardOf(yaw)); }

// The x component goes first in atan2, unlike the usual order, so that +z gives 0 and +x gives 90.
float yawOf(Vec3 d) { return normalisedYaw(std::atan2(d.x, d.z) * 180.0f / kPi); }

Vec3 forwardOf(float yaw) {
  const float r = yaw * kPi / 180.0f;
  return {std::sin(r), 0.0f, std::cos(r)};
}

Vec3 Line::pathAt(float metres) const { return pointAlong(path, pathDistance, metres); }

// The pointer is into the junctions vector, so it is lost if that vector grows or is copied
// elsewhere and destroyed.
const Junction* Level::junction(std::string_view wanted) const {
  for (const Junction& j : junctions)
    if (j.name == wanted) return &j;
  return nullptr;
}

int Level::stopIndex(std::string_view wanted) const {
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i].name == wanted) return static_cast<int>(i);
  return -1;
}

int Level::lineIndex(std::string_view number) const {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].number == number) return static_cast<int>(i);
  return -1;
}

// Matches either direction, so the result does not tell which end is `from`; callers that need a
// heading work it out from the junctions.
int Level::streetBetween(int a, int b) const {
  for (size_t i = 0; i < streets.size(); ++i) {
    const Street& s = streets[i];
    if ((s.from == a && s.to == b) || (s.from == b && s.to == a)) return static_cast<int>(i);
  }
  return -1;
}

int Level::laneOf(int street, int from, int index) const {
  for (size_t i = 0; i < lanes.size(); ++i)
    if (lanes[i].street == street && lanes[i].from == from && lanes[i].index == index)
      return static_cast<int>(i);
  return -1;
}

// A north-south street leaves the box through its north or south side, so half the z extent
// counts, which comes from the width of the crossing street.
float Level::junctionEdge(int j, int street) const {
  const Junction& jn = junctions[static_cast<size_t>(j)];
  return streets[static_cast<size_t>(street)].northSouth ? jn.size.y * 0.5f : jn.size.x * 0.5f;
}

float Level::stopLineDistance(int j, int street) const {
  // Box edge, corner curve, setback, zebra, then 1 m to the line. With a 4 m edge and the default
  // settings this is 4 + 6 + 1 + 3 + 1 = 15 m.
  return junctionEdge(j, street) + cornerRadius + crossingSetback + crossingWidth + 1.0f;
}

namespace level_detail {

// Must run before the other derive steps, which use the junction sizes, street lists and lanes
// made here. It appends to those lists, so running it twice on one level would double them. Sizes
// for all junctions are finished before any lane, because a lane's ends depend on both of its
// junctions.
void deriveRoads(Level& l) {
  for (size_t i = 0; i < l.streets.size(); ++i) {
    const Street& s = l.streets[i];
    l.junctions[static_cast<size_t>(s.from)].streets.push_back(static_cast<int>(i));
    l.junctions[static_cast<size_t>(s.to)].streets.push_back(static_cast<int>(i));
  }
  for (Junction& j : l.junctions) {
    float ns = 0, ew = 0;
    for (int si : j.streets) {
      const Street& s = l.streets[static_cast<size_t>(si)];
      (s.northSouth ? ns : ew) = std::max(s.northSouth ? ns : ew, s.halfWidth());
    }
    // The x extent is the width of the north-south road and the z extent that of the east-west
    // one. Where only one direction has streets, its width serves for both, giving a square box.
    j.size = {2.0f * (ns > 0 ? ns : ew), 2.0f * (ew > 0 ? ew : ns)};
  }
  for (size_t si = 0; si < l.streets.size(); ++si) {
    const Street& s = l.streets[si];
    for (int way = 0; way < 2; ++way) {
      // Swapping the ends for the second direction also flips d and r, so the same offset puts its
      // lanes on the other side of the centre line.
      const int a = way == 0 ? s.from : s.to, b = way == 0 ? s.to : s.from;
      const Vec3 ca = l.junctions[static_cast<size_t>(a)].centre;
      const Vec3 cb = l.junctions[static_cast<size_t>(b)].centre;
      const float length = glm::length(cb - ca);
      const Vec3 d = (cb - ca) / length, r = rightOf(d);
      for (int idx = 0; idx < s.lanes; ++idx) {
        Lane lane;
        lane.street = static_cast<int>(si);
        lane.index = idx;
        lane.from = a;
        lane.to = b;
        lane.width = s.laneWidth;
        lane.speed = s.speed;
        lane.yaw = yawOf(d);
        const Vec3 o = ca + r * laneOffset(s, idx);
        const float lo = l.junctionEdge(a, lane.street);
        const float hi = length - l.junctionEdge(b, lane.street);
        const int steps = std::max(1, static_cast<int>(std::ceil((hi - lo) / kStep)));
        for (int i = 0; i <= steps; ++i)
          lane.points.push_back(o + d * (lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(steps)));
        lane.stopLine = {o + d * (length - l.stopLineDistance(b, lane.street)), lane.yaw};
        l.lanes.push_back(lane);
      }
    }
  }
}

void placeStop(const Level& l, Stop& stop) {
  const Street& s = l.streets[static_cast<size_t>(stop.street)];
  const Vec3 ca = l.junctions[static_cast<size_t>(stop.from)].centre;
  const Vec3 cb = l.junctions[static_cast<size_t>(stop.to)].centre;
  const Vec3 d = glm::normalize(cb - ca), r = rightOf(d);
  const float yaw = yawOf(d);
  stop.bay = {ca + d * stop.at + r * laneOffset(s, 0), yaw};
  // The shelter stands back from the kerb, leaving room to walk in front of it.
  Vec3 shelter = ca + d * stop.at + r * (s.halfWidth() + s.pavement * 0.62f);
  shelter.y = s.kerbHeight;
  // The stop is on the right of traffic, so a quarter turn left faces the road: a stop served
  // northbound (yaw 0) gets a shelter facing west (270).
  stop.shelter = {shelter, normalisedYaw(yaw - 90.0f)};
}

// Lays the whole route as one open path, matches the stops to its legs in order, then cuts the
// path to start and finish. Stops need their bays placed beforehand. A Problem can be thrown after
// line.stops is partly filled, so the line is not usable then.
void deriveLine(Level& l, const LineSpec& spec, Line& line) {
  const Path p = buildPath(l, spec.junctions, false);
  const std::vector<Leg>& legs = p.legs;
  // Converts metres from a leg's first junction to metres along the whole path, allowing for what
  // earlier turns added or cut.
  auto distanceAt = [&](size_t leg, float at) {
    return legs[leg].beginDistance + (at - legs[leg].begin);
  };
  std::vector<float> dist;
  std::vector<Pose> poses;
  dist.push_back(distanceAt(0, spec.startAt));
  poses.push_back({legs[0].at(spec.startAt), yawOf(legs[0].dir)});
  size_t leg = 0;
  for (size_t i = 0; i < spec.stops.size(); ++i) {
    const int si = spec.stops[i];
    const Stop& stop = l.stops[static_cast<size_t>(si)];
    bool found = false;
    // Starts at the leg of the previous stop, not the one after, so two stops can share a street.
    // It never goes back, which keeps the stops in driving order.
    for (size_t k = leg; k < legs.size() && !found; ++k) {
      // Comparing the leg's first junction as well as the street rejects a pass in the opposite
      // direction.
      if (legs[k].street != stop.street || legs[k].a != stop.from) continue;
      const float d = distanceAt(k, stop.at);
      // Too close or behind on this pass, but the route may use the same street again later, so
      // the search goes on.
      if (d < dist.back() + kMinPointGap) continue;
      dist.push_back(d);
      poses.push_back(stop.bay);
      leg = k;
      found = true;
    }
    if (!found) {
      const std::string& a = l.junctions[static_cast<size_t>(stop.from)].name;
      const std::string& b = l.junctions[static_cast<size_t>(stop.to)].name;
      throw Problem{spec.path + "/stops/" + std::to_string(i),
                    "stop \"" + stop.name + "\" (" + a + " to " + b +
                        ") is not on the route at least 25 m after the point before it"};
    }
    line.stops.push_back(si);
  }
  const size_t last = legs.size() - 1;
  // finishAt counts from the first junction of the last leg, in the same way as startAt does on
  // the first leg.
  const float finish = distanceAt(last, spec.finishAt);
  if (finish < dist.back() + kMinPointGap)
    throw Problem{spec.path + "/finish",
                  "must lie at least 25 m along the route after the last stop, got " +
                      std::to_string(static_cast<int>(spec.finishAt))};
  dist.push_back(finish);
  poses.push_back({legs[last].at(spec.finishAt), yawOf(legs[last].dir)});

  // The driven path from the start to the finish, measured from the start.
  const float from = dist.front(), to = dist.back();
  // Start and finish are interpolated and added separately; the 1 mm margins in the loop keep path
  // points at the same place from appearing twice.
  line.path.push_back(pointAlong(p.points, p.distance, from));
  line.pathDistance.push_back(0.0f);
  for (size_t i = 0; i < p.points.size(); ++i)
    if (p.distance[i] > from + 1e-3f && p.distance[i] < to - 1e-3f) {
      line.path.push_back(p.points[i]);
      // Rebased to the start: with the start at 40 m, a path point at 50 m is stored as 10.
      line.pathDistance.push_back(p.distance[i] - from);
    }
  line.path.push_back(pointAlong(p.points, p.distance, to));
  line.pathDistance.push_back(to - from);
  line.points = poses;
  for (float d : dist) line.pointDistance.push_back(d - from);
}

void deriveTraffic(Level& l, const std::vector<LoopSpec>& loops, float spawnSpacing) {
  for (size_t i = 0; i < loops.size(); ++i) {
    for (int way = 0; way < 2; ++way) {
      std::vector<int> js = loops[i].junctions;
      // Reversing the junctions and building again, rather than reversing the points, puts the
      // route on the kerb-side lanes of the other direction.
      if (way == 1) std::reverse(js.begin(), js.end());
      const Path p = buildPath(l, js, true);
      TrafficRoute route;
      route.name = "Loop" + std::to_string(i) + (way == 0 ? "+" : "-");
      route.waypoints = p.points;
      route.speed = 1e9f;
      for (const Leg& g : p.legs)
        route.speed = std::min(route.speed, l.streets[static_cast<size_t>(g.street)].speed);
      // The index the route will have once it is pushed at the end of this pass; the spawn points
      // refer to it already.
      const int r = static_cast<int>(l.trafficRoutes.size());
      // Starting half a spacing in keeps the first spawn point at least that far from the last one
      // across the loop's closing point.
      float next = spawnSpacing * 0.5f;
      for (size_t w = 0; w < p.points.size(); ++w)
        if (p.clear[w] && p.distance[w] >= next) {
          l.spawnPoints.push_back({r, static_cast<int>(w)});
          // Counted from the waypoint actually used, so gaps are never shorter than the spacing
          // but may be longer where no clear waypoint falls in reach.
          next = p.distance[w] + spawnSpacing;
        }
      l.trafficRoutes.push_back(std::move(route));
    }
  }
}

// Needs deriveRoads to have run, for the junctions' street lists and for laneOf. Old approaches
// are cleared first, so a repeat call replaces them.
void deriveLights(Level& l) {
  for (TrafficLightSite& site : l.lights) {
    site.approaches.clear();
    const int j = site.junction;
    const Vec3 c = l.junctions[static_cast<size_t>(j)].centre;
    for (int si : l.junctions[static_cast<size_t>(j)].streets) {
      const Street& s = l.streets[static_cast<size_t>(si)];
      LightApproach a;
      a.street = si;
      a.from = s.from == j ? s.to : s.from;
      a.group = s.northSouth ? 0 : 1;
      // Points in the driving direction, towards the junction, so subtracting d steps back up the
      // street and r is the drivers' right.
      const Vec3 d = glm::normalize(c - l.junctions[static_cast<size_t>(a.from)].centre);
      const Vec3 r = rightOf(d);
      const float stop = l.stopLineDistance(j, si);
      const float across = static_cast<float>(s.lanes) * s.laneWidth;
      // Level with the stop line and 0.6 m behind the kerb. The half turn added to its yaw below
      // makes it face the oncoming drivers.
      Vec3 pole = c - d * stop + r * (s.halfWidth() + 0.6f);
      pole.y = s.kerbHeight;
      a.pole = {pole, normalisedYaw(yawOf(d) + 180.0f)};
      // Covers the approaching lanes but not the shoulder: with two 3.5 m lanes it is 7 m wide,
      // centred 3.5 m from the centre line. Lengthways it reaches from the stop line to 1 m before
      // it.
      a.radar.centre = c - d * (stop + 0.5f) + r * (s.halfWidth() - s.shoulder - across * 0.5f);
      a.radar.centre.y = 1.0f;
      a.radar.size = {across, 2.0f, 1.0f};
      a.radar.yaw = yawOf(d);
      for (int idx = 0; idx < s.lanes; ++idx) a.lanes.push_back(l.laneOf(si, a.from, idx));
      site.approaches.push_back(a);
    }
  }
}

namespace {

// Lots along one edge of a block: `front` is the first corner of the building line, `along`
// runs along it for `length` metres, `inward` points into the block.
void lotsAlong(Level& l, int block, const BlockSpec& look, LotRandom& rnd, Vec3 front, Vec3 along,
               Vec3 inward, float length, float maxDepth, float ground) {
  float x = 0.0f;
  // lotMin must be above 0, or the loop would not end once the length is used up. An edge shorter
  // than lotMin gets no lots.
  while (length - x >= look.lotMin) {
    float w = rnd.uniform(look.lotMin, look.lotMax);
    // The last lot can thus exceed lotMax: with 40 m left, a draw of 28 and a lotMin of 14, the 12
    // m remainder is too short, so the lot becomes 40 m wide.
    if (length - x - w < look.lotMin) w = length - x;  // the last lot takes the rest
    // maxDepth wins over depthMin, so a tight block gets shallower buildings instead of
    // overlapping ones.
    const float depth = std::min(maxDepth, rnd.uniform(look.depthMin, look.depthMax));
    Lot lot;
    lot.size = {w, rnd.uniform(look.heightMin, look.heightMax), depth};
    lot.centre = front + along * (x + w * 0.5f) + inward * (depth * 0.5f);
    lot.centre.y = ground;
    // The local +z side points into the block, which leaves the -z front on the street.
    lot.yaw = yawOf(inward);
    lot.colour = rnd.below(static_cast<int>(l.buildingColours.size()));
    lot.block = block;
    // The index is taken before the lot is pushed, so the block must already be in l.blocks and
    // both lists must grow together.
    l.blocks[static_cast<size_t>(block)].lots.push_back(static_cast<int>(l.lots.size()));
    l.lots.push_back(lot);
    x += w;
  }
}

}  // namespace

// Needs a full grid: ew and ns use the result of streetBetween unchecked, so every pair of
// neighbouring junctions must have a street. Grid blocks are added first, row by row, then the
// four rim strips.
void deriveBlocks(Level& l, const std::vector<BlockSpec>& cells, const BlockSpec& rim,
                  float rimDepth) {
  const int cols = static_cast<int>(l.columns.size());
  const int rows = static_cast<int>(l.rows.size());
  auto ew = [&](int c, int r) -> const Street& {  // east-west street from column c at row r
    return l.streets[static_cast<size_t>(l.streetBetween(r * cols + c, r * cols + c + 1))];
  };
  auto ns = [&](int c, int r) -> const Street& {
    return l.streets[static_cast<size_t>(l.streetBetween(r * cols + c, (r + 1) * cols + c))];
  };
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < cols; ++c) {
      const BlockSpec& look = cells[static_cast<size_t>(r * (cols - 1) + c)];
      const Street &s = ew(c, r), &n = ew(c, r + 1), &w = ns(c, r), &e = ns(c + 1, r);
      Block b;
      b.name = look.name;
      b.kind = look.kind;
      b.facades = look.facades;
      b.min = {l.columns[static_cast<size_t>(c)] + w.halfWidth(), l.rows[static_cast<size_t>(r)] + s.halfWidth()};
      b.max = {l.columns[static_cast<size_t>(c + 1)] - e.halfWidth(), l.rows[static_cast<size_t>(r + 1)] - n.halfWidth()};
      // The block has one height all round, so the highest of its four kerbs is used.
      b.kerbHeight = std::max({s.kerbHeight, n.kerbHeight, w.kerbHeight, e.kerbHeight});
      b.pavementS = s.pavement;
      b.pavementN = n.pavement;
      b.pavementW = w.pavement;
      b.pavementE = e.pavement;
      const int bi = static_cast<int>(l.blocks.size());
      l.blocks.push_back(b);
      if (look.kind != BlockKind::Buildings) continue;
      LotRandom rnd(look.name);
      const float margin = 0.5f;
      // The building line lies 0.5 m inside the pavement ring.
      const Vec2 lo = b.min + Vec2(b.pavementW, b.pavementS) + margin;
      const Vec2 hi = b.max - Vec2(b.pavementE, b.pavementN) - margin;
      const float band = look.depthMax;
      const float width = hi.x - lo.x, depth = hi.y - lo.y;
      const float g = b.kerbHeight;
      if (width < look.lotMin || depth < look.depthMin) continue;
      // Rows on the south and north edges each take at most half the depth, so they cannot meet in
      // a shallow block.
      const float rowDepth = std::min(band, depth * 0.5f);
      lotsAlong(l, bi, look, rnd, {lo.x, 0, lo.y}, {1, 0, 0}, {0, 0, 1}, width, rowDepth, g);
      lotsAlong(l, bi, look, rnd, {hi.x, 0, hi.y}, {-1, 0, 0}, {0, 0, -1}, width, rowDepth, g);
      // What is left between the two rows. With depthMax 22 and lotMin 14 a block needs 58 m of
      // depth before its east and west sides get lots of their own; at 70 m each side has 26 m.
      const float side = depth - 2.0f * band;
      if (side >= look.lotMin) {
        const float colDepth = std::min(band, width * 0.5f);
        lotsAlong(l, bi, look, rnd, {hi.x, 0, lo.y + band}, {0, 0, 1}, {-1, 0, 0}, side, colDepth, g);
        lotsAlong(l, bi, look, rnd, {lo.x, 0, hi.y - band}, {0, 0, -1}, {1, 0, 0}, side, colDepth, g);
      }
    }

  // The rim: a strip behind the outer streets, lined with buildings facing the city and closed
  // by a wall on the bounds.
  float south = 0, north = 0, west = 0, east = 0;
  // The widest outer street on each side sets the strip's edge, so the edge is one straight line
  // that no carriageway crosses.
  for (int c = 0; c + 1 < cols; ++c) {
    south = std::max(south, ew(c, 0).halfWidth());
    north = std::max(north, ew(c, rows - 1).halfWidth());
  }
  for (int r = 0; r + 1 < rows; ++r) {
    west = std::max(west, ns(0, r).halfWidth());
    east = std::max(east, ns(cols - 1, r).halfWidth());
  }
  const float x0 = l.columns.front() - west, x1 = l.columns.back() + east;
  const float z0 = l.rows.front() - south, z1 = l.rows.back() + north;
  l.boundsMin = {x0 - rimDepth, z0 - rimDepth};
  l.boundsMax = {x1 + rimDepth, z1 + rimDepth};
  struct Strip {
    const char* name;
    Vec2 min, max;
    Vec3 front, along, inward;
    float length;
  };
  const Vec2 bmin = l.boundsMin, bmax = l.boundsMax;
  const float pave = l.streets.front().pavement;
  // The south and north strips run the full width and take the corners; west and east fill only z0
  // to z1, so none overlap. Here `inward` points away from the city, which turns the building
  // fronts towards it.
  const Strip strips[] = {
      {"RimS", {bmin.x, bmin.y}, {bmax.x, z0}, {bmin.x + 1, 0, z0 - pave - 0.5f}, {1, 0, 0}, {0, 0, -1},
       bmax.x - bmin.x - 2},
      {"RimN", {bmin.x, z1}, {bmax.x, bmax.y}, {bmax.x - 1, 0, z1 + pave + 0.5f}, {-1, 0, 0}, {0, 0, 1},
       bmax.x - bmin.x - 2},
      {"RimW", {bmin.x, z0}, {x0, z1}, {x0 - pave - 0.5f, 0, z1}, {0, 0, -1}, {-1, 0, 0}, z1 - z0},
      {"RimE", {x1, z0}, {bmax.x, z1}, {x1 + pave + 0.5f, 0, z0}, {0, 0, 1}, {1, 0, 0}, z1 - z0},
  };
  for (const Strip& st : strips) {
    Block b;
    b.name = st.name;
    b.kind = BlockKind::Rim;
    b.facades = rim.facades;
    b.min = st.min;
    b.max = st.max;
    b.kerbHeight = l.streets.front().kerbHeight;
    b.pavementS = b.pavementN = b.pavementE = b.pavementW = 0.0f;
    // Only the side facing the city has a pavement.
    if (st.inward.z < 0) b.pavementN = pave;
    // The north strip lies beyond the city, so its pavement is on its own south edge; the other
    // sides follow the same pattern.
    if (st.inward.z > 0) b.pavementS = pave;
    if (st.inward.x < 0) b.pavementE = pave;
    if (st.inward.x > 0) b.pavementW = pave;
    const int bi = static_cast<int>(l.blocks.size());
    l.blocks.push_back(b);
    LotRandom rnd(st.name);
    // Buildings start pave + 0.5 m into the strip, so this limit leaves at least 1.5 m behind them
    // before the bounds. It requires a rimDepth greater than the pavement plus 2 m.
    lotsAlong(l, bi, rim, rnd, st.front, st.along, st.inward, st.length,
              std::min(rim.depthMax, rimDepth - pave - 2.0f), b.kerbHeight);
  }
}

}  // namespace level_detail
}  // namespace content
