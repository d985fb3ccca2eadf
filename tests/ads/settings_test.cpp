// The ad settings file: known keys read, other keys kept, bad values named and not fatal.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ads/settings.h"
#include "platform/core/log.h"

namespace {

// Each row parses one text and compares two of the resulting units. A bad value is reported and
// its default stays, so one wrong key does not spoil the rest of the file.
TEST(AdSettings, ReadsKnownKeysKeepsOthersAndNamesBadValues) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> problemsHave;  // one fragment per expected problem line
    std::string bannerKeyword;
    std::string rewardedUnit;
  };
  // The fallback values are asked of the service instead of being written out, so the rows still
  // hold if the test units change.
  const engine::AdUnits test = engine::LocalAdService::testUnits();
  const Case cases[] = {
      {"full",
       R"({"fullScreenUnit": "a", "rewardedUnit": "b", "bannerUnit": "c", "bannerKeyword": "d",
           "service": "fill=0.5", "storePage": "https://example.org/korvanta"})",
       {},
       "d",
       "b"},
      {"empty object", "{}", {}, test.bannerKeyword, test.rewarded},
      {"wrong types",
       R"({"bannerKeyword": 5, "rewardedUnit": "", "service": true})",
       {"ads.json: /bannerKeyword: must be a non-empty text, got 5",
        "ads.json: /rewardedUnit: must be a non-empty text, got \"\"",
        "ads.json: /service: must be a text"},
       test.bannerKeyword,
       test.rewarded},
      {"bad service",
       R"({"service": "fill=7"})",
       {"/service: \"fill=7\": fill is a chance"},
       test.bannerKeyword,
       test.rewarded},
      {"not json",
       "{\"bannerKeyword\": \"x\",\n oops}",
       {"ads.json: not valid JSON", "line 2"},
       test.bannerKeyword,
       test.rewarded},
      {"not an object",
       "[1, 2]",
       {"ads.json: must be a JSON object, got [1,2]"},
       test.bannerKeyword,
       test.rewarded},
      {"nothing", "", {"ads.json: not valid JSON"}, test.bannerKeyword, test.rewarded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> problems;
    const engine::AdSettings s = engine::parseAdSettings(c.text, "ads.json", &problems);
    EXPECT_EQ(s.units.bannerKeyword, c.bannerKeyword);
    EXPECT_EQ(s.units.rewarded, c.rewardedUnit);
    // The problems are joined so that a fragment may sit in any line. Order and number of lines
    // are not compared; only rows that list no fragment demand that nothing was reported.
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    if (c.problemsHave.empty()) {
      EXPECT_TRUE(problems.empty()) << all;
    }
    for (const std::string& fragment : c.problemsHave)
      EXPECT_NE(all.find(fragment), std::string::npos) << all;
  }
  // A second parse looks at what the table leaves out: the service text turned into a
  // configuration, and a key the parser does not know, kept in `extra` under its own name.
  std::vector<std::string> problems;
  const engine::AdSettings full = engine::parseAdSettings(
      R"({"service": "fill=0.5,errors=0", "storePage": "https://example.org/korvanta"})", "f",
      &problems);
  // Fatal on failure, because the next line dereferences the optional.
  ASSERT_TRUE(full.service);
  EXPECT_FLOAT_EQ(full.service->fill, 0.5f);
  EXPECT_EQ(full.extra.at("storePage"), "https://example.org/korvanta");
}

TEST(AdSettings, TheShippedFileIsClean) {
  engine::LogCapture log;
  const engine::AdSettings s =
      engine::loadAdSettings(std::string(KORVANTA_TESTS) + "/../assets/settings/ads.json");
  // The streamed part is evaluated only when the check fails, so `front()` is not called on an
  // empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_EQ(s.units.fullScreen, engine::LocalAdService::testUnits().fullScreen);
  EXPECT_TRUE(s.service);
  // A capture of its own, so that the single line counted below comes from this load.
  engine::LogCapture missing;
  engine::loadAdSettings("/nonexistent/ads.json");
  ASSERT_EQ(missing.lines().size(), 1u);
  EXPECT_EQ(missing.lines()[0],
            "ad settings: /nonexistent/ads.json: cannot be read (it does not exist); using the "
            "test units");
}

TEST(AdSettings, FilesNoReaderShouldTakeGiveTheDefaultsWithOneLine) {
  // Nesting the library would write out recursively, and a FIFO that would block the open.
  std::vector<std::string> problems;
  // The brackets are never closed, so the text is invalid JSON as well. Expecting the depth
  // message alone pins down that depth is what gets reported.
  engine::parseAdSettings("{\"bannerKeyword\": " + std::string(100000, '['), "ads.json",
                          &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "ads.json: nests arrays and objects deeper than 64 levels; using the defaults");

  // A writable array, since `mkdtemp` replaces the X characters in place.
  char dir[] = "/tmp/korvanta-ads-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/ads.json";
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  engine::LogCapture log;
  engine::loadAdSettings(fifo);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("is a FIFO"), std::string::npos) << log.lines()[0];
  // The FIFO goes first, because `rmdir` removes only an empty directory.
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
