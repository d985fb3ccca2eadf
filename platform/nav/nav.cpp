#include "platform/nav/nav.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace engine {
namespace {

constexpr float kCell = 10.0f;          // grid cell edge, metres
constexpr float kLargestHalf = 7.0f;    // biggest half extent the grid expects, metres
constexpr float kLaneTolerance = 0.3f;  // a leader must overlap our width by this much

int64_t cellKey(int x, int z) {
  return (static_cast<int64_t>(x) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(z));
}

Vec3 flat(Vec3 v) {
  return {v.x, 0.0f, v.z};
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

void NavSystem::addObstacle(SceneObject& object, Vec3 halfExtents) {
  obstacles_.push_back({&object, nullptr, halfExtents, object.getComponent<RigidBody>()});
}

void NavSystem::cellRange(Vec3 c, float r, int& x0, int& x1, int& z0, int& z1) const {
  x0 = static_cast<int>(std::floor((c.x - r) / kCell));
  x1 = static_cast<int>(std::floor((c.x + r) / kCell));
  z0 = static_cast<int>(std::floor((c.z - r) / kCell));
  z1 = static_cast<int>(std::floor((c.z + r) / kCell));
}

void NavSystem::refresh() {
  builtAt_ = scene_->engine().clock().time;
  live_.clear();
  cells_.clear();
  for (NavAgent* a : agents_)
    if (a->isActive())
      live_.push_back({&a->object(), a, Vec3(a->settings_.halfWidth, 1.0f, a->settings_.halfLength),
                       nullptr});
  for (const Entry& o : obstacles_)
    if (o.object->activeInHierarchy()) live_.push_back(o);
  for (uint32_t i = 0; i < live_.size(); ++i) {
    const Vec3 p = live_[i].object->transform().position();
    cells_.push_back({cellKey(static_cast<int>(std::floor(p.x / kCell)),
                              static_cast<int>(std::floor(p.z / kCell))),
                      i});
  }
  std::sort(cells_.begin(), cells_.end(),
            [](const Cell& a, const Cell& b) { return a.key < b.key; });
}

bool NavSystem::leaderOf(const NavAgent& agent, Leader& out) {
  if (builtAt_ != scene_->engine().clock().time) refresh();
  const NavAgentSettings& s = agent.settings_;
  const Transform& t = agent.object().transform();
  const Vec3 p = t.position();
  Vec3 h = flat(t.forward());
  if (glm::length(h) < 1e-4f) return false;
  h = glm::normalize(h);
  const Vec3 r(h.z, 0.0f, -h.x);  // right of the heading
  const float reach = s.lookAhead + s.halfLength;
  int x0, x1, z0, z1;
  cellRange(p + h * (reach * 0.5f), reach * 0.5f + kLargestHalf, x0, x1, z0, z1);
  bool found = false;
  for (int cx = x0; cx <= x1; ++cx)
    for (int cz = z0; cz <= z1; ++cz) {
      const int64_t key = cellKey(cx, cz);
      auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                                 [](const Cell& c, int64_t k) { return c.key < k; });
      for (; it != cells_.end() && it->key == key; ++it) {
        const Entry& e = live_[it->entry];
        if (e.object == &agent.object()) continue;
        const Transform& ot = e.object->transform();
        const Vec3 d = flat(ot.position() - p);
        const float along = glm::dot(d, h);
        if (along <= 0.0f) continue;
        const Vec3 of = glm::normalize(flat(ot.forward()) + Vec3(1e-6f, 0, 0));
        const Vec3 orr(of.z, 0.0f, -of.x);
        // Traffic going the other way or crossing is not followed; stop lines face their lane.
        if (e.agent && glm::dot(of, h) < 0.3f) continue;
        if (!e.agent && !e.body && glm::dot(of, h) < 0.5f) continue;
        const float extAlong = std::abs(glm::dot(h, of)) * e.half.z + std::abs(glm::dot(h, orr)) * e.half.x;
        const float extSide = std::abs(glm::dot(r, of)) * e.half.z + std::abs(glm::dot(r, orr)) * e.half.x;
        if (std::abs(glm::dot(d, r)) > s.halfWidth + extSide - kLaneTolerance) continue;
        const float gap = along - extAlong - s.halfLength;
        if (gap > s.lookAhead || (found && gap >= out.gap)) continue;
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
  destination_ = p;
  hasDestination_ = true;
  if (placed_) {
    // Freshly placed on the road: face the way it is sent, as a driver who pulled in would.
    const Vec3 d = flat(p - transform().position());
    if (glm::length(d) > 1.0f) {
      transform().setRotation(lookRotation(glm::normalize(d)));
      placed_ = false;
    }
  }
}

void NavAgent::setStopped(bool stopped) {
  if (stopped == stopped_) return;
  stopped_ = stopped;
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
    system_->agents_.push_back(this);
  }
  // Out of the pool: at rest, with no order yet.
  v_ = 0.0f;
  standing_ = 0.0f;
  reaction_ = 0.0f;
  hasDestination_ = false;
  placed_ = true;
}

void NavAgent::onPhysicsStep() {
  const float dt = time().deltaTime;
  const NavAgentSettings& s = settings_;
  Transform& t = transform();
  const Vec3 pos = t.position();
  Vec3 h = flat(t.forward());
  h = glm::length(h) > 1e-4f ? glm::normalize(h) : Vec3(0, 0, 1);

  if (reaction_ > 0.0f) reaction_ = std::max(0.0f, reaction_ - dt);
  const bool holding = stopped_ || reaction_ > 0.0f || !hasDestination_;

  // Where the destination lies: the bend it asks for (pure pursuit) and the speed that bend allows.
  float curvature = 0.0f;
  float dist = 0.0f;
  if (hasDestination_) {
    const Vec3 to = flat(destination_ - pos);
    dist = glm::length(to);
    if (dist > 1e-3f) {
      const float sinA = (h.x * to.z - h.z * to.x) / dist;  // > 0: destination to the left
      const float cosA = glm::dot(h, to) / dist;
      // Behind us counts as the tightest bend (turn round on the full lock).
      curvature = cosA < 0.0f ? (sinA >= 0.0f ? 1.0f : -1.0f) / s.turnRadius
                              : 2.0f * sinA / std::max(dist, 1.0f);
    }
  }
  float wanted = holding ? 0.0f : std::max(speed_, 0.0f);
  if (dist < s.stoppingDistance) wanted = 0.0f;
  if (std::abs(curvature) > 1e-4f)
    wanted = std::min(wanted, std::sqrt(s.lateralAcceleration / std::abs(curvature)));

  NavSystem::Leader l;
  const bool ahead = system_ && system_->leaderOf(*this, l);
  float a;
  if (wanted <= 0.01f) {
    // Braking to a halt: gently, or as firmly as what stands ahead demands.
    float need = s.comfortableBraking;
    if (ahead && l.speed < v_) {
      const float room = std::max(l.gap - 1.0f, 0.2f);
      const float closing = v_ - std::max(l.speed, 0.0f);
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
    a = std::clamp(free - interaction, -s.maxBraking, s.acceleration);
  }
  const float v0 = v_;
  v_ = std::max(0.0f, v_ + a * dt);
  const float vMid = 0.5f * (v0 + v_);

  // Turn towards the destination no faster than the wheel and the turning circle allow.
  float yawRate = vMid * curvature;  // rad/s, > 0 to the left
  const float limit = std::min(glm::radians(s.turningSpeed), vMid / s.turnRadius);
  yawRate = std::clamp(yawRate, -limit, limit);
  const float dYaw = yawRate * dt;
  const float c = std::cos(dYaw), sn = std::sin(dYaw);
  // Rotate the heading about +y: positive dYaw turns towards the left (-x for a +z heading).
  const Vec3 newH(h.x * c - h.z * sn, 0.0f, h.x * sn + h.z * c);
  const Vec3 midH = glm::normalize(h + newH);
  const Vec3 step = midH * (vMid * dt);
  t.setPositionAndRotation(pos + step, lookRotation(newH));

  standing_ = v_ < 0.05f ? standing_ + dt : 0.0f;
}

}  // namespace engine
