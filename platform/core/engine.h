#pragma once
// The frame loop, game time, scene loading by build index and the engine-wide services.
// The host (window, headless driver, browser) calls frame() once per frame; nothing in here
// blocks or sleeps, and everything runs on one thread.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/random.h"
#include "platform/core/scene.h"

namespace engine {

// Game time as behaviours see it. During a physics step `time` is the step's own time and
// `deltaTime` the step length, so physics code reads one consistent clock.
struct Clock {
  double time = 0.0;          // seconds of game time since the engine started
  float deltaTime = 0.0f;     // this frame's duration (the step length inside a physics step)
  float physicsStep = 0.02f;  // fixed physics step, seconds
  uint64_t frameCount = 0;    // frames completed
  bool inPhysicsStep = false;
};

struct EngineSettings {
  float physicsStep = 0.02f;      // seconds; must be positive
  int maxStepsPerFrame = 5;       // physics steps owed beyond this in one frame are dropped
  float maxFrameDuration = 0.1f;  // longer frames (a stall) count as this long
  uint64_t seed = 1;              // shared random generator
};

// Something outside the frame loop (the advertising service's thread) whose notifications the
// loop delivers in its advertising-notification phase, after the due delayed calls.
class NotificationSource {
 public:
  virtual ~NotificationSource() = default;
  // Delivers, on the loop's thread, what is due at game time `now`, in the order it arrived.
  virtual void deliverDue(double now) = 0;
  // A new scene has just gone live (before it is first drawn): what the source keeps on screen
  // across scenes goes into it here.
  virtual void sceneLoaded(Scene& /*scene*/) {}
};

// Builds the objects of one scene. Registered per build index.
using SceneBuilder = std::function<void(Scene&)>;

class Engine {
 public:
  explicit Engine(const EngineSettings& settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Registers the builder of build index `index` (0 main menu, 1 drive, 2 garage, 3 loading).
  void registerScene(int index, std::string name, SceneBuilder builder);
  bool hasScene(int index) const { return builders_.count(index) != 0; }
  // Asks for scene `index`; it replaces the current one at the end of this frame. The last
  // request of a frame wins. An unregistered index is refused with a log line.
  void loadScene(int index);
  // Replaces the current scene at once; for the host before the first frame, and for tests.
  void loadSceneNow(int index);
  // The current scene, or nullptr before the first load. Valid until the next load.
  Scene* scene() const { return scene_.get(); }

  // Runs one frame of `dt` seconds (negative counts as 0, stalls are capped).
  void frame(float dt);
  const Clock& clock() const { return clock_; }
  Random& random() { return random_; }
  const EngineSettings& settings() const { return settings_; }

  // Adds a source to the notification phase, after the ones added before; it must be removed
  // before it is destroyed. Adding one twice is a broken promise.
  void addNotificationSource(NotificationSource& source);
  void removeNotificationSource(NotificationSource& source);

  // Engine-wide services (stored preferences, audio device, ads...), not owned. A service must
  // outlive its use; provide(nullptr) removes it.
  template <class T>
  void provide(T* service) {
    if (service) services_[typeid(T)] = service;
    else services_.erase(typeid(T));
  }
  // The service of type T; a missing one is a broken promise.
  template <class T>
  T& service() const {
    T* s = findService<T>();
    KV_CHECK(s != nullptr, std::string("no service ") + typeid(T).name());
    return *s;
  }
  template <class T>
  T* findService() const {
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

 private:
  void replaceScene(int index);

  EngineSettings settings_;
  Clock clock_;
  Random random_;
  double accumulator_ = 0.0;
  double physicsTime_ = 0.0;
  struct Entry {
    std::string name;
    SceneBuilder builder;
  };
  std::unordered_map<int, Entry> builders_;
  std::unique_ptr<Scene> scene_;
  int pendingLoad_ = -1;
  std::unordered_map<std::type_index, void*> services_;
  std::vector<NotificationSource*> notificationSources_;
};

}  // namespace engine
