#pragma once
// Which lamps a mesh's shader is given (gl_scene.cpp). Private to platform/gl; apart from
// gl_internal.h so that it can be tried without a GL context.

#include <algorithm>
#include <cmath>

#include "platform/core/math.h"

namespace engine {
namespace gldetail {

// Whether a lamp (the shader's position and range, colour with w = 1 for a spot, and spot
// direction with w = cos of half the cone) can add light anywhere in the box of this centre and
// half size. A spot lights nothing behind it nor outside its cone; the cone is tested against
// the box's bounding sphere, and the plane behind the lamp against the box itself, a hand's
// breadth ahead of the lamp, so the body a lamp is set in is not lit by it.
inline bool lampReaches(const Vec4& pos, const Vec4& colour, const Vec4& dir, Vec3 centre,
                        Vec3 half) {
  const Vec3 p = Vec3(pos);
  const Vec3 gap = p - glm::clamp(p, centre - half, centre + half);
  const float reach = pos.w * 1.001f + 0.01f;
  if (glm::dot(gap, gap) >= reach * reach) return false;
  const float cosHalf = dir.w;
  if (colour.w <= 0.5f || cosHalf <= 0.0f) return true;
  const Vec3 axis = Vec3(dir);
  const Vec3 v = centre - p;
  const float along = glm::dot(v, axis);
  constexpr float kAhead = 0.15f;  // metres
  if (along + glm::dot(glm::abs(axis), half) < kAhead) return false;
  const float radius = glm::length(half);
  const float across = std::sqrt(std::max(glm::dot(v, v) - along * along, 0.0f));
  const float sinHalf = std::sqrt(std::max(1.0f - cosHalf * cosHalf, 0.0f));
  return cosHalf * across - along * sinHalf <= radius;
}

}  // namespace gldetail
}  // namespace engine
