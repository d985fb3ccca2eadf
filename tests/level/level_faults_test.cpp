// A broken level file is refused with one line naming the file, the place and the value; it
// never crashes and never yields a half-made level. Each case breaks the shipped city once.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/level.h"
#include "platform/core/log.h"

namespace {

using nlohmann::json;

// Feeds damaged level data to the parser and checks the wording of each refusal. The first test
// parses the shipped city once, applies each edit from the fault table to a fresh copy, writes
// that back to text and parses it again. The second works on raw text, for damage that a JSON
// value cannot hold, and the third goes through the file loader and reads the log. The edits and
// the expected messages rely on names, positions and counts in the shipped city, so a change to
// that file may need a matching change here.
std::string shippedText() {
  std::ifstream in(content::defaultLevelPath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One way to break the level. The edit changes the parsed JSON in place, and both expected strings
// are matched as substrings, so they need to be specific enough not to fit some other message.
struct Fault {
  const char* what;
  std::function<void(json&)> edit;
  const char* place;  // expected in the message: the JSON pointer
  const char* says;   // expected in the message: what is wrong, with the value
};

// Each edit must leave one fault that is reported at the expected place. Swapping stops 1 and 2 of
// the first line, for example, moves "Gar" to index 2, behind a stop that it should precede, so
// the message names /lines/0/stops/2. Check the indices when the city changes: on a mutable JSON
// value, operator[] adds a missing key or pads a short array with nulls instead of failing, which
// would turn the edit into a different fault.
const Fault kFaults[] = {
    {"top level is a list", [](json& j) { j = json::array(); }, "/:", "must be an object"},
    {"unknown key", [](json& j) { j["lines"][0]["colour"] = 1; }, "/lines/0/colour", "not a known"},
    {"missing key", [](json& j) { j["lines"][0].erase("route"); }, "/lines/0/route", "is missing"},
    {"wrong type", [](json& j) { j["grid"]["columns"][2] = "0"; }, "/grid/columns/2",
     "must be a number, got \"0\""},
    {"grid not increasing", [](json& j) { j["grid"]["rows"][3] = -10; }, "/grid/rows/3",
     "at least 80 m past"},
    {"grid too small", [](json& j) { j["grid"]["rows"] = {0}; }, "/grid/rows", "2 to 26"},
    {"lanes out of range", [](json& j) { j["streets"][1]["lanes"] = 4; }, "/streets/1/lanes",
     "from 1 to 3, got 4"},
    {"lanes not whole", [](json& j) { j["streets"][1]["lanes"] = 1.5; }, "/streets/1/lanes",
     "whole number"},
    {"huge width", [](json& j) { j["streetDefaults"]["laneWidth"] = 1e30; },
     "/streetDefaults/laneWidth", "from 2.5 to 5"},
    {"diagonal street run", [](json& j) { j["streets"][0]["to"] = "D5"; }, "/streets/0/to",
     "same grid column or row"},
    {"unknown junction", [](json& j) { j["stops"][3]["from"] = "Z9"; }, "/stops/3/from",
     "got \"Z9\""},
    {"stop between non-neighbours", [](json& j) { j["stops"][0]["to"] = "C3"; }, "/stops/0/to",
     "neighbour of \"C1\""},
    {"stop in the junction", [](json& j) { j["stops"][0]["at"] = 5; }, "/stops/0/at", "got 5"},
    {"stop name twice", [](json& j) { j["stops"][1]["name"] = "Hal"; }, "/stops/1/name",
     "\"Hal\""},
    {"block kind", [](json& j) { j["blocks"][0]["kind"] = "lake"; }, "/blocks/0/kind", "\"lake\""},
    {"block on the last row", [](json& j) { j["blocks"][0]["at"] = "B5"; }, "/blocks/0/at",
     "south-west junction"},
    {"range reversed", [](json& j) { j["blockDefaults"]["height"] = {30, 9}; },
     "/blockDefaults/height", "lowest value first"},
    {"colour", [](json& j) { j["buildingColours"][2] = "#12345"; }, "/buildingColours/2",
     "\"#12345\""},
    {"facade name twice", [](json& j) { j["facades"][2]["name"] = "Klasik"; }, "/facades/2/name",
     "used twice, got \"Klasik\""},
    {"facade picture outside the assets", [](json& j) { j["facades"][0]["texture"] = "../../etc/x.png"; },
     "/facades/0/texture", "inside assets/, got \"../../etc/x.png\""},
    {"facade bay too small", [](json& j) { j["facades"][1]["bay"] = {0.1, 3}; }, "/facades/1/bay/0",
     "got 0.1"},
    {"facade colour", [](json& j) { j["facades"][1]["colour"] = "blue"; }, "/facades/1/colour",
     "\"blue\""},
    {"block names an unknown facade", [](json& j) { j["blocks"][3]["facades"][1] = "Cam"; },
     "/blocks/3/facades/1", "one of \"facades\", got \"Cam\""},
    {"block facades empty", [](json& j) { j["blockDefaults"]["facades"] = json::array(); },
     "/blockDefaults/facades", "1 to 32"},
    {"line unknown stop", [](json& j) { j["lines"][1]["stops"][4] = "Nowhere"; },
     "/lines/1/stops/4", "\"Nowhere\""},
    {"line stops out of order",
     [](json& j) { std::swap(j["lines"][0]["stops"][1], j["lines"][0]["stops"][2]); },
     "/lines/0/stops/2", "\"Gar\""},
    {"line stop off the route", [](json& j) { j["lines"][0]["stops"][3] = "Okul"; },
     "/lines/0/stops/3", "not on the route"},
    {"line too short",
     [](json& j) {
       // Must be a reference, or the erase would change a copy and leave the level valid.
       auto& s = j["lines"][2]["stops"];
       // Removing one stop has to leave six, as the message expects, so this line needs exactly
       // seven in the shipped city.
       s.erase(s.begin());
     },
     "/lines/2/stops", "got 6"},
    {"line too long",
     [](json& j) {
       auto& s = j["lines"][1]["stops"];
       // Two more stops must make 13, one past the limit of 12, so the shipped line needs 11. The
       // expected place is the whole list, not either of the added stops.
       s.push_back("Değirmen");
       s.push_back("Fırın");
     },
     "/lines/1/stops", "got 13"},
    {"yolcuAl too small", [](json& j) { j["lines"][0]["yolcuAl"] = 0; }, "/lines/0/yolcuAl",
     "from 1 to 3, got 0"},
    {"yolcuAl too large", [](json& j) { j["lines"][0]["yolcuAl"] = 4; }, "/lines/0/yolcuAl",
     "got 4"},
    {"line number twice", [](json& j) { j["lines"][1]["number"] = "1"; }, "/lines/1/number",
     "\"1\""},
    {"line number too long", [](json& j) { j["lines"][1]["number"] = "123456789"; },
     "/lines/1/number", "1 to 8 bytes"},
    {"route turns back", [](json& j) { j["lines"][0]["route"] = {"C1", "C3", "C2", "D2"}; },
     "/lines/0/route/2", "turns back"},
    {"route diagonal", [](json& j) { j["lines"][0]["route"][1] = "D4"; }, "/lines/0/route/1",
     "\"D4\""},
    {"finish before the last stop", [](json& j) { j["lines"][0]["finish"] = 70; },
     "/lines/0/finish", "after the last stop"},
    {"start inside a junction", [](json& j) { j["lines"][0]["start"] = 2; }, "/lines/0/start",
     "got 2"},
    {"light on a corner", [](json& j) { j["lights"][0] = "A1"; }, "/lights/0",
     "three or four streets"},
    {"light twice", [](json& j) { j["lights"][1] = "B2"; }, "/lights/1", "listed before"},
    {"loop diagonal", [](json& j) { j["traffic"]["loops"][0][2] = "D4"; }, "/traffic/loops/0/2",
     "\"D4\""},
    {"loop too short", [](json& j) { j["traffic"]["loops"][0] = {"A1", "C1", "A1"}; },
     "/traffic/loops/0", "4 to 40"},
};

TEST(LevelFaults, EachFaultNamesFilePlaceAndValue) {
  const json base = json::parse(shippedText());
  std::string error;
  // The unedited city must pass first; otherwise a fault already in it could be what every case
  // below reports.
  ASSERT_TRUE(content::parseLevel(base.dump(), "city.json", error)) << error;
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    // A fresh copy for each case keeps one fault from carrying over into the next.
    json j = base;
    f.edit(j);
    // Cleared so that a message left by the previous case cannot satisfy the checks below.
    error.clear();
    // Indented output spreads the input over many lines, while the message must still fit on one.
    const auto level = content::parseLevel(j.dump(2), "city.json", error);
    EXPECT_FALSE(level.has_value());
    // rfind with position 0 matches only at the very start, so this is a prefix test.
    EXPECT_EQ(error.rfind("city.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(f.place), std::string::npos) << error;
    EXPECT_NE(error.find(f.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Faults in the text itself, before any value is looked at.
TEST(LevelFaults, BrokenTextIsRefusedWithItsLineAndColumn) {
  const std::string text = shippedText();
  // Anchor for the overflow case below. The match is 9 characters long, which is why that case
  // resumes the text at at + 9; a different search string needs a different offset.
  const size_t at = text.find("\"at\": 140");
  ASSERT_NE(at, std::string::npos);
  // Each case holds its whole input. In the trailing comma case the comma is character 13 and the
  // brace after it is character 14, hence column 14. The last case is well-formed JSON and is
  // refused for its grid instead: the second column sits at the same position as the first.
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"empty", "", "line 1, column 1"},
      {"cut short", text.substr(0, text.size() / 2), "syntax error"},
      {"trailing comma", "{\"name\": \"x\",}", "line 1, column 14"},
      {"number too large", text.substr(0, at) + "\"at\": 1e400" + text.substr(at + 9),
       "number overflow parsing '1e400'"},
      {"not UTF-8", "{\"name\": \"\xff\"}", "syntax error"},
      {"control character", "{\"name\": \"a\x01\"}", "syntax error"},
      {"negative zero spacing", "{\"name\": \"x\", \"grid\": {\"columns\": [0, 0], \"rows\": [0, 100]}}",
       "/grid/columns/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(content::parseLevel(c.text, "city.json", error).has_value());
    EXPECT_EQ(error.rfind("city.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The offending byte from the input must not be copied into the message. 0xff never occurs in
    // valid UTF-8, so finding it would prove that it was.
    EXPECT_EQ(error.find('\xff'), std::string::npos) << "the message is clean UTF-8";
    EXPECT_EQ(error.find('\x01'), std::string::npos) << "the message is one clean line";
  }
  std::string error;
  // Index 3 is the "number too large" case, so a case inserted above it would shift this check to
  // another input. The table matches only the overflow wording; this adds that the message also
  // gives a line.
  content::parseLevel(cases[3].text, "city.json", error);
  EXPECT_NE(error.find("line "), std::string::npos) << "the overflowing number is placed: " << error;
}

TEST(LevelFaults, LoadLogsOneLineAndReturnsNothing) {
  // Created before the load so that it is in place when the message is logged.
  engine::LogCapture log;
  EXPECT_FALSE(content::loadLevel("/nonexistent/city.json").has_value());
  // Stops the test here if nothing was logged, since the next check reads the first entry.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "/nonexistent/city.json: the level file cannot be read: it does not exist");
}

}  // namespace
