#include "platform/core/hash.h"
#include "platform/gl/gl_internal.h"
#include "platform/gl/skinned.h"

namespace engine {

// ------------------------------------------------------------------------------------ shadows

namespace {

// One depth texture a side of `size`, read through a filtered depth comparison.
GLuint depthMap(int size) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// A framebuffer that draws depth alone into `depth`; 0 when the driver cannot.
GLuint depthTarget(GLuint depth, GLuint restore) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, restore);
  if (complete) return fbo;
  glDeleteFramebuffers(1, &fbo);
  return 0;
}

// The map's pixels (x0, y0, x1, y1) a box of this centre and half size may cover, a pixel wider
// all round for the filtered lookup.
glm::ivec4 mapRect(const Mat4& viewProj, Vec3 centre, Vec3 half, int size) {
  Vec2 lo(1e9f), hi(-1e9f);
  for (int k = 0; k < 8; ++k) {
    const Vec3 corner = centre + half * Vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
    const Vec2 at = (Vec2(viewProj * Vec4(corner, 1)) * 0.5f + 0.5f) * static_cast<float>(size);
    lo = glm::min(lo, at);
    hi = glm::max(hi, at);
  }
  return {glm::clamp(glm::ivec2(glm::floor(lo)) - 2, 0, size),
          glm::clamp(glm::ivec2(glm::ceil(hi)) + 2, 0, size)};
}

// Adds `r` to `rects`, joined with every one it touches: a car's parts make one copy, not ten.
void addRect(std::vector<glm::ivec4>& rects, glm::ivec4 r) {
  if (r.x >= r.z || r.y >= r.w) return;
  for (size_t j = 0; j < rects.size();) {
    const glm::ivec4 o = rects[j];
    if (o.x > r.z || r.x > o.z || o.y > r.w || r.y > o.w) {
      ++j;
      continue;
    }
    r = {glm::min(r.x, o.x), glm::min(r.y, o.y), glm::max(r.z, o.z), glm::max(r.w, o.w)};
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
    j = 0;  // the grown rectangle may touch one passed over
  }
  rects.push_back(r);
}

}  // namespace

void Renderer::State::freeShadow() {
  for (GLuint* fbo : {&shadow.fbo, &shadow.keptFbo})
    if (*fbo) glDeleteFramebuffers(1, fbo);
  for (GLuint* t : {&shadow.depth, &shadow.keptDepth})
    if (*t) glDeleteTextures(1, t);
  if (shadow.program) glDeleteProgram(shadow.program);
  if (shadow.skinnedProgram) glDeleteProgram(shadow.skinnedProgram);
  shadow.fbo = shadow.depth = shadow.keptFbo = shadow.keptDepth = 0;
  shadow.program = shadow.skinnedProgram = 0;
  shadow.size = 0;
  shadow.kept = false;
  shadow.keptMeshes.clear();
  shadow.overKept = false;
  shadow.moved.clear();
}

bool Renderer::State::makeShadowMaps(int size, GLuint target) {
  freeShadow();
  shadow.program = link(kShadowVertex, kShadowFragment);
  shadow.viewProjLoc = glGetUniformLocation(shadow.program, "uViewProj");
  const std::string skinnedHeader =
      "#version 300 es\n#define JOINTS " + std::to_string(skinning::kMaxJoints) + "\n";
  shadow.skinnedProgram =
      link((skinnedHeader + skinning::kShadowVertexShader).c_str(), kShadowFragment);
  shadow.skinnedViewProjLoc = glGetUniformLocation(shadow.skinnedProgram, "uViewProj");
  shadow.skinnedJointsLoc = glGetUniformLocation(shadow.skinnedProgram, "uJoints");
  shadow.depth = depthMap(size);
  shadow.keptDepth = depthMap(size);
  boundTexture = 0;
  shadow.fbo = depthTarget(shadow.depth, target);
  shadow.keptFbo = depthTarget(shadow.keptDepth, target);
  if (!shadow.fbo || !shadow.keptFbo) {
    log("render: the shadow map is not usable; shadows are off");
    freeShadow();
    settings.shadows = false;
    return false;
  }
  shadow.size = size;
  return true;
}

// What moves is drawn into the map every frame, so it pays to leave out what adds no shadow of
// its own: parts inside a bigger moving part of the same thing (a bus's seats, its inner shell,
// the lamps and trims on its body), whose shadow falls within that part's, and parts so small
// that their shadow would be a speck of a map pixel or two (a car's indicator).
void Renderer::State::keepVisibleMovers(float texel) {
  std::vector<ShadowMover>& movers = shadowMovers;
  const float speck = texel * 1.5f;  // half widths below this: a shadow under 3 pixels across
  // A little slack: a trim stands a few centimetres proud of the body it follows.
  const Vec3 slack(std::min(0.05f, speck));
  auto size = [](const ShadowMover& m) { return m.half.x + m.half.y + m.half.z; };
  for (ShadowMover& m : movers) m.casts = std::max({m.half.x, m.half.y, m.half.z}) >= speck;
  for (size_t i = 0; i < movers.size(); ++i) {
    ShadowMover& inner = movers[i];
    if (!inner.casts) continue;
    const Vec3 lo = inner.centre - inner.half, hi = inner.centre + inner.half;
    for (size_t j = 0; j < movers.size(); ++j) {
      const ShadowMover& outer = movers[j];
      if (j == i || outer.root != inner.root) continue;
      // Only a bigger part hides a smaller one (ties by order), so of a shell and its inner
      // face, which share a box, one stays.
      if (size(outer) < size(inner) || (size(outer) == size(inner) && j > i)) continue;
      if (glm::any(glm::lessThan(lo, outer.centre - outer.half - slack)) ||
          glm::any(glm::greaterThan(hi, outer.centre + outer.half + slack)))
        continue;
      inner.casts = false;
      break;
    }
  }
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
  if (shadow.size != size && !makeShadowMaps(size, target)) return;

  // The shadowed square sits mostly ahead of the camera, where the player looks. It moves in
  // steps of a fifth of its half width, in whole map pixels: between steps the map's view stays
  // exactly the same, so the static casters' map drawn for it still holds, and the shadows'
  // edges do not crawl as the camera moves. The square's fading rim (kMeshFragment) is wider
  // than the half step it may lag.
  const float radius = settings.shadowDistance;
  Vec3 ahead = camera.transform().forward();
  ahead.y = 0;
  ahead = glm::dot(ahead, ahead) > 1e-6f ? glm::normalize(ahead) : Vec3(0, 0, 1);
  const Vec3 centre = camera.transform().position() + ahead * (radius * 0.6f);
  const float depthRange = 400.0f;
  const Vec3 up = std::abs(toSun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Mat4 turn = glm::lookAtLH(Vec3(0), -toSun, up);  // world to the sun's axes
  const float texel = 2.0f * radius / static_cast<float>(size);
  const float step = texel * std::max(1.0f, std::round(radius * 0.2f / texel));
  const Vec3 cell = glm::round(Vec3(turn * Vec4(centre, 1)) / step) * step;
  const Mat4 view = glm::translate(Mat4(1), -(cell - Vec3(0, 0, depthRange * 0.5f))) * turn;
  const Mat4 projection = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, depthRange);
  shadow.viewProj = projection * view;
  const Mat4 toTexture = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
  shadow.lookup = toTexture * shadow.viewProj;

  // Casters: opaque meshes in the map's box, static ones first. Flat things (roads, markings)
  // shade nothing that shows and would only fill the map.
  const Frustum box(shadow.viewProj);
  opaque.clear();
  shadowMovers.clear();
  uint64_t signature = 1469598103934665603ull;
  for (MeshRenderer* r : scene.active<MeshRenderer>()) {
    if (!r->isActive() || !r->visible || !r->mesh() || !r->sharedMaterial()) continue;
    const Material& m = *r->sharedMaterial();
    if (m.transparent() || !m.lit) continue;
    const GpuMesh& g = upload(r->mesh());
    if (g.count == 0) continue;
    const Mat4 model = r->transform().localToWorld();
    const auto [c, half] = worldBox(g, model);
    if (half.y < 0.05f || box.excludes(c, half)) continue;
    if (!r->isStatic) {
      const SceneObject* root = &r->object();
      while (root->parent()) root = root->parent();
      shadowMovers.push_back({{0, 0, 0, &m, &g, model}, root, c, half, true});
      continue;
    }
    opaque.push_back({0, 0, 0, &m, &g, model});
    const void* who[2] = {r, &g};
    engine::hashBytes(signature, who, sizeof who);
    engine::hashBytes(signature, &g.revision, sizeof g.revision);
    engine::hashBytes(signature, &model, sizeof model);
  }
  const size_t statics = opaque.size();
  keepVisibleMovers(texel);
  for (const ShadowMover& m : shadowMovers)
    if (m.casts) opaque.push_back(m.pending);
  bool fresh = !shadow.kept || shadow.keptSignature != signature ||
               shadow.keptViewProj != shadow.viewProj;
  for (const std::weak_ptr<Mesh>& mesh : shadow.keptMeshes) fresh = fresh || mesh.expired();
  const auto byMesh = [](const Pending& a, const Pending& b) { return a.mesh < b.mesh; };
  std::sort(opaque.begin(), opaque.begin() + static_cast<std::ptrdiff_t>(statics), byMesh);
  std::sort(opaque.begin() + static_cast<std::ptrdiff_t>(statics), opaque.end(), byMesh);
  // Passengers cast theirs too: a figure on the pavement without one floats. Each is a draw of
  // its own, with its pose.
  const size_t unskinned = opaque.size();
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

  glViewport(0, 0, size, size);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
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
  auto drawMeshes = [&](size_t from, size_t to) {
    for (size_t i = from; i < to;) {
      size_t end = i + 1;
      while (end < to && opaque[end].mesh == opaque[i].mesh) ++end;
      drawInstances(*opaque[i].mesh, i, end - i);
      handOver(static_cast<int>(end - i) * (opaque[i].mesh->count / 3));
      i = end;
    }
  };
  if (fresh) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.keptFbo);
    glClear(GL_DEPTH_BUFFER_BIT);
    drawMeshes(0, statics);
    shadow.kept = true;
    shadow.keptSignature = signature;
    shadow.keptViewProj = shadow.viewProj;
    shadow.keptMeshes.clear();
    for (size_t i = 0; i < statics; ++i)
      if (i == 0 || opaque[i].mesh != opaque[i - 1].mesh)
        shadow.keptMeshes.push_back(opaque[i].mesh->source);
    stats.shadowStaticDrawn = static_cast<int>(statics);
    shadow.overKept = false;
  }
  // The frame's map is the static one with what moves drawn over it. A copy of the whole map is
  // a pass over a million pixels on a software rasteriser, so only the rectangles the last
  // frame's moving casters covered are copied back, unless the static map changed. With nothing
  // moving in the square, the static map is read as it is.
  const bool moving = statics < opaque.size();
  if (moving) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, shadow.keptFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow.fbo);
    if (!shadow.overKept) {
      shadow.moved.assign(1, glm::ivec4(0, 0, size, size));
      shadow.overKept = true;
    }
    for (const glm::ivec4& r : shadow.moved)
      glBlitFramebuffer(r.x, r.y, r.z, r.w, r.x, r.y, r.z, r.w, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
    shadow.moved.clear();
    for (size_t i = statics; i < opaque.size(); ++i) {
      const auto [c, half] = worldBox(*opaque[i].mesh, opaque[i].model);
      addRect(shadow.moved, mapRect(shadow.viewProj, c, half + Vec3(i < unskinned ? 0.0f : 0.6f),
                                    size));
    }
    drawMeshes(statics, unskinned);
    if (unskinned < opaque.size()) {
      glUseProgram(shadow.skinnedProgram);
      usedProgram = shadow.skinnedProgram;
      glUniformMatrix4fv(shadow.skinnedViewProjLoc, 1, GL_FALSE,
                         glm::value_ptr(shadow.viewProj));
      for (size_t i = unskinned; i < opaque.size(); ++i) {
        skinning::uploadPalette(shadow.skinnedJointsLoc, *opaque[i].joints);
        drawInstances(*opaque[i].mesh, i, 1);
      }
    }
  }
  stats.shadowCasters = static_cast<int>(opaque.size());
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, w, h);

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, moving ? shadow.depth : shadow.keptDepth);
  glActiveTexture(GL_TEXTURE0);
  shadow.active = true;
}

}  // namespace engine
