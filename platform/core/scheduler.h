#pragma once
// Delayed calls of named operations, in seconds of game time. One per scene: a scene's pending
// calls die with it. Calls are never cancelled; a call whose behaviour is gone is dropped.

#include <cstdint>
#include <queue>
#include <vector>

#include "platform/core/behaviour.h"

namespace engine {

class Scheduler {
 public:
  // Queues `op` on `target` to run at game time `due`; with period > 0 it then repeats every
  // `period` seconds, counted from the due time (so the rhythm never drifts).
  void schedule(Behaviour& target, const Operation& op, double due, float period);
  // Runs every call due at or before `now`, earliest first, first-scheduled first on ties.
  // Calls scheduled while this runs wait for the next pass, even when already due.
  void runDue(double now);
  // Calls waiting, repeating ones included, dead targets not yet dropped included.
  size_t pending() const { return queue_.size(); }

 private:
  struct Entry {
    double due;
    uint64_t order;
    float period;  // <= 0: one-shot
    const Operation* op;
    WeakRef<Behaviour> target;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  uint64_t nextOrder_ = 0;
};

}  // namespace engine
