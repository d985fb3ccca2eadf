#pragma once
// Draws a line through the children of its object, in child order, rebuilt every frame, so a
// route line is laid out by placing child points.

#include <vector>

#include "platform/core/behaviour.h"
#include "platform/render/render.h"

class SetLineRendererPositions : public engine::Behaviour {
 public:
  // The line on this object, looked up when the object first becomes active.
  engine::LineRenderer* lineRenderer = nullptr;

  void onActivate() override;
  void onFrame() override;
  // One point per direct child, at the child's world position.
  void SetPositionsFromChildren();

 private:
  std::vector<engine::Vec3> points_;  // kept between frames to reuse its memory
};
