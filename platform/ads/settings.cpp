/*
 * Turns the ad settings JSON into an AdSettings, falling back to defaults instead of failing.
 * loadAdSettings reads the file and logs what parseAdSettings reports; the parser checks nesting,
 * syntax and the root type in that order, then readInto goes through the keys. Trouble with the
 * whole text gives all defaults, while a bad value costs just its own key. adUnits is the lookup
 * side, used once an engine may hold the result.
 */
#include "platform/ads/settings.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/file.h"
#include "platform/core/log.h"

namespace engine {

namespace {

using json = nlohmann::json;

// Deepest nesting of arrays and objects in `text`, outside strings. The library writes values
// out recursively (for messages), so a file nested thousands deep is refused before it is read.
int nesting(std::string_view text) {
  // {"a":[1]} gives 2. An unmatched closing bracket can take depth below zero, but such text is
  // not valid JSON and the parser refuses it afterwards.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string and brackets after it are still
      // taken as text.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Keeps messages to one short line: a value of 61 bytes or more is cut to 57 plus three dots, 60
// in all.
std::string shown(const json& j) {
  std::string s = j.dump();
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

// Writes accepted values straight into out, which must already hold the defaults: a rejected value
// is simply not written, and the message can quote what is kept.
template <class Problem>
void readInto(const json& root, AdSettings& out, Problem&& problem) {
  struct Text {
    const char* key;
    std::string* into;
  };
  const Text texts[] = {{"fullScreenUnit", &out.units.fullScreen},
                        {"rewardedUnit", &out.units.rewarded},
                        {"bannerUnit", &out.units.banner},
                        {"bannerKeyword", &out.units.bannerKeyword}};
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& key = it.key();
    const json& value = it.value();
    const std::string where = "/" + key;
    bool known = false;
    for (const Text& t : texts) {
      if (key != t.key) continue;
      known = true;
      if (!value.is_string() || value.get_ref<const std::string&>().empty())
        problem(where + ": must be a non-empty text, got " + shown(value) + "; keeping \"" +
                *t.into + "\"");
      else
        *t.into = value.get<std::string>();
    }
    if (known) continue;
    if (key == "service") {
      std::string why;
      if (!value.is_string()) {
        problem(where + ": must be a text like \"fill=0.9,delay=1,errors=0.05\", got " +
                shown(value));
      } else if (auto c = parseLocalAdConfig(value.get_ref<const std::string&>(), {}, &why)) {
        out.service = *c;
      } else {
        problem(where + ": " + why);
      }
      continue;
    }
    // An unknown key with a value other than text is passed over without a message, as it may
    // belong to another reader of the file.
    if (value.is_string()) out.extra[key] = value.get<std::string>();
  }
}

}  // namespace

AdSettings parseAdSettings(std::string_view text, std::string_view fileName,
                           std::vector<std::string>* problems) {
  AdSettings out;
  const std::string file(fileName);
  auto problem = [&](const std::string& line) {
    // problems may be null; the messages are then discarded and the result is the same.
    if (problems) problems->push_back(file + ": " + line);
  };
  // Must come before the parse and before shown, which writes values out recursively. Depth 64 is
  // accepted, 65 is not.
  if (nesting(text) > 64) {
    problem("nests arrays and objects deeper than 64 levels; using the defaults");
    return out;
  }
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    // The library's text carries the line and column; it is the clearest place we have.
    problem(std::string("not valid JSON (") + clipped(e.what(), 200) + "); using the defaults");
    return out;
  }
  if (!root.is_object()) {
    problem("must be a JSON object, got " + shown(root) + "; using the defaults");
    return out;
  }
  try {
    readInto(root, out, problem);
  } catch (const json::exception& e) {
    problem(std::string("cannot be read (") + e.what() + "); using the defaults");
    // Returns a fresh object, since out may have been filled in part before the exception.
    return AdSettings{};
  }
  return out;
}

AdSettings loadAdSettings(const std::string& path) {
  // Regular files only: opening a FIFO would wait for a writer forever.
  std::string why;
  const std::optional<std::string> text = readRegularFile(path, why);
  if (!text) {
    log("ad settings: " + path + ": cannot be read (it " + why + "); using the test units");
    return {};
  }
  std::vector<std::string> problems;
  AdSettings s = parseAdSettings(*text, path, &problems);
  for (const std::string& p : problems) log("ad settings: " + p);
  return s;
}

// Returns a copy, so the caller's units do not change if the provided settings do later.
AdUnits adUnits(const Engine& engine) {
  if (const AdSettings* s = engine.findService<AdSettings>()) return s->units;
  return LocalAdService::testUnits();
}

}  // namespace engine
