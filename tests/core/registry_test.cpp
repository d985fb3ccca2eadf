// The scene's lists of active components must always read what a walk of the whole scene
// would find, in the same order, whatever was added, switched or moved since they were made.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fixture.h"

using engine::Component;
using engine::Scene;
using engine::SceneObject;
using testing_core::EngineFixture;

namespace {

struct Mark : Component {
  std::unique_ptr<Component> clone() const override { return std::make_unique<Mark>(); }
};
// An interface reached by cross-cast, as the renderer asks for guide sources.
struct Listener {
  virtual ~Listener() = default;
};
struct ListeningMark : Mark, Listener {
  std::unique_ptr<Component> clone() const override { return std::make_unique<ListeningMark>(); }
};
struct Other : Component {
  std::unique_ptr<Component> clone() const override { return std::make_unique<Other>(); }
};

// What a walk of every object finds: active components of T in creation order.
template <class T>
std::vector<T*> walked(Scene& s) {
  std::vector<T*> out;
  for (T* t : s.findAll<T>(true))
    if (auto* c = dynamic_cast<Component*>(t); c && c->isActive()) out.push_back(t);
  return out;
}

}  // namespace

TEST(Registry, ActiveListsFollowEveryChangeInCreationOrder) {
  EngineFixture f;
  SceneObject *a = nullptr, *b = nullptr, *c = nullptr, *child = nullptr;
  f.load([&](Scene& s) {
    a = &s.createObject("a");
    b = &s.createObject("b");
    c = &s.createObject("c");
    child = &s.createObject("child", b);
    a->addComponent<Mark>();
    b->addComponent<ListeningMark>();
    child->addComponent<Mark>();
    c->addComponent<Other>();
  });
  Scene& s = f.scene();
  // Read once so the lists exist before the changes, as a renderer's first frame makes them.
  ASSERT_EQ(s.active<Mark>(), walked<Mark>(s));
  ASSERT_EQ(s.active<Listener>(), walked<Listener>(s));
  ASSERT_EQ(s.active<Mark>().size(), 3u);

  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"a component added to the last object", [&] { c->addComponent<Mark>(); }},
      // Added later, yet found before c's by a walk: a comes first in creation order.
      {"a component added to the first object", [&] { a->addComponent<ListeningMark>(); }},
      {"a subtree switched off", [&] { b->setActive(false); }},
      {"a child moved out of the dark subtree", [&] { child->transform().setParent(nullptr); }},
      {"the subtree back on", [&] { b->setActive(true); }},
      {"a child moved under a switched-off parent",
       [&] {
         c->setActive(false);
         child->transform().setParent(&c->transform());
       }},
      {"a component disabled on its own", [&] { a->components()[0]->setEnabled(false); }},
      {"a new object under a switched-off parent", [&] { s.createObject("d", c).addComponent<Mark>(); }},
      {"everything back on",
       [&] {
         c->setActive(true);
         a->components()[0]->setEnabled(true);
       }},
      {"a copy of a subtree", [&] { s.instantiate(*c, engine::Vec3(1), engine::Quat(1, 0, 0, 0)); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    EXPECT_EQ(s.active<Mark>(), walked<Mark>(s)) << what;
    EXPECT_EQ(s.active<Listener>(), walked<Listener>(s)) << what;
    EXPECT_EQ(s.active<Other>(), walked<Other>(s)) << what;
  }
  EXPECT_EQ(s.active<Mark>().size(), 9u);
}

TEST(Registry, AListMadeBeforeTheSceneGoesLiveFillsAsItActivates) {
  EngineFixture f;
  size_t seenWhileBuilding = 99;
  f.load([&](Scene& s) {
    s.createObject("a").addComponent<Mark>();
    seenWhileBuilding = s.active<Mark>().size();
    s.createObject("b").addComponent<Mark>();
  });
  EXPECT_EQ(seenWhileBuilding, 0u);  // nothing is active before the scene goes live
  EXPECT_EQ(f.scene().active<Mark>(), walked<Mark>(f.scene()));
  EXPECT_EQ(f.scene().active<Mark>().size(), 2u);
}
