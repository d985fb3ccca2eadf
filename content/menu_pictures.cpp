/*
 * Turns a level's streets and lines into a flat map and builds that map as scene geometry with a
 * camera looking straight down. menuCityMap does the conversion once, and buildLineMap is then
 * called for each line to be drawn, measuring the streets to size the strokes, the camera and the
 * sign. Everything it creates hangs under one root placed at the given origin.
 */
#include "content/menu_pictures.h"

#include <algorithm>
#include <cmath>

#include "content/level.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"

namespace content {

using engine::Vec2;
using engine::Vec3;

// Drops the height and keeps x and z as the map's x and y. Each street becomes one straight
// segment between its junction centres, so from and to must be valid indexes into junctions.
CityMap menuCityMap(const Level* level) {
  CityMap m;
  if (!level) return m;
  for (const Street& st : level->streets) {
    const Vec3 a = level->junctions[static_cast<size_t>(st.from)].centre;
    const Vec3 b = level->junctions[static_cast<size_t>(st.to)].centre;
    m.streets.push_back({{{a.x, a.z}, {b.x, b.z}}, 2.0f * st.halfWidth()});
  }
  for (const Line& l : level->lines) {
    CityMap::Line out;
    out.name = l.number + "\n" + l.name;
    for (const Vec3& p : l.path) out.route.push_back({p.x, p.z});
    // The first and last points are the start and finish, not stops: six points yield stops 1 to
    // 4. Writing i + 1 < size avoids the unsigned wrap that size - 1 would give on an empty list.
    for (size_t i = 1; i + 1 < l.points.size(); ++i)
      out.stops.push_back({l.points[i].position.x, l.points[i].position.z});
    m.lines.push_back(std::move(out));
  }
  return m;
}

namespace {

// Unlit, so the light set up for the buses does not shade the map's colours.
std::shared_ptr<engine::Material> flat(const char* name, engine::Color c) {
  auto m = engine::makeMaterial(name, c);
  m->lit = false;
  return m;
}

// A flat strip of `width` from a to b, `y` above the map's ground.
void strip(engine::Scene& s, engine::SceneObject& parent, Vec2 a, Vec2 b, float width, float y,
           const std::shared_ptr<engine::Material>& m) {
  const Vec2 d = b - a;
  const float len = glm::length(d);
  // Two equal points have no direction, so no strip is made for them.
  if (len <= 0.0f) return;
  engine::SceneObject& o = s.createObject("Parca", &parent);
  const Vec2 mid = (a + b) * 0.5f;
  o.transform().setLocalPosition({mid.x, y, mid.y});
  // Headings count from +z towards +x, hence x comes first: d = (0, 5) gives 0 degrees and (5, 0)
  // gives 90.
  o.transform().setLocalEulerAngles({0, glm::degrees(std::atan2(d.x, d.y)), 0});
  // A little longer than the segment, so joints between segments show no gap.
  o.addComponent<engine::MeshRenderer>(engine::Mesh::plane(width, len + width), m);
}

void dot(engine::Scene& s, engine::SceneObject& parent, Vec2 at, float radius, float y,
         const std::shared_ptr<engine::Material>& m) {
  engine::SceneObject& o = s.createObject("Nokta", &parent);
  o.transform().setLocalPosition({at.x, y, at.y});
  o.addComponent<engine::MeshRenderer>(engine::Mesh::cylinder(radius, 0.1f, 20), m);
}

}  // namespace

void buildLineMap(engine::Scene& s, const CityMap& map, size_t line, Vec3 origin,
                  const std::string& picture) {
  engine::SceneObject& root = s.createObject("Harita" + std::to_string(line));
  root.transform().setPosition(origin);

  // The bounds start inverted so the first point replaces both. If they are still inverted after
  // the loop there were no streets, and they collapse to the origin.
  Vec2 lo(1e9f), hi(-1e9f);
  for (const auto& st : map.streets)
    for (Vec2 p : st.points) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
  if (lo.x > hi.x) lo = hi = Vec2(0);
  const Vec2 centre = (lo + hi) * 0.5f;
  // The 50 m minimum keeps the stroke and the camera height above zero for an empty or tiny map.
  const Vec2 extent = glm::max(hi - lo, Vec2(50.0f));
  // Strokes scale with the map, so a large city's route still reads on a small picture.
  const float stroke = std::max(extent.x, extent.y) / 90.0f;

  // Created on the first call and shared by every map after that, so changing one of these
  // materials changes all line pictures.
  static const auto ground = flat("HaritaZemin", {0.16f, 0.22f, 0.2f, 1});
  static const auto road = flat("HaritaYol", {0.55f, 0.58f, 0.62f, 1});
  static const auto route = flat("HaritaRota", {0.98f, 0.5f, 0.12f, 1});
  static const auto stop = flat("HaritaDurak", {1, 1, 1, 1});
  static const auto start = flat("HaritaBaslangic", {0.3f, 0.85f, 0.4f, 1});
  static const auto finish = flat("HaritaBitis", {0.9f, 0.2f, 0.2f, 1});

  engine::SceneObject& g = s.createObject("Zemin", &root);
  g.transform().setLocalPosition({centre.x, 0, centre.y});
  g.addComponent<engine::MeshRenderer>(engine::Mesh::plane(extent.x * 3, extent.y * 3), ground);
  // Heights rise in steps of 0.1, from the ground at 0 through roads, route and stops to the end
  // dots at 0.4, so later marks cover earlier ones from above. Roads are at least 1.6 strokes wide
  // against the route's 1.2, leaving a visible edge.
  for (const auto& st : map.streets)
    for (size_t i = 0; i + 1 < st.points.size(); ++i)
      strip(s, root, st.points[i], st.points[i + 1], std::max(st.width, stroke * 1.6f), 0.1f,
            road);
  if (line < map.lines.size()) {
    const CityMap::Line& l = map.lines[line];
    for (size_t i = 0; i + 1 < l.route.size(); ++i)
      strip(s, root, l.route[i], l.route[i + 1], stroke * 1.2f, 0.2f, route);
    for (Vec2 p : l.stops) dot(s, root, p, stroke * 1.1f, 0.3f, stop);
    if (!l.route.empty()) {
      dot(s, root, l.route.front(), stroke * 1.8f, 0.4f, start);
      dot(s, root, l.route.back(), stroke * 1.8f, 0.4f, finish);
    }
  }

  // Straight down, north up, the whole city in a 2:1 frame with a margin.
  engine::SceneObject& camObj = s.createObject("HaritaKamera" + std::to_string(line), &root);
  auto& cam = camObj.addComponent<engine::Camera>();
  cam.fieldOfView = 30.0f;
  // The map takes the left of the frame, the sign the right.
  const float halfH = std::max(extent.y * 0.5f, extent.x * 0.25f) * 1.12f;
  // For a city of 1000 by 800 m, halfH is 448 and the frame 1792 m wide. Its left edge falls 0.1
  // halfH, about 45 m, before lo.x, and about 747 m remain on the right for the sign.
  const Vec2 look(lo.x + 1.9f * halfH, centre.y);  // the frame is 4 halfH wide
  const float height = halfH / std::tan(glm::radians(cam.fieldOfView * 0.5f));
  // Planes close around the ground's distance save depth precision, which the thin 0.1 m layers
  // need when seen from a great height.
  cam.nearClip = height * 0.5f;
  cam.farClip = height * 1.5f;
  cam.clearToSky = false;
  // Matches the ground colour, so no border shows where the ground plane ends.
  cam.clearColor = {0.16f, 0.22f, 0.2f, 1};
  cam.targetPicture = picture;
  cam.targetWidth = 640;
  cam.targetHeight = 320;
  if (line < map.lines.size()) {
    // The destination sign's number and name beside the map: proper names, the same in every
    // language.
    engine::SceneObject& sign = s.createObject("Tabela", &root);
    // Centred between the map's right edge and the frame's right edge, which is look.x + 2 halfH.
    sign.transform().setLocalPosition({(hi.x + look.x + 2.0f * halfH) * 0.5f, 1.0f, centre.y});
    auto& text = sign.addComponent<engine::WorldText>();
    text.text = map.lines[line].name;
    text.size = halfH * 0.26f;
    text.color = {1, 1, 1, 1};
    text.faceCamera = true;
  }

  camObj.transform().setPosition(origin + Vec3(look.x, height, look.y));
  // The view is vertical, so an upward up vector would be parallel to it; +z is given instead,
  // which also puts north at the top.
  camObj.transform().lookAt(origin + Vec3(look.x, 0, look.y), {0, 0, 1});
}

}  // namespace content
