#include "platform/gl/skinned.h"

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

namespace engine::skinning {

// The mesh pass's vertex shader with the bind pose bent by up to four joints per vertex; the
// common part goes first. The per-instance model and normal matrices then place the posed figure
// in the world, as for any mesh. Joint indexes travel as floats: every GL ES 3 target reads them exactly.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;         // locations 3..6
layout(location = 7) in mat3 aNormalMatrix;  // locations 7..9
layout(location = 10) in vec4 aJoints;
layout(location = 11) in vec4 aWeights;
uniform mat4 uJoints[JOINTS];
void main() {
  mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
              aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
  emitVertex(aModel * (skin * vec4(aPos, 1.0)), aNormalMatrix * (mat3(skin) * aNormal), aUv);
}
)";

const char* const kShadowVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;  // locations 3..6
layout(location = 10) in vec4 aJoints;
layout(location = 11) in vec4 aWeights;
uniform mat4 uViewProj;
uniform mat4 uJoints[JOINTS];
void main() {
  mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
              aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
  gl_Position = uViewProj * (aModel * (skin * vec4(aPos, 1.0)));
}
)";

size_t appendVertexData(const Mesh& mesh, std::vector<float>& data) {
  const size_t offset = data.size() * sizeof(float);
  const size_t n = mesh.positions.size();
  for (size_t i = 0; i < n; ++i) {
    // A joint past the palette follows its last one.
    glm::u8vec4 j = i < mesh.joints.size() ? mesh.joints[i] : glm::u8vec4(0);
    for (int k = 0; k < 4; ++k)
      data.push_back(j[k] < kMaxJoints ? static_cast<float>(j[k]) : static_cast<float>(kMaxJoints - 1));
  }
  for (size_t i = 0; i < n; ++i) {
    const Vec4 w = i < mesh.weights.size() ? mesh.weights[i] : Vec4(1, 0, 0, 0);
    data.insert(data.end(), {w.x, w.y, w.z, w.w});
  }
  return offset;
}

void pointAttributes(size_t offset, size_t vertices) {
  glEnableVertexAttribArray(kJointsAttribute);
  glVertexAttribPointer(kJointsAttribute, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        reinterpret_cast<const void*>(offset));
  glEnableVertexAttribArray(kWeightsAttribute);
  glVertexAttribPointer(kWeightsAttribute, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        reinterpret_cast<const void*>(offset + vertices * 4 * sizeof(float)));
}

void uploadPalette(GLint location, const std::vector<Mat4>& joints) {
  if (location < 0) return;
  Mat4 palette[kMaxJoints];
  const size_t n = std::min(joints.size(), static_cast<size_t>(kMaxJoints));
  std::copy_n(joints.begin(), n, palette);
  std::fill(palette + n, palette + kMaxJoints, Mat4(1.0f));
  glUniformMatrix4fv(location, kMaxJoints, GL_FALSE, glm::value_ptr(palette[0]));
}

}  // namespace engine::skinning
