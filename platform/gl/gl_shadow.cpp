#include "platform/gl/gl_internal.h"
#include "platform/gl/skinned.h"

namespace engine {

// ------------------------------------------------------------------------------------ shadows

void Renderer::State::freeShadow() {
  if (shadow.fbo) glDeleteFramebuffers(1, &shadow.fbo);
  if (shadow.depth) glDeleteTextures(1, &shadow.depth);
  if (shadow.program) glDeleteProgram(shadow.program);
  if (shadow.skinnedProgram) glDeleteProgram(shadow.skinnedProgram);
  shadow.fbo = shadow.depth = shadow.program = shadow.skinnedProgram = 0;
  shadow.size = 0;
}

void Renderer::State::drawShadow(Scene& scene, Camera& camera, GLuint target, int w, int h,
                                 RenderStats& stats) {
  shadow.active = false;
  if (!settings.shadows) return;
  Light* sun = scene.system<Environment>().sun();
  if (!sun || !sun->isActive() || sun->intensity <= 0.0f || Vec3(sun->color) == Vec3(0)) return;
  const Vec3 toSun = -sun->transform().forward();
  // A sun near the horizon would stretch every shadow across the map; it is not drawn then.
  if (toSun.y < 0.1f) return;

  const int size = settings.shadowMapSize;
  if (shadow.size != size) {
    freeShadow();
    shadow.program = link(kShadowVertex, kShadowFragment);
    shadow.viewProjLoc = glGetUniformLocation(shadow.program, "uViewProj");
    const std::string skinnedHeader =
        "#version 300 es\n#define JOINTS " + std::to_string(skinning::kMaxJoints) + "\n";
    shadow.skinnedProgram = link((skinnedHeader + skinning::kShadowVertexShader).c_str(),
                                 kShadowFragment);
    shadow.skinnedViewProjLoc = glGetUniformLocation(shadow.skinnedProgram, "uViewProj");
    shadow.skinnedJointsLoc = glGetUniformLocation(shadow.skinnedProgram, "uJoints");
    glGenTextures(1, &shadow.depth);
    glBindTexture(GL_TEXTURE_2D, shadow.depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture = 0;
    glGenFramebuffers(1, &shadow.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow.depth, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    if (!complete) {
      log("render: the shadow map is not usable; shadows are off");
      freeShadow();
      settings.shadows = false;
      return;
    }
    shadow.size = size;
  }

  // The shadowed square sits mostly ahead of the camera, where the player looks.
  const float radius = settings.shadowDistance;
  Vec3 ahead = camera.transform().forward();
  ahead.y = 0;
  ahead = glm::dot(ahead, ahead) > 1e-6f ? glm::normalize(ahead) : Vec3(0, 0, 1);
  const Vec3 centre = camera.transform().position() + ahead * (radius * 0.6f);
  const float depthRange = 400.0f;
  const Vec3 up = std::abs(toSun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Mat4 view = glm::lookAtLH(centre + toSun * (depthRange * 0.5f), centre, up);
  Mat4 projection = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, depthRange);
  // Whole map pixels only: the shadows' edges do not crawl as the camera moves.
  Vec4 origin = projection * view * Vec4(0, 0, 0, 1);
  const float texels = static_cast<float>(size) * 0.5f;
  const Vec2 snapped = glm::round(Vec2(origin) * texels) / texels;
  projection[3][0] += snapped.x - origin.x;
  projection[3][1] += snapped.y - origin.y;
  shadow.viewProj = projection * view;
  const Mat4 toTexture = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
  shadow.lookup = toTexture * shadow.viewProj;

  // Casters: opaque meshes in the map's box. Flat things (roads, markings) shade nothing that
  // shows and would only fill the map.
  const Frustum box(shadow.viewProj);
  opaque.clear();
  for (MeshRenderer* r : scene.active<MeshRenderer>()) {
    if (!r->isActive() || !r->visible || !r->mesh() || !r->sharedMaterial()) continue;
    const Material& m = *r->sharedMaterial();
    if (m.transparent() || !m.lit) continue;
    const GpuMesh& g = upload(r->mesh());
    if (g.count == 0) continue;
    const Mat4 model = r->transform().localToWorld();
    const auto [c, half] = worldBox(g, model);
    if (half.y < 0.05f || box.excludes(c, half)) continue;
    opaque.push_back({0, 0, 0, &m, &g, model});
  }
  std::sort(opaque.begin(), opaque.end(),
            [](const Pending& a, const Pending& b) { return a.mesh < b.mesh; });
  // Passengers cast theirs too: a figure on the pavement without one floats. Each is a draw of
  // its own, with its pose.
  const size_t statics = opaque.size();
  for (SkinnedMeshRenderer* r : scene.active<SkinnedMeshRenderer>()) {
    if (!r->isActive() || !r->visible) continue;
    const Mat4 model = r->transform().localToWorld();
    for (const SkinnedMeshRenderer::Part& part : r->parts) {
      if (!part.mesh || !part.material || part.mesh->joints.empty()) continue;
      if (part.material->transparent() || !part.material->lit) continue;
      const GpuMesh& g = upload(part.mesh);
      if (g.count == 0) continue;
      auto [c, half] = worldBox(g, model);
      if (box.excludes(c, half + Vec3(0.6f))) continue;
      opaque.push_back({0, 0, 0, part.material.get(), &g, model, 0, &r->jointMatrices});
    }
  }
  instances.clear();
  for (const Pending& p : opaque) instances.push_back({p.model, glm::mat3(1)});
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
               instances.data(), GL_STREAM_DRAW);

  glBindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
  glViewport(0, 0, size, size);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  // Both faces: walls and panels need not be closed. The offset keeps lit faces off their own
  // shadow.
  glDisable(GL_CULL_FACE);
  culling = false;
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(shadow.program);
  usedProgram = shadow.program;
  glUniformMatrix4fv(shadow.viewProjLoc, 1, GL_FALSE, glm::value_ptr(shadow.viewProj));
  for (size_t i = 0; i < statics;) {
    size_t end = i + 1;
    while (end < statics && opaque[end].mesh == opaque[i].mesh) ++end;
    drawInstances(*opaque[i].mesh, i, end - i);
    handOver(static_cast<int>(end - i) * (opaque[i].mesh->count / 3));
    i = end;
  }
  if (statics < opaque.size()) {
    glUseProgram(shadow.skinnedProgram);
    usedProgram = shadow.skinnedProgram;
    glUniformMatrix4fv(shadow.skinnedViewProjLoc, 1, GL_FALSE, glm::value_ptr(shadow.viewProj));
    for (size_t i = statics; i < opaque.size(); ++i) {
      skinning::uploadPalette(shadow.skinnedJointsLoc, *opaque[i].joints);
      drawInstances(*opaque[i].mesh, i, 1);
    }
  }
  stats.shadowCasters = static_cast<int>(opaque.size());
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, w, h);

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadow.depth);
  glActiveTexture(GL_TEXTURE0);
  shadow.active = true;
}

}  // namespace engine
