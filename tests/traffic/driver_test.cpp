// The traffic classes on the real engine, on hand-placed routes: the driver's ray, waypoints,
// recycling, contacts, lamps; the spawner's window and pool; the guide pass; the light's cycle.
#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "traffic_fixture.h"

using namespace traffic_fixture;
using engine::Vec3;

namespace {

// One straight route northwards from the origin with the given points; every point a spawn
// point; the bus (kinematic, at rest) where the plan puts it.
Plan straight(std::vector<Vec3> points, int vehicles = 1) {
  Plan p;
  content::TrafficLayout::Route r;
  r.points = std::move(points);
  for (size_t i = 0; i < r.points.size(); ++i) r.spawns.push_back(static_cast<int>(i));
  p.layout.routes.push_back(r);
  p.options.vehicles = vehicles;
  p.options.minimumDistance = 0;
  p.options.maximumDistance = 1000;
  p.options.spawnPeriod = 1000;
  p.busKinematic = true;
  p.busAt = {3.5f, 0, -20};  // beside the route, behind its start
  return p;
}

// A box tagged `tag` at `at`, made as the game makes such things: a trigger seen by rays for
// "Radar" (as the lights make them), a static collider for "Duvar" (the city's walls), a
// kinematic body for anything else (the bus, the traffic).
std::function<void(engine::Scene&)> wall(Vec3 at, std::string tag, engine::SceneObject** out) {
  return [=](engine::Scene& s) {
    engine::SceneObject& o = s.createObject("Engel");
    o.setTag(tag);
    o.transform().setPosition(at);
    engine::BoxColliderSettings bc;
    bc.size = {3, 2, 1};
    bc.options.isTrigger = tag == "Radar";
    bc.options.seenByRays = bc.options.isTrigger;
    if (tag != "Radar" && tag != "Duvar")
      o.addComponent<engine::RigidBody>(engine::RigidBodySettings{.isKinematic = true});
    o.addComponent<engine::BoxCollider>(bc);
    o.setActive(false);
    *out = &o;
  };
}

bool wears(const std::vector<engine::MeshRenderer*>& r, const std::shared_ptr<engine::Material>& m) {
  for (auto* x : r)
    if (x->sharedMaterial() != m) return false;
  return !r.empty();
}

std::vector<engine::MeshRenderer*> renderers(engine::SceneObject& v, const char* child) {
  return v.transform().findChild(child)->object().getComponentsInChildren<engine::MeshRenderer>();
}

}  // namespace

TEST(AracHareket, ForwardRayStopsForTaggedThingsOnlyAndResumesTenTimes) {
  struct Case {
    const char* tag;
    bool stops;
    bool seen;  // the ray reports it (static walls are looked through)
  };
  for (const Case c : {Case{"Player", true, true}, Case{"Arac", true, true}, Case{"Radar", true, true},
                       Case{"Untagged", false, true}, Case{"Duvar", false, false}}) {
    SCOPED_TRACE(c.tag);
    engine::SceneObject* obstacle = nullptr;
    Plan p = straight({{0, 0, 0}, {0, 0, 200}});
    p.extra = wall({0, 0.7f, 12.0f}, c.tag, &obstacle);
    World w(p);
    w.frames(30);  // placed, driving north
    AracHareket& d = w.driver(0);
    ASSERT_FALSE(w.agent(0).isStopped());
    EXPECT_EQ(d.count, 10);  // ten resume commands after the arrival at the spawn point, no more
    w.frames(20);
    EXPECT_EQ(d.count, 10);
    // The obstacle appears within the ray's 8 m.
    const float front = w.traffic().vehicles[0]->transform().position().z + 2.2f;
    obstacle->transform().setPosition({0, 0.7f, front + 5.0f});
    obstacle->setActive(true);
    w.frames(1);
    ASSERT_EQ(d.sonIsin().has_value(), c.seen);
    EXPECT_EQ(w.agent(0).isStopped(), c.stops);
    EXPECT_EQ(d.count, c.stops ? 0 : 10);
    auto fren = renderers(*w.traffic().vehicles[0], "FrenLight");
    EXPECT_EQ(wears(fren, d.frenlightOn), c.stops);
    w.frames(200);
    EXPECT_EQ(w.agent(0).isStopped(), c.stops) << "nothing changes while the ray meets it";
    // Road free again: resume on the first free frame, then exactly ten commands.
    obstacle->setActive(false);
    w.frames(1);
    EXPECT_FALSE(w.agent(0).isStopped());
    EXPECT_EQ(d.count, c.stops ? 1 : 10);
    EXPECT_TRUE(wears(fren, d.frenlightOff) || !c.stops);
    w.frames(30);
    EXPECT_EQ(d.count, 10);
  }
}

// Far from the bus a car running free casts its ray every other frame only. What stands in its
// way must still stop it on the first frame it is within the ray's 8 m, as when it looked every
// frame (standing a few centimetres apart, so the car reaches it on either frame of its cycle);
// what crosses into its way, with no body joining the world, within that cycle. The other is a
// car tagged "Arac" that navigation does not know of: only the ray stops for it.
TEST(AracHareket, LookingEveryOtherFrameStopsAsSoonAsSomethingIsWithinTheRay) {
  for (int c = 0; c < 6; ++c) {
    const bool crosses = c >= 4;
    SCOPED_TRACE(c);
    engine::SceneObject* other = nullptr;
    Plan p = straight({{0, 0, 0}, {0, 0, 300}});
    p.busAt = {3.5f, 0, -60};  // well beyond the distance within which cars look every frame
    p.extra = wall({crosses ? 40.0f : 0.0f, 0.7f, 60.0f + 0.07f * static_cast<float>(c)}, "Arac", &other);
    World w(p);
    other->setActive(true);
    engine::SceneObject& car = *w.traffic().vehicles[0];
    const engine::Transform& detector = *car.transform().findChild("Algilama");
    w.frames(80 + c);  // under way, out of the bus's reach
    ASSERT_FALSE(w.agent(0).isStopped());
    ASSERT_GT(glm::distance(car.transform().position(), w.bus().transform().position()),
              AracHareket::kYakinBakis);
    // Crossing at 5 m/s from beside the lane, 6 m ahead; its 3 m wide box meets the ray's line
    // (x = 0) from x < 1.5 on.
    if (crosses) other->transform().setPosition({2.4f, 0.7f, detector.position().z + 6.0f});
    int inWay = 0;  // frames ended with it in the ray's reach and the car still going
    for (int f = 0; f < 50 * 10 && !w.agent(0).isStopped(); ++f) {
      if (crosses) other->transform().setPosition(other->transform().position() - Vec3(0.1f, 0, 0));
      w.frames(1);
      const Vec3 o = other->transform().position();
      const float gap = o.z - 0.5f - detector.position().z;
      if (gap <= AracHareket::kIsinUzunlugu && o.x < 1.5f && !w.agent(0).isStopped()) ++inWay;
      ASSERT_LE(inWay, crosses ? AracHareket::kBakisAraligi - 1 : 0)
          << "frame " << f << ": " << gap << " m to it and still going";
    }
    EXPECT_TRUE(w.agent(0).isStopped());
    ASSERT_TRUE(w.driver(0).sonIsin().has_value());
    EXPECT_EQ(w.driver(0).sonIsin()->object, other);
  }
}

// A car turning right in a junction: northbound at x = 2, round into the eastbound lane at
// z = -2. Mid-turn it faces north-east, where the bus may stand waiting at its stop line in the
// westbound lane of the street it turns into: its ray and its look-ahead meet the bus there, but
// its way round the corner stays clear of it, so it drives on. The bus standing in the lane it
// turns into holds it as always.
TEST(AracHareket, ATurningCarDrivesOnPastTheBusBesideItsWayButStopsForTheBusInIt) {
  struct Case {
    const char* name;
    Vec3 busAt;
    float busYaw;
    bool passes;
  };
  for (const Case c : {Case{"beside", {16.5f, 0, 2}, -90, true}, Case{"in its lane", {16.5f, 0, -2}, 90, false}}) {
    SCOPED_TRACE(c.name);
    Plan p;
    content::TrafficLayout::Route r;
    for (float z = -60; z <= -10; z += 5) r.points.push_back({2, 0, z});
    for (int i = 1; i < 6; ++i) {
      const float a = 0.5f * 3.14159265f * static_cast<float>(i) / 6.0f;
      r.points.push_back({10.0f - 8.0f * std::cos(a), 0, -10.0f + 8.0f * std::sin(a)});
    }
    for (float x = 10; x <= 80; x += 5) r.points.push_back({x, 0, -2});
    r.spawns = {0};
    p.layout.routes.push_back(r);
    p.layout.junctions.push_back({{0, 0, 0}, {10, 10}});  // up to the stop lines
    p.options.vehicles = 1;
    p.options.minimumDistance = 0;
    p.options.maximumDistance = 1000;
    p.options.spawnPeriod = 1000;
    p.busKinematic = true;
    p.busAt = c.busAt;
    p.busYaw = c.busYaw;
    World w(p);
    engine::SceneObject& car = *w.traffic().vehicles[0];
    bool metBus = false;
    for (int f = 0; f < 50 * 25 && car.transform().position().x < 30; ++f) {
      w.frames(1);
      const auto& hit = w.driver(0).sonIsin();
      metBus = metBus || (hit && hit->object == &w.bus());
    }
    EXPECT_TRUE(metBus) << "the ray meets the bus on the way";
    EXPECT_EQ(car.transform().position().x >= 30, c.passes) << car.transform().position().x;
    if (!c.passes) {
      EXPECT_LT(car.transform().position().x, 10.5f - 2.2f) << "behind the bus";
    }
  }
}

TEST(AracHareket, WaypointAtExactlyFiveMetresIsReachedAndTheRouteLoops) {
  for (float gap : {5.0f, 5.01f}) {
    SCOPED_TRACE(gap);
    World w(straight({{0, 0, 0}, {0, 0, gap}, {0, 0, 40}}));
    w.agent(0).setEnabled(false);  // the vehicle stays where the test puts it
    w.frames(3);                   // placed; started and at waypoint 0; then waypoint 1
    AracHareket& d = w.driver(0);
    EXPECT_EQ(d.hedefNumarasi, gap <= 5.0f ? 2 : 1);
    if (gap > 5.0f) continue;
    w.traffic().vehicles[0]->transform().setPosition({0, 0, 40});
    w.frames(1);
    EXPECT_EQ(d.hedefNumarasi, 0) << "after the last waypoint comes waypoint 0";
    EXPECT_EQ(d.count, 0);
  }
}

TEST(AracHareket, ReturnsToThePoolBeyond175MetresNotAtIt) {
  Plan p = straight({{0, 0, 1}, {0, 0, 400}}, 2);
  p.busAt = {0, 0, 0};
  World w(p);
  w.frames(2);
  engine::SceneObject& v = *w.traffic().vehicles[0];
  w.agent(0).setEnabled(false);
  ASSERT_TRUE(v.activeInHierarchy());
  w.driver(0).onContactBegin(w.bus());  // hazard lights on
  SimpleCarController::hasar = 0;
  v.transform().setPosition({0, 0, 175.0f});
  w.frames(3);
  EXPECT_TRUE(v.activeInHierarchy()) << "exactly 175 m stays";
  EXPECT_TRUE(w.driver(0).dortluYaniyor());
  ASSERT_EQ(w.ayar().HavuzAraclari.size(), 1u);
  v.transform().setPosition({0, 0, 175.02f});
  w.frames(1);
  EXPECT_FALSE(v.activeInHierarchy());
  ASSERT_EQ(w.ayar().HavuzAraclari.size(), 2u);
  EXPECT_EQ(w.ayar().HavuzAraclari.back(), &v) << "appended at the back";
  EXPECT_FALSE(w.driver(0).dortluYaniyor());
  EXPECT_TRUE(wears(renderers(v, "SolSinyal"), w.driver(0).lrsignalOff));
  EXPECT_TRUE(wears(renderers(v, "SagSinyal"), w.driver(0).lrsignalOff));
}

TEST(AracHareket, EachContactWithTheBusCostsTenAndPlaysTheCrash) {
  Plan p = straight({{0, 0, 0}, {0, 0, 400}});
  p.busKinematic = false;
  p.busAt = {0, 0, -20};
  World w(p);
  w.frames(2);
  w.agent(0).setEnabled(false);
  SimpleCarController::hasar = 0;
  auto* source = w.traffic().vehicles[0]->getComponent<engine::AudioSource>();
  const int before = source->oneShotCount();
  for (int round = 0; round < 2; ++round) {
    w.bus().transform().setPosition({0, 0.05f, -7.5f});  // the bus's nose in the car's back
    w.frames(3);
    w.bus().transform().setPosition({0, 0.05f, -40.0f});
    w.frames(20);
  }
  EXPECT_FLOAT_EQ(SimpleCarController::hasar, 20.0f);
  EXPECT_EQ(source->oneShotCount() - before, 2);
  EXPECT_FLOAT_EQ(source->lastOneShot().volume, 0.8f);
  EXPECT_TRUE(w.driver(0).dortluYaniyor());
}

TEST(AracHareket, IndicatorGlowIsAOneSecondTriangle) {
  struct Case {
    double t;
    float v;
  };
  for (Case c : {Case{0, 0}, {0.25, 0.5f}, {0.5, 1}, {0.75, 0.5f}, {1.0, 0}, {7.25, 0.5f}})
    EXPECT_NEAR(AracHareket::parlaklik(c.t), c.v, 1e-6f) << c.t;
}

TEST(AracHareket, HeadlightsOnlyForVehiclesThatFirstStartedAtNight) {
  for (int zaman : {0, 1}) {
    SCOPED_TRACE(zaman);
    Plan p = straight({{0, 0, 0}, {0, 0, 400}});
    p.zaman = zaman;
    World w(p);
    w.frames(2);
    engine::SceneObject& v = *w.traffic().vehicles[0];
    auto far = renderers(v, "OnFar");
    EXPECT_EQ(wears(far, w.driver(0).headLightOn), zaman == 1);
    // The other time of day from now on: recycled and placed again, the choice holds.
    OyunKurulum::Zaman = 1 - zaman;
    v.transform().setPosition({0, 0, 250});
    w.frames(2);
    ASSERT_FALSE(v.activeInHierarchy());
    w.traffic().spawner->MesafeOlc();
    w.frames(2);
    ASSERT_TRUE(v.activeInHierarchy());
    EXPECT_EQ(wears(far, w.driver(0).headLightOn), zaman == 1);
    EXPECT_EQ(wears(far, w.driver(0).headLightOff), zaman == 0);
  }
}

TEST(AracOlusturucu, SpawnWindowIsExclusiveAndTheFrontOfThePoolGoesFirst) {
  Plan p;
  content::TrafficLayout::Route r;
  // Spawn points at the window's edges, inside it, and a last one outside.
  r.points = {{0, 0, 45}, {0, 0, 140}, {0, 0, 80}, {0, 0, 110}, {0, 0, 300}};
  r.spawns = {0, 1, 2, 3, 4};
  p.layout.routes.push_back(r);
  p.options = {.vehicles = 1, .minimumDistance = 45, .maximumDistance = 140, .spawnPeriod = 3};
  p.busKinematic = true;
  World w(p);
  w.agent(0).setEnabled(false);
  w.frames(1);  // the first check runs at start
  AracOlusturucu& sp = *w.traffic().spawner;
  engine::SceneObject& first = *w.traffic().vehicles[0];
  ASSERT_TRUE(first.activeInHierarchy());
  EXPECT_FLOAT_EQ(first.transform().position().z, 80.0f) << "the earlier point inside the window";
  EXPECT_EQ(w.driver(0).hedefNumarasi, 2) << "its sibling index";
  w.frames(1);
  EXPECT_EQ(w.driver(0).hedefNumarasi, 3) << "reached at once";
  EXPECT_FALSE(sp.DogruUzaklik);
  EXPECT_FLOAT_EQ(sp.uzaklik, 300.0f);
  EXPECT_TRUE(w.ayar().HavuzAraclari.empty());
  w.frames(200);  // checks with an empty pool place nothing
  EXPECT_TRUE(w.ayar().HavuzAraclari.empty());
}

TEST(AracOlusturucu, PoolIsFirstInFirstOutAndAPointGetsAnotherCarOnceItIsClear) {
  Plan p = straight({{0, 0, 0}, {0, 0, 60}, {0, 0, 120}, {0, 0, 180}}, 3);
  p.layout.routes[0].spawns = {0};
  p.options.spawnPeriod = 1;
  p.busAt = {3.5f, 0, -20};
  engine::SceneObject* hold = nullptr;
  p.extra = wall({0, 0.7f, 5.5f}, "Arac", &hold);
  World w(p);
  hold->setActive(true);  // keeps the first car on its spawn point
  w.frames(1);
  std::vector<engine::SceneObject*>& v = w.traffic().vehicles;
  EXPECT_TRUE(v[0]->activeInHierarchy());
  EXPECT_FALSE(v[1]->activeInHierarchy()) << "one car per point and check";
  w.frames(150);
  EXPECT_FALSE(v[1]->activeInHierarchy()) << "the spot is still taken";
  hold->setActive(false);
  w.frames(400);
  EXPECT_TRUE(v[1]->activeInHierarchy()) << "the next check after it drove on";
  // They return in the order they leave, and the one that waited longest comes back first.
  w.frames(200);
  for (auto* x : v) ASSERT_TRUE(x->activeInHierarchy());
  v[1]->transform().setPosition({0, 0, 400});
  w.frames(1);
  v[0]->transform().setPosition({0, 0, 400});
  w.frames(1);
  ASSERT_EQ(w.ayar().HavuzAraclari.size(), 2u);
  EXPECT_EQ(w.ayar().HavuzAraclari[0], v[1]);
  EXPECT_EQ(w.ayar().HavuzAraclari[1], v[0]);
  w.traffic().spawner->MesafeOlc();
  EXPECT_TRUE(v[1]->activeInHierarchy());
  EXPECT_FALSE(v[0]->activeInHierarchy());
}

TEST(RotaOlusturucu, GuidePassGathersActiveDescendantsInOrder) {
  engine::Engine eng;
  eng.registerScene(0, "t", [](engine::Scene&) {});
  eng.loadSceneNow(0);
  engine::Scene& s = *eng.scene();
  engine::Guides guides(s);
  guides.setEnabled(true);
  auto make = [&](int n) {
    engine::SceneObject& ro = s.createObject("Rota");
    auto& r = ro.addComponent<RotaOlusturucu>();
    for (int i = 0; i < n; ++i)
      s.createObject("N" + std::to_string(i), &ro).transform().setPosition({0, 0, 3.0f * i * i});
    return &r;
  };
  RotaOlusturucu* one = make(1);
  one->RehberGecisi(guides);
  EXPECT_EQ(one->rotaObjeleri.size(), 1u);
  EXPECT_TRUE(guides.shapes().empty()) << "one waypoint draws nothing";

  RotaOlusturucu* four = make(4);
  guides.clear();
  four->RehberGecisi(guides);
  EXPECT_EQ(guides.shapes().size(), 6u);  // three lines, three spheres
  EXPECT_FLOAT_EQ(four->rotaObjDistance, 27.0f - 12.0f);
  EXPECT_EQ(guides.shapes()[0].color, four->rotaRengi);

  // A child of a waypoint follows it in the list; an inactive waypoint is left out.
  engine::Transform& w1 = four->rotaObjeleri[1]->object().transform();
  s.createObject("Alt", &w1.object());
  four->rotaObjeleri[2]->object().setActive(false);
  four->RehberGecisi(guides);
  ASSERT_EQ(four->rotaObjeleri.size(), 4u);
  EXPECT_EQ(four->rotaObjeleri[2]->object().name(), "Alt");
  EXPECT_EQ(four->rotaObjeleri[3]->object().name(), "N3");
}

TEST(TrafficLight, FullCycleWithItsRadars) {
  Plan p = straight({{0, 0, 0}, {0, 0, 400}});
  content::TrafficLayout::Light l;
  l.pole = {6, 0, 30};
  l.radarA.push_back({{2, 0.8f, 40}, 0, {2.5f, 1.4f, 1}});
  l.radarB.push_back({{20, 0.8f, 50}, 90, {2.5f, 1.4f, 1}});
  p.layout.lights.push_back(l);
  World w(p);
  TrafficLight& t = *w.traffic().lights[0];
  w.frames(1);
  struct Row {
    double at;
    const char* phase;
    bool red1, yellow1, green1, red2, yellow2, green2, radarA, radarB;
  };
  const Row rows[] = {
      {0.1, "A", true, false, false, false, false, true, true, false},
      {9.9, "A", true, false, false, false, false, true, true, false},
      {10.1, "yellow after A", false, true, false, false, true, false, true, false},
      {12.1, "B", false, false, true, true, false, false, false, true},
      {22.1, "yellow after B", false, true, false, false, true, false, false, true},
      {24.1, "A", true, false, false, false, false, true, true, false},
      {36.1, "B", false, false, true, true, false, false, false, true},
  };
  const double start = w.now();
  for (const Row& r : rows) {
    while (w.now() < start + r.at) w.frames(1);
    SCOPED_TRACE(r.at);
    EXPECT_STREQ(t.evreAdi(), r.phase);
    EXPECT_EQ(t.red1->sharedMaterial() == t.onRed, r.red1);
    EXPECT_EQ(t.yellow1->sharedMaterial() == t.onYellow, r.yellow1);
    EXPECT_EQ(t.green1->sharedMaterial() == t.onGreen, r.green1);
    EXPECT_EQ(t.red2->sharedMaterial() == t.onRed, r.red2);
    EXPECT_EQ(t.yellow2->sharedMaterial() == t.onYellow, r.yellow2);
    EXPECT_EQ(t.green2->sharedMaterial() == t.onGreen, r.green2);
    EXPECT_EQ(t.radarA->activeSelf(), r.radarA);
    EXPECT_EQ(t.radarB->activeSelf(), r.radarB);
  }
  // The car on the route met radar A at red and waited; it went on once phase B cleared it.
  EXPECT_GT(w.traffic().vehicles[0]->transform().position().z, 45.0f);
}

TEST(TrafficLight, RadarsStopTrafficButNeverTheBus) {
  Plan p = straight({{0, 0, 0}, {0, 0, 400}});
  content::TrafficLayout::Light l;
  l.radarA.push_back({{3.5f, 0.8f, 10}, 0, {2.5f, 1.4f, 1}});
  l.radarB.push_back({{20, 0.8f, 50}, 90, {2.5f, 1.4f, 1}});
  p.layout.lights.push_back(l);
  p.busKinematic = false;
  p.busFloats = true;
  p.busAt = {3.5f, 0.3f, -20};
  World w(p);
  w.frames(2);
  ASSERT_TRUE(w.traffic().lights[0]->radarA->activeInHierarchy());
  auto* body = w.bus().getComponent<engine::RigidBody>();
  body->setVelocity({0, 0, 6});
  w.frames(50 * 6);
  EXPECT_GT(w.bus().transform().position().z, 12.0f) << "the bus drove through the radar";
  EXPECT_NEAR(body->velocity().z, 6.0f, 0.1f);
  EXPECT_FLOAT_EQ(SimpleCarController::hasar, 0.0f);
}
