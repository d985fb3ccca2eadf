#pragma once
// Sound: clips made by code, audio sources on scene objects, and the output device behind them.
//
// A source is a component. Its setters only record what the game wants; once per frame, after
// every behaviour has had its say (the scene's endFrame), the sources that changed push their
// state to the engine's AudioDevice. So a pitch written every physics step costs one device
// update per frame, and a play/stop/play inside one frame reaches the device as one restart.
//
// Sources are 2D: no position, no distance attenuation, no listener.
// Playback time follows game time (frame durations), so headless runs are repeatable: a clip
// that does not loop stops after duration / pitch seconds of game time, on every device.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/scene.h"

namespace engine {

// Mono PCM made by code. Immutable once made; share it as shared_ptr<const AudioClip>.
struct AudioClip {
  std::string name;            // for logs and tests
  int sampleRate = 44100;      // samples per second
  std::vector<float> samples;  // mono, nominally -1..1

  // Length in seconds.
  float duration() const {
    return static_cast<float>(samples.size()) / static_cast<float>(sampleRate);
  }
  // Checks the clip (8000..192000 Hz, at least one sample, every sample finite) and shares it.
  // A bad clip is a broken promise: clips come from our own code.
  static std::shared_ptr<const AudioClip> make(std::string name, int sampleRate,
                                               std::vector<float> samples);
};

enum class PlayState { Stopped, Playing, Paused };

// A source's state as the device receives it.
struct VoiceState {
  std::shared_ptr<const AudioClip> clip;  // nullptr: nothing to play
  float volume = 1.0f;                    // 0..1
  float pitch = 1.0f;                     // playback speed; <= 0 freezes the output silently
  bool loop = false;
  PlayState state = PlayState::Stopped;
  // Goes up by one every time the source (re)starts its clip from the beginning; a device that
  // sees it change restarts, even when the state was Playing before and after.
  uint32_t starts = 0;
};

// A clip played once on top of a source, at volume (source volume x scale) and pitch 1.
struct OneShot {
  std::shared_ptr<const AudioClip> clip;
  float volume = 1.0f;  // the volume heard, already scaled; >= 0
};

// The output behind every source: engine.provide<AudioDevice>(...) before loading a scene.
// A scene without one plays on a private SilentDevice.
class AudioDevice {
 public:
  using Voice = uint32_t;  // a device's handle of one source; 0 is never used
  virtual ~AudioDevice() = default;

  // A new voice, stopped and without a clip. Lives until destroyVoice.
  virtual Voice createVoice() = 0;
  virtual void destroyVoice(Voice voice) = 0;
  // The source's whole state; called once per frame at most, and only when something changed.
  virtual void setVoice(Voice voice, const VoiceState& state) = 0;
  // Starts one clip on top of the voice, whatever the voice's own state.
  virtual void playOneShot(Voice voice, const OneShot& shot) = 0;
  // Once per frame after the pushes: housekeeping (finished one-shots, unused buffers).
  virtual void endFrame() {}
  // True when sound can reach a speaker (or a loopback render).
  virtual bool audible() const = 0;

  // Gain over everything the device plays, 0..1 (clamped; NaN counts as 0): the player's
  // volume. Starts at 1.
  void setMasterGain(float gain);
  float masterGain() const { return masterGain_; }
  // Silences the whole output while on, whatever the master gain (an ad covering the screen
  // does that); the master gain is kept and heard again once off.
  void setMuted(bool muted);
  bool muted() const { return muted_; }
  // The gain the output plays at: 0 while muted, else the master gain.
  float outputGain() const { return muted_ ? 0.0f : masterGain_; }

 protected:
  // Applies a new output gain (outputGain()) to everything the device plays.
  virtual void applyMasterGain(float /*gain*/) {}

 private:
  float masterGain_ = 1.0f;
  bool muted_ = false;
};

// No output. Keeps what every voice was told, so tests can read exactly what reached a device.
class SilentDevice : public AudioDevice {
 public:
  struct VoiceRecord {
    VoiceState state;               // the last state pushed
    int pushes = 0;                 // setVoice calls so far
    int oneShotCount = 0;           // one-shots started, all of them
    std::vector<OneShot> oneShots;  // the most recent ones, oldest first, at most kHistory
  };
  static constexpr size_t kHistory = 32;

  Voice createVoice() override;
  void destroyVoice(Voice voice) override;
  void setVoice(Voice voice, const VoiceState& state) override;
  void playOneShot(Voice voice, const OneShot& shot) override;
  bool audible() const override { return false; }

  // The record of a live voice, or nullptr. Valid until that voice is destroyed.
  const VoiceRecord* voice(Voice voice) const;
  // Voices alive now.
  int voiceCount() const { return static_cast<int>(voices_.size()); }

 private:
  std::unordered_map<Voice, VoiceRecord> voices_;
  Voice next_ = 1;
};

struct AudioSettings {
  std::string deviceName;    // empty: the system's default output
  int oneShotVoices = 16;    // voices shared by every source's one-shots, 1..256; the oldest is
                             // cut when all are busy
  bool loopback = false;     // render into memory with renderLoopback() instead of a speaker
  int loopbackRate = 44100;  // output samples per second of the loopback render, 8000..192000
};

// Plays through OpenAL Soft.
class OpenALDevice : public AudioDevice {
 public:
  // Opens the device named in the settings. On failure returns nullptr and, when `why` is given,
  // a short reason there; logs nothing (openAudioDevice does).
  static std::unique_ptr<OpenALDevice> open(const AudioSettings& settings,
                                            std::string* why = nullptr);
  ~OpenALDevice() override;
  OpenALDevice(const OpenALDevice&) = delete;
  OpenALDevice& operator=(const OpenALDevice&) = delete;

  Voice createVoice() override;
  void destroyVoice(Voice voice) override;
  void setVoice(Voice voice, const VoiceState& state) override;
  void playOneShot(Voice voice, const OneShot& shot) override;
  void endFrame() override;
  bool audible() const override { return true; }
  void applyMasterGain(float gain) override;

  // Loopback devices only: mixes the next out.size() / 2 frames of interleaved stereo floats.
  // Returns false (and leaves `out` alone) on a device that is not a loopback one.
  bool renderLoopback(std::span<float> out);
  // OpenAL errors seen so far (each is also logged once per kind); tests expect 0.
  int errorCount() const;

 private:
  struct Impl;
  explicit OpenALDevice(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The game's device: OpenAL when an output opens, else a SilentDevice after exactly one log line
// "audio: <reason>; running silent". Bad settings are refused the same way.
std::unique_ptr<AudioDevice> openAudioDevice(const AudioSettings& settings = {});

class AudioSystem;

// A sound emitter on an object; add it at run time with addComponent<AudioSource>().
//
// play(): from Stopped starts the clip at its beginning, from Paused resumes, while Playing
// restarts. pause() holds a playing source; stop() rewinds. While the object is inactive the
// source is silent: deactivation stops it, one-shots asked for meanwhile are dropped, and the
// recorded state (play included) is heard once the object is active again.
class AudioSource : public Component {
 public:
  AudioSource() = default;
  ~AudioSource() override;

  // The clip the source plays; setting a different one stops the source. May be nullptr.
  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
  void setClip(std::shared_ptr<const AudioClip> clip);
  // 0..1; values outside are clamped, NaN reads as 0.
  float volume() const { return volume_; }
  void setVolume(float volume);
  // Playback speed, kept exactly as set. Output is frozen (silent, position kept) while it is
  // <= 0 or NaN; the state stays Playing and resumes when the pitch rises again.
  float pitch() const { return pitch_; }
  void setPitch(float pitch);
  bool loop() const { return loop_; }
  void setLoop(bool loop);

  // Needs a clip: play() without one is a broken promise.
  void play();
  void pause();
  void stop();
  PlayState state() const { return state_; }
  // True while Playing, also at pitch 0.
  bool isPlaying() const { return state_ == PlayState::Playing; }
  // Seconds into the clip, in game time at the source's pitch.
  float playhead() const { return playhead_; }
  // How many times the clip started from its beginning (every play() from Stopped or Playing).
  uint32_t startCount() const { return starts_; }

  // Plays `clip` once on top of whatever this source does, at volume() x volumeScale (a negative
  // scale counts as 0) and pitch 1; pause() and stop() do not cut it. A null clip is a broken
  // promise.
  void playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);
  // One-shots started since the source was made (dropped ones while inactive not counted).
  int oneShotCount() const { return oneShotCount_; }
  // The most recent one-shot started (volume is the heard one, already scaled); empty clip
  // when there was none.
  const OneShot& lastOneShot() const { return lastOneShot_; }
  // This source's voice on its device; 0 until the end of its first active frame.
  AudioDevice::Voice voice() const { return voice_; }

  void onActivate() override;
  void onDeactivate() override;

 private:
  friend class AudioSystem;
  // Advances the playhead by `dt` seconds of game time and pushes any change to the device.
  void endFrame(AudioDevice& device, float dt);
  void markDirty() { dirty_ = true; }

  std::shared_ptr<const AudioClip> clip_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  PlayState state_ = PlayState::Stopped;
  float playhead_ = 0.0f;
  uint32_t starts_ = 0;
  int oneShotCount_ = 0;
  OneShot lastOneShot_;
  std::vector<OneShot> pendingShots_;  // asked for this frame, pushed at its end
  bool dirty_ = true;
  bool heldThisFrame_ = false;     // (re)started or resumed during this frame: not heard yet
  AudioSystem* system_ = nullptr;  // set while registered (active)
  AudioDevice* device_ = nullptr;  // the device that holds voice_
  AudioDevice::Voice voice_ = 0;
};

// The per-scene system that pushes sources to the device at the end of every frame.
class AudioSystem : public SceneSystem {
 public:
  explicit AudioSystem(Scene& scene);
  ~AudioSystem() override;
  // The device sources of this scene play on: the engine's AudioDevice at the time the system
  // was made, else a private SilentDevice. Valid as long as the scene.
  AudioDevice& device() { return *device_; }
  void endFrame() override;

 private:
  friend class AudioSource;
  void add(AudioSource& source);
  void remove(AudioSource& source);

  Scene* scene_;
  std::unique_ptr<SilentDevice> ownDevice_;
  AudioDevice* device_;
  std::vector<AudioSource*> sources_;
};

}  // namespace engine
