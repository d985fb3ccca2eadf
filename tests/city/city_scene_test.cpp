// The city as the bus meets it: what stands is solid, the kerbs are where the level says, stops
// carry signs naming their lines, and nothing lets the bus off the edge of the world.

#include <gtest/gtest.h>

#include <cmath>

#include "../drive/drive_fixture.h"
#include "content/level.h"
#include "game/keys.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace {

using engine::Vec3;

const content::Level& city() {
  static const content::Level level = *content::loadLevel(content::defaultLevelPath());
  return level;
}

TEST(CityScene, LampsBuildingsAndKerbsAreWhereTheLevelSaysAndSolid) {
  drive_test::Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.start();
  auto& world = d.scene().system<engine::PhysicsWorld>();
  const content::Level& l = city();

  // Down onto a street, a pavement and a building's roof.
  const content::Lane& lane = l.lanes.front();
  const Vec3 onRoad = lane.points[lane.points.size() / 2];
  auto down = [&](Vec3 at) { return world.raycast(at + Vec3(0, 100, 0), Vec3(0, -1, 0), 200.0f); };
  ASSERT_TRUE(down(onRoad));
  EXPECT_NEAR(down(onRoad)->point.y, 0.0f, 1e-3f);
  const content::Stop& stop = l.stops.front();
  const Vec3 onPavement = stop.shelter.position + stop.shelter.forward() * 1.2f;
  ASSERT_TRUE(down(onPavement));
  EXPECT_NEAR(down(onPavement)->point.y, l.streets[static_cast<size_t>(stop.street)].kerbHeight, 1e-3f);
  const content::Lot& lot = l.lots[l.lots.size() / 3];
  ASSERT_TRUE(down(lot.centre));
  EXPECT_NEAR(down(lot.centre)->point.y, lot.centre.y + lot.size.y, 1e-2f);

  // Across the right-hand lane towards the kerb at bumper height: a street lamp stops the ray
  // somewhere along every street side, just beyond the kerb.
  int lampsHit = 0;
  for (const content::Lane& ln : l.lanes) {
    if (ln.index != 0) continue;
    const content::Street& s = l.streets[static_cast<size_t>(ln.street)];
    const Vec3 dir = glm::normalize(ln.points.back() - ln.points.front());
    const Vec3 right(dir.z, 0, -dir.x);
    for (size_t i = 0; i < ln.points.size(); ++i) {
      auto hit = world.raycast(ln.points[i] + Vec3(0, 1, 0), right, 6.0f);
      if (!hit) continue;
      const float kerb = s.halfWidth() - (s.halfWidth() - s.shoulder - 0.5f * s.laneWidth);
      if (hit->distance > kerb && hit->distance < kerb + 1.2f && hit->object->name() == "Engeller")
        ++lampsHit;
    }
  }
  EXPECT_GT(lampsHit, 40);
}

TEST(CityScene, TheEdgeOfTheWorldIsClosedAllRound) {
  drive_test::Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.start();
  auto& world = d.scene().system<engine::PhysicsWorld>();
  const content::Level& l = city();
  // From every junction outwards in each direction, at the height of a bus, something solid
  // stands before the bounds.
  for (const content::Junction& j : l.junctions)
    for (Vec3 dir : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)}) {
      const Vec3 from = j.centre + Vec3(0, 1.5f, 0);
      auto hit = world.raycast(from, dir, 3000.0f);
      ASSERT_TRUE(hit) << j.name;
      const Vec3 p = hit->point;
      EXPECT_GE(p.x, l.boundsMin.x - 1.0f) << j.name;
      EXPECT_LE(p.x, l.boundsMax.x + 1.0f) << j.name;
      EXPECT_GE(p.z, l.boundsMin.y - 1.0f) << j.name;
      EXPECT_LE(p.z, l.boundsMax.y + 1.0f) << j.name;
    }
}

TEST(CityScene, ABusDrivenFlatOutAtTheEdgeStaysInside) {
  drive_test::Drive d;
  d.prefs().setInt(keys::OtobusSec, 1);
  d.start();
  SimpleCarController& c = d.bus(1);
  const content::Level& l = city();
  // North up the main street, through the last junction and on into the rim.
  const content::Junction& end = *l.junction("C5");
  c.transform().setPosition(end.centre + Vec3(2.0f, 0.05f, -40.0f));
  d.frames(25);
  ASSERT_TRUE(d.ui().setSlider("Bus1/Canvas/Gaz", 1.0f));
  d.frames(900);
  EXPECT_GT(c.transform().position().z, end.centre.z - 10.0f) << "the bus never got going";
  EXPECT_LT(c.transform().position().z, l.boundsMax.y);
  EXPECT_GT(c.transform().position().y, -0.5f) << "fell through the ground";
}

TEST(CityScene, StopsCarrySignsWithTheirNameAndLines) {
  drive_test::Drive d;
  d.prefs().setInt(keys::OtobusSec, 0);
  d.start();
  const content::Level& l = city();
  for (const content::Stop& s : l.stops) {
    engine::SceneObject* sign = d.scene().find("Sehir/Duraklar/" + s.name);
    ASSERT_NE(sign, nullptr) << s.name;
    std::string numbers;
    for (const std::string& n : s.lines) numbers += (numbers.empty() ? "" : "  ") + n;
    for (const char* side : {"0", "1"}) {
      auto* name = sign->transform().findChild(std::string("Ad") + side);
      auto* lines = sign->transform().findChild(std::string("Hatlar") + side);
      ASSERT_TRUE(name && lines) << s.name;
      EXPECT_EQ(name->object().getComponent<engine::WorldText>()->text, s.name);
      EXPECT_EQ(lines->object().getComponent<engine::WorldText>()->text, numbers);
    }
  }
  // A stop that several lines share lists them all.
  const content::Stop& gar = l.stops[static_cast<size_t>(l.stopIndex("Gar"))];
  EXPECT_EQ(gar.lines.size(), 2u);
}

}  // namespace
