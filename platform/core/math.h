#pragma once
// Vectors and rotations with the game's conventions: x right, y up, z forward; angles in degrees.
// Euler angles (x, y, z) rotate about z first, then x, then y; a positive y angle turns the
// forward axis towards +x (a right turn), a positive x angle tips it downwards.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Colours are four floats, red, green, blue, alpha, 0 to 1.
using Color = glm::vec4;

// Rotation from Euler angles in degrees (z, then x, then y).
Quat fromEuler(Vec3 degrees);
inline Quat fromEuler(float x, float y, float z) { return fromEuler(Vec3(x, y, z)); }
// Euler angles in degrees, each in [0, 360), such that fromEuler(toEuler(q)) equals q.
Vec3 toEuler(Quat q);
// Shortest-path spherical interpolation; t is limited to 0..1.
Quat slerp(Quat from, Quat to, float t);
// Rotation whose forward (+z) points along `forward` and whose up is as close to `up` as
// possible; identity when `forward` has no length.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));
// Angle between two rotations in degrees, 0 to 180.
float angleBetween(Quat a, Quat b);

inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// static_cast<int>(std::floor(v)), for v well inside int's range, in fewer instructions than
// the floor: the grids of traffic and rays ask for thousands of cells a frame.
inline int floorToInt(float v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}
inline float clamp01(float v) { return clampf(v, 0.0f, 1.0f); }

}  // namespace engine
