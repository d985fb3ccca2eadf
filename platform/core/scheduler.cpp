#include "platform/core/scheduler.h"

namespace engine {

namespace {
// Frame times are sums of float frame lengths; a call due "at 1 s" must not slip a frame
// because 50 x 0.02 came out a hair under 1.
constexpr double kDueSlack = 1e-7;
}  // namespace

void Scheduler::schedule(Behaviour& target, const Operation& op, double due, float period) {
  queue_.push(Entry{due, nextOrder_++, period, &op, target.weak<Behaviour>()});
}

void Scheduler::runDue(double now) {
  const uint64_t limit = nextOrder_;
  std::vector<Entry> deferred;
  while (!queue_.empty() && queue_.top().due <= now + kDueSlack) {
    Entry e = queue_.top();
    queue_.pop();
    if (e.order >= limit) {
      deferred.push_back(std::move(e));
      continue;
    }
    Behaviour* target = e.target.get();
    if (!target) continue;  // its object is gone: dropped, never delivered
    if (e.period > 0.0f) {
      Entry next = e;
      next.due += static_cast<double>(e.period);
      next.order = nextOrder_++;
      queue_.push(std::move(next));
    }
    e.op->run(*target);
  }
  for (Entry& e : deferred) queue_.push(std::move(e));
}

}  // namespace engine
