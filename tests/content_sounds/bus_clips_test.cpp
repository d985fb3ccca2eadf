// The bus's synthesised clips: present, audible, short, and loops that do not click.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/sounds.h"

namespace {

struct Entry {
  const char* field;
  content::Clip content::BusClips::*clip;
  bool loops;
};

const Entry kEntries[] = {
    {"busSound", &content::BusClips::busSound, true},
    {"busEngine", &content::BusClips::busEngine, true},
    {"busHorn", &content::BusClips::busHorn, true},
    {"busDoor", &content::BusClips::busDoor, false},
    {"busSignal", &content::BusClips::busSignal, true},
    {"busWiper", &content::BusClips::busWiper, true},
    {"busSwitch", &content::BusClips::busSwitch, false},
    {"busVentil1", &content::BusClips::busVentil1, false},
    {"busVentil2", &content::BusClips::busVentil2, false},
    {"rainSound", &content::BusClips::rainSound, true},
    {"checkSound", &content::BusClips::checkSound, false},
    {"successSound", &content::BusClips::successSound, false},
};

float rms(const std::vector<float>& s) {
  double sum = 0.0;
  for (float x : s) sum += double(x) * x;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

// The clip as a looping source plays it, twice over, smoothed by a running mean of `width`
// samples: smoothing hides the sharp edges a horn or a tick has by design, but not a tone
// whose cycles do not fit the loop, nor noise cut off without a blend.
std::vector<float> smoothedTwice(const std::vector<float>& s, size_t width) {
  std::vector<float> out(2 * s.size() - width);
  double sum = 0.0;
  for (size_t i = 0; i < 2 * s.size(); ++i) {
    sum += s[i % s.size()];
    if (i >= width) sum -= s[(i - width) % s.size()];
    if (i + 1 >= width && i + 1 - width < out.size())
      out[i + 1 - width] = static_cast<float>(sum / width);
  }
  return out;
}

// How far sample i strays from the line through its neighbours.
float kink(const std::vector<float>& s, size_t i) {
  return std::abs(s[i - 1] - 2.0f * s[i] + s[i + 1]);
}

// The sharpest kink of the smoothed loop within `width` samples of the seam, against the kinks
// that one sample in a thousand reaches anywhere else.
std::pair<float, float> seamAndRareKink(const std::vector<float>& s, size_t width) {
  const std::vector<float> m = smoothedTwice(s, width);
  const size_t seam = s.size() - width;  // where the window starts to take in the second copy
  float atSeam = 0.0f;
  std::vector<float> elsewhere;
  for (size_t i = 1; i + 1 < m.size(); ++i) {
    if (i + 2 * width >= seam && i <= seam + 2 * width)
      atSeam = std::max(atSeam, kink(m, i));
    else
      elsewhere.push_back(kink(m, i));
  }
  std::sort(elsewhere.begin(), elsewhere.end());
  return {atSeam, elsewhere[elsewhere.size() * 999 / 1000]};
}

TEST(BusClips, EveryClipIsThereAudibleShortAndInRange) {
  const content::BusClips clips = content::makeBusClips();
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.field);
    const content::Clip& c = clips.*e.clip;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, e.field);
    EXPECT_TRUE(c->sampleRate == 22050 || c->sampleRate == 44100);
    EXPECT_GE(c->duration(), 0.2f);
    EXPECT_LE(c->duration(), 2.0f);
    EXPECT_GT(rms(c->samples), 0.02f);
    const auto [lo, hi] = std::minmax_element(c->samples.begin(), c->samples.end());
    EXPECT_GE(*lo, -1.0f);
    EXPECT_LE(*hi, 1.0f);
  }
}

TEST(BusClips, LoopsRunFromTheirEndIntoTheirStartAndOneShotsStartAndEndSilent) {
  const content::BusClips clips = content::makeBusClips();
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.field);
    const std::vector<float>& s = (clips.*e.clip)->samples;
    if (e.loops) {
      for (size_t width : {1, 8, 32}) {
        const auto [seam, rare] = seamAndRareKink(s, width);
        EXPECT_LE(seam, rare) << "smoothed over " << width;
      }
    } else {
      EXPECT_LT(std::abs(s.front()), 1e-3f);
      EXPECT_LT(std::abs(s.back()), 1e-3f);
    }
  }
}

TEST(BusClips, EveryBuildMakesTheSameSamples) {
  const content::BusClips a = content::makeBusClips();
  const content::BusClips b = content::makeBusClips();
  for (const Entry& e : kEntries) EXPECT_EQ((a.*e.clip)->samples, (b.*e.clip)->samples) << e.field;
}

}  // namespace
