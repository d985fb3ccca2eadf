// The bus tuning file: the shipped one is the built-in defaults, and a broken one is named,
// placed and replaced by those defaults instead of reaching the physics.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include <sys/stat.h>

#include "content/tuning.h"
#include "drive_fixture.h"
#include "game/keys.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

using content::BusTunings;
using nlohmann::json;

namespace {

// Checks the parser and the loader of bus tunings against the shipped file's own text. Most tests
// take that file as JSON, change a few entries and write it back as text. The text then goes
// straight to parseBusTunings, which answers with an error string, or through a TempFile to
// loadBusTunings or a whole drive scene. The loader reports through the log and returns the
// defaults, so a LogCapture has to exist before the load or the scene start that it watches.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads the file afresh on each call, so a test can change its copy without touching another's.
// json::parse throws on bad text, which fails the test at once.
json shipped() {
  return json::parse(readFile(content::defaultBusTuningPath()));
}

// A file under the test's own temporary folder, removed with it.
struct TempFile {
  // The running test's name is part of the path, which keeps tests apart; two of these alive at
  // once in one test would share a file.
  explicit TempFile(const std::string& text) {
    path = (std::filesystem::temp_directory_path() /
            ("korvanta-buses-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
               .string();
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before anyone opens the path.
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
  // Has to stop the test on failure, because the loop below dereferences the result.
  ASSERT_TRUE(parsed) << error;
  for (int i = 0; i < content::kBusCount; ++i)
    EXPECT_TRUE((*parsed)[static_cast<size_t>(i)] ==
                content::defaultBusTunings()[static_cast<size_t>(i)])
        << "bus " << i << " differs between assets/buses.json and the built-in defaults";
}

// One way to spoil the shipped file. The name becomes the test's suffix, so it must be unique and
// made of characters gtest accepts in a test name.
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
  // rfind with position 0 can only match at the very start, so this means "begins with the file's
  // name".
  EXPECT_EQ(error.rfind("tuning/buses.json: ", 0), 0u) << error;
  EXPECT_NE(error.find(c.place), std::string::npos) << error;
  EXPECT_NE(error.find(c.value), std::string::npos) << error;
}

// Each case spoils one thing and leaves the rest as shipped, so the message can only be about
// that. FiveBuses, for example, erases index 5, the last of six, and expects the count "5
// entries".
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTuning,
    ::testing::Values(
        BrokenCase{"NegativeMass", [](json& j) { j["buses"][2]["mass"] = -5; }, "/buses/2/mass",
                   "-5"},
        BrokenCase{"TextForANumber", [](json& j) { j["buses"][0]["maxTorque"] = "fast"; },
                   "/buses/0/maxTorque", "\"fast\""},
        BrokenCase{"MisspeltKey",
                   [](json& j) {
                     // The good value moves to the misspelt key before the right one goes. The bus
                     // then has both an unknown and a missing key, and the message has to name the
                     // unknown one, which shows the typing slip.
                     j["buses"][1]["maxTorqe"] = j["buses"][1]["maxTorque"];
                     j["buses"][1].erase("maxTorque");
                   },
                   "/buses/1/maxTorqe", "not a known setting"},
        BrokenCase{"MissingKey", [](json& j) { j["buses"][5].erase("track"); }, "/buses/5/track",
                   "missing"},
        BrokenCase{"FiveBuses", [](json& j) { j["buses"].erase(5); }, "/buses", "5 entries"},
        BrokenCase{"BrakeRangeReversed",
                   [](json& j) {
                     // The braces make a JSON array, which prints without spaces as [9000,100],
                     // the form the message is searched for.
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
                     // Replaces the whole document, so there is no bus to point at and the place
                     // is the root.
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
    // Must stop here if the count is wrong, since the next lines read the first entry.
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
    // Compares the whole line: path, place, reason, the value quoted as JSON, and what is used
    // instead.
    EXPECT_EQ(log.lines()[0],
              f.path +
                  ": /buses/2/mass: must be a number, got \"heavy\"; using the built-in bus "
                  "tuning");
  }
}

TEST(BusTuningFile, TheDriveSceneDrivesOnTheDefaultsWhenTheFileIsBroken) {
  // The object is never closed, so this fails as syntax before any setting is looked at.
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
  // Bus 4 is articulated: its mass is shared between its two sections.
  const auto* rear = d.object("Bus4/ArkaBolum").getComponent<engine::RigidBody>();
  ASSERT_NE(rear, nullptr);
  // Only the sum can be compared with the tuning, and within float rounding, because the split may
  // not add up to the last bit.
  EXPECT_FLOAT_EQ(body->mass() + rear->mass(), content::defaultBusTunings()[4].mass);
  EXPECT_EQ(c.Koltuk.size(), 32u);
  d.frames(20);
  EXPECT_TRUE(c.axleInfos[0].leftWheel->isGrounded());
}

TEST(BusTuningFile, AValidFileChangesTheBuses) {
  json j = shipped();
  // Three settings that end up in different places: the body's mass, the number of seats and the
  // top of the brake slider.
  j["buses"][1]["mass"] = 9000;
  j["buses"][1]["capacity"] = 40;
  j["buses"][1]["brakeRange"] = {0, 7000};
  TempFile f(j.dump());
  drive_test::Drive d;
  d.useTuningFile(f.path);
  d.prefs().setInt(keys::OtobusSec, 1);
  engine::LogCapture log;
  d.start();
  // The streamed part runs only when the check fails, so an empty log is never indexed.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  SimpleCarController& c = d.bus(1);
  const engine::RigidBody* body = c.object().getComponent<engine::RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mass(), 9000.0f);
  EXPECT_EQ(c.Koltuk.size(), 40u);
  EXPECT_EQ(c.fren->maxValue(), 7000.0f);
}

TEST(BusTuningFile, WhatTheJsonLibraryRefusesIsNamedAndPlaced) {
  std::string text = readFile(content::defaultBusTuningPath());
  // The faults below have to be put into raw text, as a json value cannot hold 1e400. The pattern
  // is 12 characters long, the count replaced below, and must match the shipped file's spelling
  // exactly.
  const size_t mass = text.find("\"mass\": 8500");
  ASSERT_NE(mass, std::string::npos);
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // 1e400 is beyond a double's largest value, about 1.8e308. The bytes ff and fe never occur in
  // UTF-8; they replace the four letters between the key's quotes.
  const Case cases[] = {
      {"a number beyond a double", std::string(text).replace(mass, 12, "\"mass\": 1e400"),
       "number overflow parsing '1e400'"},
      {"bytes that are not UTF-8", std::string(text).replace(mass + 1, 4, "m\xff\xfe"),
       "invalid string"},
      {"nesting without end", std::string(100000, '['), "deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(content::parseBusTunings(c.text, "b.json", error));
    EXPECT_EQ(error.rfind("b.json: line ", 0), 0u) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Keeps a message from echoing its input, which is 100000 characters long in the nesting case.
    EXPECT_LT(error.size(), 300u) << "a message is one readable line";
  }
}

TEST(BusTuningFile, BoundsAreInsideAndTheMessageSaysThemAsCompared) {
  // Every bound is a decimal that no float holds exactly; the value written as the bound passes.
  json j = shipped();
  // As a float 0.2 is about 0.200000003, so checking the file's double against a float bound would
  // refuse the bound itself.
  j["buses"][0]["wheel"]["radius"] = 0.2;
  j["buses"][1]["wheel"]["radius"] = 1.0;
  j["buses"][2]["wheel"]["suspensionRestLength"] = 0.05;
  j["buses"][3]["wheel"]["rollingResistance"] = 0.5;
  // The upper limit here is the bus's own width, and a track equal to it passes.
  j["buses"][4]["track"] = j["buses"][4]["size"][0];
  std::string error;
  EXPECT_TRUE(content::parseBusTunings(j.dump(), "b.json", error)) << error;

  j["buses"][0]["wheel"]["radius"] = 0.19999;
  EXPECT_FALSE(content::parseBusTunings(j.dump(), "b.json", error));
  EXPECT_NE(error.find("must be from 0.2 to 1, got 0.19999"), std::string::npos) << error;
  // Starts again from the shipped file; otherwise the bad radius would still be there and could be
  // reported first.
  j = shipped();
  // The largest float is about 3.4e38, so the JSON library reads this number and the range check
  // has to refuse it.
  j["buses"][5]["maxTorque"] = 1e39;  // a double, but no float
  EXPECT_FALSE(content::parseBusTunings(j.dump(), "b.json", error));
  EXPECT_NE(error.find("/buses/5/maxTorque: must be above 0 to 100000"), std::string::npos)
      << error;
  j = shipped();
  j["buses"][5]["centerOfMass"][2] = 1e39;
  EXPECT_FALSE(content::parseBusTunings(j.dump(), "b.json", error));
  EXPECT_NE(error.find("/buses/5/centerOfMass/2"), std::string::npos) << error;
}

TEST(BusTuningFile, EveryAcceptedBodyBuildsAndDrives) {
  // Checked data must never reach a broken promise of the bus builder.
  struct Body {
    const char* name;
    engine::Vec3 size;
    float axleFront, axleRear;
  };
  const Body bodies[] = {
      {"the smallest", content::kBusSizeMin, 2.0f, -1.5f},
      {"the largest", content::kBusSizeMax, 10.0f, -9.0f},
      {"the lowest, long", {2.5f, content::kBusSizeMin.y, 18.0f}, 6.0f, -6.0f},
  };
  for (const Body& b : bodies) {
    SCOPED_TRACE(b.name);
    json j = shipped();
    json& bus = j["buses"][2];
    bus["size"] = {b.size.x, b.size.y, b.size.z};
    bus["track"] = b.size.x * 0.8f;
    bus["axles"][0]["z"] = b.axleFront;
    bus["axles"][1]["z"] = b.axleRear;
    std::string error;
    // Without this check a refused body would fall back to the defaults, and the drive below would
    // pass on the wrong bus.
    ASSERT_TRUE(content::parseBusTunings(j.dump(), "b.json", error)) << error;
    TempFile f(j.dump());
    drive_test::Drive d;
    d.useTuningFile(f.path);
    d.prefs().setInt(keys::OtobusSec, 2);
    d.start();
    SimpleCarController& c = d.bus(2);
    c.gaz->setValue(1.0f);
    d.frames(100);
    EXPECT_GT(c.currentSpeed, 1.0f);
  }
}

TEST(BusTuningFile, AFifoOrFolderInTheFilesPlaceIsRefusedAtOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("korvanta-fifo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir / "folder");
  const std::string fifo = (dir / "buses.json").string();
  // Fails if something already stands at that path, so the loader surely meets a FIFO.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, why] :
       {std::pair{fifo, "is a FIFO"}, std::pair{(dir / "folder").string(), "is a folder"}}) {
    engine::LogCapture log;
    // Opening a FIFO for reading would wait for a writer forever.
    EXPECT_TRUE(content::loadBusTunings(path) == content::defaultBusTunings());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind(path + ": " + why, 0), 0u) << log.lines()[0];
  }
  std::filesystem::remove_all(dir);
}
