#include "platform/nav/nav.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace engine {
namespace {

constexpr float kCell = 16.0f;          // grid cell edge, metres
constexpr float kLargestHalf = 7.0f;    // biggest half extent the grid expects, metres
constexpr float kLaneTolerance = 0.3f;  // a leader must overlap our width by this much

int64_t cellKey(int x, int z) {
  return (static_cast<int64_t>(x) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(z));
}

// A cell key's first slot in a table of `slots` (a power of two).
size_t runSlot(int64_t key, size_t slots) {
  return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9e3779b97f4a7c15ull) >> 40) & (slots - 1);
}

Vec3 flat(Vec3 v) {
  return {v.x, 0.0f, v.z};
}

// The turn about +y that faces +z along the flat unit heading `h`: half the angle from +z,
// one square root where the general look rotation takes four and a matrix-to-turn step.
Quat yawToward(Vec3 h) {
  // (1 + z, x) and (|x|, +-(1 - z)) are the same turn for a unit heading; each is exact on its
  // own half, so a heading near -z loses nothing to cancellation, and w stays >= 0 throughout
  // (no sign flip from one step to the next).
  const Quat q = h.z >= 0.0f ? Quat(1.0f + h.z, 0.0f, h.x, 0.0f)
                             : Quat(std::fabs(h.x), 0.0f, std::copysign(1.0f - h.z, h.x), 0.0f);
  return q * (1.0f / std::sqrt(q.w * q.w + q.y * q.y));
}

std::string positive(const char* name, float v) {
  return v > 0.0f && std::isfinite(v) ? "" : std::string(name) + " must be positive, got " +
                                                 std::to_string(v);
}

}  // namespace

std::string validate(const NavAgentSettings& s) {
  for (auto [name, v] : {std::pair{"acceleration", s.acceleration},
                         {"comfortableBraking", s.comfortableBraking},
                         {"turningSpeed", s.turningSpeed},
                         {"turnRadius", s.turnRadius},
                         {"lateralAcceleration", s.lateralAcceleration},
                         {"timeGap", s.timeGap},
                         {"lookAhead", s.lookAhead},
                         {"halfLength", s.halfLength},
                         {"halfWidth", s.halfWidth}})
    if (auto e = positive(name, v); !e.empty()) return e;
  if (!(s.maxBraking >= s.comfortableBraking))
    return "maxBraking must be at least comfortableBraking, got " + std::to_string(s.maxBraking);
  if (!(s.standstillGap >= 0.0f) || !(s.stoppingDistance >= 0.0f))
    return "standstillGap and stoppingDistance must not be negative";
  if (!(s.leadReactionMin >= 0.0f && s.leadReactionMax >= s.leadReactionMin &&
        s.followReactionMin >= 0.0f && s.followReactionMax >= s.followReactionMin))
    return "reaction times must run from a non-negative minimum up to a maximum";
  return {};
}

// ---------------------------------------------------------------- system

NavSystem::NavSystem(Scene& scene)
    : scene_(&scene), random_(scene.engine().settings().seed * 0x9e3779b97f4a7c15ull + 0x6e6176) {}

static int64_t pointKey(Vec3 p) {
  const auto q = [](float v) { return static_cast<int64_t>(std::llround(v * 100.0f)); };
  return (q(p.x) * 73856093) ^ (q(p.y) * 19349663) ^ (q(p.z) * 83492791);
}

int NavSystem::addLane(std::vector<Vec3> points, bool loop) {
  KV_CHECK(!points.empty(), "NavSystem::addLane: a lane needs points");
  Lane l;
  l.loop = loop;
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i)
    l.lengths.push_back(i + 1 < n ? glm::length(flat(points[i + 1] - points[i]))
                                  : (loop ? glm::length(flat(points[0] - points[i])) : 0.0f));
  l.points = std::move(points);
  // The bends, once: every look ahead along the lane would otherwise measure them again.
  l.bendRadius.assign(n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    if (!loop && (k == 0 || k + 1 == n)) continue;  // an open lane's ends are no bends
    const Vec3 prev = flat(l.points[(k + n - 1) % n]), at = flat(l.points[k]), next = flat(l.points[(k + 1) % n]);
    const Vec3 in = at - prev, out = next - at;
    const float li = glm::length(in), lo = glm::length(out);
    if (li > 1e-3f && lo > 1e-3f) {
      const float turn = std::acos(std::clamp(glm::dot(in, out) / (li * lo), -1.0f, 1.0f));
      if (turn > 0.02f) l.bendRadius[k] = 0.5f * (li + lo) / turn;
    }
  }
  const int id = static_cast<int>(lanes_.size());
  for (size_t i = 0; i < n; ++i) lanePoints_.push_back({pointKey(l.points[i]), {id, static_cast<int>(i)}});
  std::sort(lanePoints_.begin(), lanePoints_.end());
  lanes_.push_back(std::move(l));
  return id;
}

bool NavSystem::findLanePoint(Vec3 p, int& lane, int& vertex) const {
  const int64_t key = pointKey(p);
  auto it = std::lower_bound(lanePoints_.begin(), lanePoints_.end(), key,
                             [](const auto& e, int64_t k) { return e.first < k; });
  for (; it != lanePoints_.end() && it->first == key; ++it) {
    const auto [l, v] = it->second;
    if (glm::distance(lanes_[static_cast<size_t>(l)].points[static_cast<size_t>(v)], p) < 0.01f) {
      lane = l;
      vertex = v;
      return true;
    }
  }
  return false;
}

bool NavSystem::occupied(Vec3 p, float margin) {
  for (const NavAgent* a : agents_) {
    if (!a->isActive()) continue;
    const Transform& t = a->object().transform();
    Vec3 f = flat(t.forward());
    if (glm::length(f) < 1e-4f) continue;
    f = glm::normalize(f);
    const Vec3 d = flat(p - t.position());
    // Its footprint, and where it gets to in the next two seconds.
    const float along = glm::dot(d, f);
    const float reach = a->settings_.halfLength + margin;
    if (along > -reach && along < reach + 2.0f * a->v_ &&
        std::abs(d.x * f.z - d.z * f.x) < a->settings_.halfWidth + 1.0f)
      return true;
  }
  return false;
}

std::vector<std::pair<Vec3, Vec2>> NavSystem::junctionBoxes() const {
  std::vector<std::pair<Vec3, Vec2>> out;
  out.reserve(junctions_.size());
  for (const JunctionBox& j : junctions_) out.emplace_back(j.centre, j.half);
  return out;
}

void NavSystem::addJunction(Vec3 centre, Vec2 half) {
  junctions_.push_back({centre, half, {}});
  // The grid cells the box touches, so a step finds who is inside without trying every box.
  int x0, x1, z0, z1;
  cellRange(centre, std::max(half.x, half.y), x0, x1, z0, z1);
  for (int cx = x0; cx <= x1; ++cx)
    for (int cz = z0; cz <= z1; ++cz)
      junctionCells_.push_back({cellKey(cx, cz), static_cast<uint32_t>(junctions_.size() - 1)});
  std::sort(junctionCells_.begin(), junctionCells_.end(),
            [](const Cell& a, const Cell& b) { return a.key != b.key ? a.key < b.key : a.entry < b.entry; });
}

namespace {
bool inBox(Vec3 c, Vec2 half, Vec3 p) {
  return std::abs(p.x - c.x) <= half.x && std::abs(p.z - c.z) <= half.y;
}
}  // namespace

bool NavSystem::junctionBlocked(const NavAgent& agent, float& gap) {
  if (builtAt_ != scene_->engine().clock().time) refresh();
  Vec3 p, h;
  poseOf(agent, p, h);
  const Vec3 front = p + h * agent.settings_.halfLength;
  const float committed = agent.v_ * agent.v_ / (2.0f * agent.settings_.maxBraking);
  bool found = false;
  const float reach = agent.settings_.lookAhead + agent.settings_.halfLength;
  for (const JunctionBox& j : junctions_) {
    if (std::abs(j.centre.x - p.x) > reach + j.half.x || std::abs(j.centre.z - p.z) > reach + j.half.y)
      continue;
    if (inBox(j.centre, j.half, p)) continue;  // inside: drive on out
    // Where the line ahead of our front enters the box (slab test in x and z).
    float t0 = 0.0f, t1 = agent.settings_.lookAhead;
    bool hits = true;
    for (int axis : {0, 2}) {
      const float o = front[axis], d = h[axis];
      const float lo = j.centre[axis] - (axis == 0 ? j.half.x : j.half.y);
      const float hi = j.centre[axis] + (axis == 0 ? j.half.x : j.half.y);
      if (std::abs(d) < 1e-6f) {
        if (o < lo || o > hi) hits = false;
        continue;
      }
      float a = (lo - o) / d, b = (hi - o) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
    if (!hits || t0 > t1 || t0 < committed || (found && t0 >= gap)) continue;
    for (uint32_t idx : j.inside) {
      const Entry& e = live_[idx];
      // One that stands inside is waiting for something itself; what is in our way there is
      // found ahead of us like any other car, and holding back for it could wait for ever.
      if (e.agent == &agent || e.agent->v_ < 0.3f) continue;
      // Going our way or the opposite way on its own lane: no conflict.
      if (std::abs(glm::dot(e.fwd, h)) >= 0.7f) continue;
      gap = t0;
      found = true;
      break;
    }
    if (found && gap == t0) continue;
    // Turns at the box: one standing at its edge across our way, waiting longer than we have
    // (and held by nothing but the box), goes first. Without this an unbroken stream through
    // the box starves the side street for ever. Looked for in the grid cells round the box: a
    // front within 3 m of it puts the centre no farther than a half length beyond that.
    const Vec2 grown = j.half + Vec2(3.0f);
    const auto waitsLonger = [&](const Entry& e) {
      const NavAgent* w = e.agent;
      if (!w || w == &agent || w->v_ >= 0.3f || w->stopped_ || w->heldAhead_) return false;
      if (std::abs(glm::dot(e.fwd, h)) >= 0.7f) return false;
      const Vec3 wf = e.pos + e.fwd * w->settings_.halfLength;
      if (inBox(j.centre, j.half, e.pos) || !inBox(j.centre, grown, wf)) return false;
      if (glm::dot(j.centre - e.pos, e.fwd) <= 0.0f) return false;  // leaving, not waiting
      return w->standing_ > agent.standing_ + 0.5f ||
             (std::abs(w->standing_ - agent.standing_) <= 0.5f && w->order_ < agent.order_);
    };
    int x0, x1, z0, z1;
    cellRange(j.centre, std::max(grown.x, grown.y) + kLargestHalf, x0, x1, z0, z1);
    for (int cx = x0; cx <= x1 && !(found && gap == t0); ++cx)
      for (int cz = z0; cz <= z1; ++cz) {
        const auto [begin, end] = cellRun(cellKey(cx, cz));
        for (uint32_t k = begin; k < end; ++k)
          if (waitsLonger(live_[cells_[k].entry])) {
            gap = t0;
            found = true;
            break;
          }
        if (found && gap == t0) break;
      }
  }
  return found;
}

void NavSystem::addObstacle(SceneObject& object, Vec3 halfExtents, Vec3 centre) {
  obstacles_.push_back({&object, nullptr, 0x80000000u + static_cast<uint32_t>(obstacles_.size()),
                        halfExtents, object.getComponent<RigidBody>(), centre});
}

void NavSystem::poseOf(const NavAgent& a, Vec3& pos, Vec3& heading) {
  const bool fresh = builtAt_ == scene_->engine().clock().time;
  if (fresh && a.live_ >= 0 && a.live_ < static_cast<int>(live_.size()) &&
      live_[static_cast<size_t>(a.live_)].agent == &a) {
    // Agents move one after another in a step; each asks before it moves itself.
    pos = live_[static_cast<size_t>(a.live_)].pos;
    heading = live_[static_cast<size_t>(a.live_)].fwd;
    if (!a.movedThisStep_) return;
  }
  const Transform& t = a.object().transform();
  pos = t.position();
  heading = flat(t.forward());
  heading = glm::length(heading) > 1e-4f ? glm::normalize(heading) : Vec3(0, 0, 1);
}

void NavSystem::cellRange(Vec3 c, float r, int& x0, int& x1, int& z0, int& z1) const {
  x0 = floorToInt((c.x - r) / kCell);
  x1 = floorToInt((c.x + r) / kCell);
  z0 = floorToInt((c.z - r) / kCell);
  z1 = floorToInt((c.z + r) / kCell);
}

void NavSystem::refresh() {
  builtAt_ = scene_->engine().clock().time;
  live_.clear();
  cells_.clear();
  for (NavAgent* a : agents_) {
    a->live_ = -1;
    a->movedThisStep_ = false;
    if (!a->isActive()) continue;
    a->live_ = static_cast<int>(live_.size());
    live_.push_back({&a->object(), a, a->order_,
                     Vec3(a->settings_.halfWidth, 1.0f, a->settings_.halfLength), nullptr});
  }
  const auto pose = [](Entry& e) {
    // World poses once per step: the parent chains make them dear to ask for again.
    const Transform& t = e.object->transform();
    Vec3 f;
    if (!t.parent() && e.centre == Vec3(0.0f)) {
      // A car at the scene's root: its place and the forward column of its world matrix, the
      // two columns of that matrix read here, made as the matrix makes them but without the
      // rest of it (which the car, moving again this step, would only have to make anew).
      e.pos = t.localPosition();
      f = flat(glm::mat3_cast(t.localRotation())[2] * t.localScale().z);
    } else {
      const Mat4 m = t.localToWorld();
      e.pos = e.centre == Vec3(0.0f) ? Vec3(m[3]) : Vec3(m * engine::Vec4(e.centre, 1.0f));
      f = flat(Vec3(m[2]));
    }
    e.fwd = glm::length(f) > 1e-6f ? glm::normalize(f) : Vec3(0, 0, 1);
    e.posed = true;
  };
  for (Entry& e : live_) pose(e);
  for (Entry& o : obstacles_) {
    if (!o.object->activeInHierarchy()) continue;
    if (o.body || !o.posed) pose(o);
    live_.push_back(o);
  }
  maxExtent_ = 0.0f;
  // Entries by cell without sorting: each entry's cell found (or made) in the table and
  // counted, then the runs laid out in the order their cells first appear, each in entry order.
  constexpr uint32_t kCounting = ~0u;  // `end` of a slot taken in the first pass
  const uint32_t n = static_cast<uint32_t>(live_.size());
  size_t slots = 16;
  while (slots < 2 * static_cast<size_t>(n)) slots *= 2;
  runs_.assign(slots, CellRun{0, 0, 0});
  slotOf_.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const Vec3 p = live_[i].pos;
    maxExtent_ = std::max(maxExtent_, std::abs(live_[i].half.x) + std::abs(live_[i].half.z));
    const int64_t key = cellKey(floorToInt(p.x / kCell), floorToInt(p.z / kCell));
    size_t slot = runSlot(key, slots);
    while (runs_[slot].end != 0 && runs_[slot].key != key) slot = (slot + 1) & (slots - 1);
    if (runs_[slot].end == 0) runs_[slot] = {key, 0, kCounting};
    ++runs_[slot].begin;  // its count, for now
    slotOf_[i] = static_cast<uint32_t>(slot);
  }
  uint32_t next = 0;
  for (uint32_t i = 0; i < n; ++i) {
    CellRun& r = runs_[slotOf_[i]];
    if (r.end != kCounting) continue;
    const uint32_t count = r.begin;
    r.begin = r.end = next;  // `end` fills the run below
    next += count;
  }
  cells_.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    CellRun& r = runs_[slotOf_[i]];
    cells_[r.end++] = {r.key, i};
  }
  for (JunctionBox& j : junctions_) j.inside.clear();
  for (uint32_t i = 0; i < live_.size(); ++i) {
    if (!live_[i].agent) continue;
    const Vec3 p = live_[i].pos;
    const int64_t key = cellKey(floorToInt(p.x / kCell), floorToInt(p.z / kCell));
    auto it = std::lower_bound(junctionCells_.begin(), junctionCells_.end(), key,
                               [](const Cell& c, int64_t k) { return c.key < k; });
    for (; it != junctionCells_.end() && it->key == key; ++it) {
      JunctionBox& j = junctions_[it->entry];
      if (inBox(j.centre, j.half, p)) j.inside.push_back(i);
    }
  }
}

bool NavSystem::lookingStep() const {
  // Every agent asks each step: the answer is worked out once per step.
  const Engine& e = scene_->engine();
  const double time = e.clock().time;
  const float step = e.settings().physicsStep;
  if (time != lookingAt_ || step != lookingStep_) {
    lookingAt_ = time;
    lookingStep_ = step;
    looking_ = std::llround(time / step) % NavAgent::kThinkSteps == 0;
  }
  return looking_;
}

std::pair<uint32_t, uint32_t> NavSystem::cellRun(int64_t key) const {
  const size_t slots = runs_.size();
  if (slots == 0) return {0, 0};
  for (size_t slot = runSlot(key, slots);; slot = (slot + 1) & (slots - 1)) {
    const CellRun& r = runs_[slot];
    if (r.end == 0) return {0, 0};
    if (r.key == key) return {r.begin, r.end};
  }
}

bool NavSystem::leaderOf(const NavAgent& agent, Leader& out) {
  if (builtAt_ != scene_->engine().clock().time) refresh();
  const NavAgentSettings& s = agent.settings_;
  Vec3 p, h;
  poseOf(agent, p, h);
  const Vec3 r(h.z, 0.0f, -h.x);  // right of the heading
  const float reach = s.lookAhead + s.halfLength;
  int x0, x1, z0, z1;
  cellRange(p + h * (reach * 0.5f), reach * 0.5f + kLargestHalf, x0, x1, z0, z1);
  {
    // Of those, only the cells the corridor can reach: what counts lies ahead within the reach
    // plus its own extent, and to the side within our half width plus that extent.
    const float len = reach + maxExtent_ + 0.05f, side = s.halfWidth + maxExtent_ + 0.05f;
    const Vec3 c = p + h * (0.5f * len);
    // (Grown a little all round: one dead level with us, just behind, still counts.)
    const float ex = std::abs(h.x) * 0.5f * len + std::abs(r.x) * side + 0.05f;
    const float ez = std::abs(h.z) * 0.5f * len + std::abs(r.z) * side + 0.05f;
    x0 = std::max(x0, floorToInt((c.x - ex) / kCell));
    x1 = std::min(x1, floorToInt((c.x + ex) / kCell));
    z0 = std::max(z0, floorToInt((c.z - ez) / kCell));
    z1 = std::min(z1, floorToInt((c.z + ez) / kCell));
  }
  // Turning inside a junction the way bends off the straight corridor: a body in that corridor
  // but clear of the way round the turn (the bus standing in its own lane beside the street the
  // car turns into) is not in the way. The way: the arc of the bend held, up to a quarter turn,
  // then straight on.
  const float curve = agent.curvature_;
  bool turning = std::abs(curve) > 1.0f / 40.0f;
  if (turning) {
    turning = false;
    for (const JunctionBox& j : junctions_) turning = turning || inBox(j.centre, j.half, p);
  }
  const auto clearOfTurn = [&](const Entry& e) {
    const Vec3 orr(e.fwd.z, 0.0f, -e.fwd.x);
    const float grow = s.halfWidth + kLaneTolerance;
    const float bend = std::min(reach, 0.5f * 3.14159265f / std::abs(curve));
    for (float d = 0.0f; d <= reach; d += 0.5f) {
      const float a = std::min(d, bend);
      Vec3 q = p + h * (std::sin(curve * a) / curve) - r * ((1.0f - std::cos(curve * a)) / curve);
      if (d > bend) q += (h * std::cos(curve * bend) - r * std::sin(curve * bend)) * (d - bend);
      const Vec3 dq = flat(q - e.pos);
      if (std::abs(glm::dot(dq, e.fwd)) < e.half.z + grow && std::abs(glm::dot(dq, orr)) < e.half.x + grow)
        return false;
    }
    return true;
  };
  bool found = false;
  for (int cx = x0; cx <= x1; ++cx)
    for (int cz = z0; cz <= z1; ++cz) {
      const auto [begin, end] = cellRun(cellKey(cx, cz));
      for (uint32_t k = begin; k < end; ++k) {
        const Entry& e = live_[cells_[k].entry];
        if (e.object == &agent.object()) continue;
        const Vec3 d = flat(e.pos - p);
        const float along = glm::dot(d, h);
        // Dead level (two cars dropped on one spot): the older one counts as the one ahead.
        if (along < 1e-3f && !(along > -1e-3f && e.order < agent.order_)) continue;
        const Vec3 of = e.fwd;
        const Vec3 orr(of.z, 0.0f, -of.x);
        // Oncoming traffic is on its own lane (it only enters the corridor in a bend); crossing
        // traffic in our way is braked for like anything else. Stop lines face their lane.
        if (e.agent && glm::dot(of, h) < -0.7f) continue;
        if (!e.agent && !e.body && glm::dot(of, h) < 0.5f) continue;
        const float extAlong = std::abs(glm::dot(h, of)) * e.half.z + std::abs(glm::dot(h, orr)) * e.half.x;
        const float extSide = std::abs(glm::dot(r, of)) * e.half.z + std::abs(glm::dot(r, orr)) * e.half.x;
        if (std::abs(glm::dot(d, r)) > s.halfWidth + extSide - kLaneTolerance) continue;
        const float gap = along - extAlong - s.halfLength;
        if (gap > s.lookAhead || (found && gap >= out.gap)) continue;
        if (turning && !e.agent && e.body && clearOfTurn(e)) continue;
        float speed = 0.0f;
        if (e.agent) speed = e.agent->v_ * glm::dot(of, h);
        else if (e.body) speed = glm::dot(e.body->velocity(), h);
        out = {gap, speed, e.agent != nullptr, e.object};
        found = true;
      }
    }
  return found;
}

// ---------------------------------------------------------------- agent

NavAgent::NavAgent(const NavAgentSettings& settings) : settings_(settings) {
  const std::string e = validate(settings);
  KV_CHECK(e.empty(), "NavAgent: " + e);
}

NavAgent::~NavAgent() {
  if (system_) std::erase(system_->agents_, this);
}

void NavAgent::setDestination(Vec3 p) {
  const bool same = hasDestination_ && p == destination_;
  if (!same) rethink_ = true;
  destination_ = p;
  hasDestination_ = true;
  // A driver tells its agent the same destination again and again: the lane it lies on is only
  // looked up when it changes (or lanes were added since).
  const size_t lanes = system_ ? system_->lanes_.size() : 0;
  if (!same || !system_ || lanes != lanesLookedUp_) {
    const int oldLane = lane_;
    if (!system_ || !system_->findLanePoint(p, lane_, laneVertex_)) lane_ = -1;
    if (lane_ != oldLane) laneSeg_ = -1;
    lanesLookedUp_ = lanes;
  }
  if (placed_) {
    // Freshly placed on the road: face the way it is sent, as a driver who pulled in would.
    const Vec3 d = flat(p - transform().position());
    if (glm::length(d) > 1.0f) {
      transform().setRotation(yawToward(glm::normalize(d)));
      placed_ = false;
    }
  }
}

void NavAgent::setStopped(bool stopped) {
  if (stopped == stopped_) return;
  stopped_ = stopped;
  rethink_ = true;
  reaction_ = 0.0f;
  if (stopped || v_ > 0.5f || !system_) return;
  // Pulling away from rest: a driver needs a moment, less when watching the car ahead go.
  NavSystem::Leader l;
  const bool behind = system_->leaderOf(*this, l) && l.isAgent && l.gap < 6.0f;
  Random& rnd = system_->random();
  reaction_ = behind ? rnd.range(settings_.followReactionMin, settings_.followReactionMax)
                     : rnd.range(settings_.leadReactionMin, settings_.leadReactionMax);
}

void NavAgent::onActivate() {
  if (!system_) {
    system_ = &scene().system<NavSystem>();
    order_ = static_cast<uint32_t>(system_->agents_.size());
    system_->agents_.push_back(this);
  }
  // Out of the pool: at rest, with no order yet.
  v_ = 0.0f;
  standing_ = 0.0f;
  heldAhead_ = false;
  reaction_ = 0.0f;
  hasDestination_ = false;
  placed_ = true;
  laneSeg_ = -1;
  a_ = 0.0f;
  curvature_ = 0.0f;
  rethink_ = true;
  // Put down on a lane: face along it, as a driver who pulled in would.
  int lane = 0, vertex = 0;
  const Vec3 p = transform().position();
  if (system_->findLanePoint(p, lane, vertex)) {
    const NavSystem::Lane& l = system_->lanes_[static_cast<size_t>(lane)];
    const size_t n = l.points.size();
    const size_t next = static_cast<size_t>(vertex) + 1 < n ? static_cast<size_t>(vertex) + 1 : (l.loop ? 0 : n);
    if (next < n) {
      const Vec3 d = flat(l.points[next] - p);
      if (glm::length(d) > 1e-3f) {
        transform().setRotation(yawToward(glm::normalize(d)));
        placed_ = false;
      }
    }
  }
}

void NavAgent::onPhysicsStep() {
  const float dt = time().deltaTime;
  const NavAgentSettings& s = settings_;
  Transform& t = transform();
  Vec3 pos, h;
  system_->poseOf(*this, pos, h);

  if (reaction_ > 0.0f) {
    reaction_ = std::max(0.0f, reaction_ - dt);
    if (reaction_ == 0.0f) rethink_ = true;  // the moment to pull away
  }
  // A driver looks and decides a few times a second, and at once when told something new.
  // Everyone looks on the same steps, so the road is pictured once for all of them; a step
  // between sees only those told something new, and most see none, so nothing is pictured.
  if (rethink_ || system_->lookingStep()) {
    think(pos, h);
    rethink_ = false;
  }
  const float v0 = v_;
  v_ = std::max(0.0f, v_ + a_ * dt);
  const float vMid = 0.5f * (v0 + v_);

  // Turn towards the aim no faster than the wheel and the turning circle allow.
  float yawRate = vMid * curvature_;  // rad/s, > 0 to the left
  const float limit = std::min(glm::radians(s.turningSpeed), vMid / s.turnRadius);
  yawRate = std::clamp(yawRate, -limit, limit);
  const float dYaw = yawRate * dt;
  if (vMid > 0.0f) {
    const float c = std::cos(dYaw), sn = std::sin(dYaw);
    // Rotate the heading about +y: positive dYaw turns towards the left (-x for a +z heading).
    const Vec3 newH(h.x * c - h.z * sn, 0.0f, h.x * sn + h.z * c);
    const Vec3 midH = glm::normalize(h + newH);
    t.setPositionAndRotation(pos + midH * (vMid * dt), yawToward(newH));
    movedThisStep_ = true;
  }
  standing_ = v_ < 0.05f ? standing_ + dt : 0.0f;
}

void NavAgent::think(Vec3 pos, Vec3 h) {
  const NavAgentSettings& s = settings_;
  const bool holding = stopped_ || reaction_ > 0.0f || !hasDestination_;
  // Where to steer (pure pursuit on a point ahead) and how fast the road ahead lets us go.
  Vec3 aim = destination_;
  float dist = 0.0f;
  float bendDecel = 0.0f;
  if (hasDestination_ && lane_ >= 0) laneAhead(pos, aim, dist, bendDecel);
  else if (hasDestination_) dist = glm::length(flat(destination_ - pos));
  float curvature = 0.0f;
  {
    const Vec3 to = flat(aim - pos);
    const float len = glm::length(to);
    if (len > 1e-3f) {
      const float sinA = (h.x * to.z - h.z * to.x) / len;  // > 0: aim to the left
      const float cosA = glm::dot(h, to) / len;
      // Behind us counts as the tightest bend (turn round on the full lock).
      curvature = cosA < 0.0f ? (sinA >= 0.0f ? 1.0f : -1.0f) / s.turnRadius
                              : 2.0f * sinA / std::max(len, 1.0f);
    }
  }
  float wanted = holding ? 0.0f : std::max(speed_, 0.0f);
  if (hasDestination_ && dist < s.stoppingDistance) wanted = 0.0f;
  if (std::abs(curvature) > 1e-4f)
    wanted = std::min(wanted, std::sqrt(s.lateralAcceleration / std::abs(curvature)));

  NavSystem::Leader l;
  bool ahead = system_ && system_->leaderOf(*this, l);
  // Standing close behind a stop line or a car: that holds it, not a junction's box.
  heldAhead_ = ahead && l.speed < 0.3f && l.gap < s.standstillGap + 2.0f;
  // A junction that crossing traffic is in counts as standing traffic at its edge.
  float boxGap = 0.0f;
  if (!holding && system_ && system_->junctionBlocked(*this, boxGap) && (!ahead || boxGap < l.gap)) {
    l = {boxGap, 0.0f, false, nullptr};
    ahead = true;
  }
  float a;
  if (wanted <= 0.01f) {
    // Braking to a halt: rolling up to a standstill gap behind what stands ahead, or gently
    // when nothing is known to be there; as firmly as the gap demands, up to full braking.
    float need = s.comfortableBraking;
    if (ahead && l.speed < 0.3f && l.gap > s.standstillGap) {
      // Something standing ahead: roll up to it, no harder than that needs.
      const float room = std::max(l.gap - s.standstillGap, 0.2f);
      need = std::max(v_ * v_ / (2.0f * room), 0.5f);
    } else if (ahead) {
      const float room = std::max(l.gap - s.standstillGap, 0.2f);
      const float closing = std::max(v_ - std::max(l.speed, 0.0f), 0.0f);
      need = std::max(need, closing * closing / (2.0f * room));
    }
    a = -std::min(need, s.maxBraking);
  } else {
    // Intelligent Driver Model: free-road approach to the wanted speed, less the interaction.
    const float ratio = v_ / wanted;
    float free = s.acceleration * (1.0f - ratio * ratio * ratio * ratio);
    free = std::max(free, -s.comfortableBraking);
    float interaction = 0.0f;
    if (ahead) {
      const float dv = v_ - l.speed;
      const float sStar =
          s.standstillGap +
          std::max(0.0f, v_ * s.timeGap +
                             v_ * dv / (2.0f * std::sqrt(s.acceleration * s.comfortableBraking)));
      const float q = sStar / std::max(l.gap, 0.1f);
      interaction = s.acceleration * q * q;
    }
    // Slowing for the bends ahead: no more than the bend needs, whatever the free road says.
    if (bendDecel > 0.0f) free = std::min(free, -bendDecel);
    a = std::clamp(free - interaction, -s.maxBraking, s.acceleration);
  }
  a_ = a;
  curvature_ = curvature;
}

void NavAgent::laneAhead(Vec3 pos, Vec3& aim, float& remaining, float& bendDecel) const {
  const NavSystem::Lane& lane = system_->lanes_[static_cast<size_t>(lane_)];
  const int n = static_cast<int>(lane.points.size());
  const auto wrap = [&](int i) { return ((i % n) + n) % n; };
  const auto pt = [&](int i) { return flat(lane.points[static_cast<size_t>(wrap(i))]); };
  const Vec3 p = flat(pos);
  // Where we are on the lane: the nearest of the segments leading to the destination, looked
  // for near where we were last step (or along the whole lane after a new destination).
  int first, count;
  if (laneSeg_ < 0) {
    first = lane.loop ? laneVertex_ + 1 : 0;
    count = lane.loop ? n : laneVertex_;
  } else {
    first = laneSeg_ - 2;
    count = 16;
    if (!lane.loop) first = std::max(first, 0);
  }
  int best = laneVertex_;
  float bestT = 0.0f, bestD = 1e30f;
  for (int k = 0; k < count; ++k) {
    const int i = lane.loop ? wrap(first + k) : first + k;
    if (i == laneVertex_ || (!lane.loop && i >= n - 1)) break;
    const Vec3 a = pt(i), b = pt(i + 1);
    const Vec3 ab = b - a;
    const float l2 = glm::dot(ab, ab);
    const float t = l2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
    const float d = glm::distance(p, a + ab * t);
    if (d < bestD) {
      bestD = d;
      best = i;
      bestT = t;
    }
  }
  laneSeg_ = bestD < 6.0f ? best : -1;
  // Count segments from where we are up to the destination, in driving order.
  if (lane.loop && best > laneVertex_) best -= n;
  if (bestD > 6.0f) {
    // Far off the lane (just placed beside it): make for the destination itself.
    aim = destination_;
    remaining = glm::length(flat(destination_ - pos));
    return;
  }
  const auto segLen = [&](int i) { return lane.lengths[static_cast<size_t>(wrap(i))]; };
  remaining = (1.0f - bestT) * segLen(best);
  for (int i = best + 1; i < laneVertex_; ++i) remaining += segLen(i);

  // The aim: a point a little ahead along the lane, nearer when slow.
  const float look = std::clamp(2.5f + 0.6f * v_, 3.5f, 8.0f);
  float left = look + bestT * segLen(best);
  int i = best;
  const int last = lane.loop ? best + n : n - 1;
  while (i < last && left > segLen(i)) {
    left -= segLen(i);
    ++i;
  }
  const Vec3 a = pt(i), b = i < last ? pt(i + 1) : pt(i);
  const float l = segLen(i);
  aim = l > 0.0f ? a + (b - a) * std::min(left / l, 1.0f) : a;

  // Bends ahead within braking reach: the speed that lets us slow to each one comfortably.
  const float reach = v_ * v_ / (2.0f * settings_.comfortableBraking) + 10.0f;
  float along = (1.0f - bestT) * segLen(best);
  for (int k = best + 1; k < last && along < reach; ++k) {
    const float radius = lane.bendRadius[static_cast<size_t>(wrap(k))];
    if (radius > 0.0f) {
      const float vBend = std::sqrt(settings_.lateralAcceleration * radius);
      // Be down to the bend's speed a little before it.
      const float room = std::max(along - 2.0f, 0.5f);
      if (v_ > vBend) bendDecel = std::max(bendDecel, (v_ * v_ - vBend * vBend) / (2.0f * room));
    }
    along += segLen(k);
  }
}

}  // namespace engine
