/*
 * Loads binary glTF through engine::Model and checks both outcomes: sound files give meshes,
 * materials, nodes, skins and clips in the game's axes, while bad ones give no model and exactly
 * one log line. Fixtures are loaded by path, or read as bytes, damaged and passed to
 * Model::fromBytes. Where the JSON or binary data must change, rewritten() unpacks the container,
 * applies the edits and packs it again with matching sizes, so the loader gets as far as the
 * intended fault. Each LogCapture has to exist before the call whose lines it counts, and loops
 * make a new one per case.
 */
#include "platform/model/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/file.h"
#include "platform/core/log.h"

namespace {

// KORVANTA_TESTS has to be a string literal naming the tests folder, since the build supplies it
// and std::string is made from it here.
std::string fixture(const char* name) {
  return std::string(KORVANTA_TESTS) + "/model/fixtures/" + name;
}

TEST(Model, LoadsMeshesMaterialsAndNamedNodesInGameAxes) {
  auto model = engine::Model::load(fixture("tiny.glb"));
  ASSERT_TRUE(model);
  const engine::ModelNode* box = model->find("Kutu");
  // ASSERT ends the test here. EXPECT would carry on and follow a null pointer in the next line.
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->parts.size(), 1u);
  const engine::Mesh& mesh = *box->parts[0].mesh;
  EXPECT_EQ(mesh.triangleCount(), 12);
  // Normals and uvs run parallel to the positions: one index picks all three, so their sizes must
  // agree.
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.uvs.size(), mesh.positions.size());
  EXPECT_NEAR(mesh.boundsMin().x, -1.0f, 1e-5f);
  EXPECT_NEAR(mesh.boundsMax().y, 1.0f, 1e-5f);
  // Every triangle winds so that cross(b - a, c - a) points out, along its normal.
  for (int t = 0; t < mesh.triangleCount(); ++t) {
    const auto a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
               c = mesh.positions[mesh.indices[3 * t + 2]];
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mesh.normals[mesh.indices[3 * t]]), 0.0f) << t;
    // The box is centred on the origin, so a triangle's centre also points outwards, which checks
    // the winding without trusting the normals. For (0,0,1), (1,0,1), (0,1,1) the cross product is
    // (0,0,1) and the dot is 1. Mirror z without swapping two indices and the cross product stays
    // (0,0,1) while the centre moves to z = -1, giving -1.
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
  // The parent is an index into nodes(). A negative one would turn into a huge number in the cast
  // below, so it is ruled out first.
  ASSERT_GE(mark->parent, 0);
  EXPECT_EQ(model->nodes()[static_cast<size_t>(mark->parent)].name, "Kutu");
  // Three different positive numbers, so a swapped axis or a wrong sign shows up in at least one
  // of these checks.
  EXPECT_NEAR(mark->translation.x, 1.0f, 1e-5f);
  EXPECT_NEAR(mark->translation.y, 2.0f, 1e-5f);
  EXPECT_NEAR(mark->translation.z, 3.0f, 1e-5f);
}

TEST(Model, MissingNodeIsOneLineNamingFileAndNode) {
  auto model = engine::Model::load(fixture("tiny.glb"));
  ASSERT_TRUE(model);
  engine::LogCapture log;
  EXPECT_EQ(model->find("Tekerlek"), nullptr);
  // Both lookups miss, yet only one line is expected below: find() reports and findQuiet() does
  // not.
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
  // Finds the first match in the raw bytes. The key with its quotes and colon is eight characters,
  // so at + 8 is the first digit of the number: 24, say, would become 94.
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
    // Keeps what follows the last slash. With no slash rfind gives npos, and adding 1 wraps round
    // to 0, so "notes.glb" stays whole.
    const std::string name = c.path.substr(c.path.rfind('/') + 1);
    EXPECT_NE(log.lines()[0].find(name), std::string::npos) << c.what << ": " << log.lines()[0];
  }
}

// ---------------------------------------------------------------------------------------------
// Skins and clips

std::string bytesOf(const char* name) {
  // A read failure is recorded but does not stop the test, because gtest's ASSERT cannot be used
  // in a function that returns a value. The caller then gets an empty string.
  std::string error;
  std::string b = engine::readRegularFile(fixture(name), error).value_or("");
  EXPECT_FALSE(b.empty()) << error;
  return b;
}

// A binary glTF with its JSON rewritten by `edit` (and its binary chunk by `editBinary`): damaged
// copies of a fixture without a fixture file per fault.
std::string rewritten(const std::string& glb, const std::function<void(nlohmann::json&)>& edit,
                      const std::function<void(const nlohmann::json&, std::string&)>& editBinary = {}) {
  // Copies the four bytes out because the offset need not be aligned for a uint32_t. The format is
  // little-endian, so this holds on a little-endian host.
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, glb.data() + at, 4);
    return v;
  };
  // A 12-byte header comes first, then the JSON chunk: its length at 12, its type at 16, its text
  // from 20.
  const uint32_t jsonLength = u32(12);
  nlohmann::json j = nlohmann::json::parse(glb.substr(20, jsonLength));
  // The binary chunk follows directly, with its own length and type ahead of the data. For 1000
  // bytes of JSON the length is at 1020 and the data starts at 1028.
  std::string bin = glb.substr(20 + jsonLength + 8, u32(20 + jsonLength));
  edit(j);
  // Runs after the JSON edit and is given the edited JSON, so it can look up offsets there. It
  // should keep the data's length a multiple of four, as only the text is padded below.
  if (editBinary) editBinary(j, bin);
  // Chunks must end on a four-byte boundary, and spaces are harmless after JSON: 1001 characters
  // are padded to 1004.
  std::string text = j.dump();
  while (text.size() % 4) text += ' ';
  auto put = [](std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  std::string out = "glTF";
  put(out, 2);
  // The total covers the 12-byte header and both chunks, each with 8 bytes of length and type
  // ahead of its content. It is computed after padding, so edits that change the text's size still
  // give a consistent container.
  put(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  put(out, static_cast<uint32_t>(text.size()));
  put(out, 0x4E4F534Au);
  out += text;
  put(out, static_cast<uint32_t>(bin.size()));
  put(out, 0x004E4942u);
  out += bin;
  return out;
}

TEST(Model, ReadsSkinsAndClipsInGameAxes) {
  auto model = engine::Model::load(fixture("skinned.glb"));
  ASSERT_TRUE(model);
  const engine::ModelNode* rod = model->find("Cubuk");
  ASSERT_NE(rod, nullptr);
  ASSERT_EQ(rod->skin, 0);
  const engine::ModelSkin& skin = model->skins()[0];
  ASSERT_EQ(skin.joints.size(), 2u);
  EXPECT_EQ(model->nodes()[static_cast<size_t>(skin.joints[0])].name, "Kok");
  EXPECT_EQ(model->nodes()[static_cast<size_t>(skin.joints[1])].name, "Uc");
  // The inverse bind matrix takes the mesh's space to the joint's: "Uc" sits one metre up.
  const engine::Vec4 atUc = skin.inverseBind[1] * engine::Vec4(0, 1, 0, 1);
  // The joint's own place in mesh space must land on the origin. The point's w is 1, so the
  // matrix's translation takes part.
  EXPECT_NEAR(glm::length(engine::Vec3(atUc)), 0.0f, 1e-5f);

  const engine::Mesh& mesh = *rod->parts.at(0).mesh;
  // The loop below reads joints and weights at each position's index, so both arrays must be
  // exactly as long.
  ASSERT_EQ(mesh.joints.size(), mesh.positions.size());
  ASSERT_EQ(mesh.weights.size(), mesh.positions.size());
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const engine::Vec4 w = mesh.weights[i];
    // A skinned point is a weighted sum over its joints, so weights that did not add up to 1 would
    // pull it towards the origin or push it away.
    EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-5f) << i;
    // The middle ring is shared half and half; the ends belong wholly to one joint.
    const float y = mesh.positions[i].y;
    // Joint numbers here index skin.joints, where 1 is "Uc", and not the model's nodes. A vertex
    // with joints (0, 1) and weights (0.5, 0.5) gives 0 + 0.5 = 0.5.
    const float onUc = (mesh.joints[i].x == 1 ? w.x : 0.0f) + (mesh.joints[i].y == 1 ? w.y : 0.0f);
    EXPECT_NEAR(onUc, y < 0.5f ? 0.0f : y > 1.5f ? 1.0f : 0.5f, 1e-2f) << i;
  }

  const engine::ModelClip* bend = model->findClip("egil");
  ASSERT_NE(bend, nullptr);
  EXPECT_NEAR(bend->duration, 1.0f, 1e-5f);
  ASSERT_EQ(bend->channels.size(), 2u);
  for (const engine::ModelChannel& c : bend->channels) {
    ASSERT_EQ(c.times.size(), c.values.size());
    const std::string& node = model->nodes()[static_cast<size_t>(c.node)].name;
    // Values are four wide for both kinds of channel. A rotation is stored x, y, z, w, while the
    // quaternion below is built with w first. A translation uses only x, y and z.
    const engine::Vec4 last = c.values.back();
    if (c.path == engine::ClipPath::Rotation) {
      EXPECT_EQ(node, "Uc");
      // Bent forwards, towards game +z: the mirror reached the rotation's axis.
      const engine::Vec3 up = engine::Quat(last.w, last.x, last.y, last.z) * engine::Vec3(0, 1, 0);
      // A quarter turn about x takes (0,1,0) to (0,0,1). Turned the wrong way it would give z =
      // -1.
      EXPECT_NEAR(up.z, 1.0f, 1e-4f);
    } else {
      EXPECT_EQ(c.path, engine::ClipPath::Translation);
      EXPECT_EQ(node, "Kok");
      EXPECT_NEAR(last.z, 1.0f, 1e-4f);
      // The clip lasts one second but this channel's last key is at 0.5, so a channel keeps its
      // own key times and is not stretched to the clip's length.
      EXPECT_NEAR(c.times.back(), 0.5f, 1e-5f);
    }
  }
  engine::LogCapture log;
  EXPECT_EQ(model->findClip("kos"), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("\"kos\""), std::string::npos) << log.lines()[0];
}

TEST(Model, StepKeysAndAuthorsNumbersAreKept) {
  const std::string glb = rewritten(bytesOf("skinned.glb"), [](nlohmann::json& j) {
    j["animations"][0]["samplers"][1]["interpolation"] = "STEP";
    // Three shapes of value: a list of numbers is kept as it is, a single number becomes a list of
    // one, and text is dropped. nlohmann turns the braced pairs into an object and the inner
    // braces into an array.
    j["nodes"][3]["extras"] = {{"walk_motion", {0.0, 0.0, 1.25}}, {"note", "text"}, {"k", 2}};
  });
  auto model = engine::Model::fromBytes(glb, "step.glb");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->clips()[0].channels[1].interpolation, engine::ClipInterpolation::Step);
  const auto& numbers = model->find("Iskelet")->numbers;
  ASSERT_EQ(numbers.count("walk_motion"), 1u);
  // Exact comparison works because 0 and 1.25 have exact float forms.
  EXPECT_EQ(numbers.at("walk_motion"), (std::vector<float>{0.0f, 0.0f, 1.25f}));
  EXPECT_EQ(numbers.at("k"), std::vector<float>{2.0f});
  EXPECT_EQ(numbers.count("note"), 0u);  // not a number
}

// Skins and clips that do not hold together: refused with one line naming the file and the part.
TEST(Model, BrokenSkinsAndClipsAreRefusedWithOneLine) {
  const std::string good = bytesOf("skinned.glb");
  using J = nlohmann::json;
  struct Case {
    const char* what;
    std::function<void(J&)> edit;
    const char* part;  // what the line must name
    // Cases that leave this out get an empty function, which rewritten() tests for before calling.
    std::function<void(const J&, std::string&)> binary = {};
  } cases[] = {
      {"a joint that is no node", [](J& j) { j["skins"][0]["joints"][0] = 99; }, "skin \"Iskelet\""},
      {"fewer inverse bind matrices than joints",
       [](J& j) { j["accessors"][j["skins"][0]["inverseBindMatrices"].get<int>()]["count"] = 1; },
       "skin \"Iskelet\""},
      {"a vertex bound to a joint the skin lacks",
       [](J& j) {
         // One joint is left, so 0 is the only valid joint number, while vertices of the mesh
         // still refer to 1.
         j["skins"][0]["joints"] = {1};
         // glTF allows a skin without these matrices. Removing them leaves the vertices' joint
         // numbers as the only fault.
         j["skins"][0].erase("inverseBindMatrices");
       },
       "node \"Cubuk\""},
      {"weights without joints",
       [](J& j) { j["meshes"][0]["primitives"][0]["attributes"].erase("JOINTS_0"); },
       "mesh \"Cubuk\""},
      {"a skin on a node without a mesh", [](J& j) { j["nodes"][3]["skin"] = 0; },
       "node \"Iskelet\""},
      {"a skin that does not exist", [](J& j) { j["nodes"][2]["skin"] = 4; }, "node \"Cubuk\""},
      {"a channel on a node that does not exist",
       [](J& j) { j["animations"][0]["channels"][0]["target"]["node"] = 99; },
       "clip \"egil\" channel 0"},
      {"a channel without a sampler", [](J& j) { j["animations"][0]["channels"][1]["sampler"] = 7; },
       "clip \"egil\" channel 1"},
      {"an unknown interpolation",
       [](J& j) { j["animations"][0]["samplers"][0]["interpolation"] = "BOUNCY"; },
       "clip \"egil\" channel 0"},
      {"rotations read from three-component values",
       [](J& j) { j["animations"][0]["samplers"][0]["output"] = j["animations"][0]["samplers"][1]["output"]; },
       "clip \"egil\" channel 0"},
      {"more keys than values",
       [](J& j) {
         const int times = j["animations"][0]["samplers"][0]["input"];
         const int values = j["animations"][0]["samplers"][0]["output"];
         // Here values is the accessor's index, not an amount. Lowering its count keeps it within
         // its buffer, so the mismatch with the key times is the only thing wrong.
         j["accessors"][values]["count"] = 1;
         (void)times;
       },
       "clip \"egil\" channel 0"},
      {"key times that fall", [](J&) {}, "clip \"egil\" channel 0",
       [](const J& j, std::string& bin) {
         // Follows the sampler's input to its accessor and on to the buffer view. The data starts
         // at the sum of both byte offsets, and either may be absent, which means 0: a view at 96
         // with an accessor at 8 gives 104.
         const J& a = j["accessors"][j["animations"][0]["samplers"][0]["input"].get<int>()];
         const size_t at = j["bufferViews"][a["bufferView"].get<int>()].value("byteOffset", 0u) +
                           a.value("byteOffset", 0u);
         // The second key now comes before the first. Eight bytes are overwritten in place, so no
         // size or count changes.
         const float fall[2] = {1.0f, 0.0f};
         std::memcpy(bin.data() + at, fall, sizeof fall);
       }},
      {"a rotation of zero length", [](J&) {}, "clip \"egil\" channel 0",
       [](const J& j, std::string& bin) {
         const J& a = j["accessors"][j["animations"][0]["samplers"][0]["output"].get<int>()];
         const size_t at = j["bufferViews"][a["bufferView"].get<int>()].value("byteOffset", 0u) +
                           a.value("byteOffset", 0u);
         // Sixteen bytes are one quaternion of four floats, the first key's. With length zero it
         // cannot be normalised and describes no rotation.
         std::memset(bin.data() + at, 0, 16);
       }},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    // Each case starts again from the good bytes, so damage does not add up from one case to the
    // next.
    auto model = engine::Model::fromBytes(rewritten(good, c.edit, c.binary), "damaged.glb");
    EXPECT_FALSE(model) << c.what;
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_NE(log.lines()[0].find("damaged.glb"), std::string::npos) << c.what << ": " << log.lines()[0];
    // Naming the part shows that the file was refused for the intended fault and not for some
    // other damage done while repacking.
    EXPECT_NE(log.lines()[0].find(c.part), std::string::npos) << c.what << ": " << log.lines()[0];
  }
  // Cut anywhere, the file is refused and never read past its end (the sanitizer build watches).
  for (size_t keep = 0; keep < good.size(); keep += 97) {
    engine::LogCapture log;
    EXPECT_FALSE(engine::Model::fromBytes(good.substr(0, keep), "cut.glb")) << keep;
    EXPECT_EQ(log.lines().size(), 1u) << keep;
  }
}

}  // namespace
