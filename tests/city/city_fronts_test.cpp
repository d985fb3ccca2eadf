// Buildings wear the fronts the level lists, each lot one its block allows; fronts change the
// look only, never what is solid.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "content/city.h"
#include "content/level.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"

namespace {

using nlohmann::json;

json shipped() {
  std::ifstream in(content::defaultLevelPath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return json::parse(s.str());
}

struct Fronts {
  std::set<std::string> pictures;  // file names of the building fronts drawn
  uint64_t colliders = 0;
};

Fronts build(const json& j) {
  std::string error;
  const auto level = content::parseLevel(j.dump(), "city.json", error);
  EXPECT_TRUE(level) << error;
  Fronts out;
  if (!level) return out;
  engine::SilentDevice audio;
  engine::Engine e;
  e.provide<engine::AudioDevice>(&audio);
  e.registerScene(1, "city", [&](engine::Scene& s) {
    content::CityGlow glow{engine::makeMaterial("a"), engine::makeMaterial("b"), engine::makeMaterial("c")};
    out.colliders = content::buildCity(s, *level, glow).colliderDigest;
  });
  e.loadSceneNow(1);
  for (engine::MeshRenderer* r : e.scene()->findAll<engine::MeshRenderer>()) {
    const std::string& t = r->sharedMaterial()->texture;
    if (r->sharedMaterial()->name.rfind("Bina", 0) == 0 && !t.empty())
      out.pictures.insert(t.substr(t.find_last_of('/') + 1));
  }
  return out;
}

}  // namespace

TEST(CityFronts, EveryListedFrontIsWornAndBlocksKeepToTheirLists) {
  const json base = shipped();
  const Fronts all = build(base);
  std::set<std::string> listed;
  for (const json& f : base["facades"]) {
    const std::string t = f["texture"];
    listed.insert(t.substr(t.find_last_of('/') + 1));
  }
  EXPECT_GE(listed.size(), 4u);
  EXPECT_EQ(all.pictures, listed);

  // One front allowed everywhere: nothing else is drawn, and the city is as solid as before.
  json onlyBrick = base;
  onlyBrick["blockDefaults"]["facades"] = {"Tugla"};
  onlyBrick["rim"]["facades"] = {"Tugla"};
  for (json& b : onlyBrick["blocks"]) b.erase("facades");
  const Fronts brick = build(onlyBrick);
  EXPECT_EQ(brick.pictures, std::set<std::string>{"facade_brick.png"});
  EXPECT_EQ(brick.colliders, all.colliders);

  // A level that lists no fronts wears the one plain front it always did.
  json plain = base;
  plain.erase("facades");
  plain["blockDefaults"].erase("facades");
  plain["rim"].erase("facades");
  for (json& b : plain["blocks"]) b.erase("facades");
  const Fronts old = build(plain);
  EXPECT_EQ(old.pictures, std::set<std::string>{"facade.png"});
  EXPECT_EQ(old.colliders, all.colliders);
}
