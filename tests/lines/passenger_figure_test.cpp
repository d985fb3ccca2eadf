// The passengers' figures: skinned shapes from the shipped model, whose clips agree with what
// the walker does (its speed, the seat it sits on), and a plain figure when the model fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "content/passengers.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

using engine::Mat4;
using engine::Vec3;
using engine::Vec4;

template <class T>
T& need(T* p) {
  if (!p) std::abort();  // the test's own set-up went wrong
  return *p;
}

engine::Animator& animatorOf(engine::SceneObject* p) {
  return need(need(p).getComponent<engine::Animator>());
}

const engine::AnimState& state(const engine::AnimatorController& c, const char* name) {
  const int i = c.findState(name);
  EXPECT_GE(i, 0) << name;
  return c.states()[static_cast<size_t>(std::max(i, 0))];
}

TEST(PassengerFigures, EveryShapeWalksAtTheWalkersSpeedWithFeetThatKeepUp) {
  const content::PassengerKit kit = content::PassengerKit::make();
  ASSERT_EQ(kit.shapes.size(), 4u);
  for (const content::PassengerShape& sh : kit.shapes) {
    SCOPED_TRACE(sh.name);
    const engine::AnimState& walk = state(*sh.walking, "Yuru");
    ASSERT_TRUE(walk.clip);
    EXPECT_FLOAT_EQ(walk.motionVelocity.z, content::kWalkSpeed);
    EXPECT_TRUE(walk.loop);
    // A foot moves back and forth under the body by one step, half the stride the clip records
    // per pass; a foot that slid would show a step of another length.
    const float stride = walk.motionVelocity.z * walk.duration;
    const engine::SkinnedMeshRenderer::Part* shoes = nullptr;
    for (const auto& p : sh.parts)
      if (p.material->name == "Ayakkabi") shoes = &p;
    ASSERT_NE(shoes, nullptr);
    float lo = 1e9f, hi = -1e9f;
    std::vector<Mat4> joints;
    for (int k = 0; k < 24; ++k) {
      engine::Pose pose = sh.skeleton->rest();
      walk.clip->sample(walk.clip->duration() * static_cast<float>(k) / 24.0f, pose);
      sh.skeleton->jointMatrices(pose, joints);
      // The left shoe: the vertices left of the middle.
      for (size_t v = 0; v < shoes->mesh->positions.size(); ++v) {
        if (shoes->mesh->positions[v].x > 0) continue;
        const Vec3 p = Vec3(joints[shoes->mesh->joints[v].x] * Vec4(shoes->mesh->positions[v], 1));
        lo = std::min(lo, p.z);
        hi = std::max(hi, p.z);
      }
    }
    const float shoeLength = 0.24f;  // art/people.py
    EXPECT_NEAR(hi - lo - shoeLength, stride * 0.5f, stride * 0.15f);
  }
}

TEST(PassengerFigures, SeatedFiguresOfEveryHeightSitOnTheSeatWithTheirKneesForward) {
  const content::PassengerKit kit = content::PassengerKit::make();
  ASSERT_FALSE(kit.shapes.empty());
  engine::Engine eng;
  std::vector<engine::SceneObject*> people;
  eng.registerScene(0, "seats", [&](engine::Scene& s) {
    engine::SceneObject& row = s.createObject("Koltuklar");
    for (int i = 0; i < 13; ++i) {
      engine::SceneObject& seat = s.createObject("Koltuk" + std::to_string(i), &row);
      seat.transform().setPosition({static_cast<float>(i), 0.4f, 0});
      engine::SceneObject& p = content::buildPassenger(s, seat, "Yolcu" + std::to_string(i),
                                                       content::passengerLook(i), kit);
      people.push_back(&p);
    }
  });
  eng.loadSceneNow(0);
  for (engine::SceneObject* p : people) p->setActive(true);
  eng.frame(0.02f);  // the walkers start, standing
  // Each passenger sits with its own shape's controller, as the walker gives it.
  for (size_t i = 0; i < people.size(); ++i)
    animatorOf(people[i]).setController(
        kit.shapes[static_cast<size_t>(content::passengerLook(static_cast<int>(i)).shape)].seated);
  for (int f = 0; f < 5; ++f) eng.frame(0.02f);

  std::vector<Mat4> frames;
  for (size_t i = 0; i < people.size(); ++i) {
    SCOPED_TRACE(i);
    engine::Animator& a = animatorOf(people[i]);
    ASSERT_TRUE(a.isInState("Otur"));
    a.skeleton()->modelMatrices(a.pose(), frames);
    const Mat4 body = need(people[i]->transform().findChild("Govde")).localToWorld();
    auto at = [&](const char* joint) {
      return Vec3(body * frames[static_cast<size_t>(a.skeleton()->find(joint))] * Vec4(0, 0, 0, 1));
    };
    const Vec3 seat = need(people[i]->parent()).transform().position();
    const Vec3 hip = at("Kalca");
    // On the cushion whatever the passenger's height: 0.53 m over the seat, 5 cm back.
    EXPECT_NEAR(hip.y - seat.y, 0.53f, 0.02f);
    EXPECT_NEAR(hip.z - seat.z, -0.05f, 0.02f);
    EXPECT_GT(at("SolBaldir").z - hip.z, 0.2f);  // the knees out in front
    EXPECT_NEAR(at("SolBaldir").y, hip.y, 0.1f);  // thighs level
  }

  // Standing up ends upright: the hips back at the standing height of the scaled figure.
  engine::Animator& first = animatorOf(people[0]);
  first.setBool("KalkB", true);
  for (int f = 0; f < 150; ++f) eng.frame(0.02f);
  EXPECT_TRUE(first.isInState("Ayakta"));
  const Vec3 body = need(people[0]->transform().findChild("Govde")).localPosition();
  EXPECT_LT(glm::length(body), 1e-4f);
}

TEST(PassengerFigures, AModelWithoutTheShapesGivesBoxFiguresAndOneLine) {
  auto tiny = engine::Model::load(std::string(KORVANTA_TESTS) + "/model/fixtures/tiny.glb");
  ASSERT_TRUE(tiny);
  engine::LogCapture log;
  const content::PassengerKit kit = content::PassengerKit::make(&*tiny);
  EXPECT_TRUE(kit.shapes.empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("tiny.glb"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("\"Ince\""), std::string::npos) << log.lines()[0];

  engine::Engine eng;
  engine::SceneObject* p = nullptr;
  eng.registerScene(0, "boxes", [&](engine::Scene& s) {
    p = &content::buildPassenger(s, s.createObject("Havuz"), "Yolcu0", content::passengerLook(0), kit);
  });
  eng.loadSceneNow(0);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(need(p->transform().findChild("Govde")).findChild("Gogus"), nullptr);
  EXPECT_NE(need(animatorOf(p).controller().get()).findState("Yuru"), -1);
}

}  // namespace
