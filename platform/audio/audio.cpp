/*
 * Plays sound clips from scene objects through an OpenAL device, or a silent one that only records
 * what it is told. An AudioSource keeps its own play state and playhead, moved by the frame clock
 * and not read back from the device. Calls during a frame only change that state, mark it dirty or
 * queue one-shots. At the frame's end AudioSystem has each active source push its state and its
 * shots, then lets the device tidy up. Sources share one device per system, and OpenAL buffers are
 * shared between the voices and one-shots that play the same clip.
 */
#include "platform/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#if __has_include(<AL/efx.h>)
#include <AL/efx.h>  // not in the browser's OpenAL, which has no effect sends
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

namespace {

// A context's attributes: `first`, then no effect sends where the library has them. Every
// voice carries state for each send, and a context makes its voices up front; the game plays
// through no effects (most of a megabyte). The browser's OpenAL refuses an attribute it does not
// know, so it is asked for nothing more.
std::vector<ALCint> contextAttributes(std::vector<ALCint> first) {
#ifdef ALC_MAX_AUXILIARY_SENDS
  first.insert(first.end(), {ALC_MAX_AUXILIARY_SENDS, 0});
#endif
  // OpenAL reads attributes as pairs up to a 0, so even an empty list needs this entry.
  first.push_back(0);
  return first;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clips

std::shared_ptr<const AudioClip> AudioClip::make(std::string name, int sampleRate,
                                                 std::vector<float> samples) {
  KV_CHECK(sampleRate >= 8000 && sampleRate <= 192000, "audio clip \"" + name + "\": sample rate " +
                                                           std::to_string(sampleRate) +
                                                           " is outside 8000..192000");
  KV_CHECK(!samples.empty(), "audio clip \"" + name + "\" has no samples");
  // A NaN would pass through the clamp in bufferFor, and rounding it to an integer has no defined
  // result.
  for (size_t i = 0; i < samples.size(); ++i)
    KV_CHECK(std::isfinite(samples[i]),
             "audio clip \"" + name + "\": sample " + std::to_string(i) + " is not finite");
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->samples = std::move(samples);
  return clip;
}

// ---------------------------------------------------------------------------------------------
// Silent device

AudioDevice::Voice SilentDevice::createVoice() {
  const Voice v = next_++;
  voices_.emplace(v, VoiceRecord{});
  return v;
}

void SilentDevice::destroyVoice(Voice voice) {
  voices_.erase(voice);
}

void SilentDevice::setVoice(Voice voice, const VoiceState& state) {
  auto it = voices_.find(voice);
  KV_CHECK(it != voices_.end(), "setVoice on a voice this device does not have");
  it->second.state = state;
  // Counts every push, including one that repeats the state already held.
  ++it->second.pushes;
}

void SilentDevice::playOneShot(Voice voice, const OneShot& shot) {
  auto it = voices_.find(voice);
  KV_CHECK(it != voices_.end(), "playOneShot on a voice this device does not have");
  VoiceRecord& r = it->second;
  // The count keeps growing after the history below starts dropping its oldest entries.
  ++r.oneShotCount;
  // Headless runs can go on for hours; only the recent history is worth keeping.
  if (r.oneShots.size() == kHistory) r.oneShots.erase(r.oneShots.begin());
  r.oneShots.push_back(shot);
}

const SilentDevice::VoiceRecord* SilentDevice::voice(Voice voice) const {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------
// OpenAL device

struct OpenALDevice::Impl {
  // What was last pushed to one source. setVoice compares against it to notice a new clip or a
  // restart; until pushed is set, the first push counts as a new clip.
  struct VoiceSlot {
    ALuint source = 0;
    VoiceState last;
    bool pushed = false;
  };
  // One source of the pool that one-shots share. An empty clip marks the slot as free, and the
  // smallest order is the shot that started first.
  struct ShotSlot {
    ALuint source = 0;
    std::shared_ptr<const AudioClip> clip;  // held while it may still play
    uint64_t order = 0;
  };
  // The weak pointer does not keep the clip alive, so endFrame can tell when its last holder has
  // let go.
  struct Buffer {
    std::weak_ptr<const AudioClip> clip;
    ALuint buffer = 0;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int maxShots = 16;
  std::unordered_map<Voice, VoiceSlot> voices;
  Voice next = 1;
  std::vector<ShotSlot> shots;
  uint64_t shotOrder = 0;
  std::unordered_map<const AudioClip*, Buffer> buffers;
  int errors = 0;
  // Codes already logged: an error that recurs every frame raises the count each time but is
  // logged once.
  std::set<ALenum> reported;

  // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
  // source. The context goes before its device. Either may be null when open() gave up halfway.
  ~Impl() {
    if (context) {
      alcMakeContextCurrent(context);
      for (auto& [id, v] : voices) alDeleteSources(1, &v.source);
      for (auto& s : shots) alDeleteSources(1, &s.source);
      for (auto& [key, b] : buffers) alDeleteBuffers(1, &b.buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  // Several devices may live in one process (tests do that); OpenAL has one current context.
  void makeCurrent() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  // Reading the error also clears it, so what is found here arose since the last check and is
  // logged under this call's name.
  void check(const char* where) {
    const ALenum e = alGetError();
    if (e == AL_NO_ERROR) return;
    ++errors;
    if (reported.insert(e).second) {
      char line[96];
      std::snprintf(line, sizeof line, "audio: OpenAL error 0x%x in %s", static_cast<unsigned>(e),
                    where);
      log(line);
    }
  }

  static ALuint newSource() {
    ALuint s = 0;
    alGenSources(1, &s);
    // Flat 2D sound: the source sits on the listener and never fades with distance.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    return s;
  }

  // Returns the clip's buffer, uploading it on first use. The map is keyed by address, so a hit
  // counts only if the weak pointer still leads to this very clip.
  ALuint bufferFor(const std::shared_ptr<const AudioClip>& clip) {
    auto it = buffers.find(clip.get());
    if (it != buffers.end()) {
      if (it->second.clip.lock() == clip) return it->second.buffer;
      // A dead clip's address was reused; nothing plays the old buffer any more.
      alDeleteBuffers(1, &it->second.buffer);
      buffers.erase(it);
    }
    // Samples beyond -1..1 are clipped before scaling: 1.5 becomes 32767, 0.5 becomes 16384 and -1
    // becomes -32767.
    std::vector<int16_t> pcm(clip->samples.size());
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] =
          static_cast<int16_t>(std::lround(std::clamp(clip->samples[i], -1.0f, 1.0f) * 32767.0f));
    Buffer b;
    b.clip = clip;
    alGenBuffers(1, &b.buffer);
    alBufferData(b.buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2),
                 clip->sampleRate);
    check("uploading a clip");
    buffers.emplace(clip.get(), b);
    return b.buffer;
  }

  static ALint sourceState(ALuint s) {
    // If the query fails, the source reads as one that has not been played.
    ALint st = AL_INITIAL;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    return st;
  }
};

// Each failure returns nullptr with the reason in why, and the half-built Impl closes whatever it
// had opened.
std::unique_ptr<OpenALDevice> OpenALDevice::open(const AudioSettings& settings, std::string* why) {
  auto fail = [&](std::string reason) -> std::unique_ptr<OpenALDevice> {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->loopback = settings.loopback;
  impl->maxShots = settings.oneShotVoices;
  // A null name asks OpenAL for its default device.
  const char* name = settings.deviceName.empty() ? nullptr : settings.deviceName.c_str();
  if (settings.loopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      return fail("the OpenAL loopback extension is missing");
    impl->device = alcLoopbackOpenDeviceSOFT(name);
    if (!impl->device) return fail("the loopback output could not be opened");
    if (!alcIsRenderFormatSupportedSOFT(impl->device, settings.loopbackRate, ALC_STEREO_SOFT,
                                        ALC_FLOAT_SOFT))
      return fail("the loopback output does not render stereo floats at " +
                  std::to_string(settings.loopbackRate) + " Hz");
    const std::vector<ALCint> attrs =
        contextAttributes({ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                           ALC_FLOAT_SOFT, ALC_FREQUENCY, settings.loopbackRate});
    impl->context = alcCreateContext(impl->device, attrs.data());
  } else {
    impl->device = alcOpenDevice(name);
    if (!impl->device)
      return fail(name ? "the output device \"" + settings.deviceName + "\" could not be opened"
                       : std::string("no output device could be opened"));
    const std::vector<ALCint> attrs = contextAttributes({});
    impl->context = alcCreateContext(impl->device, attrs.data());
  }
  if (!impl->context) return fail("the output device refused a mixing context");
  impl->makeCurrent();
  alGetError();  // start from a clean slate
  return std::unique_ptr<OpenALDevice>(new OpenALDevice(std::move(impl)));
}

OpenALDevice::OpenALDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenALDevice::~OpenALDevice() = default;

AudioDevice::Voice OpenALDevice::createVoice() {
  impl_->makeCurrent();
  // Ids start at 1 and are not handed out again after a voice is destroyed; AudioSource uses 0 to
  // mean that it has no voice yet.
  const Voice v = impl_->next++;
  impl_->voices[v].source = Impl::newSource();
  impl_->check("creating a source");
  return v;
}

void OpenALDevice::destroyVoice(Voice voice) {
  impl_->makeCurrent();
  auto it = impl_->voices.find(voice);
  if (it == impl_->voices.end()) return;
  alDeleteSources(1, &it->second.source);
  impl_->voices.erase(it);
  impl_->check("deleting a source");
}

void AudioDevice::setMasterGain(float gain) {
  // NaN is caught first because clamp would return it unchanged, and it would never compare equal
  // to the stored gain.
  gain = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
  if (gain == masterGain_) return;
  masterGain_ = gain;
  applyMasterGain(outputGain());
}

// masterGain_ is left alone, so a gain set while muted still counts once the sound is back.
void AudioDevice::setMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  applyMasterGain(outputGain());
}

void OpenALDevice::applyMasterGain(float gain) {
  impl_->makeCurrent();
  alListenerf(AL_GAIN, gain);
  impl_->check("setting the master gain");
}

void OpenALDevice::setVoice(Voice voice, const VoiceState& state) {
  impl_->makeCurrent();
  auto it = impl_->voices.find(voice);
  KV_CHECK(it != impl_->voices.end(), "setVoice on a voice this device does not have");
  Impl::VoiceSlot& v = it->second;
  const ALuint s = v.source;

  // OpenAL does not let the buffer of a playing or paused source be replaced, so a changed clip
  // stops the source first.
  const bool clipChanged = !v.pushed || v.last.clip != state.clip;
  if (clipChanged) {
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, state.clip ? static_cast<ALint>(impl_->bufferFor(state.clip)) : 0);
  }
  alSourcef(s, AL_GAIN, state.volume);
  alSourcei(s, AL_LOOPING, state.loop ? AL_TRUE : AL_FALSE);
  // OpenAL refuses pitch <= 0; a frozen source keeps its last positive pitch and is paused.
  const bool frozen = !(state.pitch > 0.0f);
  if (!frozen) alSourcef(s, AL_PITCH, state.pitch);

  // A new starts value means play() began the clip again. If the clip had run out, the source is
  // AL_STOPPED, which no branch below would start; rewinding makes it AL_INITIAL, so it plays. A
  // source still playing goes back to the clip's start the same way.
  if (state.clip && (clipChanged || !v.pushed || v.last.starts != state.starts) &&
      state.state != PlayState::Stopped)
    alSourceRewind(s);  // back to the initial state at the clip's start

  // Read after the stop and rewind above, since the branches act on the state those leave behind.
  const ALint now = Impl::sourceState(s);
  if (!state.clip || state.state == PlayState::Stopped) {
    if (now == AL_PLAYING || now == AL_PAUSED) alSourceStop(s);
  } else if (state.state == PlayState::Paused || frozen) {
    // A source that has not begun stays AL_INITIAL here, so a later resume starts it from the
    // beginning.
    if (now == AL_PLAYING) alSourcePause(s);
  } else if (now == AL_INITIAL || now == AL_PAUSED) {
    // A clip that ran out by itself (AL_STOPPED) stays stopped until the game restarts it.
    alSourcePlay(s);
  }
  v.last = state;
  v.pushed = true;
  impl_->check("updating a source");
}

// The voice must exist, but the shot plays on a pooled source. Stopping or destroying the voice
// therefore does not cut it short, and the voice's pitch does not affect it.
void OpenALDevice::playOneShot(Voice voice, const OneShot& shot) {
  KV_CHECK(shot.clip != nullptr, "a one-shot without a clip");
  KV_CHECK(impl_->voices.count(voice) != 0, "playOneShot on a voice this device does not have");
  impl_->makeCurrent();
  Impl::ShotSlot* slot = nullptr;
  for (auto& s : impl_->shots)
    if (!s.clip) {
      slot = &s;
      break;
    }
  // The pool grows only when all its slots are busy, up to maxShots; after that a playing shot is
  // cut off.
  if (!slot && static_cast<int>(impl_->shots.size()) < impl_->maxShots) {
    impl_->shots.push_back({Impl::newSource(), nullptr, 0});
    slot = &impl_->shots.back();
  }
  if (!slot) {
    // Every voice busy: the sound that started first has been heard the longest.
    slot = &*std::min_element(impl_->shots.begin(), impl_->shots.end(),
                              [](const auto& a, const auto& b) { return a.order < b.order; });
    alSourceStop(slot->source);
  }
  alSourcei(slot->source, AL_BUFFER, static_cast<ALint>(impl_->bufferFor(shot.clip)));
  alSourcef(slot->source, AL_GAIN, shot.volume);
  alSourcef(slot->source, AL_PITCH, 1.0f);
  alSourcei(slot->source, AL_LOOPING, AL_FALSE);
  alSourcePlay(slot->source);
  // Holding the clip keeps its buffer from being deleted in endFrame while the shot plays.
  slot->clip = shot.clip;
  slot->order = ++impl_->shotOrder;
  impl_->check("starting a one-shot");
}

void OpenALDevice::endFrame() {
  impl_->makeCurrent();
  // Finished shots are cleared before the buffers are looked at. Detaching the buffer and dropping
  // the clip here lets a clip held only by its shot lose its buffer in this same call.
  for (auto& s : impl_->shots) {
    if (s.clip && Impl::sourceState(s.source) == AL_STOPPED) {
      alSourcei(s.source, AL_BUFFER, 0);
      s.clip.reset();
    }
  }
  // Buffers of clips nobody holds any more: scenes make fresh clips on every load.
  for (auto it = impl_->buffers.begin(); it != impl_->buffers.end();) {
    if (it->second.clip.expired()) {
      alDeleteBuffers(1, &it->second.buffer);
      it = impl_->buffers.erase(it);
    } else {
      ++it;
    }
  }
  impl_->check("frame housekeeping");
}

bool OpenALDevice::renderLoopback(std::span<float> out) {
  if (!impl_->loopback) return false;
  impl_->makeCurrent();
  // The count is in stereo frames, not floats: 960 floats ask for 480 frames. The context must
  // have been opened for loopback, hence the early return.
  alcRenderSamplesSOFT(impl_->device, out.data(), static_cast<ALCsizei>(out.size() / 2));
  return true;
}

int OpenALDevice::errorCount() const {
  return impl_->errors;
}

// Does not return null: settings out of range or a device that will not open are logged, and a
// SilentDevice takes over.
std::unique_ptr<AudioDevice> openAudioDevice(const AudioSettings& settings) {
  std::string why;
  if (settings.oneShotVoices < 1 || settings.oneShotVoices > 256)
    why = "oneShotVoices " + std::to_string(settings.oneShotVoices) + " is outside 1..256";
  else if (settings.loopback && (settings.loopbackRate < 8000 || settings.loopbackRate > 192000))
    why = "loopbackRate " + std::to_string(settings.loopbackRate) + " is outside 8000..192000";
  else if (auto device = OpenALDevice::open(settings, &why))
    return device;
  log("audio: " + why + "; running silent");
  return std::make_unique<SilentDevice>();
}

// ---------------------------------------------------------------------------------------------
// Sources

AudioSource::~AudioSource() {
  if (system_) system_->remove(*this);
  if (device_ && voice_) device_->destroyVoice(voice_);
}

void AudioSource::setClip(std::shared_ptr<const AudioClip> clip) {
  // Setting the same clip again must not interrupt it; a different one stops the source and
  // rewinds the playhead.
  if (clip == clip_) return;
  clip_ = std::move(clip);
  state_ = PlayState::Stopped;
  playhead_ = 0.0f;
  markDirty();
}

void AudioSource::setVolume(float volume) {
  const float v = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;  // NaN lands on 0 too
  if (v == volume_) return;
  volume_ = v;
  markDirty();
}

void AudioSource::setPitch(float pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  markDirty();
}

void AudioSource::setLoop(bool loop) {
  if (loop == loop_) return;
  loop_ = loop;
  markDirty();
}

// Resumes a paused source where it was; otherwise starts from the beginning, even if already
// playing. A stop() and play() within one frame leave the pushed state at Playing both times, so
// the raised starts_ is what tells the device to restart.
void AudioSource::play() {
  KV_CHECK(clip_ != nullptr,
           "play() on the audio source of \"" + object().path() + "\" without a clip");
  if (state_ == PlayState::Paused) {
    state_ = PlayState::Playing;
  } else {
    state_ = PlayState::Playing;
    playhead_ = 0.0f;
    ++starts_;
  }
  heldThisFrame_ = true;
  markDirty();
}

void AudioSource::pause() {
  if (state_ != PlayState::Playing) return;
  state_ = PlayState::Paused;
  markDirty();
}

void AudioSource::stop() {
  if (state_ == PlayState::Stopped) return;
  state_ = PlayState::Stopped;
  playhead_ = 0.0f;
  markDirty();
}

void AudioSource::playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
  KV_CHECK(clip != nullptr,
           "playOneShot on the audio source of \"" + object().path() + "\" without a clip");
  if (!system_) return;  // an inactive source is not heard, now or later
  // The volume is fixed at the moment of the call, so a later setVolume does not change this shot.
  // A negative or NaN scale gives 0, while a scale above 1 is kept: volume 0.5 scaled by 3 is 1.5.
  OneShot shot{std::move(clip), volume_ * (volumeScale > 0.0f ? volumeScale : 0.0f)};
  ++oneShotCount_;
  lastOneShot_ = shot;
  pendingShots_.push_back(std::move(shot));
}

void AudioSource::onActivate() {
  system_ = &scene().system<AudioSystem>();
  system_->add(*this);
  markDirty();
}

// The voice itself is kept for the next activation; only its sound ends. One-shots queued but not
// yet sent are dropped.
void AudioSource::onDeactivate() {
  stop();
  pendingShots_.clear();
  // Nothing pushes an inactive source, so it has to fall silent now.
  if (device_ && voice_ && dirty_) {
    device_->setVoice(voice_, {clip_, volume_, pitch_, loop_, state_, starts_});
    dirty_ = false;
  }
  if (system_) system_->remove(*this);
  system_ = nullptr;
}

void AudioSource::endFrame(AudioDevice& device, float dt) {
  // The voice is made at the first frame end the source lives through, and marking it dirty sends
  // its whole state at once.
  if (!voice_) {
    device_ = &device;
    voice_ = device.createVoice();
    dirty_ = true;
  }
  // A source started during this frame is heard from the frame's end; it has played nothing yet.
  if (state_ == PlayState::Playing && !heldThisFrame_ && clip_ && pitch_ > 0.0f && dt > 0.0f) {
    // The playhead counts clip seconds: a frame of 0.5 s at pitch 2 moves it by 1.
    playhead_ += dt * pitch_;
    const float length = clip_->duration();
    if (playhead_ >= length) {
      if (loop_) {
        // The remainder copes with a frame longer than several passes: in a clip of 2 s, a
        // playhead at 4.5 wraps to 0.5.
        playhead_ = std::fmod(playhead_, length);
      } else {
        state_ = PlayState::Stopped;
        playhead_ = 0.0f;
        dirty_ = true;
      }
    }
  }
  // Cleared only after the playhead step, so a source started this frame begins to advance with
  // the next one.
  heldThisFrame_ = false;
  if (dirty_) {
    device.setVoice(voice_, {clip_, volume_, pitch_, loop_, state_, starts_});
    dirty_ = false;
  }
  for (const OneShot& shot : pendingShots_) device.playOneShot(voice_, shot);
  pendingShots_.clear();
}

AudioSystem::AudioSystem(Scene& scene) : scene_(&scene) {
  // Without an audio device among the engine's services, the system makes a silent one, so sources
  // can rely on having a device.
  device_ = scene.engine().findService<AudioDevice>();
  if (!device_) {
    ownDevice_ = std::make_unique<SilentDevice>();
    device_ = ownDevice_.get();
  }
}

AudioSystem::~AudioSystem() {
  // Sources still registered forget the system, so their destructors do not call remove() on one
  // that is gone.
  for (AudioSource* s : sources_) s->system_ = nullptr;
}

void AudioSystem::add(AudioSource& source) {
  sources_.push_back(&source);
}

void AudioSystem::remove(AudioSource& source) {
  auto it = std::find(sources_.begin(), sources_.end(), &source);
  if (it != sources_.end()) sources_.erase(it);  // keep the order: one-shot stealing depends on it
}

void AudioSystem::endFrame() {
  const float dt = scene_->engine().clock().deltaTime;
  for (AudioSource* s : sources_) s->endFrame(*device_, dt);
  // Runs after the sources have pushed, so the device tidies up with this frame's states and shots
  // already in place.
  device_->endFrame();
}

}  // namespace engine
