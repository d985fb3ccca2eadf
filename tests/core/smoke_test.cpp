/*
 * Loads a scene with one object and checks that one frame brings the frame count to 1.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"

TEST(Smoke, Builds) {
  engine::Engine e;
  e.registerScene(0, "empty", [](engine::Scene& s) { s.createObject("a"); });
  e.loadSceneNow(0);
  e.frame(0.02f);
  EXPECT_EQ(e.clock().frameCount, 1u);
}
