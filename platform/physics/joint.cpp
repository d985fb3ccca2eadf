#include "platform/physics/joint.h"

#include <cmath>

#include "platform/physics/number_text.h"

namespace engine {

using physics_detail::str;

std::string validate(const HingeJointSettings& s) {
  const auto finite = [](Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  if (!finite(s.anchor))
    return "anchor must be finite, got " + str(s.anchor.x) + " " + str(s.anchor.y) + " " +
           str(s.anchor.z);
  if (!finite(s.axis) || glm::length(s.axis) < 1e-6f)
    return "axis must be finite and not zero, got " + str(s.axis.x) + " " + str(s.axis.y) + " " +
           str(s.axis.z);
  if (!(s.minAngle >= -175.0f && s.minAngle <= 0.0f))
    return "minAngle must be -175 to 0, got " + str(s.minAngle);
  if (!(s.maxAngle >= 0.0f && s.maxAngle <= 175.0f))
    return "maxAngle must be 0 to 175, got " + str(s.maxAngle);
  return {};
}

HingeJoint::HingeJoint(RigidBody& connected, const HingeJointSettings& settings)
    : settings_(settings), connected_(&connected) {
  const std::string problem = validate(settings);
  KV_CHECK(problem.empty(), "HingeJointSettings: " + problem);
}

}  // namespace engine
