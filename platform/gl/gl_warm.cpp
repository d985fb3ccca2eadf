#include "platform/gl/gl_internal.h"
#include "platform/gl/skinned.h"

namespace engine {

// ------------------------------------------------------------------------------------ warm-up

// A software rasteriser turns a program into machine code twice: when it links, and again at its
// first draw under each framebuffer, blend, depth and texture set-up. Either can take a quarter
// of a second or more (the skinned variant most), and a frame that meets a new variant halts for
// it: a passenger walking on, the first lamp in reach. So every variant a material in the scene
// can come to wear (hidden objects included: passengers wait inactive) is linked and drawn once,
// onto one pixel of the target about to be cleared, in the frame that first sees the material.
void Renderer::State::warmUp(Scene& scene) {
  const bool fog = scene.system<Environment>().fog;
  struct Wanted {
    uint32_t variant;
    const Material* material;
    const GpuMesh* mesh;
  };
  std::vector<Wanted> wanted;
  // Only as many lamp slots as the scene has lamps in play can be filled: each variant with
  // more would be compiled for nothing (a few megabytes each, kept by the driver for good). A
  // lamp that is off counts, as it may be switched on; one on a hidden object (a bus not
  // driven) counts from the warm-up after it is shown.
  int lamps = 0;
  for (Light* l : scene.findAll<Light>())
    if (l->type != LightType::Directional) ++lamps;
  const uint32_t slots = lamps == 0 ? 0u : lampSlots(std::min(lamps, kMaxLights));
  auto want = [&](const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& m,
                  bool skinned) {
    if (!mesh || !m || mesh->indices.size() < 3) return;
    const GLuint texture = picture(m->texture);
    const bool textured = texture != white;
    const GpuMesh& g = upload(mesh);
    // Placed meshes are not scaled much; the pass decides by the placed length.
    const bool pixelFog = fog && g.longestEdge > kFogVertexEdge;
    const uint32_t base = meshVariant(*m, textured, 0, fog, false) |
                          (skinned ? skinning::kVariant : 0u) | (pixelFog ? kPixelFog : 0u) |
                          (g.coloured ? kVertexColour : 0u);
    const uint64_t glass = m->transparent() ? 1ull << 31 : 0ull;
    // Each variant on its own, so lamps or the sun's shadows that come later still get theirs.
    // A coloured program drawn with a constant colour reads its vertices differently (to the
    // driver, a variant of its own): warmed apart.
    auto wantVariant = [&](uint32_t variant) {
      const uint32_t drawn = drawnVariant(variant);
      const uint64_t constant = drawn != variant ? 1ull << 29 : 0ull;
      if (warmed.insert((static_cast<uint64_t>(texture) << 32) | drawn | glass | constant).second)
        wanted.push_back({drawn, m.get(), &g});
    };
    const uint32_t shaded =
        m->lit && shadow.active && !skinned ? meshVariant(*m, false, 0, false, true) : 0u;
    for (uint32_t lights = 0; lights <= (m->lit ? slots : 0u); lights = lights ? lights * 2 : 1) {
      wantVariant(base | lights);
      if (shaded) wantVariant(base | lights | shaded);
    }
  };
  for (MeshRenderer* r : scene.findAll<MeshRenderer>(true))
    want(r->mesh(), r->sharedMaterial(), false);
  for (SkinnedMeshRenderer* r : scene.findAll<SkinnedMeshRenderer>(true))
    for (const SkinnedMeshRenderer::Part& part : r->parts)
      if (part.mesh && !part.mesh->joints.empty()) want(part.mesh, part.material, true);
  // The world's flat things (lines, world texts, halos) use the interface's programs, but under
  // a depth test, in the world's target and, for halos, with adding blend: to the driver those
  // are variants of their own, first met when a sign or a lamp's glow comes into view.
  struct FlatWanted {
    GLuint texture;
    int mode;
    bool additive;
  };
  std::vector<FlatWanted> flats;
  auto wantFlat = [&](GLuint texture, int mode, bool additive) {
    const uint64_t key = (static_cast<uint64_t>(texture) << 32) | (1ull << 30) |
                         (static_cast<uint64_t>(mode) << 1) | (additive ? 1u : 0u);
    if (warmed.insert(key).second) flats.push_back({texture, mode, additive});
  };
  wantFlat(white, 0, false);
  if (font.loaded) wantFlat(font.texture, 1, false);
  for (Halo* h : scene.findAll<Halo>(true))
    if (const GLuint t = picture(h->texture); t != white) wantFlat(t, 0, true);
  if (wanted.empty() && flats.empty()) return;

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, 1, 1);
  if (!flats.empty()) {
    flush();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    culling = false;
    glEnable(GL_BLEND);
    setFlatMatrix(Mat4(1.0f));
    for (const FlatWanted& f : flats) {
      if (f.additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      setBatch(f.texture, f.mode, GL_TRIANGLES);
      quad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0}, {1, 1}, Color(1, 1, 1, 0));
      flush();
    }
    usedProgram = 0;
    boundTexture = 0;
  }
  const Instance one{Mat4(1.0f), glm::mat3(1.0f)};
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof one, &one, GL_STREAM_DRAW);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const std::vector<Mat4> restPose;
  glVertexAttrib4f(kColourAttribute, 1, 1, 1, 1);
  for (const Wanted& w : wanted) {
    const bool glass = w.material->transparent();
    glDepthMask(glass ? GL_FALSE : GL_TRUE);
    if (glass)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    MeshProgram& p = meshProgram(w.variant);
    // The lights' uniforms are filled by the pass that uses them.
    useMeshProgram(p, *w.material, picture(w.material->texture), p.lightSet);
    if (w.variant & skinning::kVariant) skinning::uploadPalette(p.joints, restPose);
    drawInstances(*w.mesh, 0, 1, 3);
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace engine
