#pragma once
// The traffic settings: the spawn window around the bus, the spawn period and the shared pool
// of vehicles that are not driving (first in, first out).

#include <vector>

#include "platform/core/behaviour.h"

class TrafikAyar : public engine::Behaviour {
 public:
  std::vector<engine::SceneObject*> RotaOlcer;  // set in the level; nothing reads it
  float MaximumUzaklik = 0;  // metres; spawn points this far from the bus or farther get nothing
  float MinimumUzaklik = 0;  // metres; spawn points this near or nearer get nothing
  int OlusturmaSüresi = 0;   // whole seconds between spawn checks (0: one check at start)
  // The pool: inactive vehicles in the order they were returned; taken from the front.
  std::vector<engine::SceneObject*> HavuzAraclari;
};
