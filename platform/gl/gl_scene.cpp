#include "platform/gl/gl_internal.h"
#include "platform/gl/skinned.h"

namespace engine {
WorldBox Renderer::State::worldBox(const GpuMesh& g, const Mat4& model) {
  const Vec3 localCentre = (g.boundsMin + g.boundsMax) * 0.5f;
  const glm::mat3 axes(glm::abs(model[0]), glm::abs(model[1]), glm::abs(model[2]));
  return {Vec3(model * Vec4(localCentre, 1)), axes * ((g.boundsMax - g.boundsMin) * 0.5f)};
}

bool Renderer::State::sceneTarget(int w, int h) {
  if (sceneFbo && sceneW == w && sceneH == h) return true;
  if (!sceneFbo) {
    glGenFramebuffers(1, &sceneFbo);
    glGenTextures(1, &sceneColor);
    glGenRenderbuffers(1, &sceneDepth);
  }
  glBindTexture(GL_TEXTURE_2D, sceneColor);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Stretched onto the window by its nearest pixel: a software rasteriser then copies rather
  // than filters, and the stretch costs next to nothing instead of a fifth of the frame; the
  // world is a little crisper and its edges a little more stepped than a filtered stretch.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  boundTexture = 0;
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    log("render: the reduced-resolution target is not usable; drawing at full resolution");
    settings.sceneScale = 1.0f;
    targetRefused = true;
    return false;
  }
  sceneW = w;
  sceneH = h;
  return true;
}

void Renderer::State::drawScene(Scene& scene, Camera& camera, float aspect, RenderStats& stats) {
  ++passes;
  Environment& env = scene.system<Environment>();
  const Mat4 view = camera.view();
  Mat4 projection = camera.projection(aspect);
  float farPlane = camera.farClip;
  if (drawDistance > 0 && drawDistance < camera.farClip) {
    farPlane = std::max(drawDistance, camera.nearClip * 2.0f);
    projection = glm::perspectiveLH_NO(glm::radians(camera.fieldOfView), aspect, camera.nearClip,
                                       farPlane);
  }
  const Mat4 viewProj = projection * view;
  const Vec3 eye = camera.transform().position();
  const double time = scene.engine().clock().time;

  FrameLighting& f = lighting;
  f.viewProj = viewProj;
  f.eye = eye;
  f.sunDir = Vec3(0, 1, 0);
  f.sunColor = Vec3(0);
  if (Light* sun = env.sun()) {
    f.sunDir = -sun->transform().forward();  // the light travels along forward
    f.sunColor = Vec3(sun->color) * std::max(sun->intensity, 0.0f) * kSunGain;
  }
  const float ambient = std::max(env.ambientIntensity, 0.0f);
  f.ambSky = Vec3(env.ambientSky) * ambient;
  f.ambEquator = Vec3(env.ambientEquator) * ambient;
  f.ambGround = Vec3(env.ambientGround) * ambient;
  Color zenith(0.36f, 0.58f, 0.92f, 1), horizon(0.78f, 0.86f, 0.95f, 1);
  if (env.sky) {
    zenith = env.sky->color;
    horizon = env.sky->horizon;
  }
  f.fog = env.fog;
  f.fogColor = Vec3(env.fogMatchesHorizon ? horizon : env.fogColor);
  f.fogDensity = std::max(env.fogDensity, 0.0f);
  // The world would end at the far plane with a hard edge; the fog thickens so that by then
  // almost nothing shows through (exp(-2.2 squared) is below 1 %).
  if (f.fog) f.fogDensity = std::max(f.fogDensity, 2.2f / farPlane);
  f.lights = 0;
  for (Light* l : scene.active<Light>()) {
    if (f.lights == kMaxLights) break;
    if (!l->isActive() || l->type == LightType::Directional || l->intensity <= 0) continue;
    const int n = f.lights++;
    f.lightPos[n] = Vec4(l->transform().position(), std::max(l->range, 0.01f));
    f.lightColor[n] = Vec4(Vec3(l->color) * l->intensity, l->type == LightType::Spot ? 1.0f : 0.0f);
    f.lightDir[n] = Vec4(l->transform().forward(), std::cos(glm::radians(l->spotAngle * 0.5f)));
  }

  // Gather what is in view. Opaque meshes go nearest first, so hidden pixels fail the depth test
  // before any shading is spent on them; glass and glows farthest first, to blend correctly.
  const Frustum frustum(viewProj);
  const Frustum shadowBox(shadow.viewProj);
  // Pixels a metre spans at a metre's distance: what is smaller on screen than a pixel or so
  // (far lamps, a distant car's mirrors) is not drawn; it would cost set-up and show nothing.
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float pixelsPerMetre = projection[1][1] * 0.5f * static_cast<float>(viewport[3]);
  constexpr float kSmallestPixels = 1.0f;
  opaque.clear();
  transparent.clear();
  // The solid boxes nearby, drawn coarsely from this camera: what they prove hidden is left out.
  bool occluding = false;
  if (const Occluders* solid = settings.occlusion ? scene.findSystem<Occluders>() : nullptr) {
    occlusion.begin(view, projection[0][0], projection[1][1], camera.nearClip);
    for (const Occluder& o : solid->boxes) {
      const float reach = glm::length(Vec3(o.toWorld[0])) + glm::length(Vec3(o.toWorld[1])) +
                          glm::length(Vec3(o.toWorld[2]));
      if (glm::length(Vec3(o.toWorld[3]) - eye) - reach < solid->range) occlusion.add(o);
    }
    occluding = !occlusion.empty();
  }
  // `joints`: a skinned part's palette, whose pose may reach `slack` metres (model space)
  // outside the bind pose's bounds.
  auto consider = [&](const std::shared_ptr<Mesh>& mesh, const Material& m, const Mat4& model,
                      const std::vector<Mat4>* joints, float slack) {
    const bool glass = m.transparent();
    // Fully see-through without a glow adds nothing (the lamp glows by day).
    if (glass && m.color.w <= 0.0f && Vec3(m.emission) == Vec3(0)) return;
    const GpuMesh& g = upload(mesh);
    if (g.count == 0) return;
    const Vec3 localCentre = (g.boundsMin + g.boundsMax) * 0.5f;
    const Vec3 centre = Vec3(model * Vec4(localCentre, 1));
    const glm::mat3 axes(glm::abs(model[0]), glm::abs(model[1]), glm::abs(model[2]));
    const Vec3 half = axes * ((g.boundsMax - g.boundsMin) * 0.5f + slack);
    if (frustum.excludes(centre, half)) return;
    const float size = glm::length(half), away = glm::length(centre - eye) - size;
    if (away > 0 && size * pixelsPerMetre < kSmallestPixels * away) return;
    if (occluding && occlusion.hides(centre, half)) {
      ++stats.occluded;
      return;
    }
    // A light adds exactly nothing beyond its range, behind a spot or outside its cone, so a
    // mesh wholly out of reach is shaded without it.
    uint32_t lightSet = 0;
    if (m.lit)
      for (int i = 0; i < f.lights; ++i)
        if (lampReaches(f.lightPos[i], f.lightColor[i], f.lightDir[i], centre, half))
          lightSet |= 1u << i;
    // Only what lies in the shadow map's box pays for reading it (skinned parts do not read it).
    const bool shaded = shadow.active && m.lit && !joints && !shadowBox.excludes(centre, half);
    const uint32_t variant = drawnVariant(
        meshVariant(m, !m.texture.empty() && picture(m.texture) != white, lightSet, f.fog, shaded) |
        (joints ? skinning::kVariant : 0u) | (g.coloured ? kVertexColour : 0u) |
        (f.fog && g.longestEdge * largestScale(model) > kFogVertexEdge ? kPixelFog : 0u));
    const Vec3 at = glass ? centre : Vec3(model[3]);
    (glass ? transparent : opaque)
        .push_back({glm::dot(at - eye, at - eye), variant, lightSet, &m, &g, model, 0, joints});
  };
  for (MeshRenderer* r : scene.active<MeshRenderer>()) {
    if (!r->isActive() || !r->visible || !r->mesh() || !r->sharedMaterial()) continue;
    consider(r->mesh(), *r->sharedMaterial(), r->transform().localToWorld(), nullptr, 0.0f);
  }
  for (SkinnedMeshRenderer* r : scene.active<SkinnedMeshRenderer>()) {
    if (!r->isActive() || !r->visible) continue;
    const Mat4 model = r->transform().localToWorld();
    for (const SkinnedMeshRenderer::Part& part : r->parts)
      if (part.mesh && part.material && !part.mesh->joints.empty())
        consider(part.mesh, *part.material, model, &r->posedJoints(), 0.6f);
  }
  // Sorted through their numbers, and moved once: the entries are large.
  auto arrange = [this](std::vector<Pending>& list) {
    sorted.clear();
    for (uint64_t k : sortKeys) sorted.push_back(list[static_cast<uint32_t>(k)]);
    list.swap(sorted);
  };
  // Renderers sharing a mesh and a material become one instanced draw. Groups keep the order of
  // their nearest member, and members stay nearest first within their group.
  sortOrder.resize(opaque.size());
  for (uint32_t i = 0; i < sortOrder.size(); ++i) sortOrder[i] = i;
  // Stable: parts at the same distance (one body's pieces) keep the scene's order, whatever
  // else is drawn, so faces that share a plane resolve alike in every frame.
  std::stable_sort(sortOrder.begin(), sortOrder.end(),
                   [this](uint32_t a, uint32_t b) { return opaque[a].distance < opaque[b].distance; });
  groupIndex.clear();
  sortKeys.clear();
  for (uint32_t rank = 0; rank < sortOrder.size(); ++rank) {
    Pending& p = opaque[sortOrder[rank]];
    const uint64_t key = ((reinterpret_cast<uintptr_t>(p.material) * 0x9E3779B97F4A7C15ull) ^
                          reinterpret_cast<uintptr_t>(p.mesh) ^
                          (reinterpret_cast<uintptr_t>(p.joints) * 0xC2B2AE3D27D4EB4Full)) +
                         p.lightSet + (static_cast<uint64_t>(p.variant & 256u) << 48);
    p.group = groupIndex.try_emplace(key, static_cast<uint32_t>(groupIndex.size())).first->second;
    sortKeys.push_back((static_cast<uint64_t>(p.group) << 32) | rank);
  }
  std::sort(sortKeys.begin(), sortKeys.end());
  for (uint64_t& k : sortKeys) k = sortOrder[static_cast<uint32_t>(k)];
  arrange(opaque);
  // Glass farthest first; equals keep the order they were met in.
  sortKeys.clear();
  for (uint32_t i = 0; i < transparent.size(); ++i) sortKeys.push_back(i);
  std::sort(sortKeys.begin(), sortKeys.end(), [this](uint64_t a, uint64_t b) {
    const float da = transparent[a].distance, db = transparent[b].distance;
    return da > db || (da == db && a < b);
  });
  arrange(transparent);

  instances.clear();
  for (const auto* list : {&opaque, &transparent})
    for (const Pending& p : *list)
      instances.push_back({p.model, glm::transpose(glm::inverse(glm::mat3(p.model)))});
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
               instances.data(), GL_STREAM_DRAW);

  // Draws runs of the same mesh and material from `list`, whose instances start at `first`.
  auto drawRuns = [&](const std::vector<Pending>& list, size_t first, int& counter) {
    for (size_t i = 0; i < list.size();) {
      size_t end = i + 1;
      while (end < list.size() && list[end].material == list[i].material &&
             list[end].mesh == list[i].mesh && list[end].lightSet == list[i].lightSet &&
             list[end].joints == list[i].joints && list[end].variant == list[i].variant)
        ++end;
      const Pending& p = list[i];
      MeshProgram& program = meshProgram(p.variant);
      useMeshProgram(program, *p.material, picture(p.material->texture), p.lightSet);
      if (p.joints) skinning::uploadPalette(program.joints, *p.joints);
      drawInstances(*p.mesh, first + i, end - i);
      // A software driver bins every draw on this thread and rasterises only when the frame is
      // handed over: handing it over in parts lets its threads fill pixels while the rest is
      // still being sent, and keeps less of the frame binned at once.
      if (flushEvery > 0 && ++sinceFlush >= flushEvery) {
        glFlush();
        sinceFlush = 0;
      }
      const int n = static_cast<int>(end - i);
      counter += n;
      stats.triangles += n * (p.mesh->count / 3);
      ++stats.drawCalls;
      i = end;
    }
  };

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes wind outwards in a left-handed world seen through a left-handed projection: on
  // screen their front faces turn clockwise.
  glFrontFace(GL_CW);
  boundTexture = 0;
  culling = true;
  sinceFlush = 0;
  glVertexAttrib4f(kColourAttribute, 1, 1, 1, 1);  // meshes without colours (drawnVariant)
  drawRuns(opaque, 0, stats.meshesDrawn);
  glFlush();  // the opaque city rasterises while the sky, glass and flat things are sent
  sinceFlush = 0;

  // The sky goes after the opaque meshes, at the far plane, so only uncovered pixels pay for it.
  if (camera.clearToSky) {
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram);
    usedProgram = skyProgram;
    glUniformMatrix4fv(skyInvViewProj, 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    glUniform3fv(skyEye, 1, glm::value_ptr(eye));
    glUniform3fv(skyZenith, 1, glm::value_ptr(Vec3(zenith)));
    glUniform3fv(skyHorizon, 1, glm::value_ptr(Vec3(horizon)));
    glUniform3fv(skyGround, 1, glm::value_ptr(Vec3(horizon) * 0.55f));
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);
    culling = true;
  }

  // Glass and glows: blended over what is already there, depth kept. Consecutive panes of one
  // mesh and material may share a draw: instances are drawn in order.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawRuns(transparent, opaque.size(), stats.transparentDrawn);
  glDisable(GL_CULL_FACE);

  // Flat things in the world: lines, text, rain, guides. Blended, depth tested, not written.
  setFlatMatrix(viewProj);
  const Vec3 camRight = camera.transform().right();
  const Vec3 camUp = camera.transform().up();
  drawHalos(scene, frustum, camRight, camUp);

  for (LineRenderer* l : scene.active<LineRenderer>()) {
    if (!l->isActive() || l->positionCount() < 2 || l->width <= 0) continue;
    const Color c = l->material ? l->color * l->material->color : l->color;
    std::vector<Vec3>& pts = linePoints;
    pts.assign(l->positions().begin(), l->positions().end());
    if (!l->worldSpace)
      for (Vec3& p : pts) p = l->transform().transformPoint(p);
    if (l->loop) pts.push_back(pts.front());
    setBatch(white, 0, GL_TRIANGLES);
    // Each segment is a ribbon turned towards the eye.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const Vec3 a = pts[i], b = pts[i + 1];
      Vec3 side = glm::cross(b - a, eye - (a + b) * 0.5f);
      if (glm::dot(side, side) < 1e-12f) continue;
      side = glm::normalize(side) * (l->width * 0.5f);
      quad(a - side, b - side, b + side, a + side, {0, 0}, {1, 1}, c);
    }
  }

  for (WorldText* t : scene.active<WorldText>()) {
    if (!t->isActive() || t->text.empty() || t->size <= 0 || !font.loaded) continue;
    // Laid out in atlas pixels, then scaled to metres around the object's position.
    const float px = font.pixels;
    const int align = t->align == WorldTextAlign::Left     ? 0
                      : t->align == WorldTextAlign::Center ? 1
                                                           : 2;
    // Signs keep their words from frame to frame: each text is laid out once.
    if (worldTextLayouts.size() > 512 && !worldTextLayouts.count(t->text))
      worldTextLayouts.clear();  // texts that keep changing (a counter) start afresh
    auto [laid, fresh] = worldTextLayouts.try_emplace(t->text);
    if (fresh || laid->second.align != align) laid->second = {layout(font, t->text, px, 0, align), align};
    const TextBlock& block = laid->second.block;
    const float k = t->size / px;
    const Vec3 right = t->faceCamera ? camRight : t->transform().right();
    const Vec3 up = t->faceCamera ? camUp : t->transform().up();
    const Vec3 o = t->transform().position();
    const Vec2 half = block.size * 0.5f;
    auto at = [&](Vec2 p) { return o + right * ((p.x - half.x) * k) - up * ((p.y - half.y) * k); };
    setBatch(font.texture, 1, GL_TRIANGLES);
    for (const PlacedGlyph& g : block.glyphs) {
      quad(at(g.min), at({g.max.x, g.min.y}), at(g.max), at({g.min.x, g.max.y}), g.glyph->uv0,
           g.glyph->uv1, t->color);
      ++stats.glyphsDrawn;
    }
  }

  for (Rain* rain : scene.active<Rain>()) {
    if (!rain->isActive() || rain->dropCount <= 0 || rain->height <= 0) continue;
    // Every drop's place follows from its number and the game time: no state, and a headless
    // run draws the same rain every time.
    const Vec3 fall = Vec3(0, -1, 0) * rain->streakLength;
    const Mat4 toShelter =
        rain->shelter ? glm::inverse(rain->shelter->localToWorld()) : Mat4(1.0f);
    const Vec3 dryMin = rain->shelterCentre - rain->shelterSize * 0.5f;
    const Vec3 dryMax = rain->shelterCentre + rain->shelterSize * 0.5f;
    auto dry = [&](Vec3 p) {
      const Vec3 l = Vec3(toShelter * Vec4(p, 1.0f));
      return glm::all(glm::greaterThanEqual(l, dryMin)) && glm::all(glm::lessThanEqual(l, dryMax));
    };
    for (int i = 0; i < rain->dropCount; ++i) {
      uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
      auto next = [&h] {
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
      };
      const float angle = next() * kTau;
      const float dist = std::sqrt(next()) * rain->radius;
      const float phase = next() * rain->height;
      const float y = std::fmod(phase + static_cast<float>(time) * rain->fallSpeed, rain->height);
      const Vec3 top(eye.x + std::cos(angle) * dist, eye.y + rain->height * 0.5f - y,
                     eye.z + std::sin(angle) * dist);
      if (rain->shelter && (dry(top) || dry(top + fall))) continue;
      line(top, top + fall, rain->color);
    }
  }

  Guides* guides = scene.findSystem<Guides>();
  if (settings.guides) {
    Guides& g = scene.system<Guides>();
    g.setEnabled(true);
    for (GuideSource* src : scene.active<GuideSource>()) src->drawGuides(g);
    guides = &g;
  }
  if (guides && settings.guides) {
    glDisable(GL_DEPTH_TEST);  // guides show through walls, as a designer wants them
    for (const GuideShape& shape : guides->shapes()) {
      if (shape.kind == GuideShape::Kind::Line) {
        line(shape.a, shape.b, shape.color);
        continue;
      }
      // A wire sphere: three great circles.
      constexpr int n = 24;
      const Vec3 axes[3][2] = {
          {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}};
      for (const auto& ax : axes)
        for (int i = 0; i < n; ++i) {
          const float a0 = kTau * static_cast<float>(i) / n,
                      a1 = kTau * static_cast<float>(i + 1) / n;
          line(shape.a + (ax[0] * std::cos(a0) + ax[1] * std::sin(a0)) * shape.radius,
               shape.a + (ax[0] * std::cos(a1) + ax[1] * std::sin(a1)) * shape.radius, shape.color);
        }
    }
    flush();
    guides->clear();
  }
  flush();
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace engine
