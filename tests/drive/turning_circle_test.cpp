// The articulated bus in the real drive scene: its two sections, and a turning circle close to
// a real 18 m bus's instead of a rigid one's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "content/tuning.h"
#include "drive_fixture.h"
#include "game/keys.h"
#include "platform/physics/joint.h"
#include "platform/physics/wheel.h"
#include "platform/render/render.h"

using drive_test::Drive;

namespace {

constexpr int kArticulated = 4;

struct Articulated : ::testing::Test {
  void SetUp() override {
    d.prefs().setInt(keys::OtobusSec, kArticulated);
    d.start();
    d.frames(50);  // settle on the springs
  }
  Drive d;
};

TEST_F(Articulated, RearSectionHangsOnTheTurntableWithItsAxleDoorsAndSeats) {
  SimpleCarController& c = d.bus(kArticulated);
  engine::SceneObject& rear = d.object("Bus4/ArkaBolum");
  auto* joint = rear.getComponent<engine::HingeJoint>();
  ASSERT_NE(joint, nullptr);
  EXPECT_TRUE(joint->isJoined());
  EXPECT_EQ(joint->connectedBody(), c.object().getComponent<engine::RigidBody>());
  auto* rearBody = rear.getComponent<engine::RigidBody>();
  ASSERT_NE(rearBody, nullptr);
  // The rear axle rides on the rear section, the others on the front one; all stand on the road.
  ASSERT_EQ(c.axleInfos.size(), 3u);
  for (size_t i = 0; i < c.axleInfos.size(); ++i)
    for (engine::Wheel* w : {c.axleInfos[i].leftWheel, c.axleInfos[i].rightWheel}) {
      EXPECT_EQ(w->attachedBody(), i == 2 ? rearBody : SimpleCarController::rg) << "axle " << i;
      EXPECT_TRUE(w->isGrounded()) << "axle " << i;
    }
  // Each seat rides on the section it stands in.
  const float hingeZ = c.transform().inverseTransformPoint(joint->transform().transformPoint(
                                                              joint->settings().anchor)).z;
  for (engine::Transform* seat : c.Koltuk)
    EXPECT_EQ(seat->isChildOf(rear.transform()),
              c.transform().inverseTransformPoint(seat->position()).z < hingeZ);
  int doorsBehind = 0;
  for (engine::Animator* door : c.sagkapilar) doorsBehind += door->transform().isChildOf(rear.transform());
  EXPECT_EQ(doorsBehind, 1);
  EXPECT_NE(d.scene().find("Bus4/ArkaBolum/Korukler"), nullptr);
  // Each section's shell (the authored halves, the floor, the bumpers) lies wholly on its side
  // of the hinge, so neither swings through the other when the bus bends.
  auto extent = [&](const std::string& path) {
    engine::Vec2 z{1e9f, -1e9f};
    engine::SceneObject* root = d.scene().find(path);
    EXPECT_NE(root, nullptr) << path;
    std::vector<engine::Transform*> todo;
    if (root) todo.push_back(&root->transform());
    while (!todo.empty()) {
      engine::Transform* t = todo.back();
      todo.pop_back();
      for (int i = 0; i < t->childCount(); ++i) todo.push_back(&t->child(i));
      auto* r = t->object().getComponent<engine::MeshRenderer>();
      if (!r || !r->mesh()) continue;
      for (const engine::Vec3& p : r->mesh()->positions) {
        const float local = c.transform().inverseTransformPoint(t->transformPoint(p)).z;
        z = {std::min(z.x, local), std::max(z.y, local)};
      }
    }
    return z;
  };
  const engine::Vec2 front = extent("Bus4/Kasa");
  const engine::Vec2 back = extent("Bus4/ArkaBolum/Kasa");
  EXPECT_GT(front.x, hingeZ + 0.2f);
  EXPECT_LT(back.y, hingeZ - 0.2f);
  EXPECT_GT(front.y, 8.5f) << "the front half reaches the nose";
  EXPECT_LT(back.x, -8.5f) << "the rear half reaches the tail";
  EXPECT_NE(d.scene().find("Bus4/ArkaBolum/Kasa/KasaArka"), nullptr);
  EXPECT_NEAR(joint->angle(), 0.0f, 0.5f);
}

// Kerb to kerb: the circle the outer front corner draws at full lock, at walking pace, out on
// the open ground beyond the city (moved there by hand: the rear section comes along).
TEST_F(Articulated, TurnsOnACircleCloseToARealOne) {
  SimpleCarController& c = d.bus(kArticulated);
  c.transform().setPosition({3000.0f, 0.05f, 3000.0f});
  d.frames(50);
  const content::BusTuning& t = content::defaultBusTunings()[kArticulated];
  ASSERT_TRUE(d.ui().setAxis("Horizontal", 35.0f));
  ASSERT_TRUE(d.ui().setSlider("Bus4/Canvas/Gaz", 0.35f));
  d.frames(400);  // into the steady circle
  const engine::Vec3 corner{-t.size.x * 0.5f, 0.0f, t.size.z * 0.5f};  // outer when turning right
  std::vector<engine::Vec2> track;
  float bend = 0.0f;
  auto* joint = d.object("Bus4/ArkaBolum").getComponent<engine::HingeJoint>();
  for (int i = 0; i < 1500; ++i) {
    d.frames(1);
    const engine::Vec3 p = c.transform().transformPoint(corner);
    track.push_back({p.x, p.z});
    bend = std::min(bend, joint->angle());

  }
  float diameter = 0.0f;
  for (size_t i = 0; i < track.size(); i += 5)
    for (size_t j = i + 1; j < track.size(); j += 5)
      diameter = std::max(diameter, glm::length(track[i] - track[j]));
  std::printf("bus 4: turning circle %.1f m kerb to kerb, rear section bent %.1f degrees\n",
              diameter, bend);
  EXPECT_GT(c.currentSpeed, 5.0f) << "stuck while turning";
  EXPECT_GT(c.transform().up().y, 0.98f) << "tipped over";
  EXPECT_GT(diameter, 22.0f);
  EXPECT_LT(diameter, 24.0f) << "a real 18 m bus turns on about 23 m";
  EXPECT_LT(bend, -10.0f) << "the rear section does not bend";
}

}  // namespace
