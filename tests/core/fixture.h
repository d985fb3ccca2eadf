#pragma once
// A small engine fixture: one scene built by the test, stepped by whole frames.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace testing_core {

// Every hook appends "<name>.<hook>" to the journal, so tests can read the exact order.
class Recorder : public engine::Behaviour {
 public:
  Recorder(std::vector<std::string>& journal, std::string name, bool early = false)
      : journal_(&journal), name_(std::move(name)), early_(early) {}
  bool activatesEarly() const override { return early_; }
  void onActivate() override {
    note("activate");
    if (onActivateExtra) onActivateExtra();
  }
  void onDeactivate() override { note("deactivate"); }
  void onStart() override { note("start"); }
  void onPhysicsStep() override { note("physics"); }
  void onFrame() override { note("frame"); }
  void afterFrame() override { note("after"); }
  void Ping() { note("Ping@" + stamp()); }
  void Pong() { note("Pong@" + stamp()); }
  const engine::OperationTable& operations() const override {
    static const engine::OperationTable table =
        engine::OperationTable::of<Recorder>({{"Ping", &Recorder::Ping}, {"Pong", &Recorder::Pong}});
    return table;
  }
  std::function<void()> onActivateExtra;

 private:
  std::string stamp() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", time().time);
    return buf;
  }
  void note(const std::string& what) { journal_->push_back(name_ + "." + what); }
  std::vector<std::string>* journal_;
  std::string name_;
  bool early_;
};

struct EngineFixture {
  explicit EngineFixture(engine::EngineSettings settings = {}) : engine(settings) {}
  // Builds scene 0 with `build` and loads it now.
  void load(std::function<void(engine::Scene&)> build) {
    engine.registerScene(0, "test", std::move(build));
    engine.loadSceneNow(0);
  }
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  engine::Scene& scene() { return *engine.scene(); }
  // Journal entries whose text starts with `prefix`.
  std::vector<std::string> only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& j : journal)
      if (j.rfind(prefix, 0) == 0) out.push_back(j);
    return out;
  }
  engine::Engine engine;
  std::vector<std::string> journal;
};

}  // namespace testing_core
