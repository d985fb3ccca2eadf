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

// What a standing vehicle waits for at the end of its chain of rays: the bus, a radar, or
// nothing (nullptr).
const engine::SceneObject* waitsFor(const engine::SceneObject* v) {
  for (int k = 0; k < 64 && v; ++k) {
    const auto* d = v->getComponent<AracHareket>();
    if (!d || !d->sonIsin()) return nullptr;
    const engine::SceneObject* o = d->sonIsin()->object;
    if (o->hasTag("Player") || o->hasTag("Radar")) return o;
    if (!o->hasTag("Arac")) return nullptr;
    v = o;
  }
  return nullptr;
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
    bool first;  // its own ray meets the radar: the queue's first car
    double released = -1;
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
    std::map<const engine::SceneObject*, int> startsAt;  // this frame's starts per radar
    for (size_t i = 0; i < all.size(); ++i) {
      engine::SceneObject* v = all[i];
      if (!v->activeInHierarchy()) continue;
      const auto* a = v->getComponent<engine::NavAgent>();
      if (f % 15 == 0) {
        ASSERT_LT(offLane(*v), 2.0f)
            << v->name() << " left its lane at " << now << ": at " << v->transform().position().x
            << " " << v->transform().position().z << ", " << a->currentSpeed() << " m/s, heading "
            << v->transform().eulerAngles().y;
      }
      const engine::SceneObject* why = waitsFor(v);
      if (a->standingTime() > 90.0f) {
        ASSERT_NE(why, nullptr) << v->name() << " stands for no reason at " << now;
      }
      if (why && why->hasTag("Player") && a->standingTime() > 1.0f) ++behindBus;
      // Queues at a red light, to see how they leave.
      const auto* d = v->getComponent<AracHareket>();
      if (a->standingTime() > 1.0f && why && why->hasTag("Radar") && why->activeInHierarchy() &&
          !atRadar.count(v))
        atRadar[v] = {why, d->sonIsin()->object == why};
      for (size_t j = i + 1; j < all.size(); ++j) {
        if (!all[j]->activeInHierarchy() || !footprintsOverlap(*v, *all[j])) continue;
        ASSERT_LT(++overlapFrames[v], 60) << v->name() << " and " << all[j]->name()
                                          << " overlap at " << now;
      }
    }
    for (auto it = atRadar.begin(); it != atRadar.end();) {
      Waiting& w = it->second;
      const auto* a = it->first->getComponent<engine::NavAgent>();
      if (w.released < 0 && !w.radar->activeInHierarchy()) {
        w.released = now;
        // Only the cars standing in the queue when the light changes count.
        if (a->currentSpeed() > 0.05f) {
          it = atRadar.erase(it);
          continue;
        }
      }
      if (w.released >= 0 && a->currentSpeed() > 0.05f) {
        if (w.first) reactions.push_back(now - w.released);
        ++startsAt[w.radar];

        it = atRadar.erase(it);
        continue;
      }
      if (!it->first->activeInHierarchy()) it = atRadar.erase(it);
      else ++it;
    }
    for (auto [radar, n] : startsAt) {
      sameFrameStarts += n > 1;
      ++greenQueues;
    }
    for (auto& [v, n] : overlapFrames)
      if (!v->activeInHierarchy()) n = 0;
    if (f % 60 == 0)
      for (auto& [v, n] : overlapFrames) n = std::max(0, n - 30);  // only lasting overlaps count
  }
  // The line reaches its first lights after a few minutes.
  if (minutes() < 5) return;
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
  auto& ctl = *bus.getComponent<SimpleCarController>();
  // Two runs into it: each one costs 10 and puts the warning up again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    bus.getComponent<engine::RigidBody>()->setVelocity(bus.transform().forward() * 4.0f);
    for (int i = 0; i < 120 && SimpleCarController::hasar < 10.0f * round; ++i) c.frame();
    EXPECT_FLOAT_EQ(SimpleCarController::hasar, 10.0f * round);
    EXPECT_TRUE(d->dortluYaniyor());
    EXPECT_TRUE(ctl.Uyari->activeInHierarchy());
    const std::string text = ctl.uyariTxt->text();
    EXPECT_TRUE(text == "Kaza Yaptınız!" || text == "You Crashed!") << text;
    // Back off and let the warning go down.
    bus.transform().setPosition(bus.transform().position() - bus.transform().forward() * 3.0f);
    bus.getComponent<engine::RigidBody>()->setVelocity({0, 0, 0});
    c.frames(60 * 4);
    EXPECT_FALSE(ctl.Uyari->activeInHierarchy());
  }
  EXPECT_EQ(car->getComponent<engine::AudioSource>()->oneShotCount(), 2);
}
