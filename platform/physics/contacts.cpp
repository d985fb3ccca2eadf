/*
 * Turns Bullet's contact manifolds into trigger and contact events and hands them to behaviours.
 * collect() compares this step's touching pairs with the remembered ones, queues the differences
 * and remembers the new state; deliver() then calls the hooks on both objects. The remembered
 * lists must stay sorted, because both the lookup and the merges depend on it.
 */
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <vector>

namespace engine {

using namespace physics_detail;

// A dropped trigger pair gives no Leave event, since collect() can no longer find it among the old
// pairs. Erasing keeps the rest sorted.
void PhysicsWorld::Impl::dropPairs(int id) {
  auto gone = [id](const Pair& p) { return p.idA == id || p.idB == id; };
  std::erase_if(triggers, gone);
  std::erase_if(contacts, gone);
}

void PhysicsWorld::Impl::collect(uint64_t step) {
  scratchTriggers.clear();
  scratchContacts.clear();
  const int count = dispatcher.getNumManifolds();
  for (int i = 0; i < count; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    ObjectInfo a = infoOf(m->getBody0());
    ObjectInfo b = infoOf(m->getBody1());
    if (a.kind == kNone || b.kind == kNone) continue;
    const bool trigger = a.kind == kTrigger || b.kind == kTrigger;
    // Puts a trigger first in its pair. Solid pairs are ordered by id instead, so 7 and 3 are
    // stored as (3, 7) whichever way Bullet reports them.
    if (trigger && b.kind == kTrigger) std::swap(a, b);
    Pair p{a.id, b.id, a.object, b.object, step};
    if (!trigger && p.idA > p.idB) p = Pair{b.id, a.id, b.object, a.object, step};
    std::vector<Pair>& before = trigger ? triggers : contacts;
    const float gap = trigger ? 0.0f : kTouchGap;
    // A known pair stays touching while its manifold has any point; a new one needs a point closer
    // than gap. This keeps a pair at the edge from flickering.
    bool touching = std::binary_search(before.begin(), before.end(), p);
    for (int j = 0; j < points && !touching; ++j)
      touching = m->getContactPoint(j).getDistance() < gap;
    if (touching) (trigger ? scratchTriggers : scratchContacts).push_back(p);
  }
  for (auto* list : {&scratchTriggers, &scratchContacts}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  events.clear();
  size_t i = 0, j = 0;
  // Walks both sorted lists together: old {A, B} against new {B, C} gives Leave for A, Stay for B
  // and Enter for C.
  while (i < triggers.size() || j < scratchTriggers.size()) {
    if (j == scratchTriggers.size() ||
        (i < triggers.size() && triggers[i] < scratchTriggers[j])) {
      events.push_back({EventKind::Leave, triggers[i].a, triggers[i].b});
      ++i;
    } else if (i == triggers.size() || scratchTriggers[j] < triggers[i]) {
      events.push_back({EventKind::Enter, scratchTriggers[j].a, scratchTriggers[j].b});
      ++j;
    } else {
      events.push_back({EventKind::Stay, scratchTriggers[j].a, scratchTriggers[j].b});
      ++i;
      ++j;
    }
  }
  triggers.swap(scratchTriggers);

  // Contacts: touching now (seen this step), or apart for less than the grace.
  merged.clear();
  i = 0;
  j = 0;
  while (i < contacts.size() || j < scratchContacts.size()) {
    if (j == scratchContacts.size() ||
        (i < contacts.size() && contacts[i] < scratchContacts[j])) {
      // Keeps the old seen step, so the grace runs from the last touch. A pair that returns in
      // time is still known and raises no second Contact event.
      if (step - contacts[i].seen <= kContactGraceSteps) merged.push_back(contacts[i]);
      ++i;
    } else {
      const bool known = i < contacts.size() && contacts[i] == scratchContacts[j];
      if (!known)
        events.push_back({EventKind::Contact, scratchContacts[j].a, scratchContacts[j].b});
      merged.push_back(scratchContacts[j]);
      i += known ? 1 : 0;
      ++j;
    }
  }
  contacts.swap(merged);
}

void PhysicsWorld::Impl::notify(SceneObject& target, SceneObject& other, EventKind kind) {
  // Index loop: a hook may add components to its own object.
  for (size_t i = 0; i < target.components().size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(target.components()[i].get());
    if (!b || !b->isActive() || !b->started()) continue;
    switch (kind) {
      case EventKind::Enter:
        b->onTriggerEnter(other);
        break;
      case EventKind::Stay:
        b->onTriggerStay(other);
        break;
      case EventKind::Leave:
        b->onTriggerLeave(other);
        break;
      case EventKind::Contact:
        b->onContactBegin(other);
        break;
    }
  }
}

void PhysicsWorld::Impl::deliver() {
  // Takes the queue out first, so the loop runs over a list that hooks can't change through
  // events.
  std::vector<Event> now;
  now.swap(events);
  for (const Event& e : now) {
    notify(*e.a, *e.b, e.kind);
    notify(*e.b, *e.a, e.kind);
  }
}

}  // namespace engine
