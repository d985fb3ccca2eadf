// Temporary: prints what the grid traffic does.
#include <gtest/gtest.h>
#include <cstdio>
#include "traffic_fixture.h"
using namespace traffic_fixture;
TEST(Explore, Grid) {
  Plan s;
  auto roads = gridRoads();
  s.layout = content::deriveTrafficLayout(roads);
  s.busAt = {1.75f, 0, -60};
  World w(s);
  std::printf("routes %zu lights %zu\n", s.layout.routes.size(), s.layout.lights.size());
  for (auto& r : s.layout.routes) std::printf(" route %zu points %zu spawns\n", r.points.size(), r.spawns.size());
  float maxStand = 0; int offroad = 0; int overlapFrames = 0;
  for (int f = 0; f < 50 * 300; ++f) {
    w.frames(1);
    auto& v = w.traffic().vehicles;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i]->activeInHierarchy()) continue;
      auto* a = v[i]->getComponent<engine::NavAgent>();
      if (a) maxStand = std::max(maxStand, a->standingTime());
      if (a && a->standingTime() > 20 && a->standingTime() < 20.03f) {
        auto* d = v[i]->getComponent<AracHareket>();
        auto p = v[i]->transform().position();
        const engine::SceneObject* cur = v[i];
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
      if (!onRoad(roads, v[i]->transform().position())) ++offroad;
      for (size_t j = i + 1; j < v.size(); ++j)
        if (v[j]->activeInHierarchy() && footprintsOverlap(*v[i], *v[j])) { ++overlapFrames; if (overlapFrames % 100 == 1) { auto pi = v[i]->transform().position(), pj = v[j]->transform().position(); auto* di = v[i]->getComponent<AracHareket>(); auto* dj = v[j]->getComponent<AracHareket>(); std::printf("  overlap %s (%.1f %.1f v %.1f hit %s) %s (%.1f %.1f v %.1f hit %s)\n", v[i]->name().c_str(), pi.x, pi.z, w.agent(int(i)).currentSpeed(), di->sonIsin() ? di->sonIsin()->object->name().c_str() : "-", v[j]->name().c_str(), pj.x, pj.z, w.agent(int(j)).currentSpeed(), dj->sonIsin() ? dj->sonIsin()->object->name().c_str() : "-"); } }
    }
    if (f % 1500 == 0) { auto c = content::countTraffic(w.scene()); std::printf("t=%.0f driving %d pooled %d maxStand %.1f offroad %d overlap %d\n", w.now(), c.driving, c.pooled, maxStand, offroad, overlapFrames); }
  }
}
TEST(Explore, Turn) {
  Plan s;
  content::RoadGraph g;
  g.junctions = {{0,0,0},{80,0,0},{80,0,80},{0,0,80}};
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
    if (f % 10 == 0 && a) std::printf("t=%.2f lane %d p %.2f %.2f fw %.2f %.2f v %.2f dest %.1f %.1f\n", w.now(), a->onLane(), p.x, p.z, fw.x, fw.z, a->currentSpeed(), a->destination().x, a->destination().z);
  }
}
#include "city_drive.h"
TEST(Explore, City) {
  CityDrive c;
  c.putBusOnLine(0, 40);
  float maxStand = 0; int overlap = 0;
  for (int f = 0; f < 60 * 600; ++f) {
    c.driveBus(8.0f);
    c.frame();
    auto v = c.vehicles();
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i]->activeInHierarchy()) continue;
      auto* a = v[i]->getComponent<engine::NavAgent>();
      if (a->standingTime() > maxStand) maxStand = a->standingTime();
      if (a->standingTime() > 60 && a->standingTime() < 60.02f) {
        const engine::SceneObject* cur = v[i];
        for (int k = 0; k < 6 && cur; ++k) {
          auto* dd = cur->getComponent<AracHareket>(); auto* aa = cur->getComponent<engine::NavAgent>();
          if (!dd || !aa) { std::printf("    -> %s\n", cur->path().c_str()); break; }
          auto pp = cur->transform().position(); auto fw = cur->transform().forward();
          std::printf("    %s at %.1f %.1f fw %.2f %.2f v %.2f stopped %d dest %.1f %.1f hit %s\n", cur->name().c_str(), pp.x, pp.z, fw.x, fw.z, aa->currentSpeed(), aa->isStopped(), aa->destination().x, aa->destination().z, dd->sonIsin() ? dd->sonIsin()->object->path().c_str() : "-");
          cur = dd->sonIsin() ? dd->sonIsin()->object : nullptr;
        }
      }
      for (size_t j = i + 1; j < v.size(); ++j)
        if (v[j]->activeInHierarchy() && footprintsOverlap(*v[i], *v[j])) { if (overlap++ % 20 == 0) { auto fi = v[i]->transform().forward(), fj = v[j]->transform().forward(); auto pj = v[j]->transform().position(); std::printf("  overlap %s %s at %.1f %.1f fw %.2f %.2f v %.1f | %.1f %.1f fw %.2f %.2f v %.1f\n", v[i]->name().c_str(), v[j]->name().c_str(), v[i]->transform().position().x, v[i]->transform().position().z, fi.x, fi.z, v[i]->getComponent<engine::NavAgent>()->currentSpeed(), pj.x, pj.z, fj.x, fj.z, v[j]->getComponent<engine::NavAgent>()->currentSpeed()); } }
    }
    if (f % 3600 == 0 && c.busHeld()) {
      engine::Transform& t = c.bus().transform();
      const engine::Vec3 nose = t.position() + t.forward() * 6.2f + engine::Vec3(0, 1.0f, 0);
      auto hit = c.scene().system<engine::PhysicsWorld>().raycast(nose, t.forward(), 14.0f);
      if (hit) std::printf("bus sees %s at %.1f\n", hit->object->path().c_str(), hit->distance);
      engine::SceneObject* o = c.scene().find("Trafik/Araclar/Arac6");
      for (int k = 0; k < 40 && o && o->getComponent<AracHareket>(); ++k) {
        const char* nm = o->name().c_str();
        auto* a = o->getComponent<engine::NavAgent>(); auto* d = o->getComponent<AracHareket>();
        engine::NavSystem::Leader L2; bool f2 = c.scene().system<engine::NavSystem>().leaderOf(*a, L2);
        float bg2 = 0; bool jb2 = c.scene().system<engine::NavSystem>().junctionBlocked(*a, bg2);
        auto pp = o->transform().position(); auto fw = o->transform().forward();
        std::printf("  %s at %.1f %.1f fw %.2f %.2f v %.2f stopped %d react %.2f dest %.1f %.1f ray %s leader %s %.1f box %d %.1f\n", nm, pp.x, pp.z, fw.x, fw.z, a->currentSpeed(), a->isStopped(), a->reactionLeft(), a->destination().x, a->destination().z, d->sonIsin() ? d->sonIsin()->object->name().c_str() : "-", f2 && L2.object ? L2.object->name().c_str() : "-", L2.gap, jb2, bg2);
        o = d->sonIsin() ? d->sonIsin()->object : nullptr;
      }
      auto* ag = c.scene().find("Trafik/Araclar/Arac2")->getComponent<engine::NavAgent>();
      engine::NavSystem::Leader L; bool fnd = c.scene().system<engine::NavSystem>().leaderOf(*ag, L);
      float bg = 0; bool jb = c.scene().system<engine::NavSystem>().junctionBlocked(*ag, bg);
      std::printf("Arac2 leader %d %s gap %.1f box %d %.1f\n", fnd, fnd && L.object ? L.object->path().c_str() : "-", L.gap, jb, bg);
    }
    if (f % 3600 == 0) { auto n = content::countTraffic(c.scene()); auto bp = c.bus().transform().position(); std::printf("t=%.0f bus %.0f %.0f held %d driving %d pooled %d maxStand %.1f overlap %d damage %.0f\n", c.now(), bp.x, bp.z, c.busHeld(), n.driving, n.pooled, maxStand, overlap, SimpleCarController::hasar); }
  }
}
