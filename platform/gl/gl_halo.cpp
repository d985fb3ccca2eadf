// Halos round lamps: camera-facing squares added to the picture after the glass.
#include "platform/gl/gl_internal.h"

namespace engine {

namespace {

// Whether an active WorldText on `o` or under it has words to show.
bool showsText(const SceneObject& o) {
  if (!o.activeInHierarchy()) return false;
  if (const WorldText* t = o.getComponent<WorldText>(); t && t->isActive() && !t->text.empty())
    return true;
  const Transform& tr = o.transform();
  for (int i = 0; i < tr.childCount(); ++i)
    if (showsText(tr.child(i).object())) return true;
  return false;
}

}  // namespace

void Renderer::State::drawHalos(Scene& scene, const Frustum& frustum, Vec3 right, Vec3 up) {
  const FrameLighting& f = lighting;
  bool additive = false;
  for (Halo* h : scene.active<Halo>()) {
    if (!h->isActive() || h->spots.empty() || h->tint.w <= 0.0f) continue;
    if (h->needsText && !showsText(h->object())) continue;
    const Material* m = h->follows.get();
    if (!m) {
      const MeshRenderer* r = h->object().getComponent<MeshRenderer>();
      if (!r || !r->isActive() || !r->visible || !r->sharedMaterial()) continue;
      m = r->sharedMaterial().get();
    }
    const Vec3 glow = glowOf(*m) * Vec3(h->tint);
    const float peak = std::max({glow.x, glow.y, glow.z});
    if (peak <= 0.004f) continue;
    const GLuint texture = picture(h->texture);
    if (texture == white) continue;  // a plain square would read as a fault, not a glow
    if (!additive) {
      flush();
      // Light adds to what is there; the target's alpha stays as the opaque pass left it.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      additive = true;
    }
    setBatch(texture, 0, GL_TRIANGLES);
    // The hue of the glow at no more than full brightness; a glow past 1 shows as strength.
    const Vec3 rgb = glow / std::max(peak, 1.0f);
    const float strength = h->tint.w * std::min(peak, 1.0f);
    const Transform& t = h->transform();
    for (const Halo::Spot& s : h->spots) {
      const Vec3 at = t.transformPoint(s.position);
      const Vec3 toEye = f.eye - at;
      const float d = glm::length(toEye);
      if (h->range > 0 && d > h->range) continue;
      const float half = s.size * 0.5f;
      if (d <= 1e-3f || frustum.excludes(at, Vec3(half))) continue;
      float a = strength;
      if (s.facing != Vec3(0)) {
        // Full strength in front of the lamp, gone once the eye is a little behind its face.
        const float ahead = glm::dot(t.transformDirection(s.facing), toEye / d);
        a *= glm::smoothstep(-0.1f, 0.35f, ahead);
      }
      if (f.fog) {
        const float fd = d * f.fogDensity;
        a *= std::exp(-fd * fd);
      }
      if (a <= 0.004f) continue;
      // Pulled towards the eye by half its width, so the lamp's own housing does not cut it.
      const Vec3 c = at + toEye * (std::min(half, d * 0.5f) / d);
      const Vec3 x = right * half, y = up * half;
      quad(c - x - y, c + x - y, c + x + y, c - x + y, {0, 0}, {1, 1}, Color(rgb, a));
    }
  }
  if (additive) {
    flush();
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
}

}  // namespace engine
