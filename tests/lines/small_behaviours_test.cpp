// The distance meter, the route line, the hovering marker, and copying objects.

#include <gtest/gtest.h>

#include "game/MesafeOlcer.h"
#include "game/Script/SetLineRendererPositions.h"
#include "game/rotationscp.h"
#include "lines_fixture.h"

namespace lines_test {
namespace {

TEST(DistanceMeter, SwitchesItsObjectOnlyBelowFourMetresAtEachSecondsTest) {
  Stage st({straightLine(4, 0)});
  st.start();
  const Vec3 bus = st.bus().object().transform().position();
  engine::Scene& s = st.scene();
  engine::SceneObject& target = s.createObject("Hedef");
  engine::SceneObject& meterObj = s.createObject("Olcer");
  meterObj.transform().setPosition(bus + Vec3(4.0f, 0, 0));
  auto& meter = meterObj.addComponent<MesafeOlcer>();
  meter.scriptObj = &target;
  st.frames(1);  // starts and tests at once: exactly 4 m is too far
  EXPECT_FALSE(target.activeSelf());

  meterObj.transform().setPosition(bus + Vec3(3.99f, 0, 0));
  st.run(0.5);
  EXPECT_FALSE(target.activeSelf());  // between tests nothing changes
  st.run(0.55);
  EXPECT_TRUE(target.activeSelf());

  // Away and back again between two tests: the object keeps its state.
  meterObj.transform().setPosition(bus + Vec3(30, 0, 0));
  st.run(0.3);
  meterObj.transform().setPosition(bus + Vec3(1, 0, 0));
  st.run(0.6);
  EXPECT_TRUE(target.activeSelf());
  meterObj.transform().setPosition(bus + Vec3(30, 0, 0));
  st.run(1.0);
  EXPECT_FALSE(target.activeSelf());
}

TEST(RouteLine, FollowsItsChildrenInOrderEveryFrame) {
  Stage st({straightLine(4, 0)});
  st.start();
  engine::Scene& s = st.scene();
  engine::SceneObject& route = s.createObject("Rota");
  auto& line = route.addComponent<engine::LineRenderer>();
  auto& follow = route.addComponent<SetLineRendererPositions>();
  EXPECT_EQ(follow.lineRenderer, &line);
  st.frames(1);
  EXPECT_EQ(line.positionCount(), 0);  // no children: an empty line

  for (int i = 0; i < 3; ++i)
    s.createObject("N" + std::to_string(i), &route)
        .transform()
        .setPosition({static_cast<float>(i), 0, 10.0f * static_cast<float>(i)});
  st.frames(1);
  ASSERT_EQ(line.positionCount(), 3);
  EXPECT_EQ(line.position(2), Vec3(2, 0, 20));
  route.transform().child(0).setSiblingIndex(2);
  route.transform().child(0).setPosition({5, 1, 5});
  st.frames(1);
  EXPECT_EQ(line.position(0), Vec3(5, 1, 5));
  EXPECT_EQ(line.position(2), Vec3(0, 0, 0));
}

TEST(HoveringMarker, RidesASineAroundItsStartHeightByFrameTime) {
  Stage st({straightLine(4, 0)});
  st.start();
  engine::Scene& s = st.scene();
  engine::SceneObject& still = s.createObject("Sabit");
  still.transform().setPosition({0, 3, 0});
  still.addComponent<rotationscp>().amplitude = 0;
  engine::SceneObject& o = s.createObject("Isaret");
  o.transform().setPosition({1, 2, 3});
  o.addComponent<rotationscp>();
  st.frames(1);  // start (y 2) and the first step
  const double t0 = st.now();
  // The highest point comes a quarter period (pi/4 s at frequency 2) after the start.
  float top = -1, topAt = 0;
  for (int i = 0; i < 150; ++i) {
    st.frames(1);
    if (o.transform().position().y > top) {
      top = o.transform().position().y;
      topAt = static_cast<float>(st.now() - t0 + Stage::kStep);
    }
  }
  EXPECT_NEAR(top, 2.5f, 1e-3f);
  EXPECT_NEAR(topAt, 0.785f, 0.02f);
  EXPECT_FLOAT_EQ(still.transform().position().y, 3.0f);

  // Frames of zero duration do not move it; a horizontal move stays, a vertical one does not.
  const float y = o.transform().position().y;
  st.engine().frame(0.0f);
  EXPECT_FLOAT_EQ(o.transform().position().y, y);
  o.transform().setPosition({7, 40, -2});
  st.frames(1);
  EXPECT_FLOAT_EQ(o.transform().position().x, 7);
  EXPECT_FLOAT_EQ(o.transform().position().z, -2);
  EXPECT_NEAR(o.transform().position().y, 2.0f, 0.5f + 1e-4f);
}

TEST(Copying, ACopyCarriesTheSubtreeComponentsAndFlagsToItsNewPose) {
  Stage st({straightLine(4, 0)});
  st.start();
  engine::Scene& s = st.scene();
  engine::SceneObject& shelf = s.createObject("Raf");
  shelf.setActive(false);  // templates wait under an inactive parent
  engine::SceneObject& tpl = s.createObject("Sablon", &shelf);
  tpl.setTag("DurakIndir");
  engine::BoxColliderSettings b;
  b.size = {4, 2, 4};
  b.options.isTrigger = true;
  tpl.addComponent<engine::BoxCollider>(b);
  engine::SceneObject& kid = s.createObject("Cocuk", &tpl);
  kid.transform().setLocalPosition({0, 1, 2});
  auto mat = engine::makeMaterial("m", {1, 0, 0, 1});
  kid.addComponent<engine::MeshRenderer>(engine::Mesh::box(), mat);
  kid.addComponent<engine::WorldText>().text = "DURAK";
  engine::SceneObject& off = s.createObject("Kapali", &tpl);
  off.setActive(false);

  engine::SceneObject& copy =
      s.instantiate(tpl, {10, 0, 5}, engine::fromEuler(0, 90, 0));
  EXPECT_TRUE(copy.activeInHierarchy());
  EXPECT_EQ(copy.parent(), nullptr);
  EXPECT_EQ(copy.tag(), "DurakIndir");
  EXPECT_EQ(copy.transform().position(), Vec3(10, 0, 5));
  ASSERT_EQ(copy.transform().childCount(), 2);
  engine::SceneObject& kidCopy = copy.transform().child(0).object();
  EXPECT_EQ(kidCopy.name(), "Cocuk");
  EXPECT_LT(glm::length(kidCopy.transform().position() - Vec3(12, 1, 5)), 1e-4f);
  EXPECT_EQ(Stage::need(kidCopy.getComponent<engine::MeshRenderer>()).sharedMaterial(), mat);
  EXPECT_EQ(Stage::need(kidCopy.getComponent<engine::WorldText>()).text, "DURAK");
  EXPECT_FALSE(copy.transform().child(1).object().activeSelf());
  EXPECT_TRUE(Stage::need(copy.getComponent<engine::BoxCollider>()).isTrigger());
  EXPECT_FALSE(tpl.activeInHierarchy());  // the template itself stays put and waiting

  // The copy's zone is live: the bus standing in it arms a drop-off.
  st.placeBus({10, 0.05f, 5});
  st.frames(2);
  EXPECT_TRUE(st.bus().inebilir);
}

}  // namespace
}  // namespace lines_test
