// A scripted drive must come out bit for bit the same on every run: the fixed step, the seeded
// random generator and Bullet's own determinism together. The golden hash catches a change that
// moves the result; update it only for a change meant to alter how the bus drives.

#include <gtest/gtest.h>

#include <cstring>

#include "drive_fixture.h"
#include "game/keys.h"

namespace {

uint64_t mix(uint64_t h, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (h ^ bits) * 1099511628211ull;  // FNV-1a over the float's bits
}

uint64_t scriptedDrive() {
  drive_fixture::DriveFixture f;
  f.prefs().setInt(keys::OtobusSec, 0);
  f.start();
  SimpleCarController& c = f.bus();
  uint64_t h = 1469598103934665603ull;
  for (int step = 0; step < 900; ++step) {
    if (step == 50) c.gaz->setValue(1);
    if (step == 300) f.ui().setAxis("Horizontal", 15);
    if (step == 450) f.ui().setAxis("Horizontal", -10);
    if (step == 600) {
      c.PedalBirak();
      c.fren->setValue(15000);
    }
    if (step == 750) {
      c.PedalBirak();
      c.vites->setValue(-1);
      c.gaz->setValue(0.5f);
    }
    f.steps(1);
    const engine::Transform& t = c.object().transform();
    for (int i = 0; i < 3; ++i) h = mix(h, t.position()[i]);
    for (int i = 0; i < 4; ++i) h = mix(h, t.rotation()[i]);
    h = mix(h, c.currentSpeed);
  }
  return h;
}

}  // namespace

// The same in optimised, release and sanitizer builds (no fused or reordered float maths).
constexpr uint64_t kGolden = 13225868130545072356ull;

TEST(Determinism, AScriptedDriveIsRepeatable) {
  const uint64_t first = scriptedDrive();
  EXPECT_EQ(first, scriptedDrive());
  EXPECT_EQ(first, kGolden) << "the scripted drive came out differently; if the change was meant "
                               "to alter how the bus drives, the new golden hash is "
                            << first;
}
