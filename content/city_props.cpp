// The city's modelled props (art/city_props.py) baked into the city's batches.
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "content/assets.h"
#include "content/city_parts.h"
#include "content/model_parts.h"

namespace content::city_detail {

using engine::Mat4;
using engine::Vec3;

namespace {

MaterialRef kitMaterial(const Kit& kit, const MaterialRef& authored, const MaterialRef& glow) {
  const std::string& n = authored->name;
  const std::pair<const char*, const MaterialRef*> shared[] = {
      {"Direk", &kit.pole},       {"Kasa", &kit.housing}, {"DurakCami", &kit.glass},
      {"Bank", &kit.bench},       {"DurakLevhasi", &kit.signBoard},
      {"Govde", &kit.trunk},      {"Yaprak", &kit.leaves}, {"Tas", &kit.stone},
      {"Cati", &kit.roof},        {"ArabaCam", &kit.carGlass}};
  for (const auto& [name, m] : shared)
    if (n == name) return *m;
  if (n == "LambaIsigi" && glow) return glow;
  return authored;
}

// A small hash of a lot, apart from the level's own generator so dressing never shifts it.
uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

}  // namespace

Mat4 placeAt(Vec3 at, float yaw, Vec3 scale) {
  return glm::translate(Mat4(1.0f), at) * glm::rotate(Mat4(1.0f), glm::radians(yaw), Vec3(0, 1, 0)) *
         glm::scale(Mat4(1.0f), scale);
}

const engine::ModelNode* propNode(Kit& kit, std::string_view name) {
  if (!kit.props) return nullptr;
  if (const engine::ModelNode* n = kit.props->findQuiet(name)) return n;
  if (kit.reported.insert(std::string(name)).second) kit.props->find(name);  // logs the miss
  return nullptr;
}

bool bakeProp(Kit& kit, Batches& into, std::string_view name, const Mat4& place,
              const MaterialRef& glow) {
  const engine::ModelNode* node = propNode(kit, name);
  if (!node) return false;
  const Vec3 at(place[3]);
  forEachPart(*kit.props, *node, [&](const engine::ModelPart& p, const Mat4& local) {
    into.at(kitMaterial(kit, p.material, glow), at).append(*p.mesh, place * local);
  });
  return true;
}

bool dressBuilding(const Lot& lot, int index, Kit& kit) {
  static constexpr const char* kGround[] = {"BinaDukkan", "BinaDukkan2", "BinaKaide", "BinaVitrin"};
  for (const char* piece : {"BinaDukkan", "BinaDukkan2", "BinaKaide", "BinaVitrin", "BinaKorniz",
                            "BinaKapi", "CatiKulube", "SuDeposu", "Klima"})
    if (!propNode(kit, piece)) return false;
  const uint32_t h = mix(static_cast<uint32_t>(index) * 2654435761u + 17u);
  const float hx = 0.5f * lot.size.x, hz = 0.5f * lot.size.z, height = lot.size.y;
  const Mat4 frame = placeAt(lot.centre, lot.yaw);
  // Pieces are 1 m wide: stretched to the front, less a hand's width at each party wall.
  auto along = [&](const char* name, Batches& into, float y, float width) {
    bakeProp(kit, into, name, frame * placeAt({0, y, -hz}, 0, {width, 1, 1}));
  };
  const int style = static_cast<int>(h % 4u);
  along(kGround[style], kit.detail, 0.0f, lot.size.x - 0.2f);
  // An entrance to the floors above, off centre, where the ground floor leaves room for one.
  if (lot.size.x > 12.0f && style != 3) {
    const float x = ((h >> 4) & 1u) ? hx - 3.0f : -hx + 3.0f;
    bakeProp(kit, kit.detail, "BinaKapi", frame * placeAt({x, 0, -hz - 0.02f}, 0));
  }
  along("BinaKorniz", kit.look, height - 0.5f, lot.size.x + 0.1f);
  // Roof clutter, kept off the front so the street sees the cornice, not the machinery.
  const float roofY = height;
  if ((h >> 8) % 3u != 0 && lot.size.z > 8.0f) {
    const float x = (static_cast<float>((h >> 10) % 100u) / 100.0f - 0.5f) * (lot.size.x - 4.0f);
    bakeProp(kit, kit.detail, "CatiKulube", frame * placeAt({x, roofY, hz * 0.35f}, 0));
  }
  if ((h >> 12) % 2u == 0 && lot.size.x > 10.0f)
    bakeProp(kit, kit.detail, "SuDeposu", frame * placeAt({-hx * 0.5f, roofY, hz * 0.5f}, 0));
  const int units = static_cast<int>((h >> 14) % 3u);
  for (int u = 0; u < units; ++u)
    bakeProp(kit, kit.detail, "Klima",
             frame * placeAt({hx * 0.45f - 1.3f * static_cast<float>(u), roofY, -hz * 0.2f}, 0));
  return true;
}

}  // namespace content::city_detail
