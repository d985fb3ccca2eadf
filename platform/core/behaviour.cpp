/*
 * Resolves operation names against a class's table and hands the result to the scene's scheduler
 * with an absolute due time. Delays are added to the clock's current time, so a call made inside a
 * physics step counts from that step's time, not the frame's.
 */
#include "platform/core/behaviour.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

const Operation* OperationTable::find(std::string_view name) const {
  // Names must match exactly, and the first match wins if a name is listed twice.
  for (const Operation& op : ops_)
    if (op.name == name) return &op;
  return nullptr;
}

const OperationTable& Behaviour::operations() const {
  static const OperationTable none;
  return none;
}

const Operation& Behaviour::operation(std::string_view name) const {
  const Operation* op = operations().find(name);
  KV_CHECK(op != nullptr, "no operation named \"" + std::string(name) + "\" on object " +
                              object().path());
  return *op;
}

void Behaviour::callLater(std::string_view name, float delay) {
  const Operation& op = operation(name);
  scene().scheduler().schedule(*this, op, time().time + static_cast<double>(delay), 0.0f);
}

void Behaviour::callEvery(std::string_view name, float delay, float period) {
  // Looked up before the period is checked, so an unknown name aborts even with a negative period.
  const Operation& op = operation(name);
  if (period < 0.0f) {
    log("repeating call of " + std::string(name) + " on " + object().path() +
        " refused: negative period " + std::to_string(period));
    return;
  }
  scene().scheduler().schedule(*this, op, time().time + static_cast<double>(delay), period);
}

const Clock& Behaviour::time() const { return scene().engine().clock(); }

Random& Behaviour::random() const { return scene().engine().random(); }

Engine& Behaviour::engine() const { return scene().engine(); }

}  // namespace engine
