#pragma once
// A real engine with one scene built by the test, stepped by whole 0.02 s frames, plus a
// behaviour that writes down every physics notification it hears.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel.h"

namespace physics_test {

using engine::Quat;
using engine::Vec3;

struct Heard {
  std::string kind;   // "enter", "stay", "leave", "contact"
  std::string other;  // name of the other object
  uint64_t step;      // physics step it was delivered after
  bool operator==(const Heard&) const = default;
};

class Listener : public engine::Behaviour {
 public:
  void onTriggerEnter(engine::SceneObject& o) override { note("enter", o); }
  void onTriggerStay(engine::SceneObject& o) override { note("stay", o); }
  void onTriggerLeave(engine::SceneObject& o) override { note("leave", o); }
  void onContactBegin(engine::SceneObject& o) override { note("contact", o); }

  int count(const std::string& kind, const std::string& other = "") const {
    int n = 0;
    for (const Heard& h : heard)
      if (h.kind == kind && (other.empty() || h.other == other)) ++n;
    return n;
  }
  std::vector<Heard> heard;

 private:
  void note(const char* kind, engine::SceneObject& o) {
    heard.push_back({kind, o.name(), scene().system<engine::PhysicsWorld>().stepCount()});
  }
};

struct World {
  explicit World(std::function<void(engine::Scene&)> build) {
    engine.registerScene(0, "physics test", std::move(build));
    engine.loadSceneNow(0);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(0.02f);
  }
  // Steps until `done` holds or `limit` frames pass; returns the frames run.
  int framesUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      engine.frame(0.02f);
    }
    return limit;
  }
  engine::Scene& scene() { return *engine.scene(); }
  engine::PhysicsWorld& physics() { return scene().system<engine::PhysicsWorld>(); }

  engine::Engine engine;
};

inline engine::SceneObject& ground(engine::Scene& s) {
  engine::SceneObject& g = s.createObject("Ground");
  g.addComponent<engine::PlaneCollider>();
  return g;
}

inline engine::SceneObject& box(engine::Scene& s, const std::string& name, Vec3 at,
                                engine::BoxColliderSettings collider = {},
                                engine::SceneObject* parent = nullptr) {
  engine::SceneObject& o = s.createObject(name, parent);
  o.transform().setPosition(at);
  o.addComponent<engine::BoxCollider>(collider);
  return o;
}

}  // namespace physics_test
