#include "content/traffic.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <memory>

#include "content/assets.h"
#include "content/halos.h"
#include "content/level.h"
#include "content/model_parts.h"
#include "game/CarTrafikScript/AracHareket.h"
#include "game/CarTrafikScript/AracOlusturucu.h"
#include "game/CarTrafikScript/RotaOlusturucu.h"
#include "game/CarTrafikScript/TrafikAyar.h"
#include "game/TrafficLight.h"
#include "platform/audio/audio.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace content {

using engine::Color;
using engine::Mesh;
using engine::SceneObject;
using engine::Vec3;
using MaterialRef = std::shared_ptr<engine::Material>;

namespace {

Vec3 rightOf(Vec3 d) {
  return {d.z, 0.0f, -d.x};
}

// ---------------------------------------------------------------- layout from the road graph

struct HalfEdge {
  int from, to;
  Vec3 dir;  // unit, from -> to
};

}  // namespace

TrafficLayout deriveTrafficLayout(const RoadGraph& g) {
  std::vector<HalfEdge> edges;
  for (auto [a, b] : g.streets) {
    Vec3 d = g.junctions[static_cast<size_t>(b)] - g.junctions[static_cast<size_t>(a)];
    d.y = 0;
    d = glm::normalize(d);
    edges.push_back({a, b, d});
    edges.push_back({b, a, -d});
  }
  // Next half-edge of a face: at the far junction, the sharpest right turn (a U-turn only at a
  // dead end). Keeping the block on the right makes every inner turn a right turn.
  auto next = [&](size_t e) {
    const HalfEdge& in = edges[e];
    size_t best = e ^ 1u;
    float bestTurn = -10.0f;
    for (size_t k = 0; k < edges.size(); ++k) {
      if (edges[k].from != in.to || k == (e ^ 1u)) continue;
      const float turn = std::atan2(glm::dot(edges[k].dir, rightOf(in.dir)),
                                    glm::dot(edges[k].dir, in.dir));
      if (turn > bestTurn) {
        bestTurn = turn;
        best = k;
      }
    }
    return best;
  };

  const float off = g.laneOffset;
  auto at = [&](int j) { return g.junctions[static_cast<size_t>(j)]; };
  TrafficLayout out;
  std::vector<bool> used(edges.size(), false);
  for (size_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    TrafficLayout::Route route;
    size_t e = first;
    do {
      used[e] = true;
      const HalfEdge& h = edges[e];
      const Vec3 r = rightOf(h.dir);
      const Vec3 s = at(h.from) + h.dir * g.mouth + r * off;
      const Vec3 f = at(h.to) - h.dir * g.mouth + r * off;
      const float len = glm::length(f - s);
      const int pieces = std::max(1, static_cast<int>(std::ceil(len / g.spacing)));
      const size_t startIndex = route.points.size();
      for (int i = 0; i <= pieces; ++i)
        route.points.push_back(s + (f - s) * (static_cast<float>(i) / static_cast<float>(pieces)));
      // One spawn point in the middle of every street the route drives.
      if (pieces >= 2) route.spawns.push_back(static_cast<int>(startIndex) + pieces / 2);
      // The bend into the next street: a circular arc tangent to both lanes (a cubic curve).
      const size_t n = next(e);
      const HalfEdge& o = edges[n];
      const Vec3 s2 = at(o.from) + o.dir * g.mouth + rightOf(o.dir) * off;
      const float turn = std::atan2(glm::dot(o.dir, r), glm::dot(o.dir, h.dir));
      const float theta = std::abs(turn);
      if (theta < 0.05f) {
        route.points.push_back((f + s2) * 0.5f);
      } else {
        const float leg = glm::length(s2 - f) * 0.5f / std::cos(theta * 0.5f);
        const float k = theta > 3.0f ? 0.9f * leg
                                     : leg * 4.0f / 3.0f * std::tan(theta / 4.0f) /
                                           std::tan(theta / 2.0f);
        const Vec3 c1 = f + h.dir * k, c2 = s2 - o.dir * k;
        const int steps = 5;
        for (int i = 1; i < steps; ++i) {
          const float t = static_cast<float>(i) / steps, u = 1.0f - t;
          route.points.push_back(u * u * u * f + 3 * u * u * t * c1 + 3 * u * t * t * c2 +
                                 t * t * t * s2);
        }
      }
      e = n;
    } while (e != first);
    out.routes.push_back(std::move(route));
  }

  for (Vec3 j : g.junctions) out.junctions.push_back({j, engine::Vec2(g.mouth + 4.0f)});

  // Lights: two poles per signalled junction, each with one approach of each group.
  for (int j : g.signalled) {
    std::vector<size_t> groupA, groupB;
    for (size_t i = 0; i < edges.size(); ++i)
      if (edges[i].to == j)
        (std::abs(edges[i].dir.z) >= std::abs(edges[i].dir.x) ? groupA : groupB).push_back(i);
    auto radar = [&](const HalfEdge& h) {
      TrafficLayout::Radar r;
      // Back from the junction's mouth and no wider than a car, so that a car turning out of
      // the crossing street never sweeps it with its ray; cars wait a standstill gap before it.
      r.centre = at(j) - h.dir * (g.mouth + 3.5f) + rightOf(h.dir) * off + Vec3(0, 0.8f, 0);
      r.yaw = yawOf(h.dir);
      r.size = {2 * off - 1.0f, 1.4f, 1.0f};
      return r;
    };
    const size_t poles = std::max(groupA.size(), groupB.size());
    for (size_t k = 0; k < poles; ++k) {
      TrafficLayout::Light l;
      const bool hasA = k < groupA.size(), hasB = k < groupB.size();
      const HalfEdge& side = edges[hasA ? groupA[k] : groupB[k]];
      // On the pavement at the near right-hand corner of its approach, by the stop line.
      l.pole = at(j) - side.dir * (g.mouth + 2.0f) + rightOf(side.dir) * (g.roadHalfWidth + 0.8f);
      l.pole.y = 0;
      if (hasA) {
        l.radarA.push_back(radar(edges[groupA[k]]));
        l.head1Yaw = yawOf(-edges[groupA[k]].dir);
      }
      if (hasB) {
        l.radarB.push_back(radar(edges[groupB[k]]));
        l.head2Yaw = yawOf(-edges[groupB[k]].dir);
      } else {
        l.head2Yaw = l.head1Yaw + 90.0f;
      }
      if (!hasA) l.head1Yaw = l.head2Yaw - 90.0f;
      out.lights.push_back(std::move(l));
    }
  }
  return out;
}

TrafficLayout trafficLayoutOf(const Level& l) {
  TrafficLayout out;
  // Which kerb-side lanes a loop drives: those whose middle lies on the loop's line.
  auto lanesOf = [&](const TrafficRoute& r) {
    std::vector<int> found;
    const auto& w = r.waypoints;
    for (size_t li = 0; li < l.lanes.size(); ++li) {
      const Lane& lane = l.lanes[li];
      if (lane.index != 0 || lane.points.empty()) continue;
      const Vec3 m = lane.points[lane.points.size() / 2];
      for (size_t i = 0; i < w.size(); ++i) {
        const Vec3 a = w[i], b = w[(i + 1) % w.size()];
        const Vec3 ab = b - a;
        const float t = std::clamp(glm::dot(m - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
        if (glm::distance(m, a + ab * t) < 0.5f) {
          found.push_back(static_cast<int>(li));
          break;
        }
      }
    }
    return found;
  };
  auto length = [](const TrafficRoute& r) {
    float sum = 0;
    for (size_t i = 0; i < r.waypoints.size(); ++i)
      sum += glm::distance(r.waypoints[i], r.waypoints[(i + 1) % r.waypoints.size()]);
    return sum;
  };
  std::vector<size_t> order(l.trafficRoutes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return length(l.trafficRoutes[a]) < length(l.trafficRoutes[b]);
  });
  std::vector<bool> taken(l.lanes.size(), false);
  for (size_t ri : order) {
    const TrafficRoute& r = l.trafficRoutes[ri];
    const std::vector<int> lanes = lanesOf(r);
    if (lanes.empty() || std::any_of(lanes.begin(), lanes.end(),
                                     [&](int li) { return taken[static_cast<size_t>(li)]; }))
      continue;
    for (int li : lanes) taken[static_cast<size_t>(li)] = true;
    TrafficLayout::Route route;
    route.points = r.waypoints;
    for (const SpawnPoint& sp : l.spawnPoints)
      if (sp.route == static_cast<int>(ri)) route.spawns.push_back(sp.waypoint);
    out.routes.push_back(std::move(route));
  }

  for (const TrafficLightSite& site : l.lights)
    for (const LightApproach& a : site.approaches) {
      TrafficLayout::Light light;
      light.pole = a.pole.position;
      const float own = a.pole.yaw, other = a.pole.yaw - 90.0f;
      light.head1Yaw = a.group == 0 ? own : other;
      light.head2Yaw = a.group == 0 ? other : own;
      TrafficLayout::Radar radar{a.radar.centre, a.radar.yaw, a.radar.size};
      (a.group == 0 ? light.radarA : light.radarB).push_back(radar);
      out.lights.push_back(std::move(light));
    }

  for (size_t j = 0; j < l.junctions.size(); ++j) {
    const Junction& jn = l.junctions[j];
    engine::Vec2 half(jn.size.x * 0.5f, jn.size.y * 0.5f);
    for (int si : jn.streets) {
      const float d = l.stopLineDistance(static_cast<int>(j), si);
      if (l.streets[static_cast<size_t>(si)].northSouth) half.y = std::max(half.y, d);
      else half.x = std::max(half.x, d);
    }
    out.junctions.push_back({jn.centre, half});
  }
  return out;
}

// ---------------------------------------------------------------- building

namespace {

MaterialRef lit(const char* name, Color c) {
  return engine::makeMaterial(name, c);
}
MaterialRef glowing(const char* name, Color c, Color emission) {
  auto m = engine::makeMaterial(name, c);
  m->lit = false;
  m->emission = emission;
  return m;
}

SceneObject& child(engine::Scene& s, SceneObject& parent, std::string name, Vec3 at) {
  SceneObject& o = s.createObject(std::move(name), &parent);
  o.transform().setLocalPosition(at);
  return o;
}
void show(engine::Scene& s, SceneObject& parent, std::string name, Vec3 at,
          std::shared_ptr<Mesh> mesh, const MaterialRef& m) {
  child(s, parent, std::move(name), at).addComponent<engine::MeshRenderer>(std::move(mesh), m);
}

// A short burst of noise with a metallic ring, dying away: the crash clip.
std::shared_ptr<const engine::AudioClip> crashClip() {
  constexpr int kClipRate = 22050;
  const int n = kClipRate * 3 / 4;
  std::vector<float> s(static_cast<size_t>(n));
  uint32_t state = 0x2545f491u;
  float lp = 0.0f;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float white = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    lp += 0.25f * (white - lp);
    const float t = static_cast<float>(i) / kClipRate;
    const float ring = 0.3f * std::sin(2.0f * 3.14159265f * 410.0f * t) * std::exp(-6.0f * t);
    s[static_cast<size_t>(i)] = (0.8f * lp + ring) * std::exp(-5.0f * t);
  }
  return engine::AudioClip::make("crash", kClipRate, std::move(s));
}

struct Kit {
  MaterialRef glass, tyre, bumper, taxiSign;
  MaterialRef frenOn, frenOff, signalOn, signalOff, headOn, headOff;
  std::vector<MaterialRef> paints;
  MaterialRef taxi;
  std::shared_ptr<const engine::AudioClip> crash, horn;
  std::shared_ptr<Mesh> wheel;
  std::string modelDir;  // where the kinds' .glb files are
  // Boxes by size, shared by every vehicle of a kind so they draw as one instanced batch.
  mutable std::map<std::tuple<int, int, int>, std::shared_ptr<Mesh>> boxes;
  std::shared_ptr<Mesh> box(Vec3 size) const {
    const auto mm = [](float v) { return static_cast<int>(std::lround(v * 1000.0f)); };
    auto& m = boxes[{mm(size.x), mm(size.y), mm(size.z)}];
    if (!m) m = Mesh::box(size);
    return m;
  }
};

Kit makeKit() {
  Kit k;
  k.glass = lit("AracCam", {0.12f, 0.15f, 0.2f, 1});
  k.tyre = lit("Lastik", {0.06f, 0.06f, 0.06f, 1});
  k.bumper = lit("Tampon", {0.2f, 0.2f, 0.21f, 1});
  k.taxiSign = glowing("TaksiLamba", {0.95f, 0.9f, 0.6f, 1}, {0.3f, 0.3f, 0.1f, 1});
  k.frenOff = lit("frenlightOff", {0.35f, 0.03f, 0.03f, 1});
  k.frenOn = glowing("frenlightOn", {1.0f, 0.1f, 0.06f, 1}, {1.2f, 0.1f, 0.05f, 1});
  k.signalOff = lit("lrsignalOff", {0.45f, 0.22f, 0.02f, 1});
  k.signalOn = lit("lrsignalOn", {1.0f, 0.5f, 0.0f, 1});
  k.headOff = lit("headLightOff", {0.75f, 0.75f, 0.72f, 1});
  k.headOn = glowing("headLightOn", {1.0f, 0.97f, 0.85f, 1}, {1.5f, 1.45f, 1.2f, 1});
  k.taxi = lit("TaksiSari", {0.95f, 0.75f, 0.08f, 1});
  const Color paints[] = {{0.75f, 0.1f, 0.1f, 1}, {0.12f, 0.25f, 0.6f, 1}, {0.85f, 0.85f, 0.85f, 1},
                          {0.1f, 0.1f, 0.12f, 1}, {0.2f, 0.45f, 0.25f, 1}, {0.55f, 0.55f, 0.58f, 1},
                          {0.45f, 0.2f, 0.45f, 1}};
  int i = 0;
  for (Color c : paints) k.paints.push_back(lit(("AracBoya" + std::to_string(i++)).c_str(), c));
  k.crash = crashClip();
  k.wheel = Mesh::wheel(0.34f, 0.22f, 12);
  return k;
}

// The shape every vehicle kind shares; each builder fills its own proportions and extras.
struct Body {
  float length, width, height;  // body box, metres
  float cabinLength, cabinHeight, cabinBack;  // glasshouse on top, and how far back it sits
  float acceleration, turnRadius;
  const char* model;  // file under the model folder
};

// Turns a vehicle's wheels with the ground speed its agent reports. The turn is kept every
// frame; the wheels are only posed when the scene is drawn, since nothing else looks at them
// (headless, that work was about a twentieth of the traffic frame).
class WheelSpin : public engine::Behaviour {
 public:
  std::vector<engine::Transform*> wheels;  // owned by the scene, children of this object
  std::vector<engine::Quat> rest;          // each wheel's authored rotation
  float radius = 0.3f;                     // metres

  void onStart() override {
    agent_ = object().getComponent<engine::NavAgent>();
    // Through a weak handle: a car removed from the scene leaves a call that does nothing.
    scene().beforeDrawing([self = weak<WheelSpin>()] {
      if (WheelSpin* spin = self.get()) spin->pose();
    });
  }
  void onFrame() override {
    if (!agent_) return;
    // Within one turn of the last angle the remainder is the difference itself, exactly.
    constexpr float kTurn = 6.2831853f;
    const float a = angle_ + agent_->currentSpeed() * time().deltaTime / radius;
    angle_ = a >= 0.0f && a < kTurn ? a : (a >= kTurn && a < 2.0f * kTurn ? a - kTurn : std::fmod(a, kTurn));
  }

 private:
  void pose() {
    // A car standing in a queue keeps its wheels where they are: writing the same turn again
    // would only mark every wheel's pose as needing work. One in the pool is not drawn.
    if (!isActive() || (posed_ && angle_ == posedAngle_)) return;
    posed_ = true;
    posedAngle_ = angle_;
    const engine::Quat roll = glm::angleAxis(angle_, Vec3(1, 0, 0));
    for (size_t i = 0; i < wheels.size(); ++i) wheels[i]->setLocalRotation(roll * rest[i]);
  }

  engine::NavAgent* agent_ = nullptr;
  float angle_ = 0.0f;  // radians
  bool posed_ = false;       // the wheels have been turned to posedAngle_
  float posedAngle_ = 0.0f;  // radians
};

constexpr const char* kWheelNodes[] = {"TekerSolOn", "TekerSagOn", "TekerSolArka", "TekerSagArka"};
constexpr const char* kLampNodes[] = {"FrenLight", "OnFar", "SolSinyal", "SagSinyal"};

// The model of a kind when it has every node the game drives, else nullptr after one log line
// naming the file and the node; the verdict is kept, so a run logs a broken model once.
const engine::Model* usableModel(const std::string& path, bool sign) {
  static std::map<std::string, const engine::Model*> verdicts;
  if (auto it = verdicts.find(path); it != verdicts.end()) return it->second;
  const engine::Model* m = cachedModel(path);
  if (m && !hasNodes(*m, {"Govde", kWheelNodes[0], kWheelNodes[1], kWheelNodes[2], kWheelNodes[3],
                          kLampNodes[0], kLampNodes[1], kLampNodes[2], kLampNodes[3]}))
    m = nullptr;
  if (m && sign && !m->find("TaksiLambasi")) m = nullptr;
  for (const char* lamp : kLampNodes)
    if (m && !holdsMesh(*m, *m->findQuiet(lamp))) {
      engine::log("model " + path + ": node \"" + lamp + "\" holds no mesh");
      m = nullptr;
    }
  return verdicts[path] = m;
}

// The vehicle's look from its model: body, wheels and lamp groups as objects under `v`, the
// paint and the lamps wearing the kit's shared materials. False when the model is unusable.
bool modelLook(engine::Scene& s, SceneObject& v, const Kit& k, const Body& b,
               const MaterialRef& paint, bool sign, SceneObject* lamps[4]) {
  const engine::Model* m = usableModel(k.modelDir + "/" + b.model, sign);
  if (!m) return false;
  const MaterialSwap swap = [&](const MaterialRef& authored) -> MaterialRef {
    const std::string& n = authored->name;
    if (n == "AracBoya") return paint;
    if (n == "AracCam") return k.glass;
    if (n == "Lastik") return k.tyre;
    if (n == "Tampon") return k.bumper;
    if (n == "TaksiLamba") return k.taxiSign;
    if (n == "frenlightOff") return k.frenOff;
    if (n == "headLightOff") return k.headOff;
    if (n == "lrsignalOff") return k.signalOff;
    return authored;
  };
  addModelNode(s, v, *m, *m->findQuiet("Govde"), swap);
  if (sign) addModelNode(s, v, *m, *m->findQuiet("TaksiLambasi"), swap);
  auto& spin = v.addComponent<WheelSpin>();
  for (const char* w : kWheelNodes) {
    const engine::ModelNode& n = *m->findQuiet(w);
    spin.wheels.push_back(&addModelNode(s, v, *m, n, swap).transform());
    spin.rest.push_back(n.rotation);
    spin.radius = std::max(0.1f, n.translation.y);
  }
  for (int i = 0; i < 4; ++i) lamps[i] = &addModelNode(s, v, *m, *m->findQuiet(kLampNodes[i]), swap);
  return true;
}

SceneObject& vehicle(engine::Scene& s, SceneObject* parent, const Kit& k, std::string name,
                     const Body& b, const MaterialRef& paint, bool sign = false) {
  SceneObject& v = s.createObject(std::move(name), parent);
  v.setTag("Arac");
  v.setActive(false);  // in the pool until a spawner places it
  engine::RigidBodySettings rb;
  rb.isKinematic = true;
  rb.mass = 1200.0f;
  v.addComponent<engine::RigidBody>(rb);
  engine::BoxColliderSettings bc;
  bc.center = {0, b.height * 0.5f + 0.15f, 0};
  bc.size = {b.width, b.height + 0.3f, b.length};
  v.addComponent<engine::BoxCollider>(bc);
  engine::NavAgentSettings ns;
  ns.acceleration = b.acceleration;
  ns.turnRadius = b.turnRadius;
  ns.halfLength = b.length * 0.5f;
  ns.halfWidth = b.width * 0.5f;
  v.addComponent<engine::NavAgent>(ns);
  v.addComponent<engine::AudioSource>();

  const float l2 = b.length * 0.5f, w2 = b.width * 0.5f;
  // Brake lights, headlights, left and right indicators.
  SceneObject* lamps[4] = {};
  if (!modelLook(s, v, k, b, paint, sign, lamps)) {
    const float bodyY = 0.3f + b.height * 0.5f * 0.6f;
    show(s, v, "Govde", {0, bodyY, 0}, k.box({b.width, b.height * 0.6f, b.length}), paint);
    show(s, v, "Kabin", {0, 0.3f + b.height * 0.6f + b.cabinHeight * 0.5f, -b.cabinBack},
         k.box({b.width * 0.9f, b.cabinHeight, b.cabinLength}), k.glass);
    for (float side : {-1.0f, 1.0f})
      for (float end : {-1.0f, 1.0f})
        show(s, v, "Teker", {side * (w2 - 0.1f), 0.34f, end * (l2 - 0.8f)}, k.wheel, k.tyre);
    show(s, v, "OnTampon", {0, 0.35f, l2 + 0.04f}, k.box({b.width, 0.18f, 0.1f}), k.bumper);
    show(s, v, "ArkaTampon", {0, 0.35f, -l2 - 0.04f}, k.box({b.width, 0.18f, 0.1f}), k.bumper);

    const float lampY = 0.3f + b.height * 0.42f;
    auto lamp = k.box({0.32f, 0.14f, 0.05f});
    auto small = k.box({0.14f, 0.1f, 0.05f});
    SceneObject& fren = child(s, v, "FrenLight", {0, 0, 0});
    SceneObject& far = child(s, v, "OnFar", {0, 0, 0});
    SceneObject& sol = child(s, v, "SolSinyal", {0, 0, 0});
    SceneObject& sag = child(s, v, "SagSinyal", {0, 0, 0});
    lamps[0] = &fren, lamps[1] = &far, lamps[2] = &sol, lamps[3] = &sag;
    for (float side : {-1.0f, 1.0f}) {
      const float x = side * (w2 - 0.25f);
      show(s, fren, side < 0 ? "StopSol" : "StopSag", {x, lampY, -l2 - 0.02f}, lamp, k.frenOff);
      show(s, far, side < 0 ? "FarSol" : "FarSag", {x, lampY, l2 + 0.02f}, lamp, k.headOff);
      SceneObject& ind = side < 0 ? sol : sag;
      const float xi = side * (w2 - 0.05f);
      show(s, ind, "On", {xi, lampY, l2 + 0.03f}, small, k.signalOff);
      show(s, ind, "Arka", {xi, lampY + 0.16f, -l2 - 0.03f}, small, k.signalOff);
    }
    if (sign) show(s, v, "TaksiLambasi", {0, 1.58f, -0.3f}, k.box({0.7f, 0.18f, 0.25f}), k.taxiSign);
  }
  for (int i = 0; i < 4; ++i)
    if (lamps[i])
      addLampHalos(*lamps[i], i == 1 ? kHeadlampHalo : i == 0 ? kTailLampHalo : kIndicatorHalo,
                   v.transform(), {w2, 0.0f, l2});
  // The detector, just clear of the bumper so the ray never meets the vehicle itself.
  child(s, v, "Algilama", {0, 0.7f, l2 + 0.2f});

  auto& d = v.addComponent<AracHareket>();
  d.Algilama = v.transform().findChild("Algilama") ? &v.transform().findChild("Algilama")->object()
                                                   : nullptr;
  d.FrenLight = lamps[0];
  d.OnFar = lamps[1];
  d.SolSinyal = lamps[2];
  d.SagSinyal = lamps[3];
  d.frenlightOn = k.frenOn;
  d.frenlightOff = k.frenOff;
  d.lrsignalOn = k.signalOn;
  d.lrsignalOff = k.signalOff;
  d.headLightOn = k.headOn;
  d.headLightOff = k.headOff;
  d.crash = k.crash;
  d.korna = k.horn;
  return v;
}

// One builder per kind, so a model can later replace a kind by name.
SceneObject& kucukAraba(engine::Scene& s, SceneObject* p, const Kit& k, std::string name, int c) {
  return vehicle(s, p, k, std::move(name), {3.9f, 1.7f, 1.05f, 2.0f, 0.55f, 0.3f, 2.6f, 5.0f, vehicleModelFile(0)},
                 k.paints[static_cast<size_t>(c) % k.paints.size()]);
}
SceneObject& taksi(engine::Scene& s, SceneObject* p, const Kit& k, std::string name, int) {
  return vehicle(s, p, k, std::move(name),
                 {4.5f, 1.8f, 1.05f, 2.3f, 0.55f, 0.3f, 2.6f, 5.2f, vehicleModelFile(1)}, k.taxi, true);
}
SceneObject& kamyonet(engine::Scene& s, SceneObject* p, const Kit& k, std::string name, int c) {
  SceneObject& v = vehicle(s, p, k, std::move(name), {5.0f, 1.95f, 2.0f, 3.4f, 0.7f, 0.6f, 2.0f, 5.5f, vehicleModelFile(2)},
                           k.paints[static_cast<size_t>(c + 2) % k.paints.size()]);
  return v;
}
SceneObject& minibus(engine::Scene& s, SceneObject* p, const Kit& k, std::string name, int c) {
  return vehicle(s, p, k, std::move(name), {6.4f, 2.05f, 2.2f, 5.6f, 0.75f, 0.2f, 1.2f, 6.0f, vehicleModelFile(3)},
                 k.paints[static_cast<size_t>(c + 4) % k.paints.size()]);
}

using Builder = SceneObject& (*)(engine::Scene&, SceneObject*, const Kit&, std::string, int);
constexpr Builder kBuilders[kVehicleKinds] = {kucukAraba, taksi, kamyonet, minibus};
// Small cars most, taxis and vans next, minibuses fewest: a city street's mix.
constexpr int kMix[] = {0, 0, 1, 2, 0, 3, 0, 1, 2, 0, 3, 2};

// ---------------------------------------------------------------- lights

struct LampKit {
  MaterialRef onRed, offRed, onYellow, offYellow, onGreen, offGreen, housing, pole;
  std::shared_ptr<Mesh> poleMesh, headMesh, lampMesh;
  std::string propsPath;  // the model holding the signal pole and head
};

LampKit makeLampKit() {
  LampKit k;
  k.onRed = glowing("onRed", {1.0f, 0.12f, 0.08f, 1}, {1.4f, 0.1f, 0.05f, 1});
  k.offRed = lit("offRed", {0.22f, 0.04f, 0.03f, 1});
  k.onYellow = glowing("onYellow", {1.0f, 0.75f, 0.1f, 1}, {1.3f, 0.9f, 0.1f, 1});
  k.offYellow = lit("offYellow", {0.22f, 0.16f, 0.03f, 1});
  k.onGreen = glowing("onGreen", {0.15f, 1.0f, 0.4f, 1}, {0.1f, 1.3f, 0.4f, 1});
  k.offGreen = lit("offGreen", {0.03f, 0.18f, 0.08f, 1});
  k.housing = lit("IsikKasa", {0.12f, 0.12f, 0.12f, 1});
  k.pole = lit("IsikDirek", {0.3f, 0.32f, 0.34f, 1});
  k.poleMesh = Mesh::cylinder(0.09f, 4.0f, 10);
  k.headMesh = Mesh::box({0.36f, 1.0f, 0.22f});
  k.lampMesh = Mesh::sphere(0.13f, 10, 6);
  return k;
}

SceneObject& radarObject(engine::Scene& s, SceneObject& parent, const char* name,
                         const std::vector<TrafficLayout::Radar>& radars) {
  SceneObject& group = s.createObject(name, &parent);
  int i = 0;
  for (const TrafficLayout::Radar& r : radars) {
    SceneObject& o = s.createObject(std::string(name) + std::to_string(i++), &group);
    o.setTag("Radar");
    o.transform().setPosition(r.centre);
    o.transform().setEulerAngles({0, r.yaw, 0});
    engine::BoxColliderSettings bc;
    bc.size = r.size;
    bc.options.isTrigger = true;
    bc.options.seenByRays = true;
    bc.options.collidesWith = 0;  // meets nothing: the bus drives through, rays still find it
    o.addComponent<engine::BoxCollider>(bc);
    s.system<engine::NavSystem>().addObstacle(o, r.size * 0.5f);
  }
  return group;
}

// The signal pole and head of the props model, when it has them with all three lamps (else
// null after one log line naming the file and the node).
const engine::Model* signalModel(const std::string& path) {
  static std::map<std::string, const engine::Model*> verdicts;
  if (auto it = verdicts.find(path); it != verdicts.end()) return it->second;
  const engine::Model* m = cachedModel(path);
  if (m && !hasNodes(*m, {"IsikDirek", "IsikKafa", "Kirmizi", "Sari", "Yesil"})) m = nullptr;
  for (const char* lamp : {"Kirmizi", "Sari", "Yesil"}) {
    const engine::ModelNode* n = m ? m->findQuiet(lamp) : nullptr;
    if (n && (n->parts.empty() || n->parent < 0 ||
              m->nodes()[static_cast<size_t>(n->parent)].name != "IsikKafa")) {
      engine::log("model " + path + ": node \"" + lamp + "\" is not a lamp of \"IsikKafa\"");
      m = nullptr;
    }
  }
  return verdicts[path] = m;
}

TrafficLight& lightPole(engine::Scene& s, SceneObject& parent, const LampKit& k, int index,
                        const TrafficLayout::Light& l) {
  SceneObject& pole = s.createObject("Isik" + std::to_string(index), &parent);
  pole.transform().setPosition(l.pole);
  const engine::Model* model = signalModel(k.propsPath);
  const MaterialSwap swap = [&](const MaterialRef& authored) -> MaterialRef {
    const std::string& n = authored->name;
    if (n == "Direk") return k.pole;
    if (n == "IsikKasa") return k.housing;
    if (n == "offRed") return k.offRed;
    if (n == "offYellow") return k.offYellow;
    if (n == "offGreen") return k.offGreen;
    return authored;
  };
  if (model) addModelNode(s, pole, *model, *model->findQuiet("IsikDirek"), swap);
  else show(s, pole, "Direk", {0, 2.0f, 0}, k.poleMesh, k.pole);
  auto& light = pole.addComponent<TrafficLight>();
  const auto& lampMesh = k.lampMesh;
  auto head = [&](const char* name, float yaw, engine::MeshRenderer*& red,
                  engine::MeshRenderer*& yellow, engine::MeshRenderer*& green) {
    SceneObject& h = s.createObject(name, &pole);
    h.transform().setEulerAngles({0, yaw, 0});
    if (model) {
      // Both heads are the model's one head, each turned to its own drivers.
      const engine::ModelNode& headNode = *model->findQuiet("IsikKafa");
      h.transform().setLocalPosition(headNode.translation);
      for (const engine::ModelNode& n : model->nodes())
        if (n.parent == static_cast<int>(&headNode - model->nodes().data()))
          addModelNode(s, h, *model, n, swap);
      auto lamp = [&](const char* n) {
        return h.transform().findChild(n)->object().getComponent<engine::MeshRenderer>();
      };
      red = lamp("Kirmizi"), yellow = lamp("Sari"), green = lamp("Yesil");
      return;
    }
    h.transform().setLocalPosition({0, 3.4f, 0});
    show(s, h, "Kasa", {0, 0, 0.2f}, k.headMesh, k.housing);
    auto lamp = [&](const char* n, float y, const MaterialRef& m) {
      SceneObject& o = child(s, h, n, {0, y, 0.33f});
      return &o.addComponent<engine::MeshRenderer>(lampMesh, m);
    };
    red = lamp("Kirmizi", 0.3f, k.offRed);
    yellow = lamp("Sari", 0.0f, k.offYellow);
    green = lamp("Yesil", -0.3f, k.offGreen);
  };
  head("Kafa1", l.head1Yaw, light.red1, light.yellow1, light.green1);
  head("Kafa2", l.head2Yaw, light.red2, light.yellow2, light.green2);
  for (engine::MeshRenderer* r : {light.red1, light.yellow1, light.green1, light.red2, light.yellow2, light.green2})
    if (r)  // each lamp shines along its head's forward
      addLampHalos(r->object(), kSignalLampHalo, *r->transform().parent(), {1.0f, 0.0f, 0.01f});
  light.onRed = k.onRed;
  light.offRed = k.offRed;
  light.onYellow = k.onYellow;
  light.offYellow = k.offYellow;
  light.onGreen = k.onGreen;
  light.offGreen = k.offGreen;
  light.radarA = &radarObject(s, pole, "RadarA", l.radarA);
  light.radarB = &radarObject(s, pole, "RadarB", l.radarB);
  return light;
}

}  // namespace

const char* vehicleModelFile(int kind) {
  static const char* const files[kVehicleKinds] = {"kucuk_araba.glb", "taksi.glb", "kamyonet.glb",
                                                   "minibus.glb"};
  return kind >= 0 && kind < kVehicleKinds ? files[kind] : "";
}

const char* vehicleKindName(int kind) {
  static const char* const names[kVehicleKinds] = {"KucukAraba", "Taksi", "Kamyonet", "Minibus"};
  return kind >= 0 && kind < kVehicleKinds ? names[kind] : "";
}

Traffic buildTraffic(engine::Scene& s, const TrafficLayout& layout, const TrafficOptions& opt,
                     const std::string& modelDir) {
  const std::string models = modelDir.empty() ? assetPath("models") : modelDir;
  Traffic t;
  SceneObject& root = s.createObject("Trafik");
  t.ayar = &root.addComponent<TrafikAyar>();
  t.ayar->MinimumUzaklik = opt.minimumDistance;
  t.ayar->MaximumUzaklik = opt.maximumDistance;
  t.ayar->OlusturmaSüresi = opt.spawnPeriod;

  // Routes, with the guide pass run now: there is no editor to run it.
  SceneObject& routes = s.createObject("Rotalar", &root);
  engine::Guides offline(s);  // gathers and discards: the list is what matters here
  std::vector<SceneObject*> spawnPoints;
  const Color colours[] = {{1, 0, 0, 1}, {0, 0.8f, 1, 1}, {1, 0.8f, 0, 1}, {0.4f, 1, 0.3f, 1},
                           {1, 0.4f, 1, 1}};
  for (size_t r = 0; r < layout.routes.size(); ++r) {
    const TrafficLayout::Route& lr = layout.routes[r];
    if (lr.points.empty()) continue;
    SceneObject& ro = s.createObject("Rota" + std::to_string(r), &routes);
    auto& rota = ro.addComponent<RotaOlusturucu>();
    rota.rotaRengi = colours[r % std::size(colours)];
    for (size_t i = 0; i < lr.points.size(); ++i) {
      SceneObject& p = s.createObject("Nokta" + std::to_string(i), &ro);
      p.transform().setPosition(lr.points[i]);
    }
    rota.RehberGecisi(offline);
    s.system<engine::NavSystem>().addLane(lr.points, true);
    for (int sp : lr.spawns)
      if (sp >= 0 && static_cast<size_t>(sp) < lr.points.size())
        spawnPoints.push_back(&ro.transform().child(sp).object());
    t.routes.push_back(&rota);
  }

  // The pool: the vehicles, all inactive, kinds and colours cycling.
  Kit kit = makeKit();
  kit.modelDir = models;
  // Vehicles stand at the scene's root: they move every step, and a world pose is dearer to
  // ask for the deeper an object sits.
  for (int i = 0; i < opt.vehicles; ++i) {
    const int kind = kMix[static_cast<size_t>(i) % std::size(kMix)];
    SceneObject& v = kBuilders[kind](s, nullptr, kit, "Arac" + std::to_string(i), i);
    t.vehicles.push_back(&v);
    t.ayar->HavuzAraclari.push_back(&v);
  }

  SceneObject& sp = s.createObject("Olusturucu", &root);
  t.spawner = &sp.addComponent<AracOlusturucu>();
  t.spawner->TrafikAyarlari = &root;
  t.spawner->AracOlusturucular = spawnPoints;
  t.spawner->bölge = "Merkez";

  LampKit lamps = makeLampKit();
  lamps.propsPath = models + "/city_props.glb";
  SceneObject& lights = s.createObject("Isiklar", &root);
  for (size_t i = 0; i < layout.lights.size(); ++i)
    t.lights.push_back(&lightPole(s, lights, lamps, static_cast<int>(i), layout.lights[i]));

  for (const TrafficLayout::Junction& j : layout.junctions)
    s.system<engine::NavSystem>().addJunction(j.centre, j.half);

  // The player's buses are what traffic queues behind, wherever they are built: 12 m about the
  // bus's middle, or the body itself where it reaches beyond (each section of the articulated
  // bus).
  for (const auto& o : s.objects())
    if (o->hasTag("Player") && o->getComponent<engine::RigidBody>()) {
      const auto* box = o->getComponent<engine::BoxCollider>();
      float half = 6.0f, mid = 0.0f;
      if (box && std::fabs(box->center().z) + box->size().z * 0.5f > half + 0.1f) {
        half = box->size().z * 0.5f;
        mid = box->center().z;
      }
      s.system<engine::NavSystem>().addObstacle(*o, {1.3f, 1.5f, half}, {0.0f, 0.0f, mid});
    }
  return t;
}

void addTraffic(engine::Scene& s, const Level& level, const TrafficOptions& options) {
  buildTraffic(s, trafficLayoutOf(level), options);
}

TrafficCounts countTraffic(engine::Scene& s) {
  TrafficCounts c;
  SceneObject* root = s.find("Trafik");
  auto* ayar = root ? root->getComponent<TrafikAyar>() : nullptr;
  if (!ayar) return c;
  c.pooled = static_cast<int>(ayar->HavuzAraclari.size());
  for (AracHareket* a : s.findAll<AracHareket>(false)) (void)a, ++c.driving;
  return c;
}

float trafficVehicleSpeed(const SceneObject& o) {
  auto* agent = o.getComponent<engine::NavAgent>();
  return agent && o.getComponent<AracHareket>() ? agent->currentSpeed() : -1.0f;
}

std::string trafficVehicleSees(const SceneObject& o) {
  auto* d = o.getComponent<AracHareket>();
  if (!d) return "";
  return d->sonIsin() ? d->sonIsin()->object->path() : "nothing";
}

std::optional<bool> trafficVehicleHazards(const SceneObject& o) {
  auto* d = o.getComponent<AracHareket>();
  if (!d) return std::nullopt;
  return d->dortluYaniyor();
}

std::string trafficLightPhase(const SceneObject& o) {
  auto* l = o.getComponent<TrafficLight>();
  return l ? l->evreAdi() : "";
}

}  // namespace content
