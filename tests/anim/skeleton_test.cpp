// Skeletal poses: clips sampled over a skeleton read from a file, the joint matrices a skinned
// renderer draws with, and animators crossing from one state's clip to the next.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/anim/anim.h"
#include "platform/anim/skeleton.h"
#include "platform/core/engine.h"
#include "platform/model/model.h"
#include "support/scene_fixture.h"

namespace {

using engine::Vec3;
using engine::Vec4;

// The rod of the model fixture: "Kok" at the feet, "Uc" one metre up; the clip "egil" bends
// "Uc" 90 degrees forwards over 1 s and steps "Kok" 1 m forwards at 0.5 s.
struct Rod {
  Rod() {
    model = engine::Model::load(std::string(KORVANTA_TESTS) + "/model/fixtures/skinned.glb");
    EXPECT_TRUE(model);
    skeleton = engine::Skeleton::fromModel(*model, 0);
    bend = engine::SkeletalClip::bind(*model->findClip("egil"), skeleton);
  }
  // Where the rod's tip (two metres up in the bind pose) is under `pose`.
  Vec3 tip(const engine::Pose& pose) const {
    std::vector<engine::Mat4> joints;
    skeleton->jointMatrices(pose, joints);
    return Vec3(joints[static_cast<size_t>(skeleton->find("Uc"))] * Vec4(0, 2, 0, 1));
  }
  // "dik" (upright, looping) and "egik" (the bend clip) on the bool "egil": bending blends in
  // over 0.2 s, straightening over `backBlend` seconds.
  engine::AnimatorControllerSettings controller(float backBlend) const {
    engine::AnimatorControllerSettings s;
    s.name = "rod";
    s.parameters = {{"egil", engine::AnimParameterKind::Bool, false}};
    engine::AnimState bent{"egik", 1.0f, false, {}};
    bent.clip = bend;
    s.states = {{"dik", 1.0f, true, {}}, bent};
    s.transitions = {{"dik", "egik", {{"egil", true}}, -1.0f, 0.2f},
                     {"egik", "dik", {{"egil", false}}, -1.0f, backBlend}};
    return s;
  }
  std::optional<engine::Model> model;
  std::shared_ptr<const engine::Skeleton> skeleton;
  std::shared_ptr<const engine::SkeletalClip> bend;
};

void expectNear(Vec3 a, Vec3 b, const std::string& what) {
  EXPECT_LT(glm::length(a - b), 1e-3f) << what << ": (" << a.x << ", " << a.y << ", " << a.z
                                       << ") instead of (" << b.x << ", " << b.y << ", " << b.z
                                       << ")";
}

TEST(Skeleton, ClipsBendTheJointsAndTheJointMatricesCarryTheVertices) {
  Rod rod;
  ASSERT_EQ(rod.skeleton->jointCount(), 2u);
  EXPECT_EQ(rod.skeleton->parent(static_cast<size_t>(rod.skeleton->find("Uc"))),
            rod.skeleton->find("Kok"));
  EXPECT_EQ(rod.bend->trackCount(), 2u);
  EXPECT_FLOAT_EQ(rod.bend->duration(), 1.0f);

  // The rest pose draws the mesh as bound.
  std::vector<engine::Mat4> joints;
  rod.skeleton->jointMatrices(rod.skeleton->rest(), joints);
  for (const auto& m : joints) EXPECT_LT(glm::length(Vec3(m * Vec4(0.3f, 1.7f, -0.2f, 1)) - Vec3(0.3f, 1.7f, -0.2f)), 1e-5f);

  // Linear keys turn the shorter way, by the share of the time; before and after the keys the
  // ends hold. The root's step (linear here, between its two keys) carries the tip along.
  const float h = std::sqrt(0.5f);
  struct Case {
    float time;
    Vec3 tip;
  } cases[] = {{-1.0f, {0, 2, 0}},
               {0.0f, {0, 2, 0}},
               {0.25f, {0, 1.0f + std::cos(0.3927f), std::sin(0.3927f) + 0.5f}},
               {0.5f, {0, 1.0f + h, h + 1.0f}},
               {1.0f, {0, 1, 2}},
               {3.0f, {0, 1, 2}}};
  for (const Case& c : cases) {
    engine::Pose pose = rod.skeleton->rest();
    rod.bend->sample(c.time, pose);
    expectNear(rod.tip(pose), c.tip, "at " + std::to_string(c.time) + " s");
  }
}

TEST(Skeleton, StepKeysHoldUntilTheNextAndOtherSkeletonsChannelsAreLeftOut) {
  Rod rod;
  engine::ModelClip clip;
  clip.name = "adim";
  engine::ModelChannel step;
  step.node = rod.skeleton->nodes()[0];
  step.path = engine::ClipPath::Translation;
  step.interpolation = engine::ClipInterpolation::Step;
  step.times = {0.0f, 0.5f, 1.0f};
  step.values = {Vec4(0, 0, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 3, 0)};
  engine::ModelChannel elsewhere = step;
  elsewhere.node = 99;  // no joint of this skeleton
  elsewhere.times = {0.0f, 4.0f};
  elsewhere.values = {Vec4(0), Vec4(0)};
  clip.channels = {step, elsewhere};
  auto bound = engine::SkeletalClip::bind(clip, rod.skeleton);
  EXPECT_EQ(bound->trackCount(), 1u);
  EXPECT_FLOAT_EQ(bound->duration(), 1.0f);  // its own keys, not the other skeleton's
  for (auto [time, z] : {std::pair{0.0f, 0.0f}, {0.49f, 0.0f}, {0.5f, 1.0f}, {0.99f, 1.0f}, {1.0f, 3.0f}}) {
    engine::Pose pose = rod.skeleton->rest();
    bound->sample(time, pose);
    EXPECT_FLOAT_EQ(pose[0].translation.z, z) << time;
  }
}

using Fixture = test_support::SceneFixture;

TEST(Animator, CrossesFromTheLastPoseToTheNextClipOverTheBlend) {
  Rod rod;
  engine::AnimatorControllerSettings s = rod.controller(0.0f);
  auto controller = engine::AnimatorController::make(s);

  engine::Animator* animator = nullptr;
  engine::SkinnedMeshRenderer* skin = nullptr;
  Fixture f;
  f.load([&](engine::Scene& scene) {
    engine::SceneObject& o = scene.createObject("Cubuk");
    skin = &o.addComponent<engine::SkinnedMeshRenderer>();
    animator = &o.addComponent<engine::Animator>(controller);
    animator->setSkeleton(rod.skeleton, skin);
  });
  ASSERT_EQ(skin->jointMatrices.size(), 2u);  // posed at once, before any frame
  f.frames(3);
  auto tipNow = [&] { return Vec3(skin->posedJoints()[1] * Vec4(0, 2, 0, 1)); };
  expectNear(tipNow(), {0, 2, 0}, "standing");

  // 0.1 s into a 0.2 s blend: halfway between upright and the clip at 0.1 s.
  animator->setBool("egil", true);
  f.frames(5, 0.02f);
  engine::Pose target = rod.skeleton->rest(), expected;
  rod.bend->sample(0.1f, target);
  engine::blendPoses(rod.skeleton->rest(), target, 0.5f, expected);
  expectNear(tipNow(), rod.tip(expected), "halfway through the blend");
  // Past the blend the clip alone; a cut back (blend 0) is upright at once.
  f.frames(45);
  expectNear(tipNow(), {0, 1, 2}, "held at the clip's end");
  animator->setBool("egil", false);
  f.frames(1);
  expectNear(tipNow(), {0, 2, 0}, "cut back");

  // Twice the speed plays a second's clip in half a second.
  animator->setSpeed(2.0f);
  animator->setBool("egil", true);
  f.frames(35);
  expectNear(tipNow(), {0, 1, 2}, "at twice the speed");
}


// Posing waits until the joints are read; a run nobody looks at must end in the same pose, bit
// for bit, as one read every frame, also when a blend starts from a pose never read and when
// the controller is swapped under a pose not yet written.
TEST(Animator, APoseReadLateIsThePoseReadEveryFrame) {
  Rod rod;
  engine::AnimatorControllerSettings s = rod.controller(0.3f);
  auto controller = engine::AnimatorController::make(s);
  engine::AnimatorControllerSettings other = s;
  other.name = "rod2";
  // Another order: the pending pose's state is not this one's.
  other.states = {s.states[1], s.states[0]};
  auto swapped = engine::AnimatorController::make(other);

  engine::Animator* watched = nullptr;
  engine::Animator* unwatched = nullptr;
  engine::SkinnedMeshRenderer* watchedSkin = nullptr;
  engine::SkinnedMeshRenderer* unwatchedSkin = nullptr;
  Fixture f;
  f.load([&](engine::Scene& scene) {
    for (auto [animator, skin] : {std::pair{&watched, &watchedSkin}, {&unwatched, &unwatchedSkin}}) {
      engine::SceneObject& o = scene.createObject("Cubuk");
      *skin = &scene.createObject("Govde", &o).addComponent<engine::SkinnedMeshRenderer>();
      *animator = &o.addComponent<engine::Animator>(controller);
      (*animator)->setSkeleton(rod.skeleton, *skin);
    }
  });
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      f.frames(1, 0.013f);
      (void)watchedSkin->posedJoints();
    }
  };
  auto same = [&](const std::string& when) {
    const std::vector<engine::Mat4>& late = unwatchedSkin->posedJoints();
    ASSERT_EQ(late.size(), watchedSkin->jointMatrices.size()) << when;
    for (size_t j = 0; j < late.size(); ++j) EXPECT_EQ(late[j], watchedSkin->jointMatrices[j]) << when << ", joint " << j;
  };
  // Bend, turn back halfway into the blend (a blend from a mid-blend pose), bend again before
  // that one ends; the unwatched rod is read only in the middle of the last blend.
  for (auto [value, frames] : {std::pair{true, 9}, {false, 11}, {true, 4}, {false, 7}}) {
    watched->setBool("egil", value);
    unwatched->setBool("egil", value);
    run(frames);
  }
  same("in a blend started from a blend");
  EXPECT_GT(glm::length(rod.tip(unwatched->pose()) - Vec3(0, 2, 0)), 0.05f);  // really bent
  // A swap with a pose pending, read before the next frame and after.
  watched->setBool("egil", true);
  unwatched->setBool("egil", true);
  run(6);
  (void)watchedSkin->posedJoints();
  watched->setController(swapped);
  unwatched->setController(swapped);
  same("at the swap");
  run(3);
  same("after the swap");
}

}  // namespace
