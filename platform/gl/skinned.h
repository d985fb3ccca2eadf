#pragma once
// The skinned-mesh path of the GL renderer (internal to platform/gl): the vertex shader that
// bends a mesh by a joint palette, the extra vertex data it reads, and the palette upload. The
// renderer draws skinned parts through its ordinary mesh pass as one more shader variant.

#include <epoxy/gl.h>

#include <cstddef>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/render.h"

namespace engine::skinning {

// The mesh-variant bit of skinned parts.
inline constexpr uint32_t kVariant = 128u;
// Joints a palette holds; a vertex bound to a joint past these follows the last one.
inline constexpr int kMaxJoints = 32;
// Vertex attribute locations of the joints and weights, after the mesh pass's own.
inline constexpr GLuint kJointsAttribute = 10, kWeightsAttribute = 11;

// The vertex shader of the skinned variant; the mesh pass's fragment shader goes with it.
extern const char* const kVertexShader;
// The shadow pass's vertex shader for skinned casters (after a version line and JOINTS).
extern const char* const kShadowVertexShader;

// Appends the mesh's joints and weights (four floats each per vertex, joints first for every
// vertex, then weights) to the vertex data, and returns the byte offset at which they start.
size_t appendVertexData(const Mesh& mesh, std::vector<float>& data);
// Points the joint and weight attributes of the bound vertex array at data appended at
// `offset` for `vertices` vertices.
void pointAttributes(size_t offset, size_t vertices);
// Uploads `joints` (at most kMaxJoints; missing ones as identity) to the palette uniform.
void uploadPalette(GLint location, const std::vector<Mat4>& joints);

}  // namespace engine::skinning
