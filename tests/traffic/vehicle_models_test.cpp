// Traffic vehicles and signal poles wear their authored models: every kind its body, four
// turning wheels and the lamp groups the driver lights; a model that is missing, unreadable or
// short of a node the game drives is named in one log line and that kind is built from boxes,
// still with every lamp group, and still drives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content/assets.h"
#include "platform/core/log.h"
#include "traffic_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::SceneObject;
using traffic_fixture::Plan;
using traffic_fixture::World;

// One straight road north with every point a spawn point, `vehicles` in the pool.
Plan road(int vehicles) {
  Plan p;
  content::TrafficLayout::Route r;
  for (int i = 0; i < 6; ++i) r.points.push_back({0, 0, 40.0f * static_cast<float>(i)});
  for (int i = 0; i < 6; ++i) r.spawns.push_back(i);
  p.layout.routes.push_back(r);
  content::TrafficLayout::Light light;
  light.pole = {6, 0, 100};
  p.layout.lights.push_back(light);
  p.options.vehicles = vehicles;
  p.options.minimumDistance = 0;
  p.options.maximumDistance = 1000;
  p.options.spawnPeriod = 1;
  p.busKinematic = true;
  p.busAt = {3.5f, 0, -20};
  return p;
}

int renderersUnder(SceneObject& v, const char* group) {
  engine::Transform* g = v.transform().findChild(group);
  return g ? static_cast<int>(g->object().getComponentsInChildren<engine::MeshRenderer>(true).size()) : -1;
}

// The models folder copied aside, so one file can be spoilt.
struct ModelCopy {
  // A new folder every time: models are read once per path and run.
  ModelCopy()
      : dir(fs::temp_directory_path() /
            ("korvanta_vmodels_" + std::to_string(getpid()) + "_" + std::to_string(++made))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(content::assetPath("models")))
      fs::copy_file(e.path(), dir / e.path().filename());
  }
  ~ModelCopy() { fs::remove_all(dir); }
  std::string bytes(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::string& name, const std::string& b) const {
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << b;
  }
  static inline int made = 0;
  fs::path dir;
};

TEST(VehicleModels, EveryKindWearsItsModelAndItsWheelsTurn) {
  engine::LogCapture log;
  World w(road(6));
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  // The pool's mix begins small car, small car, taxi, van, small car, minibus.
  for (int i : {0, 2, 3, 5}) {
    SCOPED_TRACE(i);
    SceneObject& v = *w.traffic().vehicles[static_cast<size_t>(i)];
    EXPECT_EQ(v.transform().findChild("Kabin"), nullptr) << "built from boxes";
    ASSERT_NE(v.transform().findChild("Govde"), nullptr);
    // The paint is the vehicle's own colour, shared with the kind's other parts of that colour.
    const auto* paint = v.transform().findChild("Govde")->object().getComponent<engine::MeshRenderer>();
    ASSERT_NE(paint, nullptr);
    EXPECT_TRUE(paint->sharedMaterial()->name.starts_with("AracBoya") ||
                paint->sharedMaterial()->name == "TaksiSari")
        << paint->sharedMaterial()->name;
    for (const char* wheel : {"TekerSolOn", "TekerSagOn", "TekerSolArka", "TekerSagArka"})
      EXPECT_NE(v.transform().findChild(wheel), nullptr) << wheel;
    const AracHareket& d = *v.getComponent<AracHareket>();
    for (const char* group : {"FrenLight", "OnFar", "SolSinyal", "SagSinyal"})
      EXPECT_EQ(renderersUnder(v, group), 2) << group;
    for (auto* r : d.FrenLight->getComponentsInChildren<engine::MeshRenderer>(true))
      EXPECT_EQ(r->sharedMaterial(), d.frenlightOff);
    for (auto* r : d.OnFar->getComponentsInChildren<engine::MeshRenderer>(true))
      EXPECT_EQ(r->sharedMaterial(), d.headLightOff);
    EXPECT_EQ(v.transform().findChild("TaksiLambasi") != nullptr, i == 2);
  }
  // The signal pole: the model's pole and two heads, each with its three lamps.
  TrafficLight& light = *w.traffic().lights[0];
  EXPECT_NE(light.object().transform().findChild("IsikDirek"), nullptr);
  for (const engine::MeshRenderer* lamp :
       {light.red1, light.yellow1, light.green1, light.red2, light.yellow2, light.green2}) {
    ASSERT_NE(lamp, nullptr);
    EXPECT_GT(lamp->mesh()->triangleCount(), 0);
  }
  EXPECT_NE(light.red1, light.red2);

  // Wheels roll with the ground speed: a wheel's turn matches the distance driven.
  w.frames(150);
  SceneObject* moving = nullptr;
  for (SceneObject* v : w.traffic().vehicles)
    if (v->activeInHierarchy() && v->getComponent<engine::NavAgent>()->currentSpeed() > 1.0f) moving = v;
  ASSERT_NE(moving, nullptr);
  // The wheels are posed when the scene is drawn.
  const auto drawnTurn = [&](const engine::Transform& wheel) {
    const engine::Scene::DrawnPoses drawn(w.scene());
    return wheel.localRotation();
  };
  engine::Transform& wheel = *moving->transform().findChild("TekerSagOn");
  const engine::Quat before = drawnTurn(wheel);
  w.frames(5);
  EXPECT_LT(std::abs(glm::dot(before, drawnTurn(wheel))), 0.9999f) << "the wheel turned";
}

TEST(VehicleModels, ABrokenModelIsNamedOnceAndItsKindIsBuiltFromBoxes) {
  struct Case {
    const char* name;
    void (*spoil)(const ModelCopy&);
    const char* named;  // what the log line must name beside the file
  } cases[] = {
      {"missing file", [](const ModelCopy& m) { fs::remove(m.dir / "kucuk_araba.glb"); }, "does not exist"},
      {"cut short", [](const ModelCopy& m) { m.write("kucuk_araba.glb", m.bytes("kucuk_araba.glb").substr(0, 300)); }, ""},
      // Renamed in place (same length), so the file stays well formed.
      {"no brake lamps",
       [](const ModelCopy& m) {
         std::string b = m.bytes("kucuk_araba.glb");
         const size_t at = b.find("\"FrenLight\"");
         ASSERT_NE(at, std::string::npos);
         b.replace(at, 11, "\"FrenLamba\"");
         m.write("kucuk_araba.glb", b);
       },
       "\"FrenLight\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelCopy models;
    c.spoil(models);
    Plan p = road(6);
    p.modelDir = models.dir.string();
    engine::LogCapture log;
    World w(p);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("kucuk_araba.glb"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.named), std::string::npos) << log.lines()[0];
    for (int i = 0; i < 6; ++i) {
      SceneObject& v = *w.traffic().vehicles[static_cast<size_t>(i)];
      const bool smallCar = i == 0 || i == 1 || i == 4;
      EXPECT_EQ(v.transform().findChild("Kabin") != nullptr, smallCar) << i;
      for (const char* group : {"FrenLight", "OnFar", "SolSinyal", "SagSinyal"})
        EXPECT_EQ(renderersUnder(v, group), 2) << i << group;
    }
    // The boxes drive like the models do.
    w.frames(60);
    int driving = 0;
    for (SceneObject* v : w.traffic().vehicles)
      driving += v->activeInHierarchy() && v->getComponent<engine::NavAgent>()->currentSpeed() > 1.0f;
    EXPECT_GT(driving, 0);
  }
}

}  // namespace
