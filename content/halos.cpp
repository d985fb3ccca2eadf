#include "content/halos.h"

#include <algorithm>
#include <cmath>

#include "content/assets.h"
#include "platform/core/object.h"

namespace content {

std::string haloPicture() { return assetPath("textures/halo.png"); }

void addLampHalos(engine::SceneObject& lamp, float size, const engine::Transform& body,
                  engine::Vec3 halfSize, float strength) {
  using engine::Vec3;
  if (const auto* r = lamp.getComponent<engine::MeshRenderer>(); r && r->mesh()) {
    auto* h = lamp.getComponent<engine::Halo>();
    if (!h) h = &lamp.addComponent<engine::Halo>();
    h->texture = haloPicture();
    h->tint.w = strength;
    const Vec3 centre = (r->mesh()->boundsMin() + r->mesh()->boundsMax()) * 0.5f;
    // The side of the body the lamp is nearest to, relative to the body's size.
    const Vec3 at = body.inverseTransformPoint(lamp.transform().transformPoint(centre));
    const float across = std::fabs(at.x) / std::max(halfSize.x, 0.01f);
    const float along = std::fabs(at.z) / std::max(halfSize.z, 0.01f);
    const Vec3 out = along >= across ? Vec3(0, 0, at.z < 0 ? -1.0f : 1.0f)
                                     : Vec3(at.x < 0 ? -1.0f : 1.0f, 0, 0);
    const Vec3 facing = glm::inverse(lamp.transform().rotation()) * body.transformDirection(out);
    h->spots = {{centre, size, facing}};
  }
  engine::Transform& t = lamp.transform();
  for (int i = 0; i < t.childCount(); ++i)
    addLampHalos(t.child(i).object(), size, body, halfSize, strength);
}

void addSignHalo(engine::SceneObject& board, float width, std::shared_ptr<engine::Material> glow,
                 engine::Color colour) {
  if (!glow) return;
  auto& h = board.addComponent<engine::Halo>();
  h.texture = haloPicture();
  h.follows = std::move(glow);
  h.needsText = true;  // a sign with no line chosen stays dark
  // The glow's own hue is taken out, so the sign glows in the colour of its letters; doubled, as
  // a night glow is half see-through and its halo should not be.
  const engine::Vec3 base = engine::Vec3(h.follows->color);
  const engine::Vec3 hue = engine::Vec3(colour) / glm::max(base, engine::Vec3(0.05f));
  // Neighbouring halos overlap by two thirds, so that the row reads as one band of light rather
  // than as lamps: each is a good deal weaker than a lamp's.
  h.tint = engine::Color(hue * 2.0f, 0.5f);
  // Sign letters are small: past a street's length the glow would be larger than the sign.
  h.range = 80.0f;
  const float span = std::max(width - kSignHalo * 0.5f, 0.0f), step = kSignHalo / 3.0f;
  const int n = 1 + static_cast<int>(span / step);
  for (int i = 0; i < n; ++i) {
    const float x =
        n > 1 ? span * (static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f) : 0.0f;
    h.spots.push_back({engine::Vec3(x, 0.0f, 0.0f), kSignHalo, engine::Vec3(0, 0, -1)});
  }
}

}  // namespace content
