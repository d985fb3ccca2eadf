// What the game stores comes back, typed as stored, across closing and reopening the file.

#include "platform/prefs/prefs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "prefs_fixture.h"

namespace {

using engine::Prefs;
using engine::PrefsSettings;
using prefs_test::TempDir;

using Value = std::variant<int, float, std::string>;

void store(Prefs& p, const std::string& key, const Value& v) {
  if (auto* i = std::get_if<int>(&v)) p.setInt(key, *i);
  if (auto* f = std::get_if<float>(&v)) p.setFloat(key, *f);
  if (auto* s = std::get_if<std::string>(&v)) p.setString(key, *s);
}

// Reads the key as each type and checks that exactly the expected value's type answers, bit
// for bit, and the other two read their missing defaults.
void expectHolds(const Prefs& p, const std::string& key, const Value& v) {
  SCOPED_TRACE("key \"" + key + "\"");
  EXPECT_TRUE(p.hasKey(key));
  EXPECT_EQ(p.getInt(key), std::holds_alternative<int>(v) ? std::get<int>(v) : 0);
  float f = p.getFloat(key);
  float want = std::holds_alternative<float>(v) ? std::get<float>(v) : 0.0f;
  EXPECT_EQ(std::memcmp(&f, &want, sizeof f), 0) << f << " vs " << want;
  EXPECT_EQ(p.getString(key),
            std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "");
}

struct Case {
  std::string key;
  Value value;
};

// Values chosen where a store could bend them: limits, whole-valued floats (a store that lets
// SQLite coerce them would hand back an int), signed zero, tiny floats, empty and non-ASCII
// text, embedded NUL, and keys that differ only in case, spacing or a Turkish letter.
std::vector<Case> valueCases() {
  return {
      {"nakit", 1250.0f},
      {"elmas", 0.1f},
      {"Otobus0", 1},
      {"otobus0", 7},
      {"Otobus0 ", -1},
      {"OtobusSec", 99},
      {"int max", INT_MAX},
      {"int min", INT_MIN},
      {"zero int", 0},
      {"negative zero", -0.0f},
      {"float max", FLT_MAX},
      {"float denormal", std::numeric_limits<float>::denorm_min()},
      {"dilsecimi", std::string("tr")},
      {"empty string", std::string()},
      {"turkish", std::string("Şoför çağrı: ığüşöç İĞÜŞÖÇ — Yolcu İndi")},
      {"dilseçimi", std::string("de")},
      {"nul inside", std::string("a\0b", 3)},
      {"", std::string("empty key")},
      {"x'); DROP TABLE prefs; --", 3},
      {"%_*?", std::string("like-pattern characters")},
  };
}

TEST(PrefsValues, SurviveReopeningTheFile) {
  TempDir dir;
  PrefsSettings settings{dir.file("prefs.sqlite")};
  engine::LogCapture log;
  {
    auto prefs = Prefs::open(settings);
    ASSERT_FALSE(prefs->inMemory());
    for (const Case& c : valueCases()) store(*prefs, c.key, c.value);
    for (const Case& c : valueCases()) expectHolds(*prefs, c.key, c.value);
  }
  auto reopened = Prefs::open(settings);
  for (const Case& c : valueCases()) expectHolds(*reopened, c.key, c.value);
  EXPECT_FALSE(reopened->hasKey("Otobus1"));
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST(PrefsValues, MissingKeysReadDefaults) {
  auto prefs = Prefs::open({});
  EXPECT_TRUE(prefs->inMemory());
  for (const char* key : {"nakit", "", "Otobus5"}) {
    EXPECT_FALSE(prefs->hasKey(key));
    EXPECT_EQ(prefs->getInt(key), 0);
    EXPECT_EQ(prefs->getFloat(key), 0.0f);
    EXPECT_EQ(prefs->getString(key), "");
  }
  // A stored zero is not a missing key: the menu tells them apart by asking first.
  prefs->setFloat("nakit", 0.0f);
  EXPECT_TRUE(prefs->hasKey("nakit"));
  EXPECT_FALSE(prefs->hasKey("elmas"));
}

TEST(PrefsValues, AKeyHoldsOnlyItsLastType) {
  TempDir dir;
  PrefsSettings settings{dir.file("prefs.sqlite")};
  const std::vector<Value> values = {42, 42.0f, std::string("42")};
  // Every ordered pair of types: the second write replaces value and type, including a text
  // that looks like a number, which must not read back as one.
  for (const Value& first : values) {
    for (const Value& second : values) {
      std::string key = "k" + std::to_string(first.index()) + std::to_string(second.index());
      auto prefs = Prefs::open(settings);
      store(*prefs, key, first);
      store(*prefs, key, second);
      expectHolds(*prefs, key, second);
    }
  }
  auto reopened = Prefs::open(settings);
  for (const Value& first : values)
    for (const Value& second : values)
      expectHolds(*reopened, "k" + std::to_string(first.index()) + std::to_string(second.index()),
                  second);
}

TEST(PrefsValues, NaNAndInfinityAreBrokenPromises) {
  auto prefs = Prefs::open({});
  EXPECT_DEATH(prefs->setFloat("nakit", std::nanf("")), "NaN stored under \"nakit\"");
  EXPECT_DEATH(prefs->setFloat("elmas", std::numeric_limits<float>::infinity()),
               "infinity stored under \"elmas\"");
  EXPECT_DEATH(prefs->setFloat("nakit", -std::numeric_limits<float>::infinity()),
               "infinity stored under \"nakit\"");
}

// The store reached as an engine service outlives scenes: the menu writes, the drive scene
// reads after a scene load, as the game hands choices from scene 0 to scene 1.
class WritesChoice : public engine::Behaviour {
 public:
  void onStart() override { engine().service<Prefs>().setInt("HatSec", 3); }
};

class ReadsChoice : public engine::Behaviour {
 public:
  void onStart() override { line = engine().service<Prefs>().getInt("HatSec"); }
  static inline int line = -1;
};

TEST(PrefsValues, ReachedAsAServiceAcrossSceneLoads) {
  auto prefs = Prefs::open({});
  engine::Engine e;
  e.provide<Prefs>(prefs.get());
  e.registerScene(0, "menu",
                  [](engine::Scene& s) { s.createObject("menu").addComponent<WritesChoice>(); });
  e.registerScene(1, "drive",
                  [](engine::Scene& s) { s.createObject("setup").addComponent<ReadsChoice>(); });
  e.loadSceneNow(0);
  e.frame(0.02f);
  e.loadScene(1);
  e.frame(0.02f);
  e.frame(0.02f);
  EXPECT_EQ(ReadsChoice::line, 3);
}

}  // namespace

TEST(PrefsValues, AfterWriteFollowsEachWriteThatReachedTheFile) {
  TempDir dir;
  for (const bool onFile : {true, false}) {
    SCOPED_TRACE(onFile ? "file" : "in memory");
    auto prefs = engine::Prefs::open({onFile ? dir.file("p.sqlite") : ""});
    int calls = 0;
    prefs->setAfterWrite([&] { ++calls; });
    prefs->setInt("a", 1);
    prefs->setFloat("b", 2.5f);
    prefs->setString("c", "x");
    // A browser page copies the file out after each write; memory has nothing to copy.
    EXPECT_EQ(calls, onFile ? 3 : 0);
    EXPECT_EQ(prefs->getInt("a"), 1);
  }
}
