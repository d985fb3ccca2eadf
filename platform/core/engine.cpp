/*
 * Drives the game loop: frame() limits the duration, advances the clock, runs the live scene's
 * phases in a fixed order and only then swaps in a scene asked for meanwhile. Physics runs in
 * fixed steps paid from an accumulator, with the clock switched to step time while they run.
 * Scenes come from registered builders, so registration must precede loading.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace engine {

Engine::Engine(const EngineSettings& settings) : settings_(settings), random_(settings.seed) {
  KV_CHECK(settings.physicsStep > 0.0f, "EngineSettings.physicsStep must be positive");
  KV_CHECK(settings.maxStepsPerFrame >= 1, "EngineSettings.maxStepsPerFrame must be at least 1");
  KV_CHECK(settings.maxFrameDuration > 0.0f, "EngineSettings.maxFrameDuration must be positive");
  clock_.physicsStep = settings.physicsStep;
}

// The scene goes while the clock and random generator still exist, since its behaviours reach both
// through the engine.
Engine::~Engine() { scene_.reset(); }

void Engine::registerScene(int index, std::string name, SceneBuilder builder) {
  KV_CHECK(static_cast<bool>(builder), "scene " + name + " registered without a builder");
  builders_[index] = Entry{std::move(name), std::move(builder)};
}

void Engine::addNotificationSource(NotificationSource& source) {
  KV_CHECK(std::find(notificationSources_.begin(), notificationSources_.end(), &source) ==
               notificationSources_.end(),
           "notification source added twice");
  notificationSources_.push_back(&source);
}

void Engine::removeNotificationSource(NotificationSource& source) {
  std::erase(notificationSources_, &source);
}

void Engine::loadScene(int index) {
  if (!hasScene(index)) {
    log("scene " + std::to_string(index) + " is not in the build; load refused");
    return;
  }
  // Only recorded here, so the calling scene stays alive until the frame ends; a later request
  // replaces an earlier one.
  pendingLoad_ = index;
}

void Engine::loadSceneNow(int index) {
  if (!hasScene(index)) {
    log("scene " + std::to_string(index) + " is not in the build; load refused");
    return;
  }
  // Forgets an older request, which would otherwise replace this scene at the end of the next
  // frame.
  pendingLoad_ = -1;
  replaceScene(index);
}

void Engine::replaceScene(int index) {
  scene_.reset();  // the old scene's objects, systems and pending calls go first
  const Entry& entry = builders_.at(index);
  scene_ = std::make_unique<Scene>(*this, index, entry.name);
  entry.builder(*scene_);
  scene_->goLive();
  for (size_t i = 0; i < notificationSources_.size(); ++i)
    notificationSources_[i]->sceneLoaded(*scene_);
}

void Engine::frame(float dt) {
  if (!(dt > 0.0f)) dt = 0.0f;  // also catches NaN
  dt = std::min(dt, settings_.maxFrameDuration);
  clock_.time += dt;
  clock_.deltaTime = dt;
  const double step = settings_.physicsStep;
  accumulator_ += dt;

  if (Scene* s = scene_.get()) {
    s->runStarts();
    s->runInput();
    const double frameTime = clock_.time;
    int steps = 0;
    // The 1e-9 keeps rounding error from delaying a step that is due. With a step of 0.02 and an
    // empty accumulator, a frame of 0.05 runs two steps and leaves 0.01, so the fraction passed on
    // below is 0.5.
    while (accumulator_ + 1e-9 >= step && steps < settings_.maxStepsPerFrame) {
      accumulator_ -= step;
      physicsTime_ += step;
      ++steps;
      clock_.inPhysicsStep = true;
      clock_.time = physicsTime_;
      clock_.deltaTime = static_cast<float>(step);
      s->beforePhysicsStep();
      s->runPhysicsStep(static_cast<float>(step));
    }
    // What the steps have not yet spent of game time: how far to draw past the last step.
    s->afterPhysicsSteps(static_cast<float>(std::clamp(accumulator_, 0.0, step) / step),
                         steps > 0);
    clock_.inPhysicsStep = false;
    clock_.time = frameTime;
    clock_.deltaTime = dt;
    s->runFrame();
    s->runDelayedCalls(clock_.time);
    // Index loop: a notification may add or remove a source.
    for (size_t i = 0; i < notificationSources_.size(); ++i)
      notificationSources_[i]->deliverDue(clock_.time);
    s->runAfterFrame();
    s->runEndFrame();
  } else {
    // Without a scene no steps run, so physics time follows game time and the next scene starts
    // with no steps owed.
    physicsTime_ = clock_.time;
    accumulator_ = 0.0;
  }
  // Owed steps beyond the cap are dropped rather than piling up.
  accumulator_ = std::clamp(accumulator_, 0.0, step);
  ++clock_.frameCount;

  if (pendingLoad_ >= 0) {
    const int index = pendingLoad_;
    // Cleared before the swap, so a load requested while the new scene is being built survives to
    // the next frame.
    pendingLoad_ = -1;
    replaceScene(index);
  }
}

}  // namespace engine
