/*
 * Collects a route's waypoints from the scene tree into a list and draws that list as guide lines
 * and spheres; drawing never changes the list.
 */
#include "game/CarTrafikScript/RotaOlusturucu.h"

#include <glm/geometric.hpp>

void RotaOlusturucu::topla(engine::Transform& t) {
  // Built levels are not live yet, so "active" is the own flag down the chain.
  if (!t.object().activeSelf()) return;
  theArray.push_back(&t);
  for (int i = 0; i < t.childCount(); ++i) topla(t.child(i));
}

void RotaOlusturucu::RehberGecisi(engine::Guides& guides) {
  theArray.clear();
  topla(transform());
  rotaObjeleri.clear();
  // Entry 0 is the route object itself, so copying starts at 1; an inactive route leaves theArray
  // empty and ends with no waypoints.
  for (size_t i = 1; i < theArray.size(); ++i) rotaObjeleri.push_back(theArray[i]);
  ciz(guides);
}

void RotaOlusturucu::drawGuides(engine::Guides& guides) {
  ciz(guides);
}

void RotaOlusturucu::ciz(engine::Guides& guides) {
  guides.setColor(rotaRengi);
  for (size_t i = 1; i < rotaObjeleri.size(); ++i) {
    const engine::Vec3 a = rotaObjeleri[i - 1]->position();
    const engine::Vec3 b = rotaObjeleri[i]->position();
    guides.drawLine(a, b);
    guides.drawWireSphere(b, 0.3f);
    rotaObjDistance = glm::distance(a, b);
  }
}
