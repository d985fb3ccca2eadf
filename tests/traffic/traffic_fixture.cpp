/*
 * Lays out a test street grid, answers geometric questions about roads and vehicles, and runs
 * traffic in a small scene. World's constructor registers a scene builder and then loads that
 * scene, which fills bus_ and traffic_. The bus pointer, hasar and Zaman are static fields shared
 * by the whole process, so two Worlds alive at once would overwrite each other's values.
 */
#include "traffic_fixture.h"

#include <algorithm>
#include <cmath>

namespace traffic_fixture {

content::RoadGraph gridRoads(int blocks, float pitch) {
  content::RoadGraph g;
  const int n = blocks + 1;
  // With 3 blocks of 80 m this is 120, giving junction coordinates -120, -40, 40 and 120.
  const float half = pitch * static_cast<float>(blocks) * 0.5f;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x)
      g.junctions.push_back({-half + pitch * static_cast<float>(x), 0.0f,
                             -half + pitch * static_cast<float>(z)});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // Must match the push order above: with n = 4, x = 1 and z = 2 give index 9.
      const int i = z * n + x;
      // Linking only towards higher x and z adds each street once.
      if (x + 1 < n) g.streets.push_back({i, i + 1});
      if (z + 1 < n) g.streets.push_back({i, i + n});
      if (x > 0 && x < n - 1 && z > 0 && z < n - 1) g.signalled.push_back(i);
    }
  return g;
}

bool onRoad(const content::RoadGraph& g, engine::Vec3 p, float margin) {
  p.y = 0;
  const float w = g.roadHalfWidth + margin;
  for (engine::Vec3 j : g.junctions)
    if (std::abs(p.x - j.x) <= w && std::abs(p.z - j.z) <= w) return true;
  for (auto [a, b] : g.streets) {
    const engine::Vec3 pa = g.junctions[static_cast<size_t>(a)];
    const engine::Vec3 pb = g.junctions[static_cast<size_t>(b)];
    const engine::Vec3 d = pb - pa;
    // Position of the nearest point along the street, 0 to 1: 20 m into an 80 m street gives 1600
    // / 6400 = 0.25. The two ends must differ, or this divides by zero.
    const float t = std::clamp(glm::dot(p - pa, d) / glm::dot(d, d), 0.0f, 1.0f);
    if (glm::distance(p, pa + d * t) <= w) return true;
  }
  return false;
}

World::World(Plan setup) : setup_(std::move(setup)), engine_(engine::EngineSettings{.seed = setup_.seed}) {
  engine_.provide<engine::AudioDevice>(&audio_);
  engine_.registerScene(1, "traffic", [this](engine::Scene& s) {
    s.createObject("Zemin").addComponent<engine::PlaneCollider>();
    engine::SceneObject& bus = s.createObject("Bus");
    bus.setTag("Player");
    bus.transform().setPosition(setup_.busAt + engine::Vec3(0, setup_.busKinematic ? 0.0f : 0.05f, 0));
    bus.transform().setEulerAngles({0, setup_.busYaw, 0});
    engine::RigidBodySettings rb;
    rb.mass = 12000.0f;
    rb.isKinematic = setup_.busKinematic;
    rb.useGravity = !setup_.busFloats;
    bus.addComponent<engine::RigidBody>(rb);
    engine::BoxColliderSettings bc;
    bc.size = {2.5f, 3.0f, 12.0f};
    bc.center = {0, 1.5f, 0};
    bus.addComponent<engine::BoxCollider>(bc);
    bus_ = &bus;
    // Set before extra and buildTraffic run, so both can already find the bus.
    SimpleCarController::player = &bus;
    if (setup_.extra) setup_.extra(s);
    traffic_ = content::buildTraffic(s, setup_.layout, setup_.options, setup_.modelDir);
  });
  OyunKurulum::Zaman = setup_.zaman;
  SimpleCarController::hasar = 0;
  engine_.loadSceneNow(1);
}

World::~World() {
  // The static outlives this World and would otherwise keep pointing at its destroyed bus.
  SimpleCarController::player = nullptr;
  OyunKurulum::Zaman = 0;
}

}  // namespace traffic_fixture

namespace traffic_fixture {
bool footprintsOverlap(const engine::SceneObject& a, const engine::SceneObject& b, float slack) {
  const auto* na = a.getComponent<engine::NavAgent>();
  const auto* nb = b.getComponent<engine::NavAgent>();
  if (!na || !nb) return false;
  struct R { engine::Vec3 c, f, r; float hl, hw; };
  auto rect = [](const engine::SceneObject& o, const engine::NavAgent& n) {
    engine::Vec3 f = o.transform().forward();
    f.y = 0;
    f = glm::normalize(f);
    return R{o.transform().position(), f, {f.z, 0, -f.x}, n.settings().halfLength, n.settings().halfWidth};
  };
  const R ra = rect(a, *na), rb = rect(b, *nb);
  const engine::Vec3 d = rb.c - ra.c;
  // Separating axis test: rectangles are apart if their projections are disjoint along any one
  // side direction of either.
  for (engine::Vec3 axis : {ra.f, ra.r, rb.f, rb.r}) {
    const float pa = ra.hl * std::abs(glm::dot(ra.f, axis)) + ra.hw * std::abs(glm::dot(ra.r, axis));
    const float pb = rb.hl * std::abs(glm::dot(rb.f, axis)) + rb.hw * std::abs(glm::dot(rb.r, axis));
    // With half widths of 0.9 m, parallel vehicles 1.78 m apart side by side pass as clear,
    // because the limit is 1.8 - 0.05 = 1.75.
    if (std::abs(glm::dot(d, axis)) > pa + pb - slack) return false;
  }
  return true;
}
}  // namespace traffic_fixture
