#include "game/Script/SetLineRendererPositions.h"

void SetLineRendererPositions::onActivate() {
  if (!lineRenderer) lineRenderer = object().getComponent<engine::LineRenderer>();
}

void SetLineRendererPositions::onFrame() { SetPositionsFromChildren(); }

void SetLineRendererPositions::SetPositionsFromChildren() {
  if (!lineRenderer) return;
  const engine::Transform& t = transform();
  const int n = t.childCount();
  // A child's world position is this object's matrix times its local position: one matrix for
  // the whole line, the same products as asking each child.
  const engine::Mat4 world = t.localToWorld();
  points_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    points_[static_cast<size_t>(i)] = engine::Vec3(world * engine::Vec4(t.child(i).localPosition(), 1.0f));
  lineRenderer->setPositions(points_);
}
