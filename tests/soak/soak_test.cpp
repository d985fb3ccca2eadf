// A long drive, headless: the bus keeps driving up and down the road among the traffic, working
// its equipment, in rain at night; at the end the scene holds exactly the objects it held after
// the first minutes and the heap has not grown. Two game hours in the optimised build and six
// game minutes in the sanitizer build keep CI short; KORVANTA_SOAK_HOURS sets another length
// (KORVANTA_SOAK_HOURS=10 ./build/tests/test_soak).

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/drive_scene.h"
#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC installs no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
constexpr double kDefaultHours = 0.1;
#else
constexpr double kDefaultHours = 2.0;
#endif

namespace {

double soakHours() {
  const char* asked = std::getenv("KORVANTA_SOAK_HOURS");
  const double h = asked ? std::atof(asked) : 0.0;
  return h > 0.0 ? h : kDefaultHours;
}

// Bytes the program holds on the heap now (the sanitizer's count in its build: freed memory
// waiting in its quarantine is not held).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Resident memory of the process, bytes.
size_t residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * 4096;
}

struct Census {
  size_t objects = 0, components = 0, delayedCalls = 0;
  bool operator==(const Census&) const = default;
};

Census census(engine::Scene& s) {
  Census c;
  c.objects = s.objects().size();
  for (const auto& o : s.objects()) c.components += o->components().size();
  c.delayedCalls = s.scheduler().pending();
  return c;
}

}  // namespace

TEST(Soak, HoursOfDrivingLeaveTheSceneAndTheHeapAsTheyWere) {
  auto prefs = engine::Prefs::open({});
  engine::SilentDevice audio;
  {
    engine::Engine e;
    e.provide<engine::Prefs>(prefs.get());
    e.provide<engine::AudioDevice>(&audio);
    content::registerScenes(e);
    prefs->setInt(keys::OtobusSec, 2);
    prefs->setInt(keys::ZamanSec, 1);
    prefs->setInt(keys::HavaSec, 1);
    e.loadSceneNow(content::kDrive);

    // Frames of 0.1 s, each five physics steps: the drive as it is played, with fewer frames.
    constexpr float kFrame = 0.1f;
    const double hours = soakHours();
    const long frames = static_cast<long>(hours * 3600.0 / kFrame);
    const long perMinute = static_cast<long>(60.0f / kFrame);
    engine::UiSystem& ui = e.scene()->system<engine::UiSystem>();
    auto* bus = e.scene()->find("Bus2")->getComponent<SimpleCarController>();
    ASSERT_NE(bus, nullptr);

    Census start;
    size_t heapStart = 0, residentStart = 0;
    double distance = 0.0;
    engine::Vec3 last = bus->object().transform().position();
    // Each minute: a leg one way, a stop, a leg back, a stop, with the equipment worked. The
    // legs start towards the start point and steer for the lane, so hours of driving stay on
    // the road.
    bool backwards = false;
    for (long i = 0; i < frames; ++i) {
      const long into = i % perMinute;
      const engine::Vec3 at = bus->object().transform().position();
      const engine::Vec3 facing = bus->object().transform().forward();
      if (into == 0 || into == 250) {
        backwards = into == 0 ? at.z > content::kStartZ : !backwards;
        ui.setSlider("Bus2/Canvas/Vites", backwards ? -1.0f : 1.0f);
        ui.setSlider("Bus2/Canvas/Gaz", 0.5f);
      }
      if (i % 10 == 0) {
        // Towards the lane and along the road: the same rule both ways, mirrored in reverse.
        const float off = content::kStartX - at.x;
        const float steer = backwards ? -(0.5f * off) + 40.0f * facing.x : 0.5f * off - 40.0f * facing.x;
        ui.setAxis("Horizontal", engine::clampf(steer, -10.0f, 10.0f));
      }
      if (into == 0) {
        for (const char* b : {"Bus2/Canvas/Kapi", "Bus2/Canvas/Silecek", "Bus2/Canvas/SolSinyal",
                              "Bus2/Canvas/Farlar", "Bus2/Canvas/Kamera2"})
          ui.tap(b);
        ui.press("Bus2/Canvas/Korna");
      } else if (into == 20) {
        ui.release("Bus2/Canvas/Korna");
      } else if (into == 300) {
        for (const char* b : {"Bus2/Canvas/Kapi", "Bus2/Canvas/Silecek", "Bus2/Canvas/Dortlu",
                              "Bus2/Canvas/Kamera1"})
          ui.tap(b);
      } else if (into == 200 || into == 450) {
        // A stop, so the brake lamps and the air valve have their turn.
        ui.press("Bus2/Canvas/Fren");
        ui.setSlider("Bus2/Canvas/Fren", 100000.0f);
      } else if (into == 240 || into == 490) {
        ui.release("Bus2/Canvas/Fren");
      }
      e.frame(kFrame);
      const engine::Vec3 now = bus->object().transform().position();
      distance += glm::length(now - last);
      last = now;
      if (i == 2 * perMinute) {
        start = census(*e.scene());
        heapStart = heapInUse();
        residentStart = residentBytes();
      }
    }
    const Census end = census(*e.scene());
    EXPECT_EQ(end.objects, start.objects);
    EXPECT_EQ(end.components, start.components);
    EXPECT_LE(end.delayedCalls, start.delayedCalls + 2) << "delayed calls pile up";
    const double heapGrowth = static_cast<double>(heapInUse()) - static_cast<double>(heapStart);
    const double residentGrowth =
        static_cast<double>(residentBytes()) - static_cast<double>(residentStart);
    EXPECT_LT(heapGrowth, 256.0 * 1024) << "heap grew by " << heapGrowth << " bytes";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed blocks in its quarantine, so every allocation the drive makes
    // and frees (traffic's rays each make one inside the physics library) shows up here until
    // the quarantine is full; the heap count above is what tells a leak.
    constexpr double kResidentSlack = 64.0 * 1024 * 1024;
#else
    constexpr double kResidentSlack = 16.0 * 1024 * 1024;
#endif
    EXPECT_LT(residentGrowth, kResidentSlack) << "resident memory grew by " << residentGrowth;
    // It was a drive, not a bus stuck at the start. Traffic shares the lane: the bus waits
    // behind it and backs into the cars queued behind it, so the legs are shorter than on an
    // empty road.
    EXPECT_GT(distance, 250.0 * hours);
    std::printf("soak: %.1f game hours, %.0f km driven, heap %+.0f bytes, resident %+.0f KB\n",
                hours, distance / 1000.0, heapGrowth, residentGrowth / 1024.0);
  }
}
