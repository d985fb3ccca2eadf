#include "content/halos.h"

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

}  // namespace content
