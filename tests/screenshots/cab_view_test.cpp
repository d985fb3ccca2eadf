// The bus from the driver's seat, for all six buses by day and at night: the shell's walls must
// close the cab (the city does not show through them from inside) and the windows must read as
// glass. With KORVANTA_SHOT_DIR set the pictures are written there to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "support/shot_drive.h"

namespace cab_view_test {

namespace {

constexpr int kW = 480;
constexpr int kH = 270;

using engine::Vec3;

}  // namespace

TEST(CabView, LooksFromTheDriversSeat) {
  for (int bus = 0; bus < 6; ++bus)
    for (int zaman = 0; zaman < 2; ++zaman) {
      test_support::ShotDrive d("cab", zaman, bus);
      d.frames(10);
      const std::string root = "Bus" + std::to_string(bus);
      engine::SceneObject* eyeObj = d.scene().find(root + "/IcHedef");
      ASSERT_NE(eyeObj, nullptr) << root;
      engine::Transform& b = d.scene().find(root)->transform();
      const Vec3 eye = eyeObj->transform().position();
      const std::string tag = "cab_" + root + (zaman ? "_night" : "_day");
      if (std::getenv("KORVANTA_SHOT_DIR")) {  // the other ways a driver looks, to judge by eye
        d.shoot(tag + "_ahead", eye, eye + b.forward() * 10.0f, kW, kH, true);
        d.shoot(tag + "_right", eye, eye + b.right() * 10.0f + b.forward() * 2.0f, kW, kH, false);
        d.shoot(tag + "_left", eye, eye - b.right() * 10.0f, kW, kH, false);
      }
      const Vec3 aisle = eye - b.forward() * 10.0f + b.right() * 1.0f - Vec3(0, 0.8f, 0);
      const engine::Bitmap lined = d.shoot(tag + "_aisle", eye, aisle, kW, kH, true);
      // Without its lining the shell is seen from outside only: the city shows through walls
      // and roof, and most of the view down the aisle changes.
      std::vector<engine::SceneObject*> lining;
      for (engine::MeshRenderer* r : d.scene().findAll<engine::MeshRenderer>())
        if (r->object().name() == "Ic") lining.push_back(&r->object());
      for (engine::SceneObject* o : lining) o->setActive(false);
      const engine::Bitmap bare = d.shoot(tag + "_aisle_unlined", eye, aisle, kW, kH, false);
      int changed = 0;
      for (size_t i = 0; i < lined.rgba.size(); i += 4)
        changed += lined.rgba[i] != bare.rgba[i] || lined.rgba[i + 1] != bare.rgba[i + 1] ||
                   lined.rgba[i + 2] != bare.rgba[i + 2];
      EXPECT_GT(changed, kW * kH / 5) << tag;
    }
}

}  // namespace cab_view_test
