/*
 * Keeps the player's settings in memory and mirrors them to a JSON file. open() starts from the
 * defaults and replaces each value that passes its own check, so one bad entry costs just that
 * entry. The setters call save() only when a value really changed, and save() rewrites the whole
 * file. adoptStoredButtonSize() belongs after open(), because it relies on the flag open() sets
 * when the file has a button size.
 */
#include "game/player_settings.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/file.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/prefs/prefs.h"
#include "game/keys.h"

namespace {

namespace fs = std::filesystem;

// A free name for keeping a broken file aside: "<path>.broken-N".
std::string asideName(const std::string& path) {
  for (int n = 1;; ++n) {
    std::string candidate = path + ".broken-" + std::to_string(n);
    std::error_code ec;
    // If exists() fails it returns false, so an unreadable folder ends the search with this name
    // instead of looping forever.
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

// A value as a log line shows it: arrays and objects by their kind (writing out one nested
// thousands deep would recurse as deep), the rest clipped.
std::string shown(const nlohmann::json& v) {
  if (v.is_structured()) return std::string("an ") + v.type_name();
  // The replace handler substitutes invalid UTF-8; the default handler would throw.
  return engine::clipped(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The number under `key` if it is one and lies in lo..hi; otherwise logs and leaves `out`.
void readNumber(const nlohmann::json& j, const std::string& file, const char* key, float lo,
                float hi, float& out) {
  if (!j.contains(key)) return;
  const nlohmann::json& v = j[key];
  if (!v.is_number()) {
    engine::log(file + ": /" + key + ": expected a number, got " + shown(v) + "; using " +
                nlohmann::json(out).dump());
    return;
  }
  const double d = v.get<double>();
  // Compared as double before narrowing, so 1e300 is rejected here rather than overflowing a
  // float. Values out of range are dropped, not clamped as in the setters.
  if (!std::isfinite(d) || d < lo || d > hi) {
    std::ostringstream range;
    range << lo << ".." << hi;
    engine::log(file + ": /" + key + ": " + shown(v) + " is outside " + range.str() + "; using " +
                nlohmann::json(out).dump());
    return;
  }
  out = static_cast<float>(d);
}

}  // namespace

std::string PlayerSettings::pathBeside(const std::string& prefsPath) {
  if (prefsPath.empty()) return "";
  const fs::path p(prefsPath);
  // For example, "saves/prefs.dat" gives "saves/prefs.settings.json".
  return (p.parent_path() / (p.stem().string() + ".settings.json")).string();
}

std::unique_ptr<PlayerSettings> PlayerSettings::open(const std::string& path) {
  std::unique_ptr<PlayerSettings> s(new PlayerSettings);
  s->path_ = path;
  // An empty path means settings that live in memory: save() returns early for it too.
  if (path.empty()) return s;
  // Regular files only: a FIFO would block the open forever, and a folder or a device is not a
  // settings file to be kept aside; either leaves the defaults.
  if (engine::examineFile(path).kind == engine::FileKind::Absent) return s;  // first run
  std::string why;
  const std::optional<std::string> text = engine::readRegularFile(path, why);
  if (!text) {
    engine::log(path + ": cannot be read (it " + why + "); using the default settings");
    return s;
  }
  // The false turns exceptions off, so bad JSON comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    const std::string aside = asideName(path);
    std::error_code ec;
    // Moved away because a later save() puts a new file at this path.
    fs::rename(path, aside, ec);
    engine::log(path + ": not a settings file (a JSON object); " +
                (ec ? "could not keep it aside (" + ec.message() + ")" : "kept as " + aside) +
                "; using the default settings");
    return s;
  }
  PlayerSettingsValues& v = s->v_;
  readNumber(j, path, "volume", kMinVolume, kMaxVolume, v.volume);
  readNumber(j, path, "renderScale", kMinRenderScale, kMaxRenderScale, v.renderScale);
  readNumber(j, path, "drawDistance", kMinDrawDistance, kMaxDrawDistance, v.drawDistance);
  if (j.contains("buttonSize")) {
    // Set even when the value below is rejected, so a bad entry gives the default size and not the
    // one in the prefs.
    s->buttonSizeInFile_ = true;
    readNumber(j, path, "buttonSize", kMinButtonSize, kMaxButtonSize, v.buttonSize);
  }
  if (j.contains("vibration")) {
    if (j["vibration"].is_boolean())
      v.vibration = j["vibration"].get<bool>();
    else
      engine::log(path + ": /vibration: expected true or false, got " + shown(j["vibration"]) +
                  "; using " + (v.vibration ? "true" : "false"));
  }
  return s;
}

void PlayerSettings::save() const {
  if (path_.empty()) return;
  const nlohmann::json j = {{"volume", v_.volume},
                            {"renderScale", v_.renderScale},
                            {"drawDistance", v_.drawDistance},
                            {"vibration", v_.vibration},
                            {"buttonSize", v_.buttonSize}};
  // Written beside and renamed over, so a crash mid-write leaves the old file whole.
  const std::string tmp = path_ + ".new";
  {
    // The inner block closes the stream, which flushes it, before the rename below.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << "\n";
    if (!out) {
      engine::log(path_ + ": could not write the settings");
      return;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path_, ec);
  if (ec) engine::log(path_ + ": could not write the settings (" + ec.message() + ")");
}

namespace {
// Returns whether the field changed, which decides if the caller saves. The comparison follows the
// clamp: with a maximum of 1.2 already set, asking for 2 clamps to 1.2 and writes nothing. NaN is
// refused first, since it compares unequal to everything.
bool update(float& field, float value, float lo, float hi) {
  if (std::isnan(value)) return false;
  value = engine::clampf(value, lo, hi);
  if (value == field) return false;
  field = value;
  return true;
}
}  // namespace

void PlayerSettings::setVolume(float volume) {
  if (update(v_.volume, volume, kMinVolume, kMaxVolume)) save();
}

void PlayerSettings::setRenderScale(float scale) {
  if (update(v_.renderScale, scale, kMinRenderScale, kMaxRenderScale)) save();
}

void PlayerSettings::setDrawDistance(float metres) {
  if (update(v_.drawDistance, metres, kMinDrawDistance, kMaxDrawDistance)) save();
}

void PlayerSettings::setVibration(bool on) {
  if (on == v_.vibration) return;
  v_.vibration = on;
  save();
}

void PlayerSettings::setButtonSize(float scale) {
  // Set even if the size stays the same, so a later adoptStoredButtonSize() cannot override the
  // player's choice.
  buttonSizeInFile_ = true;
  if (update(v_.buttonSize, scale, kMinButtonSize, kMaxButtonSize)) save();
}

void PlayerSettings::adoptStoredButtonSize(const engine::Prefs& prefs) {
  if (buttonSizeInFile_ || !prefs.hasKey(keys::DugmeBoyutu)) return;
  const float v = prefs.getFloat(keys::DugmeBoyutu);
  if (!(v >= kMinButtonSize && v <= kMaxButtonSize))
    engine::log(std::string("stored ") + keys::DugmeBoyutu + " " + std::to_string(v) +
                " is outside 1 to 1.2; the controls use " + (v > kMaxButtonSize ? "1.2" : "1"));
  // With limits of 1 and 1.2, a stored 1.5 is cut to 1.2 here, while 0.8 passes through and
  // update() raises it to 1.
  setButtonSize(v > kMaxButtonSize ? kMaxButtonSize : v);
}
