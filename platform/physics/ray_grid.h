// A ground grid of the broadphase boxes of a world's moving bodies and triggers, for rays that
// look at nothing else. Used by the physics world's sources only.
#pragma once

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/math.h"

namespace engine::physics_detail {

// The bodies and the triggers rays see, by ground cell, for the rays that look at nothing else
// (a traffic driver's). Bullet's own pass walks the whole broadphase tree for each ray, which
// grows dearer the more cars share a street; a short ray here reads a few cells. Built from the
// broadphase's own boxes, so it finds everything that pass would have offered, and rebuilt
// whenever those boxes or the world's membership may have changed (its list of objects only on
// the latter).
struct RayGrid {
  static constexpr float kCell = 8.0f;      // metres: a traffic ray spans one or two cells
  static constexpr float kReach = 1.0e6f;   // beyond this from the origin, a box is everywhere
  static constexpr int kMostCells = 64;     // a box over more cells than this is everywhere

  struct Item {
    btCollisionObject* object;
    const btBroadphaseProxy* proxy;  // the object's, while it stays in the world
    btVector3 min, max;              // the broadphase's box at build time
    int x0 = 0, x1 = -1, z0 = 0, z1 = -1;  // the cells it is filed in (none: everywhere)
  };
  // Where a ray meets one of an item's shapes: its world placement (of every child of a
  // compound, in child order; of the object otherwise) and the inverse of that.
  struct Placement {
    btTransform place, inverse;
  };
  uint64_t listedFor = ~uint64_t{0};  // the world membership its items were listed for
  uint64_t builtFor = ~uint64_t{0};   // the world revision it was built for
  std::vector<Item> items;           // in the world's order
  std::vector<uint32_t> everywhere;  // items too big or too far out for the cells
  std::vector<uint32_t> start;       // per bucket: where its items begin in `members`
  std::vector<uint32_t> members;     // item indices, bucket after bucket, each in item order
  std::vector<uint32_t> seen;        // per item: the query that last took it
  uint32_t query = 0;
  std::vector<uint32_t> found;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // build scratch
  bool filed = false;                  // the buckets hold the listed items, filed by their cells
  uint32_t builds = 0;                 // builds so far (wrapping), for the placements' age
  std::vector<uint32_t> placedFor;     // per item: the build its placements were made in (0: none)
  std::vector<uint32_t> placedFirst;   // per item, and one past: its first slot in placements
  std::vector<Placement> placements;

  static int cellOf(float v) { return floorToInt(v / kCell); }
  uint32_t bucketOf(int x, int z) const {
    const uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u;
    return h & static_cast<uint32_t>(start.size() - 2);  // start has buckets + 1 entries
  }
  static bool near(const btVector3& v) {
    return std::fabs(v.x()) < kReach && std::fabs(v.z()) < kReach;
  }
  // Cell span of an item, or false when it belongs on the everywhere list.
  static bool span(const Item& it, int& x0, int& x1, int& z0, int& z1) {
    if (!near(it.min) || !near(it.max)) return false;
    x0 = cellOf(it.min.x());
    x1 = cellOf(it.max.x());
    z0 = cellOf(it.min.z());
    z1 = cellOf(it.max.z());
    return (x1 - x0 + 1) * (z1 - z0 + 1) <= kMostCells;
  }

  // `offered(object)` says which of the world's objects the grid carries. Taken again only when
  // objects joined or left the world (`membership` changed): reading every object of the world
  // each step costs more than the cells themselves.
  template <class Offered>
  void list(const btCollisionWorld& world, uint64_t membership, Offered offered) {
    listedFor = membership;
    items.clear();
    const btCollisionObjectArray& all = world.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      btCollisionObject* co = all[i];
      if (!offered(co)) continue;
      const btBroadphaseProxy* proxy = co->getBroadphaseHandle();
      if (!proxy) continue;
      items.push_back({co, proxy, proxy->m_aabbMin, proxy->m_aabbMax});
    }
    placedFirst.clear();
    uint32_t slots = 0;
    for (const Item& it : items) {
      placedFirst.push_back(slots);
      const btCollisionShape* shape = it.object->getCollisionShape();
      slots += shape->isCompound()
                   ? static_cast<uint32_t>(static_cast<const btCompoundShape*>(shape)->getNumChildShapes())
                   : 1u;
    }
    placedFirst.push_back(slots);
    placements.resize(slots);
    placedFor.assign(items.size(), 0);
    filed = false;
  }

  // The item's placements, made the first time a ray asks after a build and kept until the
  // next: traffic rays meet the same cars many times a step, and the placements are the
  // products each of them would have made, bit for bit.
  const Placement* placement(uint32_t item) {
    Placement* p = &placements[placedFirst[item]];
    if (placedFor[item] != builds) {
      placedFor[item] = builds;
      const btCollisionObject* co = items[item].object;
      const btCollisionShape* shape = co->getCollisionShape();
      if (shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        for (uint32_t i = 0; i < placementCount(item); ++i) {
          p[i].place = co->getWorldTransform() * compound->getChildTransform(static_cast<int>(i));
          p[i].inverse = p[i].place.inverse();
        }
      } else {
        p->place = co->getWorldTransform();
        p->inverse = p->place.inverse();
      }
    }
    return p;
  }
  uint32_t placementCount(uint32_t item) const { return placedFirst[item + 1] - placedFirst[item]; }

  // Files the listed items by their broadphase boxes as they are now.
  void build(uint64_t revision) {
    builtFor = revision;
    if (++builds == 0) {
      std::fill(placedFor.begin(), placedFor.end(), 0u);
      builds = 1;
    }
    // A car moves a few centimetres a step and stays in its cells for dozens of steps: when no
    // item has changed cells the buckets already hold what filing them again would, and only the
    // boxes are taken afresh.
    bool moved = !filed;
    for (Item& it : items) {
      it.min = it.proxy->m_aabbMin;
      it.max = it.proxy->m_aabbMax;
      int x0, x1, z0, z1;
      if (!span(it, x0, x1, z0, z1)) x0 = 0, x1 = -1, z0 = 0, z1 = -1;
      if (x0 != it.x0 || x1 != it.x1 || z0 != it.z0 || z1 != it.z1) {
        it.x0 = x0, it.x1 = x1, it.z0 = z0, it.z1 = z1;
        moved = true;
      }
    }
    if (!moved) return;
    filed = true;
    everywhere.clear();
    // Twice as many buckets as items keeps collisions few; a collision only offers an item the
    // box test then drops, so the count changes no result.
    size_t buckets = 64;
    while (buckets < 2 * items.size()) buckets *= 2;
    start.assign(buckets + 1, 0);
    seen.assign(items.size(), query);
    // (bucket, item) once for each bucket an item's cells fall in, in item order.
    pairs.clear();
    for (uint32_t i = 0; i < items.size(); ++i) {
      const int x0 = items[i].x0, x1 = items[i].x1, z0 = items[i].z0, z1 = items[i].z1;
      if (x1 < x0) {
        everywhere.push_back(i);
        continue;
      }
      // Once per bucket: two of its cells may share one. An item spans a few cells, so looking
      // back over its own pairs is cheaper than sorting them; their order within the item
      // does not matter, as each bucket gets the item once.
      const size_t first = pairs.size();
      for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
          const uint32_t bucket = bucketOf(x, z);
          bool listed = false;
          for (size_t k = first; k < pairs.size() && !listed; ++k) listed = pairs[k].first == bucket;
          if (!listed) pairs.push_back({bucket, i});
        }
    }
    // Counting sort into the buckets, keeping item order within each.
    for (const auto& [bucket, item] : pairs) ++start[bucket + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    members.resize(pairs.size());
    found.assign(start.begin(), start.end() - 1);  // a cursor per bucket
    for (const auto& [bucket, item] : pairs) members[found[bucket]++] = item;
    found.clear();
  }

  // The items whose box the segment from `a` to `b` may cross, in item order; false when the
  // segment reaches too far out for the cells.
  bool gather(const btVector3& a, const btVector3& b) {
    found.clear();
    if (!near(a) || !near(b)) return false;
    if (++query == 0) {
      std::fill(seen.begin(), seen.end(), 0u);
      query = 1;
    }
    const int x0 = cellOf(std::min(a.x(), b.x())), x1 = cellOf(std::max(a.x(), b.x()));
    const int z0 = cellOf(std::min(a.z(), b.z())), z1 = cellOf(std::max(a.z(), b.z()));
    const btVector3 lo(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z()));
    const btVector3 hi(std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z()));
    const auto take = [&](uint32_t i) {
      if (seen[i] == query) return;
      seen[i] = query;
      const Item& it = items[i];
      // Boxes apart from the segment's own box cannot meet it.
      if (it.max.x() < lo.x() || it.min.x() > hi.x() || it.max.y() < lo.y() || it.min.y() > hi.y() ||
          it.max.z() < lo.z() || it.min.z() > hi.z())
        return;
      found.push_back(i);
    };
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) {
        const uint32_t bucket = bucketOf(x, z);
        for (uint32_t k = start[bucket]; k < start[bucket + 1]; ++k) take(members[k]);
      }
    for (uint32_t i : everywhere) take(i);
    std::sort(found.begin(), found.end());
    return true;
  }
};

}  // namespace engine::physics_detail
