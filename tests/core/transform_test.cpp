// Transforms and rotations with the game's conventions.

#include <gtest/gtest.h>

#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "fixture.h"

using engine::fromEuler;
using engine::Quat;
using engine::Scene;
using engine::SceneObject;
using engine::Vec3;
using testing_core::EngineFixture;

namespace {

// Compares axis by axis, so a failure names the axis that is off; eps absorbs the rounding of
// rotations.
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(Rotation, EulerConventions) {
  // A positive yaw turns forward towards +x (a right turn); a positive pitch tips it down.
  expectNear(fromEuler(0, 90, 0) * Vec3(0, 0, 1), Vec3(1, 0, 0));
  expectNear(fromEuler(90, 0, 0) * Vec3(0, 0, 1), Vec3(0, -1, 0));
  expectNear(fromEuler(0, 0, 90) * Vec3(1, 0, 0), Vec3(0, 1, 0));
  // z first, then x, then y.
  const Quat q = fromEuler(30, 40, 50);
  // A quaternion product applies its rightmost factor first, so z stands on the right and y on the
  // left.
  const Quat byHand = fromEuler(0, 40, 0) * fromEuler(30, 0, 0) * fromEuler(0, 0, 50);
  EXPECT_LT(engine::angleBetween(q, byHand), 1e-3f);
}

TEST(Rotation, EulerAnglesRoundTripInto0To360) {
  // Every pitch stays within 90 degrees of level; at exactly 90, yaw and roll turn about the same
  // axis and cannot be told apart. The 720 and the negative angles exercise the wrapping.
  const Vec3 cases[] = {{0, 0, 0},    {10, 20, 30},   {-10, 200, 5}, {80, 359, 1},
                        {0, -45, 0},  {45, 720, -30}, {89, 10, 10},  {-60, 30, 300}};
  for (Vec3 c : cases) {
    const Vec3 e = engine::toEuler(fromEuler(c));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
    // Compares the rotations, not the angles: a yaw of 720 comes back as another number for the
    // same turn.
    EXPECT_LT(engine::angleBetween(fromEuler(e), fromEuler(c)), 1e-2f) << c.x << " " << c.y;
  }
  EXPECT_NEAR(engine::toEuler(fromEuler(0, 150, 0)).y, 150.0f, 1e-3f);
  EXPECT_NEAR(engine::toEuler(fromEuler(0, -30, 0)).y, 330.0f, 1e-3f);
}

TEST(Rotation, SlerpTakesTheShortWayAndClampsItsFraction) {
  const Quat a = fromEuler(0, 350, 0), b = fromEuler(0, 10, 0);
  // From 350 to 10 the short way is 20 degrees through 0; the long way would be at 180 halfway.
  EXPECT_NEAR(engine::toEuler(engine::slerp(a, b, 0.5f)).y, 0.0f, 1e-3f);
  // Unclamped, a fraction of 2 would run on to a yaw of 30, and -1 back to 330.
  EXPECT_LT(engine::angleBetween(engine::slerp(a, b, 2.0f), b), 1e-3f);
  EXPECT_LT(engine::angleBetween(engine::slerp(a, b, -1.0f), a), 1e-3f);
}

TEST(TransformTree, SetParentKeepsTheWorldPose) {
  EngineFixture f;
  SceneObject *bus = nullptr, *cam = nullptr;
  f.load([&](Scene& s) {
    bus = &s.createObject("bus");
    cam = &s.createObject("cam");
  });
  bus->transform().setPosition({10, 0, 5});
  bus->transform().setEulerAngles({0, 90, 0});
  cam->transform().setPosition({10, 2, 0});
  cam->transform().setParent(&bus->transform());
  expectNear(cam->transform().position(), {10, 2, 0});
  // Turned right by 90, the bus's right side faces -z: the camera sits 5 to its right.
  expectNear(cam->transform().localPosition(), {5, 2, 0});
  // It now rides with the bus.
  bus->transform().setPosition({0, 0, 0});
  // Still turned by 90, the bus maps the local (5, 2, 0) to (0, 2, -5) around its new position.
  expectNear(cam->transform().position(), {0, 2, -5});
  cam->transform().setParent(nullptr);
  expectNear(cam->transform().position(), {0, 2, -5});
  // Without keeping the pose, the local values carry over unchanged.
  cam->transform().setParent(&bus->transform(), false);
  // The numbers that were the world position are now read in the bus's frame, so the camera itself
  // jumps to (-5, 2, 0).
  expectNear(cam->transform().localPosition(), {0, 2, -5});
}

TEST(TransformTree, ChildrenSiblingsAndPaths) {
  EngineFixture f;
  SceneObject* line = nullptr;
  f.load([&](Scene& s) {
    line = &s.createObject("Hat0");
    for (const char* n : {"p0", "p1", "p2"}) s.createObject(n, line);
  });
  auto& t = line->transform();
  ASSERT_EQ(t.childCount(), 3);
  EXPECT_EQ(t.child(2).object().name(), "p2");
  EXPECT_EQ(t.child(1).siblingIndex(), 1);
  // The order becomes p2, p0, p1, so the child at index 2 is now p1, which the lookup by path
  // below must find.
  t.child(2).setSiblingIndex(0);
  EXPECT_EQ(t.child(0).object().name(), "p2");
  EXPECT_EQ(t.child(0).object().path(), "Hat0/p2");
  EXPECT_EQ(f.scene().find("Hat0/p1"), &t.child(2).object());
  EXPECT_EQ(f.scene().find("Hat0/nope"), nullptr);
  EXPECT_EQ(f.scene().find(""), nullptr);
}

TEST(TransformTree, LookAtPointsForwardAndKeepsUp) {
  EngineFixture f;
  SceneObject* cam = nullptr;
  f.load([&](Scene& s) { cam = &s.createObject("cam"); });
  cam->transform().setPosition({0, 2, -6});
  cam->transform().lookAt({0, 2, 0});
  expectNear(cam->transform().forward(), {0, 0, 1});
  cam->transform().lookAt({6, 2, -6});
  expectNear(cam->transform().forward(), {1, 0, 0});
  expectNear(cam->transform().up(), {0, 1, 0});
  // The direction now runs along the up axis, so up cannot settle the roll; only forward is
  // checked.
  cam->transform().lookAt({0, 8, -6});  // straight up: still a valid rotation
  expectNear(cam->transform().forward(), {0, 1, 0});
}

TEST(TransformTree, ScaledParentsMapPointsBothWays) {
  EngineFixture f;
  SceneObject *p = nullptr, *c = nullptr;
  f.load([&](Scene& s) {
    p = &s.createObject("p");
    c = &s.createObject("c", p);
  });
  p->transform().setLocalScale({2, 2, 2});
  p->transform().setPosition({1, 0, 0});
  c->transform().setLocalPosition({1, 0, 0});
  // 1 + 2 * 1 = 3 on the way out; below, (5 - 1) / 2 = 2 on the way in.
  expectNear(c->transform().position(), {3, 0, 0});
  c->transform().setPosition({5, 0, 0});
  expectNear(c->transform().localPosition(), {2, 0, 0});
  expectNear(p->transform().inverseTransformPoint({5, 0, 0}), {2, 0, 0});
}

TEST(TransformTree, WorldPosesFollowEveryChangeUpTheChain) {
  // World poses are kept between calls; each change to an ancestor must reach the grandchild,
  // read once before the change so that a stale pose would show.
  EngineFixture f;
  SceneObject *root = nullptr, *mid = nullptr, *leaf = nullptr, *other = nullptr;
  f.load([&](Scene& s) {
    root = &s.createObject("root");
    mid = &s.createObject("mid", root);
    leaf = &s.createObject("leaf", mid);
    other = &s.createObject("other");
  });
  root->transform().setPosition({1, 0, 2});
  mid->transform().setLocalPosition({0, 1, 3});
  mid->transform().setLocalEulerAngles({0, 30, 0});
  leaf->transform().setLocalPosition({2, 0, 1});
  other->transform().setPosition({-4, 0, 7});
  // The chain walked from the local values, as a reference.
  const auto reference = [](const engine::Transform& t) {
    // Goes from the object up to the root, putting each ancestor's translation, rotation and scale
    // on the left, so that the root's apply last.
    engine::Mat4 m(1.0f);
    for (const engine::Transform* p = &t; p; p = p->parent())
      m = glm::translate(engine::Mat4(1.0f), p->localPosition()) * glm::mat4_cast(p->localRotation()) *
          glm::scale(engine::Mat4(1.0f), p->localScale()) * m;
    return m;
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes pile up on one tree, so their order matters: turning other reaches leaf only
  // because the step before it moved mid there.
  const Change changes[] = {
      {"root local position", [&] { root->transform().setLocalPosition({5, 1, -2}); }},
      {"root local rotation", [&] { root->transform().setLocalRotation(fromEuler({0, 90, 0})); }},
      {"root Euler angles", [&] { root->transform().setLocalEulerAngles({10, -45, 0}); }},
      {"root scale", [&] { root->transform().setLocalScale({2, 2, 2}); }},
      {"root position and rotation",
       [&] { root->transform().setPositionAndRotation({0, 0, 9}, fromEuler({0, 180, 0})); }},
      {"middle world position", [&] { mid->transform().setPosition({3, 3, 3}); }},
      {"middle world rotation", [&] { mid->transform().setRotation(fromEuler({0, -60, 0})); }},
      {"middle moved under another root", [&] { mid->transform().setParent(&other->transform(), false); }},
      {"that root turned", [&] { other->transform().setEulerAngles({0, 45, 0}); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    (void)leaf->transform().localToWorld();
    (void)leaf->transform().rotation();
    c.apply();
    const engine::Mat4 want = reference(leaf->transform());
    // Column 3 of a glm matrix is the translation, and column 2 is where the local z axis goes,
    // scale included.
    expectNear(leaf->transform().position(), Vec3(want[3]));
    expectNear(Vec3(leaf->transform().localToWorld()[2]), Vec3(want[2]));
    // forward has length 1, so it is stretched by the scale before the comparison: 2 after the
    // root is scaled, 1 again once mid leaves it.
    const float scale = glm::length(Vec3(want[2]));
    expectNear(leaf->transform().forward() * scale, Vec3(want[2]));
  }
}

TEST(TransformTreeDeathTest, AnObjectCannotBecomeItsOwnAncestor) {
  EngineFixture f;
  SceneObject *a = nullptr, *b = nullptr;
  f.load([&](Scene& s) {
    a = &s.createObject("a");
    b = &s.createObject("b", a);
  });
  // b is already a's child, so this would close a ring, and a walk up the parents, like reference
  // in the test above, would never reach its end.
  EXPECT_DEATH(a->transform().setParent(&b->transform()), "own ancestor");
}
