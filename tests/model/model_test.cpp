#include "platform/model/model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/file.h"
#include "platform/core/log.h"

namespace {

std::string fixture(const char* name) {
  return std::string(KORVANTA_TESTS) + "/model/fixtures/" + name;
}

TEST(Model, LoadsMeshesMaterialsAndNamedNodesInGameAxes) {
  auto model = engine::Model::load(fixture("tiny.glb"));
  ASSERT_TRUE(model);
  const engine::ModelNode* box = model->find("Kutu");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->parts.size(), 1u);
  const engine::Mesh& mesh = *box->parts[0].mesh;
  EXPECT_EQ(mesh.triangleCount(), 12);
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.uvs.size(), mesh.positions.size());
  EXPECT_NEAR(mesh.boundsMin().x, -1.0f, 1e-5f);
  EXPECT_NEAR(mesh.boundsMax().y, 1.0f, 1e-5f);
  // Every triangle winds so that cross(b - a, c - a) points out, along its normal.
  for (int t = 0; t < mesh.triangleCount(); ++t) {
    const auto a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
               c = mesh.positions[mesh.indices[3 * t + 2]];
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mesh.normals[mesh.indices[3 * t]]), 0.0f) << t;
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f), 0.0f) << t;
  }
  const engine::Material& paint = *box->parts[0].material;
  EXPECT_EQ(paint.name, "Boya");
  EXPECT_NEAR(paint.color.x, 1.0f, 1e-5f);
  EXPECT_NEAR(paint.color.y, 0.0f, 1e-5f);
  EXPECT_NEAR(paint.emission.y, 0.5f, 1e-3f);

  const engine::ModelNode* mark = model->find("Isaret");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->parts.empty());
  ASSERT_GE(mark->parent, 0);
  EXPECT_EQ(model->nodes()[static_cast<size_t>(mark->parent)].name, "Kutu");
  EXPECT_NEAR(mark->translation.x, 1.0f, 1e-5f);
  EXPECT_NEAR(mark->translation.y, 2.0f, 1e-5f);
  EXPECT_NEAR(mark->translation.z, 3.0f, 1e-5f);
}

TEST(Model, MissingNodeIsOneLineNamingFileAndNode) {
  auto model = engine::Model::load(fixture("tiny.glb"));
  ASSERT_TRUE(model);
  engine::LogCapture log;
  EXPECT_EQ(model->find("Tekerlek"), nullptr);
  EXPECT_EQ(model->findQuiet("Tekerlek"), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("tiny.glb"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("\"Tekerlek\""), std::string::npos) << log.lines()[0];
}

// Files from outside that cannot be a model: each is refused with one line naming the file.
TEST(Model, BadFilesAreRefusedWithOneLine) {
  std::string tiny;
  {
    std::string error;
    tiny = engine::readRegularFile(fixture("tiny.glb"), error).value_or("");
    ASSERT_FALSE(tiny.empty()) << error;
  }
  // The first accessor's count made huge: reaches far outside the buffer.
  std::string overrun = tiny;
  const size_t at = overrun.find("\"count\":");
  ASSERT_NE(at, std::string::npos);
  overrun[at + 8] = '9';  // same length, so the container's chunk sizes still hold

  struct Case {
    const char* what;
    std::string path;
    std::string bytes;  // empty: read `path` from disk
  } cases[] = {
      {"missing file", fixture("no_such.glb"), ""},
      {"cut short", fixture("broken.glb"), ""},
      {"not glTF at all", "notes.glb", "hello, this is text"},
      {"accessor past its buffer", "overrun.glb", overrun},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    auto model = c.bytes.empty() ? engine::Model::load(c.path)
                                 : engine::Model::fromBytes(c.bytes, c.path);
    EXPECT_FALSE(model) << c.what;
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    const std::string name = c.path.substr(c.path.rfind('/') + 1);
    EXPECT_NE(log.lines()[0].find(name), std::string::npos) << c.what << ": " << log.lines()[0];
  }
}

}  // namespace
