#pragma once
// The player's own settings from the main menu's settings panel: master volume, image quality
// (render resolution scale), drawing distance, vibration and the drive controls' size. They live in a file of their own
// next to the stored preferences ("prefs.settings.json" beside "prefs.sqlite"), not in them: the preferences hold
// the game's state, this file how the player likes the device to behave.
//
// An engine-wide service (engine.provide<PlayerSettings>): the menu changes it, the host applies
// it to the sound device, the renderer and the crash rumble. Every change is written at once.

#include <memory>
#include <string>

namespace engine {
class Prefs;
}

struct PlayerSettingsValues {
  float volume = 1.0f;           // master volume, 0..1
  float renderScale = 0.6f;      // share of the window's resolution the 3D view is drawn at
  float drawDistance = 1000.0f;  // metres to the far plane, at most the camera's own
  bool vibration = true;         // a connected controller rumbles on a crash
  float buttonSize = 1.0f;       // the drive controls' size, 1 to 1.2 (large thumbs)
};

class PlayerSettings {
 public:
  static constexpr float kMinVolume = 0.0f, kMaxVolume = 1.0f;
  static constexpr float kMinRenderScale = 0.5f, kMaxRenderScale = 1.0f;
  static constexpr float kMinDrawDistance = 150.0f, kMaxDrawDistance = 1000.0f;
  static constexpr float kMinButtonSize = 1.0f, kMaxButtonSize = 1.2f;

  // Reads `path` ("" keeps the settings in memory only). A missing file gives the defaults
  // without a word. A file that is not a JSON object is kept aside under a new name
  // ("prefs.settings.json.broken-1", ...) with one log line, and the defaults are used. A bad value
  // (wrong type, out of range) is logged with the file, the key and the value, and that setting
  // keeps its default; the other settings are still read.
  static std::unique_ptr<PlayerSettings> open(const std::string& path);
  // The settings file beside a preferences file: the same folder and name with the extension
  // replaced by ".settings.json"; "" for "".
  static std::string pathBeside(const std::string& prefsPath);

  const PlayerSettingsValues& values() const { return v_; }
  const std::string& path() const { return path_; }

  // Each setter clamps to the setting's range (a NaN is ignored) and writes the file when the
  // value changed. A file that cannot be written is logged once per failure; the value still
  // holds for this run.
  void setVolume(float volume);
  void setRenderScale(float scale);
  void setDrawDistance(float metres);
  void setVibration(bool on);
  void setButtonSize(float scale);

  // Earlier versions kept the controls' size as the preference "DugmeBoyutu". When this file
  // does not hold a size yet, one stored there is taken over (held to 1..1.2) and written here;
  // the preference itself is left as it was.
  void adoptStoredButtonSize(const engine::Prefs& prefs);

 private:
  PlayerSettings() = default;
  void save() const;
  std::string path_;
  PlayerSettingsValues v_;
  bool buttonSizeInFile_ = false;  // the file named a size of its own (or one was set since)
};
