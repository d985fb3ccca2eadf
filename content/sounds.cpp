#include "content/sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "platform/core/random.h"

namespace content {

namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

using Samples = std::vector<float>;

int count(float seconds) {
  return static_cast<int>(std::lround(seconds * kRate));
}
float timeOf(int i) {
  return static_cast<float>(i) / kRate;
}

// Coefficient of a one-pole low-pass at `hz`.
float onePole(float hz) {
  return 1.0f - std::exp(-kTwoPi * hz / kRate);
}

// White noise, a fixed seed per clip so every run makes the same clip.
Samples noise(int n, uint64_t seed) {
  engine::Random r(seed);
  Samples s(static_cast<size_t>(n));
  for (float& x : s) x = r.range(-1.0f, 1.0f);
  return s;
}

Samples lowPass(Samples s, float hz) {
  const float a = onePole(hz);
  float y = 0.0f;
  for (float& x : s) x = y += a * (x - y);
  return s;
}

Samples highPass(Samples s, float hz) {
  const float a = onePole(hz);
  float y = 0.0f;
  for (float& x : s) {
    y += a * (x - y);
    x -= y;
  }
  return s;
}

Samples bandPass(Samples s, float lowHz, float highHz) {
  return lowPass(highPass(std::move(s), lowHz), highHz);
}

// Noise that loops: `make(n)` draws n samples of a continuous signal; the first `fade` samples
// are blended with the ones that follow the loop's end, so the end runs straight into the start.
Samples loopable(int length, int fade, const std::function<Samples(int)>& make) {
  Samples raw = make(length + fade);
  Samples out(raw.begin(), raw.begin() + length);
  for (int i = 0; i < fade; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(fade);
    out[static_cast<size_t>(i)] =
        raw[static_cast<size_t>(i)] * w + raw[static_cast<size_t>(i + length)] * (1.0f - w);
  }
  return out;
}

// Short ramps at both ends, so a one-shot neither starts nor stops with a click.
void fadeEnds(Samples& s, float inSeconds = 0.003f, float outSeconds = 0.015f) {
  const int in = std::min(count(inSeconds), static_cast<int>(s.size()) / 2);
  const int out = std::min(count(outSeconds), static_cast<int>(s.size()) / 2);
  for (int i = 0; i < in; ++i) s[static_cast<size_t>(i)] *= static_cast<float>(i) / in;
  for (int i = 0; i < out; ++i)
    s[s.size() - 1 - static_cast<size_t>(i)] *= static_cast<float>(i) / out;
}

Clip finish(const char* name, Samples s, float peak) {
  float top = 0.0f;
  for (float x : s) top = std::max(top, std::abs(x));
  if (top > 0.0f)
    for (float& x : s) x *= peak / top;
  return engine::AudioClip::make(name, kRate, std::move(s));
}

// A decaying sine "ping" added into `s` at `start` seconds.
void addPing(Samples& s, float start, float hz, float decay, float gain) {
  const int from = count(start);
  for (int i = from; i < static_cast<int>(s.size()); ++i) {
    const float t = timeOf(i - from);
    const float attack = std::min(1.0f, t / 0.002f);
    s[static_cast<size_t>(i)] +=
        gain * attack * std::exp(-t / decay) *
        (std::sin(kTwoPi * hz * t) + 0.3f * std::sin(kTwoPi * 2.0f * hz * t));
  }
}

// --- The clips. Loop lengths are whole seconds (or whole periods) so their tones repeat exactly.

Clip engineHum() {
  // A six-cylinder diesel at idle: 40 Hz firing with its harmonics, a 10 Hz throb on top.
  const int n = count(1.0f);
  Samples rumble = loopable(n, count(0.1f), [](int m) { return lowPass(noise(m, 11), 300.0f); });
  Samples s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    float v = 0.0f;
    for (int h = 1; h <= 6; ++h)
      v += std::sin(kTwoPi * 40.0f * h * t + 0.7f * h) / static_cast<float>(h);
    const float throb = 0.75f + 0.25f * std::sin(kTwoPi * 10.0f * t);
    s[static_cast<size_t>(i)] = throb * v + 1.5f * rumble[static_cast<size_t>(i)];
  }
  return finish("busEngine", std::move(s), 0.7f);
}

Clip rolling() {
  // Tyres on asphalt: dark noise with a slow wander in level.
  const int n = count(2.0f);
  Samples road = loopable(n, count(0.2f),
                          [](int m) { return lowPass(highPass(noise(m, 12), 60.0f), 500.0f); });
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    road[static_cast<size_t>(i)] *=
        0.8f + 0.2f * std::sin(kTwoPi * 1.0f * t) + 0.1f * std::sin(kTwoPi * 3.0f * t);
    road[static_cast<size_t>(i)] += 0.05f * std::sin(kTwoPi * 25.0f * t);
  }
  return finish("busSound", std::move(road), 0.6f);
}

Clip horn() {
  // Two reeds a minor third apart, rich in odd harmonics like an air horn.
  const int n = count(1.0f);
  Samples s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    float v = 0.0f;
    for (int h = 1; h <= 7; h += 2) {
      v += std::sin(kTwoPi * 370.0f * h * t) / static_cast<float>(h);
      v += std::sin(kTwoPi * 440.0f * h * t) / static_cast<float>(h);
    }
    s[static_cast<size_t>(i)] = std::tanh(1.5f * v);
  }
  return finish("busHorn", std::move(s), 0.7f);
}

Clip door() {
  // Compressed air rushing out, then the door leaves hitting their stops.
  const int n = count(1.2f);
  Samples hiss = highPass(noise(n, 13), 1500.0f);
  Samples thunkNoise = lowPass(noise(n, 14), 400.0f);
  Samples s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    const float hissEnv = std::min(1.0f, t / 0.03f) * std::exp(-t / 0.35f);
    float v = 0.6f * hissEnv * hiss[static_cast<size_t>(i)];
    if (t >= 0.85f) {
      const float u = t - 0.85f;
      v += std::exp(-u / 0.06f) *
           (0.9f * std::sin(kTwoPi * 70.0f * u) + 1.5f * thunkNoise[static_cast<size_t>(i)]);
    }
    s[static_cast<size_t>(i)] = v;
  }
  fadeEnds(s);
  return finish("busDoor", std::move(s), 0.8f);
}

Clip indicator() {
  // Relay tick on, tock off, once per second like the lamps' blink.
  Samples s(static_cast<size_t>(count(1.0f)), 0.0f);
  Samples click = bandPass(noise(count(1.0f), 15), 1200.0f, 5000.0f);
  auto addClick = [&](float start, float gain, float hz) {
    const int from = count(start);
    for (int i = from; i < from + count(0.03f); ++i) {
      const float t = timeOf(i - from);
      const float env = std::min(1.0f, t / 0.0005f) * std::exp(-t / 0.004f);
      s[static_cast<size_t>(i)] +=
          gain * env * (click[static_cast<size_t>(i)] + std::sin(kTwoPi * hz * t));
    }
  };
  addClick(0.01f, 1.0f, 2400.0f);
  addClick(0.51f, 0.7f, 1800.0f);
  return finish("busSignal", std::move(s), 0.6f);
}

Clip wiper() {
  // Rubber across wet glass: one stroke out and one back, a soft knock at each turn.
  const int n = count(1.2f);
  Samples swish =
      loopable(n, count(0.1f), [](int m) { return bandPass(noise(m, 16), 300.0f, 2500.0f); });
  Samples s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    const float stroke = std::sin(kTwoPi * t / 1.2f);  // two strokes per loop
    s[static_cast<size_t>(i)] = (0.1f + 0.9f * stroke * stroke) * swish[static_cast<size_t>(i)];
  }
  return finish("busWiper", std::move(s), 0.5f);
}

Clip switchClick() {
  Samples s(static_cast<size_t>(count(0.2f)), 0.0f);
  addPing(s, 0.005f, 3200.0f, 0.003f, 1.0f);
  addPing(s, 0.035f, 2100.0f, 0.004f, 0.6f);
  fadeEnds(s, 0.001f, 0.02f);
  return finish("busSwitch", std::move(s), 0.7f);
}

Clip valveShort() {
  const int n = count(0.6f);
  Samples hiss = highPass(noise(n, 17), 2500.0f);
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    hiss[static_cast<size_t>(i)] *= std::min(1.0f, t / 0.01f) * std::exp(-t / 0.12f);
  }
  fadeEnds(hiss);
  return finish("busVentil1", std::move(hiss), 0.7f);
}

Clip valveLong() {
  // A longer release whose hiss darkens as the pressure falls.
  const int n = count(1.4f);
  Samples raw = noise(n, 18);
  Samples s(static_cast<size_t>(n));
  float y = 0.0f;
  float prev = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = timeOf(i);
    const float cutoff = 6000.0f * std::exp(-t / 0.5f) + 400.0f;
    y += onePole(cutoff) * (raw[static_cast<size_t>(i)] - y);
    const float bright = y - 0.9f * prev;  // tilt towards the highs
    prev = y;
    s[static_cast<size_t>(i)] = std::min(1.0f, t / 0.02f) * std::exp(-t / 0.45f) * bright;
  }
  fadeEnds(s);
  return finish("busVentil2", std::move(s), 0.7f);
}

Clip rain() {
  // Steady wash with scattered drops; the drops are part of the blended noise, so they loop too.
  const int n = count(2.0f);
  Samples s = loopable(n, count(0.25f), [](int m) {
    Samples wash = bandPass(noise(m, 19), 400.0f, 6000.0f);
    engine::Random r(20);
    Samples drops(static_cast<size_t>(m), 0.0f);
    for (int d = 0; d < m / 400; ++d) {
      const int at = r.range(0, m);
      const float gain = r.range(0.5f, 2.0f);
      for (int i = at; i < std::min(m, at + count(0.01f)); ++i)
        drops[static_cast<size_t>(i)] +=
            gain * std::exp(-timeOf(i - at) / 0.002f) * std::sin(kTwoPi * 3000.0f * timeOf(i - at));
    }
    for (int i = 0; i < m; ++i)
      wash[static_cast<size_t>(i)] =
          0.6f * wash[static_cast<size_t>(i)] + 0.2f * drops[static_cast<size_t>(i)];
    return lowPass(std::move(wash), 7000.0f);
  });
  return finish("rainSound", std::move(s), 0.5f);
}

Clip checkIn() {
  Samples s(static_cast<size_t>(count(0.6f)), 0.0f);
  addPing(s, 0.0f, 880.0f, 0.12f, 1.0f);
  addPing(s, 0.12f, 1318.5f, 0.18f, 0.9f);
  fadeEnds(s);
  return finish("checkSound", std::move(s), 0.7f);
}

Clip success() {
  // C major arpeggio up to the octave.
  Samples s(static_cast<size_t>(count(1.1f)), 0.0f);
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  for (int k = 0; k < 4; ++k)
    addPing(s, 0.15f * static_cast<float>(k), notes[k], k == 3 ? 0.3f : 0.12f, 1.0f);
  fadeEnds(s);
  return finish("successSound", std::move(s), 0.7f);
}

}  // namespace

BusClips makeBusClips() {
  BusClips c;
  c.busSound = rolling();
  c.busEngine = engineHum();
  c.busHorn = horn();
  c.busDoor = door();
  c.busSignal = indicator();
  c.busWiper = wiper();
  c.busSwitch = switchClick();
  c.busVentil1 = valveShort();
  c.busVentil2 = valveLong();
  c.rainSound = rain();
  c.checkSound = checkIn();
  c.successSound = success();
  return c;
}

}  // namespace content
