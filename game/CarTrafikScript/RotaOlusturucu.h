#pragma once
// A traffic route: a closed loop of waypoints, the route object's children in driving order.
// Vehicles drive to waypoint 0, 1, ..., n-1 and then start again at 0.

#include <vector>

#include "platform/core/behaviour.h"
#include "platform/render/render.h"

class RotaOlusturucu : public engine::Behaviour, public engine::GuideSource {
 public:
  engine::Color rotaRengi{1, 0, 0, 1};  // colour of the route's guide lines and spheres
  float RotaHizi = 20;                  // a route speed nothing reads; traffic drives at its own
  // The waypoints in driving order, filled by the guide pass; valid as long as the scene.
  std::vector<engine::Transform*> rotaObjeleri;

 private:
  std::vector<engine::Transform*> theArray;  // scratch of the guide pass

 public:
  float rotaObjDistance = 0;  // metres, the last segment the guide pass measured

  // The guide pass: gathers the route's active descendants into rotaObjeleri (depth first, the
  // route object itself left out) and draws the segments and spheres. Run when the level is
  // built; during play the stored list is used unchanged.
  void RehberGecisi(engine::Guides& guides);
  // --guides while playing: draws the stored list without gathering it again.
  void drawGuides(engine::Guides& guides) override;

 private:
  void ciz(engine::Guides& guides);
  void topla(engine::Transform& t);
};
