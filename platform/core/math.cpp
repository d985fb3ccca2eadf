/*
 * Converts between quaternions, Euler angles and directions on top of glm. Both Euler conversions
 * rest on the order Ry * Rx * Rz, so they must change together.
 */
#include "platform/core/math.h"

#include <cmath>

namespace engine {
namespace {

Quat axisAngle(float degrees, Vec3 axis) { return glm::angleAxis(glm::radians(degrees), axis); }

float wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  // A tiny negative such as -1e-9 plus 360 rounds to exactly 360 in float; this brings it to 0.
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

}  // namespace

Quat fromEuler(Vec3 d) {
  return axisAngle(d.y, Vec3(0, 1, 0)) * axisAngle(d.x, Vec3(1, 0, 0)) *
         axisAngle(d.z, Vec3(0, 0, 1));
}

Vec3 toEuler(Quat q) {
  // R = Ry * Rx * Rz; glm matrices are column-major: m[col][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float sx = -m[2][1];  // row 1, column 2 = -sin(x)
  float x, y, z;
  // Near 90 degrees of pitch cos(x) vanishes, and both atan2 calls below would get arguments close
  // to zero.
  if (std::fabs(sx) < 0.999999f) {
    x = std::asin(glm::clamp(sx, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold z into y.
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return Vec3(wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z)));
}

Quat slerp(Quat from, Quat to, float t) {
  t = clamp01(t);
  // q and -q are the same rotation; flipping the sign picks the shorter arc.
  if (glm::dot(from, to) < 0) to = -to;
  return glm::normalize(glm::slerp(from, to, t));
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  if (glm::dot(forward, forward) < 1e-12f) return Quat(1, 0, 0, 0);
  const Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) {
    // Looking straight along `up`: any right axis will do, pick one that is stable.
    r = glm::cross(std::fabs(f.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1), f);
    r = glm::cross(f, r);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

float angleBetween(Quat a, Quat b) {
  // The absolute value treats q and -q as equal: a dot of 0.7071 gives acos 45, so 90 degrees. The
  // min below keeps a dot rounded above 1 from turning into NaN.
  const float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  return glm::degrees(2.0f * std::acos(glm::min(d, 1.0f)));
}

}  // namespace engine
