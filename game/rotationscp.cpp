/*
 * Sets the object's height each frame from the recorded start height, so onStart must run before
 * onFrame.
 */
#include "game/rotationscp.h"

#include <cmath>

#include "platform/core/engine.h"

void rotationscp::onStart() { startPos = transform().position(); }

void rotationscp::onFrame() {
  time += Behaviour::time().deltaTime;
  const engine::Vec3 p = transform().position();
  transform().setPosition({p.x, startPos.y + amplitude * std::sin(time * frequency), p.z});
}
