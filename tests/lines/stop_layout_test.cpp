// The stop controller's lay-out: roles of the points for small and large lines, where waiting
// passengers stand, the trigger copies, the finish, the signs and the bobbing markers.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "lines_fixture.h"

namespace lines_test {
namespace {

struct Roles {
  int points, yolcuAl;
  int pickOnly, pickDrop;  // expected stops of each kind
};

class LayoutRoles : public ::testing::TestWithParam<Roles> {};

TEST_P(LayoutRoles, PointsTakeTheirRolesInDrivingOrder) {
  const Roles r = GetParam();
  // Stops face east (90 degrees) to show the triggers stay unrotated whatever the points say.
  Stage st({straightLine(r.points, r.yolcuAl, 40.0f, 90.0f)});
  st.start();
  DurakController& dc = st.stops();
  const size_t poolBefore = dc.PassengerPool.size();
  ASSERT_EQ(static_cast<int>(poolBefore), 6 * r.yolcuAl + 3 * r.pickDrop);
  st.startLine();

  // The bus stands on point 0 with its rotation; the signs carry the line.
  const engine::Transform& p0 = *dc.HedefNoktalar[0];
  EXPECT_LT(glm::length(st.bus().object().transform().position() - p0.position()), 0.05f);
  EXPECT_EQ(st.bus().hatText[0]->text, "TEST HATTI");
  EXPECT_EQ(st.bus().hatText[1]->text, "TEST HATTI");
  EXPECT_EQ(st.bus().hatText[2]->text, "7");

  // Waiting passengers per point: same height and rotation as the point, in one row along the
  // bay's lane through the point, never nearer the road than the point, never two within a body.
  std::vector<int> waiting(static_cast<size_t>(r.points), 0);
  std::vector<std::vector<Vec3>> rows(static_cast<size_t>(r.points));
  for (const auto& owned : st.scene().objects()) {
    engine::SceneObject* p = owned.get();
    if (!p->getComponent<YolcuHareket>() || !p->activeInHierarchy()) continue;
    const Vec3 at = p->transform().position();
    int nearest = -1;
    for (int i = 0; i < r.points; ++i)
      if (glm::length(at - dc.HedefNoktalar[static_cast<size_t>(i)]->position()) < 2.0f) nearest = i;
    ASSERT_GE(nearest, 1) << "a passenger stands away from every stop";
    const engine::Transform& pt = *dc.HedefNoktalar[static_cast<size_t>(nearest)];
    const engine::Transform& bay = *dc.Cepler.at(static_cast<size_t>(nearest));
    const Vec3 along = bay.forward();
    const Vec3 roadward = glm::normalize(bay.position() - pt.position());
    const Vec3 d = at - pt.position();
    EXPECT_LE(glm::dot(d, roadward), 1e-4f) << "towards the road at stop " << nearest;
    EXPECT_GE(glm::dot(d, roadward), -0.11f) << "off the row at stop " << nearest;
    EXPECT_LE(std::fabs(glm::dot(d, along)), 1.7f);
    EXPECT_FLOAT_EQ(at.y, pt.position().y);
    EXPECT_LT(engine::angleBetween(p->transform().rotation(), pt.rotation()), 0.01f);
    waiting[static_cast<size_t>(nearest)] += 1;
    rows[static_cast<size_t>(nearest)].push_back(at);
  }
  for (const auto& row : rows)
    for (size_t a = 0; a < row.size(); ++a)
      for (size_t b = a + 1; b < row.size(); ++b)
        EXPECT_GE(glm::length(row[a] - row[b]), YolcuHareket::kAralik) << "two waiting overlap";
  for (int i = 1; i <= r.yolcuAl; ++i) {
    EXPECT_GE(waiting[static_cast<size_t>(i)], 2) << "pick-up-only stop " << i;
    EXPECT_LE(waiting[static_cast<size_t>(i)], 6) << "pick-up-only stop " << i;
  }
  for (int i = r.yolcuAl + 1; i <= r.points - 4; ++i) {
    EXPECT_GE(waiting[static_cast<size_t>(i)], 1) << "pick-up-and-drop stop " << i;
    EXPECT_LE(waiting[static_cast<size_t>(i)], 3) << "pick-up-and-drop stop " << i;
  }
  for (int i = r.points - 3; i < r.points; ++i) EXPECT_EQ(waiting[static_cast<size_t>(i)], 0);
  EXPECT_EQ(waiting[0], 0);

  // Drop-off copies on every pick-up-and-drop stop and the drop-only stop; one last-stop copy.
  std::vector<int> indir, son;
  for (engine::SceneObject* copy : dc.kopyalar()) {
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_LT(engine::angleBetween(copy->transform().rotation(), engine::Quat(1, 0, 0, 0)), 1e-4f);
    int at = -1;
    for (int i = 0; i < r.points; ++i)
      if (copy->transform().position() == dc.HedefNoktalar[static_cast<size_t>(i)]->position())
        at = i;
    ASSERT_GE(at, 0) << "a trigger copy stands off its point";
    (copy->hasTag("DurakIndir") ? indir : son).push_back(at);
    EXPECT_TRUE(Stage::need(copy->getComponent<engine::BoxCollider>()).isTrigger());
  }
  std::vector<int> wantIndir;
  for (int i = r.yolcuAl + 1; i <= r.points - 3; ++i) wantIndir.push_back(i);
  EXPECT_EQ(indir, wantIndir);
  EXPECT_EQ(son, std::vector<int>{r.points - 2});
  EXPECT_EQ(dc.finobj->transform().position(), dc.HedefNoktalar.back()->position());
  EXPECT_EQ(dc.durakcalisma, r.points - 1);
  // The route line is on once laid out.
  EXPECT_TRUE(st.line().transform().findChild("Yol")->object().activeInHierarchy());
}

INSTANTIATE_TEST_SUITE_P(Lines, LayoutRoles,
                         ::testing::Values(Roles{4, 0, 0, 0},    // the smallest line
                                           Roles{6, 2, 2, 0},    // L = yolcuAl + 4
                                           Roles{8, 0, 0, 4},    // every stop also drops
                                           Roles{10, 5, 5, 1}),  // 5 pick-up-only stops
                         [](const auto& c) {
                           return "L" + std::to_string(c.param.points) + "_yolcuAl" +
                                  std::to_string(c.param.yolcuAl);
                         });

TEST(Layout, FivePickUpOnlyStopsTakeTenToThirtyPassengers) {
  // Across several seeds the draw stays within its bounds and actually varies.
  std::set<size_t> seen;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    Stage st({straightLine(9, 5)});
    st.engine().random().reseed(seed);
    st.start();
    const size_t before = st.stops().PassengerPool.size();
    st.startLine();
    const size_t taken = before - st.stops().PassengerPool.size();
    EXPECT_GE(taken, 10u);
    EXPECT_LE(taken, 30u);
    seen.insert(taken);
  }
  EXPECT_GT(seen.size(), 2u);
}

TEST(Layout, NeighboursInThePoolNeverLookAlike) {
  Stage st({straightLine(12, 3)});
  st.start();
  const auto& pool = st.stops().PassengerPool;
  ASSERT_GT(pool.size(), 20u);
  // A look is what the figure wears and its size; a height is the top of the scaled figure.
  auto body = [](engine::SceneObject* p) -> engine::Transform& {
    return Stage::need(p->transform().findChild("Govde"));
  };
  auto figure = [&](engine::SceneObject* p) -> engine::SkinnedMeshRenderer& {
    return Stage::need(body(p).object().getComponent<engine::SkinnedMeshRenderer>());
  };
  auto look = [&](engine::SceneObject* p) {
    std::vector<const engine::Material*> worn;
    for (const auto& part : figure(p).parts) worn.push_back(part.material.get());
    return std::pair{worn, body(p).localScale().y};
  };
  std::set<float> heights;
  std::set<const engine::Mesh*> shapes;
  for (size_t i = 0; i + 1 < pool.size(); ++i) {
    EXPECT_NE(look(pool[i]), look(pool[i + 1])) << "passengers " << i << " and " << i + 1;
    float top = 0.0f;
    for (const auto& part : figure(pool[i]).parts) top = std::max(top, part.mesh->boundsMax().y);
    heights.insert(top * body(pool[i]).localScale().y);
    shapes.insert(figure(pool[i]).parts.front().mesh.get());
  }
  EXPECT_GE(heights.size(), 4u);  // several heights, not one figure repeated
  EXPECT_GE(shapes.size(), 3u);   // and several body shapes
  EXPECT_LT(*heights.begin(), 1.4f);  // a child among them
}

TEST(Layout, MarkersBobAroundTheirHeightAndKeepTheirPlace) {
  Stage st({straightLine(6, 1)});
  st.start();
  st.startLine();
  DurakController& dc = st.stops();
  ASSERT_FALSE(dc.locobjs.empty());
  engine::Transform& m = dc.locobjs[0]->transform();
  const Vec3 start = dc.startPositions[0];
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 100; ++i) {
    st.frames(1);
    const Vec3 p = m.position();
    EXPECT_FLOAT_EQ(p.x, start.x);
    EXPECT_FLOAT_EQ(p.z, start.z);
    lo = std::min(lo, p.y - start.y);
    hi = std::max(hi, p.y - start.y);
    // Height follows amplitude x sin(time x frequency) over the summed frame times.
    EXPECT_NEAR(p.y - start.y, dc.amplitude * std::sin(dc.time * dc.frequency), 1e-5f);
  }
  EXPECT_NEAR(hi, 0.1f, 0.005f);
  EXPECT_NEAR(lo, -0.1f, 0.005f);
}

}  // namespace
}  // namespace lines_test
