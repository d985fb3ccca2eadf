// Temporary: prints what the grid traffic does.
#include <gtest/gtest.h>
#include <cstdio>
#include "traffic_fixture.h"
using namespace traffic_fixture;
// Prints traces of simulated traffic for a person to read; neither test checks a result. Both fill
// a Plan with a layout derived from a road graph, build a World from it and step it one frame at a
// time, reading vehicle positions and agents between frames. The first looks across a street grid
// for vehicles that stand long, leave the road or overlap, and the second follows one vehicle
// around a single block.
TEST(Explore, Grid) {
  Plan s;
  auto roads = gridRoads();
  s.layout = content::deriveTrafficLayout(roads);
  s.busAt = {1.75f, 0, -60};
  World w(s);
  std::printf("routes %zu lights %zu\n", s.layout.routes.size(), s.layout.lights.size());
  for (auto& r : s.layout.routes) std::printf(" route %zu points %zu spawns\n", r.points.size(), r.spawns.size());
  float maxStand = 0; int offroad = 0; int overlapFrames = 0;
  // A frame is 0.02 s, so 50 make a second and the run covers 300 simulated seconds.
  for (int f = 0; f < 50 * 300; ++f) {
    w.frames(1);
    auto& v = w.traffic().vehicles;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i]->activeInHierarchy()) continue;
      auto* a = v[i]->getComponent<engine::NavAgent>();
      if (a) maxStand = std::max(maxStand, a->standingTime());
      // The window is slightly wider than one 0.02 s frame, so a long stand is printed as it
      // passes 20 s and not on every later frame.
      if (a && a->standingTime() > 20 && a->standingTime() < 20.03f) {
        auto* d = v[i]->getComponent<AracHareket>();
        auto p = v[i]->transform().position();
        const engine::SceneObject* cur = v[i];
        // Follows each sonIsin() hit to the object it names, to show who waits for whom. The cap
        // of six ends the walk when vehicles hit each other in a ring.
        for (int k = 0; k < 6 && cur; ++k) {
          auto* dd = cur->getComponent<AracHareket>(); auto* aa = cur->getComponent<engine::NavAgent>();
          if (!dd || !aa) { std::printf("    -> %s\n", cur->path().c_str()); break; }
          auto pp = cur->transform().position(); auto fw = cur->transform().forward();
          std::printf("    %s at %.1f %.1f fw %.2f %.2f v %.2f stopped %d react %.2f dest %.1f %.1f hit %s\n", cur->name().c_str(), pp.x, pp.z, fw.x, fw.z, aa->currentSpeed(), aa->isStopped(), aa->reactionLeft(), aa->destination().x, aa->destination().z, dd->sonIsin() ? dd->sonIsin()->object->path().c_str() : "-");
          cur = dd->sonIsin() ? dd->sonIsin()->object : nullptr;
        }
        std::printf("  stand %s at %.1f %.1f hit %s stopped %d dest %.1f %.1f\n", v[i]->name().c_str(), p.x, p.z,
          d->sonIsin() ? d->sonIsin()->object->path().c_str() : "-", a->isStopped(), a->destination().x, a->destination().z);
      }
      // Counts vehicle-frames, not vehicles: one vehicle off the road for 50 frames adds 50.
      if (!onRoad(roads, v[i]->transform().position())) ++offroad;
      // Starting at i + 1 tests each pair once per frame. Only the 1st, 101st, 201st overlap and
      // so on is printed.
      for (size_t j = i + 1; j < v.size(); ++j)
        if (v[j]->activeInHierarchy() && footprintsOverlap(*v[i], *v[j])) { ++overlapFrames; if (overlapFrames % 100 == 1) { auto pi = v[i]->transform().position(), pj = v[j]->transform().position(); auto* di = v[i]->getComponent<AracHareket>(); auto* dj = v[j]->getComponent<AracHareket>(); std::printf("  overlap %s (%.1f %.1f v %.1f hit %s) %s (%.1f %.1f v %.1f hit %s)\n", v[i]->name().c_str(), pi.x, pi.z, w.agent(int(i)).currentSpeed(), di->sonIsin() ? di->sonIsin()->object->name().c_str() : "-", v[j]->name().c_str(), pj.x, pj.z, w.agent(int(j)).currentSpeed(), dj->sonIsin() ? dj->sonIsin()->object->name().c_str() : "-"); } }
    }
    // Every 30 simulated seconds; the last three figures accumulate from the start of the run.
    if (f % 1500 == 0) { auto c = content::countTraffic(w.scene()); std::printf("t=%.0f driving %d pooled %d maxStand %.1f offroad %d overlap %d\n", w.now(), c.driving, c.pooled, maxStand, offroad, overlapFrames); }
  }
}
TEST(Explore, Turn) {
  Plan s;
  content::RoadGraph g;
  g.junctions = {{0,0,0},{80,0,0},{80,0,80},{0,0,80}};
  // Index pairs into junctions that close a ring, so two streets meet at each corner.
  g.streets = {{0,1},{1,2},{2,3},{3,0}};
  s.layout = content::deriveTrafficLayout(g);
  s.options.vehicles = 1;
  s.options.minimumDistance = 0; s.options.maximumDistance = 1000;
  s.busAt = {40, 0, 40};
  World w(s);
  auto* v = w.traffic().vehicles[0];
  for (int f = 0; f < 50 * 40; ++f) {
    w.frames(1);
    auto p = v->transform().position(); auto fw = v->transform().forward();
    auto* a = v->getComponent<engine::NavAgent>();
    // One line per 0.2 simulated seconds.
    if (f % 10 == 0 && a) std::printf("t=%.2f lane %d p %.2f %.2f fw %.2f %.2f v %.2f dest %.1f %.1f\n", w.now(), a->onLane(), p.x, p.z, fw.x, fw.z, a->currentSpeed(), a->destination().x, a->destination().z);
  }
}
