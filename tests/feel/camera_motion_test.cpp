// What the player sees move: bodies and the camera drawn eased between physics steps, so motion
// is even at 60 frames a second; a chase camera that keeps the bus large at speed and never
// stands inside a wall or under the road.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "flat_fixture.h"

using feel_test::Flat;

namespace {

struct Drawn {
  engine::Vec3 bus, camera;
};

// The poses a frame is drawn with, taken the way the renderer takes them.
Drawn drawnPoses(Flat& f) {
  const engine::Scene::DrawnPoses drawn(f.scene());
  return {f.bus().transform().position(), f.rig().transform().position()};
}

// Share of the screen's height the bus body covers, seen from the scene's camera.
float screenShare(Flat& f) {
  const engine::Scene::DrawnPoses drawn(f.scene());
  const auto& cam = *f.rig().object().getComponent<engine::Camera>();
  const engine::Mat4 viewProj = cam.projection(16.0f / 9.0f) * cam.view();
  const auto& t = content::defaultBusTunings()[2];
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 8; ++i) {
    const engine::Vec3 corner((i & 1 ? 0.5f : -0.5f) * t.size.x, i & 2 ? t.size.y : 0.0f,
                              (i & 4 ? 0.5f : -0.5f) * t.size.z);
    const engine::Vec4 clip = viewProj * engine::Vec4(f.bus().transform().transformPoint(corner), 1);
    lo = std::min(lo, clip.y / clip.w);
    hi = std::max(hi, clip.y / clip.w);
  }
  return (std::min(hi, 1.0f) - std::max(lo, -1.0f)) * 0.5f;
}

}  // namespace

// At 60 frames a second over 50 physics steps a second, every sixth frame runs no step: drawn at
// their last step's pose, bus and camera would stand still in that frame.
TEST(Motion, BusAndCameraMoveEvenlyEveryDrawnFrameAndGameCodeSeesTheStepPose) {
  Flat f(2);
  f.bus().gaz->setValue(1);
  f.frames(1500);  // 30 s: about 60 km/h and hardly gaining
  f.bus().gaz->setValue(0.75f);
  const float dt = 1.0f / 60.0f;
  std::vector<Drawn> frames;
  std::vector<float> stepped;  // movement of the pose the physics left, per frame
  engine::Vec3 last = f.bus().transform().position();
  for (int i = 0; i < 61; ++i) {
    f.frames(1, dt);
    const engine::Vec3 real = f.bus().transform().position();
    const engine::Quat realRot = f.bus().transform().rotation();
    frames.push_back(drawnPoses(f));
    // Drawing changed nothing the game reads, to the bit.
    EXPECT_EQ(f.bus().transform().position(), real);
    EXPECT_EQ(f.bus().transform().rotation(), realRot);
    stepped.push_back(glm::length(real - last));
    last = real;
  }
  EXPECT_LT(*std::min_element(stepped.begin() + 1, stepped.end()), 1e-6f)
      << "every frame ran a step: the test does not show what it should";
  float lo = 1e9f, hi = 0, camLo = 1e9f, camHi = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const float bus = glm::length(frames[i].bus - frames[i - 1].bus);
    const float cam = glm::length(frames[i].camera - frames[i - 1].camera);
    lo = std::min(lo, bus);
    hi = std::max(hi, bus);
    camLo = std::min(camLo, cam);
    camHi = std::max(camHi, cam);
    EXPECT_NEAR(cam, bus, 0.05f * bus) << "frame " << i << ": the camera and the bus part";
  }
  EXPECT_GT(lo, 0.25f) << "about 60 km/h is over a quarter metre a frame";
  EXPECT_LT(hi - lo, 0.03f * hi) << "uneven: " << lo << " to " << hi << " m a frame";
  EXPECT_LT(camHi - camLo, 0.05f * camHi) << "camera uneven: " << camLo << " to " << camHi;
}

TEST(Motion, ChaseCameraKeepsTheBusLargeAtTopSpeed) {
  Flat f(2);
  f.frames(300);
  const float standing = screenShare(f);
  const float distance = glm::length(f.rig().ofset());
  f.bus().gaz->setValue(1);
  f.frames(4000);
  ASSERT_GT(f.bus().currentSpeed, 200.0f);
  EXPECT_GT(standing, 0.2f);
  EXPECT_GT(screenShare(f), 0.9f * standing);
  EXPECT_LT(glm::length(f.rig().transform().position() - f.bus().target->position()),
            1.05f * distance);
}

// A wall right behind the bus and a look from under the road: the camera stays in the open,
// between the bus and the wall, and above the road.
TEST(Motion, ChaseCameraStaysOutOfWallsAndAboveTheRoad) {
  {
    Flat f(2, 0, feel_test::Box{{0, 0, -9.0f}, {40, 10, 1}});
    f.frames(300);
    const engine::Vec3 cam = f.rig().transform().position();
    EXPECT_GT(cam.z, -8.5f + CameraFollow::kClearRadius * 0.9f) << "in or behind the wall";
    EXPECT_GT(cam.y, 0.2f);
    // Still looking at the bus from behind.
    EXPECT_LT(cam.z, f.bus().target->position().z);
    // Turned round by the joystick, past the wall's end and back behind it, never inside it.
    f.ui().setJoystick("Hud/Joystick", {1, 0});
    for (int i = 0; i < 600; ++i) {
      f.frames(1);
      const engine::Vec3 p = f.rig().transform().position();
      ASSERT_FALSE(p.z < -8.5f && p.z > -9.5f && std::fabs(p.x) < 20.0f && p.y < 10.0f)
          << "inside the wall at step " << i;
    }
  }
  {
    Flat f(2);
    f.rig().height = -6.0f;  // a view from under the road, were nothing in the way
    f.rig().iccamera();
    f.rig().iccamera();  // takes the new height
    f.frames(300);
    EXPECT_GT(f.rig().transform().position().y, CameraFollow::kClearRadius * 0.5f);
  }
}
