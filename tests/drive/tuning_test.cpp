// The bus tuning file: the shipped one is the built-in defaults, and a broken one is named,
// placed and replaced by those defaults instead of reaching the physics.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/tuning.h"
#include "drive_fixture.h"
#include "game/keys.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

using content::BusTunings;
using nlohmann::json;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

json shipped() {
  return json::parse(readFile(content::defaultBusTuningPath()));
}

// A file under the test's own temporary folder, removed with it.
struct TempFile {
  explicit TempFile(const std::string& text) {
    path = (std::filesystem::temp_directory_path() /
            ("korvanta-buses-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
               .string();
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TempFile() { std::filesystem::remove(path); }
  std::string path;
};

}  // namespace

TEST(BusTuningFile, ShippedFileIsTheBuiltInDefaults) {
  std::string error;
  const auto parsed =
      content::parseBusTunings(readFile(content::defaultBusTuningPath()), "buses.json", error);
  ASSERT_TRUE(parsed) << error;
  for (int i = 0; i < content::kBusCount; ++i)
    EXPECT_TRUE((*parsed)[static_cast<size_t>(i)] ==
                content::defaultBusTunings()[static_cast<size_t>(i)])
        << "bus " << i << " differs between assets/buses.json and the built-in defaults";
}

struct BrokenCase {
  const char* name;
  std::function<void(json&)> breakIt;  // applied to the shipped file
  const char* place;                   // expected in the message
  const char* value;                   // expected in the message
};

class BrokenTuning : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenTuning, IsRefusedWithFilePlaceAndValue) {
  const BrokenCase& c = GetParam();
  json j = shipped();
  c.breakIt(j);
  std::string error;
  EXPECT_FALSE(content::parseBusTunings(j.dump(2), "tuning/buses.json", error));
  EXPECT_EQ(error.rfind("tuning/buses.json: ", 0), 0u) << error;
  EXPECT_NE(error.find(c.place), std::string::npos) << error;
  EXPECT_NE(error.find(c.value), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTuning,
    ::testing::Values(
        BrokenCase{"NegativeMass", [](json& j) { j["buses"][2]["mass"] = -5; }, "/buses/2/mass",
                   "-5"},
        BrokenCase{"TextForANumber", [](json& j) { j["buses"][0]["maxTorque"] = "fast"; },
                   "/buses/0/maxTorque", "\"fast\""},
        BrokenCase{"MisspeltKey",
                   [](json& j) {
                     j["buses"][1]["maxTorqe"] = j["buses"][1]["maxTorque"];
                     j["buses"][1].erase("maxTorque");
                   },
                   "/buses/1/maxTorqe", "not a known setting"},
        BrokenCase{"MissingKey", [](json& j) { j["buses"][5].erase("track"); }, "/buses/5/track",
                   "missing"},
        BrokenCase{"FiveBuses", [](json& j) { j["buses"].erase(5); }, "/buses", "5 entries"},
        BrokenCase{"BrakeRangeReversed",
                   [](json& j) {
                     j["buses"][3]["brakeRange"] = {9000, 100};
                   },
                   "/buses/3/brakeRange", "[9000,100]"},
        BrokenCase{"HalfASeat", [](json& j) { j["buses"][0]["capacity"] = 23.5; },
                   "/buses/0/capacity", "23.5"},
        BrokenCase{"NoSeats", [](json& j) { j["buses"][4]["capacity"] = 0; }, "/buses/4/capacity",
                   "0"},
        BrokenCase{"AxlesOutOfOrder", [](json& j) { j["buses"][0]["axles"][1]["z"] = 3.0; },
                   "/buses/0/axles/1/z", "3.0"},
        BrokenCase{"NothingDrives", [](json& j) { j["buses"][2]["axles"][1]["motor"] = false; },
                   "/buses/2/axles", "drives"},
        BrokenCase{"FlatTyre", [](json& j) { j["buses"][1]["wheel"]["radius"] = 0; },
                   "/buses/1/wheel/radius", "0"},
        BrokenCase{"CentreOfMassOutsideTheBody",
                   [](json& j) {
                     j["buses"][2]["centerOfMass"] = {0, 0.7, 9.0};
                   },
                   "/buses/2/centerOfMass", "9.0"},
        BrokenCase{"ShortVector",
                   [](json& j) {
                     j["buses"][2]["size"] = {2.5, 3.0};
                   },
                   "/buses/2/size", "[2.5,3.0]"},
        BrokenCase{"NotAnObject",
                   [](json& j) {
                     j = json::array({1, 2});
                   },
                   "/", "object"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BusTuningFile, SyntaxErrorsGiveLineAndColumn) {
  std::string error;
  EXPECT_FALSE(
      content::parseBusTunings("{\n  \"buses\": [\n    {\"mass\": 12000,,}\n", "b.json", error));
  EXPECT_NE(error.find("b.json: line 3, column 20"), std::string::npos) << error;
  EXPECT_FALSE(content::parseBusTunings("", "b.json", error));
  EXPECT_NE(error.find("b.json: line 1"), std::string::npos) << error;
}

TEST(BusTuningFile, UnreadableOrBrokenFilesFallBackToTheDefaultsWithOneLine) {
  {
    engine::LogCapture log;
    const BusTunings t = content::loadBusTunings("/nonexistent/korvanta/buses.json");
    EXPECT_TRUE(t == content::defaultBusTunings());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("/nonexistent/korvanta/buses.json"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("built-in"), std::string::npos);
  }
  {
    json j = shipped();
    j["buses"][2]["mass"] = "heavy";
    TempFile f(j.dump(2));
    engine::LogCapture log;
    EXPECT_TRUE(content::loadBusTunings(f.path) == content::defaultBusTunings());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              f.path +
                  ": /buses/2/mass: must be a number, got \"heavy\"; using the built-in bus "
                  "tuning");
  }
}

TEST(BusTuningFile, TheDriveSceneDrivesOnTheDefaultsWhenTheFileIsBroken) {
  TempFile f("{ \"buses\": 12 ");
  drive_test::Drive d;
  d.useTuningFile(f.path);
  d.prefs().setInt(keys::OtobusSec, 4);
  engine::LogCapture log;
  d.start();
  EXPECT_TRUE(log.contains(f.path + ": line 1"));
  EXPECT_TRUE(log.contains("using the built-in bus tuning"));
  SimpleCarController& c = d.bus(4);
  const engine::RigidBody* body = c.object().getComponent<engine::RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mass(), content::defaultBusTunings()[4].mass);
  EXPECT_EQ(c.Koltuk.size(), 32u);
  d.frames(20);
  EXPECT_TRUE(c.axleInfos[0].leftWheel->isGrounded());
}

TEST(BusTuningFile, AValidFileChangesTheBuses) {
  json j = shipped();
  j["buses"][1]["mass"] = 9000;
  j["buses"][1]["capacity"] = 40;
  j["buses"][1]["brakeRange"] = {0, 7000};
  TempFile f(j.dump());
  drive_test::Drive d;
  d.useTuningFile(f.path);
  d.prefs().setInt(keys::OtobusSec, 1);
  engine::LogCapture log;
  d.start();
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  SimpleCarController& c = d.bus(1);
  const engine::RigidBody* body = c.object().getComponent<engine::RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mass(), 9000.0f);
  EXPECT_EQ(c.Koltuk.size(), 40u);
  EXPECT_EQ(c.fren->maxValue(), 7000.0f);
}
