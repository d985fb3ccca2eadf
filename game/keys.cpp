/*
 * Builds bus ownership keys and reads stored choices and balances, turning a missing or wrongly
 * typed entry into 0.
 */
#include "game/keys.h"

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace keys {

std::string Otobus(int number) { return "Otobus" + std::to_string(number); }

int secimOku(const engine::Prefs& prefs, const char* key, int lo, int hi,
             std::string_view readAs) {
  const engine::PrefsType type = prefs.typeOf(key);
  if (type == engine::PrefsType::Missing) return 0;
  if (type != engine::PrefsType::Int) {
    engine::log(std::string("prefs: \"") + key + "\" holds " + prefs.describe(key) +
                ", not a whole number; read as 0");
    return 0;
  }
  const int value = prefs.getInt(key);
  // The range check only decides whether to log: with bounds 0 to 1, a stored 5 is still returned
  // as 5, and the caller must cope with it.
  if (value < lo || value > hi)
    engine::log(std::string("prefs: \"") + key + "\" holds " + std::to_string(value) + ", not " +
                std::to_string(lo) + " to " + std::to_string(hi) + "; read as " +
                std::string(readAs));
  return value;
}

float bakiyeOku(const engine::Prefs& prefs, const char* key) {
  const engine::PrefsType type = prefs.typeOf(key);
  if (type == engine::PrefsType::Missing) return 0.0f;
  // A whole number stored here is not converted: an int 50 reads as 0, with a log line.
  if (type != engine::PrefsType::Float) {
    engine::log(std::string("prefs: \"") + key + "\" holds " + prefs.describe(key) +
                ", not a float; read as 0");
    return 0.0f;
  }
  return prefs.getFloat(key);
}

}  // namespace keys
