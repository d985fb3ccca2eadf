// The shipped city's traffic in the real drive scene with the bus driving line 0 (moved
// kinematically along the line's right-hand lane, halting behind what stands in front of it).
// Every frame: pool plus road always holds every vehicle once; no two vehicles overlap for
// longer than a moment; every vehicle keeps to its route's lane; none stands longer than 90 s
// unless it queues behind the bus or at a red light. On the way: queues released by a green
// light pull away one by one after a human reaction time, and traffic queues behind the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "city_drive.h"

using namespace traffic_fixture;

namespace {

// Game minutes; KORVANTA_SOAK_MINUTES sets another length (30 for the full soak).
double minutes() {
  if (const char* e = std::getenv("KORVANTA_SOAK_MINUTES")) return std::atof(e);
#if defined(__SANITIZE_ADDRESS__)
  return 1;  // the sanitizer build runs the same checks, shorter
#else
  return 5;
#endif
}

float offLane(const engine::SceneObject& v) {
  const auto* d = v.getComponent<AracHareket>();
  const auto& w = d->rotaScp->rotaObjeleri;
  const engine::Vec3 p = v.transform().position();
  float best = 1e9f;
  for (size_t i = 0; i < w.size(); ++i) {
    const engine::Vec3 a = w[i]->position(), b = w[(i + 1) % w.size()]->position();
    const engine::Vec3 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    best = std::min(best, glm::distance(p, a + ab * t));
  }
  return best;
}

// What a standing vehicle waits for at the end of its chain of rays: "bus", "radar" or "".
std::string waitsFor(const engine::SceneObject* v) {
  for (int k = 0; k < 64 && v; ++k) {
    const auto* d = v->getComponent<AracHareket>();
    if (!d || !d->sonIsin()) return "";
    const engine::SceneObject* o = d->sonIsin()->object;
    if (o->hasTag("Player")) return "bus";
    if (o->hasTag("Radar")) return "radar";
    if (!o->hasTag("Arac")) return "";
    v = o;
  }
  return "";
}

}  // namespace

TEST(CityTraffic, SoakWithTheBusDrivingALine) {
  CityDrive c;
  c.frames(2);
  c.putBusOnLine(0, 40);
  const std::vector<engine::SceneObject*> all = c.vehicles();
  ASSERT_GE(all.size(), 30u);
  std::map<const engine::SceneObject*, int> overlapFrames;
  // Queues at a radar: when it goes off, the waiting cars and when each pulls away.
  struct Waiting {
    const engine::SceneObject* radar;
    double released = -1, moved = -1;
  };
  std::map<const engine::SceneObject*, Waiting> atRadar;
  std::vector<double> reactions;
  int behindBus = 0, greenQueues = 0, sameFrameStarts = 0;
  const int frames = static_cast<int>(minutes() * 60 * 60);
  for (int f = 0; f < frames; ++f) {
    c.driveBus(8.0f);
    c.frame();
    const double now = c.now();
    // Pool plus road: each vehicle exactly once.
    std::set<const engine::SceneObject*> pooled(c.ayar().HavuzAraclari.begin(),
                                                c.ayar().HavuzAraclari.end());
    ASSERT_EQ(pooled.size(), c.ayar().HavuzAraclari.size()) << "a vehicle twice in the pool";
    int driving = 0;
    for (auto* v : all) {
      const bool on = v->activeInHierarchy();
      ASSERT_NE(on, pooled.count(v) == 1) << v->name() << " lost or duplicated at " << now;
      driving += on;
    }
    ASSERT_EQ(driving + static_cast<int>(pooled.size()), static_cast<int>(all.size()));
    double startsThisFrame = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      engine::SceneObject* v = all[i];
      if (!v->activeInHierarchy()) continue;
      const auto* a = v->getComponent<engine::NavAgent>();
      if (f % 15 == 0) {
        ASSERT_LT(offLane(*v), 2.0f) << v->name() << " left its lane at " << now;
      }
      const std::string why = waitsFor(v);
      if (a->standingTime() > 90.0f) {
        ASSERT_NE(why, "") << v->name() << " stands for no reason at " << now;
      }
      if (why == "bus" && a->standingTime() > 1.0f) ++behindBus;
      // Released queues.
      const auto* d = v->getComponent<AracHareket>();
      if (a->standingTime() > 1.0f && d->sonIsin() && d->sonIsin()->object->hasTag("Radar") &&
          !atRadar.count(v))
        atRadar[v] = {d->sonIsin()->object};
      for (size_t j = i + 1; j < all.size(); ++j) {
        if (!all[j]->activeInHierarchy() || !footprintsOverlap(*v, *all[j])) continue;
        ASSERT_LT(++overlapFrames[v], 60) << v->name() << " and " << all[j]->name()
                                          << " overlap at " << now;
      }
    }
    for (auto it = atRadar.begin(); it != atRadar.end();) {
      Waiting& w = it->second;
      const auto* a = it->first->getComponent<engine::NavAgent>();
      if (w.released < 0 && !w.radar->activeInHierarchy()) w.released = now;
      if (w.released >= 0 && a->currentSpeed() > 0.05f) {
        reactions.push_back(now - w.released);
        ++startsThisFrame;
        it = atRadar.erase(it);
        continue;
      }
      if (!it->first->activeInHierarchy()) it = atRadar.erase(it);
      else ++it;
    }
    if (startsThisFrame > 1) ++sameFrameStarts;
    greenQueues += startsThisFrame > 0;
    for (auto& [v, n] : overlapFrames)
      if (!v->activeInHierarchy()) n = 0;
    if (f % 60 == 0)
      for (auto& [v, n] : overlapFrames) n = std::max(0, n - 30);  // only lasting overlaps count
  }
  EXPECT_GT(greenQueues, 3) << "cars waited at red lights and went on green";
  EXPECT_GT(behindBus, 0) << "traffic queued behind the bus";
  // The first car of a queue: a reaction time after the light let it go (later when the car
  // ahead or a busy junction still holds it), never at once.
  ASSERT_FALSE(reactions.empty());
  for (double r : reactions) EXPECT_GE(r, 0.4 - 0.02);
  std::sort(reactions.begin(), reactions.end());
  EXPECT_LE(reactions[reactions.size() / 2], 1.25);
  EXPECT_EQ(sameFrameStarts, 0) << "a queue never leaves as one block";
}

TEST(CityTraffic, TheBusRunningIntoACarCostsDamageHazardsAndTheWarning) {
  CityDrive c;
  c.frames(120);
  SimpleCarController::hasar = 0;
  engine::SceneObject& bus = c.bus();
  // A car standing in the bus's way, its driver and agent held still.
  engine::SceneObject* car = nullptr;
  for (engine::SceneObject* v : c.vehicles())
    if (!v->activeInHierarchy()) car = v;
  ASSERT_NE(car, nullptr);
  auto* d = car->getComponent<AracHareket>();
  d->rotaScp = c.scene().findFirst<RotaOlusturucu>();
  d->trafikAyarScp = &c.ayar();
  std::erase(c.ayar().HavuzAraclari, car);
  car->getComponent<engine::NavAgent>()->setEnabled(false);
  car->transform().setPositionAndRotation(
      bus.transform().position() + bus.transform().forward() * 9.5f, bus.transform().rotation());
  car->setActive(true);
  c.frame();
  bus.getComponent<engine::RigidBody>()->setVelocity(bus.transform().forward() * 4.0f);
  for (int i = 0; i < 120 && SimpleCarController::hasar == 0; ++i) c.frame();
  EXPECT_FLOAT_EQ(SimpleCarController::hasar, 10.0f);
  EXPECT_TRUE(d->dortluYaniyor());
  auto& ctl = *bus.getComponent<SimpleCarController>();
  EXPECT_TRUE(ctl.Uyari->activeInHierarchy());
  const std::string text = ctl.uyariTxt->text();
  EXPECT_TRUE(text == "Kaza Yaptınız!" || text == "You Crashed!") << text;
}
