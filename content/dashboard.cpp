#include "content/dashboard.h"

#include <cmath>
#include <string>

#include "game/Script/SimpleCarController.h"
#include "platform/render/render.h"

namespace content {

using engine::Mesh;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Where a needle angle of 0 points on its dial: low on the left, as on any dashboard.
constexpr float kZero = -150.0f;

std::shared_ptr<engine::Material> backlit(const char* name, engine::Color c) {
  auto m = engine::makeMaterial(name, c);
  m->lit = false;  // the cluster is lit from behind: it reads by day and glows at night
  return m;
}

SceneObject& child(engine::Scene& s, SceneObject& parent, std::string name, Vec3 at,
                   Vec3 euler = Vec3(0)) {
  SceneObject& o = s.createObject(std::move(name), &parent);
  o.transform().setLocalPosition(at);
  o.transform().setLocalEulerAngles(euler);
  return o;
}

struct Scale {
  float from, to, step;  // needle degrees of the first and last mark, and between marks
  float redFrom;         // marks from here on are red
  int labelEvery;        // every n-th mark carries a number; 0 none
  float labelValue;      // the number on the first labelled mark's step
};

// One dial: face, rim, marks, numbers and a needle pivot whose local yaw the drive loop sets.
engine::Transform* dial(engine::Scene& s, SceneObject& cluster, const char* name, float x,
                        const Scale& scale, const char* unit) {
  static auto face = backlit("Kadran", {0.03f, 0.03f, 0.04f, 1.0f});
  static auto rim = backlit("KadranCerceve", {0.55f, 0.57f, 0.6f, 1.0f});
  static auto mark = backlit("KadranCizgi", {0.92f, 0.94f, 0.96f, 1.0f});
  static auto red = backlit("KadranKirmizi", {0.95f, 0.15f, 0.1f, 1.0f});
  static auto needleMat = backlit("Ibre", {1.0f, 0.45f, 0.1f, 1.0f});
  constexpr float r = 0.105f;
  SceneObject& d = child(s, cluster, name, {x, 0, 0});
  child(s, d, "Cerceve", {0, -0.004f, 0})
      .addComponent<engine::MeshRenderer>(Mesh::cylinder(r + 0.01f, 0.006f, 40), rim);
  child(s, d, "Yuz", {0, 0, 0}).addComponent<engine::MeshRenderer>(Mesh::cylinder(r, 0.006f, 40),
                                                                      face);
  auto markMesh = Mesh::box({0.006f, 0.003f, 0.022f});
  int n = 0;
  for (float a = scale.from; a <= scale.to + 0.01f; a += scale.step, ++n) {
    const float yaw = kZero + a;
    const float rad = glm::radians(yaw);
    const Vec3 dir(std::sin(rad), 0, std::cos(rad));
    child(s, d, "Cizgi" + std::to_string(n), dir * (r - 0.018f) + Vec3(0, 0.004f, 0),
          {0, yaw, 0})
        .addComponent<engine::MeshRenderer>(markMesh, a >= scale.redFrom ? red : mark);
    if (scale.labelEvery > 0 && n % scale.labelEvery == 0) {
      auto& t = child(s, d, "Sayi" + std::to_string(n), dir * (r - 0.042f) + Vec3(0, 0.005f, 0),
                      {90, 0, 0})
                    .addComponent<engine::WorldText>();
      t.text = std::to_string(static_cast<int>(std::lround(scale.labelValue * n)));
      t.size = 0.017f;
      t.color = {0.92f, 0.94f, 0.96f, 1.0f};
    }
  }
  auto& u = child(s, d, "Birim", {0, 0.005f, -0.05f}, {90, 0, 0}).addComponent<engine::WorldText>();
  u.text = unit;
  u.size = 0.016f;
  u.color = {0.7f, 0.72f, 0.75f, 1.0f};
  // The needle pivot sits on a base turned to the dial's zero; the drive loop turns the pivot.
  SceneObject& base = child(s, d, "Sifir", {0, 0.008f, 0}, {0, kZero, 0});
  SceneObject& pivot = child(s, base, "Ibre", {0, 0, 0});
  child(s, pivot, "Kol", {0, 0, r * 0.4f})
      .addComponent<engine::MeshRenderer>(Mesh::box({0.007f, 0.004f, r * 0.95f}), needleMat);
  child(s, pivot, "Gobek", {0, 0.002f, 0})
      .addComponent<engine::MeshRenderer>(Mesh::cylinder(0.012f, 0.006f, 16), rim);
  return &pivot.transform();
}

}  // namespace

void buildDashboard(engine::Scene& s, SceneObject& cab, SimpleCarController& c) {
  static auto hood = backlit("GostergePanosu", {0.06f, 0.06f, 0.07f, 1.0f});
  // Tipped back to face the driver's eyes over the top of the steering wheel.
  SceneObject& cluster = child(s, cab, "Gosterge", {0, 1.1f, -0.12f}, {-60, 0, 0});
  child(s, cluster, "Pano", {0, -0.012f, 0.0f})
      .addComponent<engine::MeshRenderer>(Mesh::box({0.56f, 0.012f, 0.28f}), hood);
  // Speed: 1.5 degrees a speed unit, so a mark every 10 km/h is 41.7 degrees, numbered in 20s.
  const float tenKmh = 1.5f * 100.0f / 3.6f;
  c.needle = dial(s, cluster, "Hiz", -0.135f, {0, 340, tenKmh, 1e9f, 2, 10}, "km/h");
  // Revs: tick-over at 50 degrees, the red line from 200 to 250.
  c.needle2 = dial(s, cluster, "Devir", 0.135f, {50, 250, 25, 200, 0, 0}, "x1000 rpm");
}

}  // namespace content
