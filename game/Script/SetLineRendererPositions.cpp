#include "game/Script/SetLineRendererPositions.h"

void SetLineRendererPositions::onActivate() {
  if (!lineRenderer) lineRenderer = object().getComponent<engine::LineRenderer>();
}

void SetLineRendererPositions::onFrame() { SetPositionsFromChildren(); }

void SetLineRendererPositions::SetPositionsFromChildren() {
  if (!lineRenderer) return;
  const engine::Transform& t = transform();
  const int n = t.childCount();
  lineRenderer->setPositionCount(n);
  for (int i = 0; i < n; ++i) lineRenderer->setPosition(i, t.child(i).position());
}
