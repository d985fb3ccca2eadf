// The city's props come from their model and change only the look: with the model, without it
// and with a model short of a prop the colliders are the same, and what is missing is named in
// one log line and built from plain shapes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/assets.h"
#include "content/city.h"
#include "content/level.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/file.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace city_props_test {

namespace {

namespace fs = std::filesystem;
using engine::readRegularFile;

struct Built {
  content::CityStats stats;
  bool shelterGlass = false;  // a batch of the shelters' glass among the details
};

Built build(const std::string& props) {
  static const content::Level level = *content::loadLevel(content::defaultLevelPath());
  engine::SilentDevice audio;
  engine::Engine e;
  e.provide<engine::AudioDevice>(&audio);
  Built out;
  e.registerScene(1, "city", [&](engine::Scene& s) {
    content::CityGlow glow{engine::makeMaterial("a"), engine::makeMaterial("b"), engine::makeMaterial("c")};
    out.stats = content::buildCity(s, level, glow, props);
    engine::Transform& details = s.find("Sehir/Ayrintilar")->transform();
    for (int i = 0; i < details.childCount(); ++i)
      if (auto* r = details.child(i).object().getComponent<engine::MeshRenderer>(); r && r->sharedMaterial())
        out.shelterGlass = out.shelterGlass || r->sharedMaterial()->name == "DurakCami";
  });
  e.loadSceneNow(1);
  return out;
}

TEST(CityProps, TheModelChangesTheLookNotTheColliders) {
  const std::string dir = fs::temp_directory_path() / ("korvanta_cprops_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The props model with its shelter renamed in place (same length, still well formed).
  std::string error;
  std::string bytes = readRegularFile(content::assetPath("models/city_props.glb"), error).value_or("");
  ASSERT_FALSE(bytes.empty()) << error;
  for (size_t at; (at = bytes.find("\"name\":\"Durak\"")) != std::string::npos;)
    bytes.replace(at, 14, "\"name\":\"Duruk\"");
  std::ofstream(dir + "/no_shelter.glb", std::ios::binary) << bytes;

  engine::LogCapture quiet;
  const Built full = build("");
  EXPECT_TRUE(quiet.lines().empty()) << quiet.lines()[0];
  EXPECT_TRUE(full.shelterGlass);

  struct Case {
    const char* file;
    const char* named;  // besides the file
  } cases[] = {{"missing.glb", "does not exist"}, {"no_shelter.glb", "\"Durak\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine::LogCapture log;
    const Built b = build(dir + "/" + c.file);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(c.file), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.named), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(b.shelterGlass) << "the shelters stand in plain shapes";
    EXPECT_EQ(b.stats.colliderDigest, full.stats.colliderDigest);
    EXPECT_EQ(b.stats.shelters, full.stats.shelters);
    EXPECT_EQ(b.stats.lamps, full.stats.lamps);
  }
  // Dressed buildings cost triangles: at most as many again as the plain city has, which the
  // software renderer must draw on two cores.
  const Built bare = build(dir + "/missing.glb");
  EXPECT_GT(full.stats.triangles, bare.stats.triangles);
  EXPECT_LT(full.stats.triangles, 2 * bare.stats.triangles) << full.stats.triangles << " vs " << bare.stats.triangles;
  fs::remove_all(dir);
}

}  // namespace

}  // namespace city_props_test
