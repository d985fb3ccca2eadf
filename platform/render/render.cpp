/*
 * Builds ready-made meshes in code and supplies the working parts of the rendering components:
 * copying them, giving a renderer its own material, and deriving camera matrices. The shape
 * builders start from an empty named mesh and append to it through two helpers, one for vertices
 * and one for triangles; the triangle helper reads normals already stored, so vertices must go in
 * first. Boxes and revolved profiles have builders of their own, which the public shapes reuse.
 * Copies start from a default component and take over fields one at a time. Debug guide shapes are
 * queued in a list only while guides are switched on.
 */
#include "platform/render/render.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

std::shared_ptr<Material> makeMaterial(std::string name, Color color) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = color;
  return m;
}

// ---------------------------------------------------------------------------------------------
// Meshes

Vec3 Mesh::boundsMin() const {
  // An empty mesh gives the origin for both bounds, so it looks like a point there. Otherwise the
  // search starts from the first vertex rather than from zero, which would wrongly pull the origin
  // into the bounds of a mesh lying away from it. Every call walks all the positions.
  if (positions.empty()) return Vec3(0);
  Vec3 lo = positions[0];
  for (const Vec3& p : positions) lo = glm::min(lo, p);
  return lo;
}

Vec3 Mesh::boundsMax() const {
  if (positions.empty()) return Vec3(0);
  Vec3 hi = positions[0];
  for (const Vec3& p : positions) hi = glm::max(hi, p);
  return hi;
}

namespace {

constexpr float kTau = 6.28318530718f;

// The three arrays grow together, so one index names the same vertex in each of them. The index
// returned is what addTriangle expects.
uint32_t addVertex(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<uint32_t>(m.positions.size() - 1);
}

// Adds a triangle, turning it so its face points the way its vertices' normals do. Builders
// then only have to get the normals right, not the index order.
void addTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
  // The cross product gives the side the order a, b, c faces, and the sum of the three normals the
  // side wanted; a negative dot product means they disagree, and swapping two corners reverses the
  // face.
  const Vec3 face = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
  const Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
  if (glm::dot(face, n) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

void addBox(Mesh& m, Vec3 centre, Vec3 size) {
  const Vec3 h = size * 0.5f;
  // Face normal with two in-plane axes whose cross product is that normal.
  struct Face {
    Vec3 n, u, v;
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  // Each face gets four vertices of its own, 24 a box, because a corner shared between faces could
  // hold only one normal and the edges would shade as if rounded.
  for (const Face& f : faces) {
    const Vec3 c = centre + f.n * h;
    const Vec3 u = f.u * h;
    const Vec3 v = f.v * h;
    const uint32_t i0 = addVertex(m, c - u - v, f.n, {0, 0});
    const uint32_t i1 = addVertex(m, c + u - v, f.n, {1, 0});
    const uint32_t i2 = addVertex(m, c + u + v, f.n, {1, 1});
    const uint32_t i3 = addVertex(m, c - u + v, f.n, {0, 1});
    addTriangle(m, i0, i1, i2);
    addTriangle(m, i0, i2, i3);
  }
}

// Revolves a profile of (radius, height along the axis) points around `axis`. The profile runs
// from a point on the axis round the outside to another point on the axis, so the solid is
// closed. Each profile edge gets its own ring of vertices: creases stay sharp.
void addLathe(Mesh& m, std::span<const Vec2> profile, int segments, Vec3 axis, Vec3 side) {
  // The circle starts at `side` and turns towards this third direction. `axis` and `side` must be
  // unit length and at right angles, or the rings come out as ellipses.
  const Vec3 other = glm::cross(axis, side);
  auto radial = [&](int s) {
    const float a = kTau * static_cast<float>(s) / static_cast<float>(segments);
    return side * std::cos(a) + other * std::sin(a);
  };
  for (size_t e = 0; e + 1 < profile.size(); ++e) {
    const Vec2 p0 = profile[e];
    const Vec2 p1 = profile[e + 1];
    const Vec2 d = p1 - p0;
    // Two profile points in the same place have no direction, and normalising a zero vector would
    // give NaN normals.
    if (glm::dot(d, d) < 1e-12f) continue;
    // The edge turned a quarter turn, which points outward only if the profile runs from the low
    // end of the axis to the high end. For a cylinder's wall d is (0, height), giving (1, 0),
    // straight out; for its bottom cap d is (radius, 0), giving (0, -1), down the axis. A profile
    // listed backwards would turn the solid inside out.
    const Vec2 n2 = glm::normalize(Vec2(d.y, -d.x));
    const float v0 = static_cast<float>(e) / static_cast<float>(profile.size() - 1);
    const float v1 = static_cast<float>(e + 1) / static_cast<float>(profile.size() - 1);
    std::vector<uint32_t> ring0, ring1;
    // One step more than there are segments: the last vertex repeats the first one's place but has
    // u = 1, so a texture runs once round without a jump back to 0.
    for (int s = 0; s <= segments; ++s) {
      const Vec3 r = radial(s);
      const Vec3 n = glm::normalize(r * n2.x + axis * n2.y);
      const float u = static_cast<float>(s) / static_cast<float>(segments);
      // A point on the axis is one vertex for the whole ring, so no triangle degenerates.
      if (p0.x > 0 || s == 0)
        ring0.push_back(addVertex(m, r * p0.x + axis * p0.y, n, {u, v0}));
      else
        ring0.push_back(ring0.front());
      if (p1.x > 0 || s == 0)
        ring1.push_back(addVertex(m, r * p1.x + axis * p1.y, n, {u, v1}));
      else
        ring1.push_back(ring1.front());
    }
    for (int s = 0; s < segments; ++s) {
      // Where an end of the edge lies on the axis, its ring is one repeated vertex, so the
      // triangle that would use it twice is left out. A cylinder of 12 segments thus has 12
      // triangles in each cap and 24 in the wall.
      if (p0.x > 0) addTriangle(m, ring0[s], ring0[s + 1], ring1[s + 1]);
      if (p1.x > 0) addTriangle(m, ring0[s], ring1[s + 1], ring1[s]);
    }
  }
}

std::shared_ptr<Mesh> named(std::string name) {
  auto m = std::make_shared<Mesh>();
  m->name = std::move(name);
  return m;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::box(Vec3 size) {
  auto m = named("box");
  addBox(*m, Vec3(0), size);
  return m;
}

std::shared_ptr<Mesh> Mesh::cylinder(float radius, float height, int segments) {
  KV_CHECK(radius > 0 && height > 0 && segments >= 3, "cylinder needs a size and 3+ segments");
  auto m = named("cylinder");
  const float h = height * 0.5f;
  // Three edges: bottom cap, wall, top cap. v advances by a third along each, so the wall covers v
  // from 1/3 to 2/3.
  const Vec2 profile[] = {{0, -h}, {radius, -h}, {radius, h}, {0, h}};
  addLathe(*m, profile, segments, Vec3(0, 1, 0), Vec3(1, 0, 0));
  return m;
}

std::shared_ptr<Mesh> Mesh::plane(float width, float depth) {
  KV_CHECK(width > 0 && depth > 0, "plane needs a size");
  auto m = named("plane");
  const Vec3 n(0, 1, 0);
  const float x = width * 0.5f;
  const float z = depth * 0.5f;
  const uint32_t i0 = addVertex(*m, {-x, 0, -z}, n, {0, 0});
  const uint32_t i1 = addVertex(*m, {x, 0, -z}, n, {1, 0});
  const uint32_t i2 = addVertex(*m, {x, 0, z}, n, {1, 1});
  const uint32_t i3 = addVertex(*m, {-x, 0, z}, n, {0, 1});
  // In this order the corners face down: for a 2 by 2 plane the cross product is (0, -4, 0). The
  // upward normals make addTriangle swap them, so the plane is seen from above.
  addTriangle(*m, i0, i1, i2);
  addTriangle(*m, i0, i2, i3);
  return m;
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, int segments, int rings) {
  KV_CHECK(radius > 0 && segments >= 3 && rings >= 2, "sphere needs a size, 3+ segments, 2+ rings");
  auto m = named("sphere");
  // Smooth normals: one vertex per (ring, segment); the poles are single vertices.
  const uint32_t bottom = addVertex(*m, {0, -radius, 0}, {0, -1, 0}, {0.5f, 0});
  std::vector<uint32_t> prev;
  for (int r = 1; r < rings; ++r) {
    // Latitude from -90 to 90 degrees, with both poles left to their single vertices. With rings =
    // 2 only r = 1 runs, at latitude 0, so the sphere is one equator joined to two poles; fewer
    // would leave `prev` empty for the top fan.
    const float lat = -kTau / 4 + kTau / 2 * static_cast<float>(r) / static_cast<float>(rings);
    std::vector<uint32_t> ring;
    for (int s = 0; s < segments; ++s) {
      const float lon = kTau * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 n(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
      ring.push_back(addVertex(*m, n * radius, n,
                               {static_cast<float>(s) / static_cast<float>(segments),
                                static_cast<float>(r) / static_cast<float>(rings)}));
    }
    for (int s = 0; s < segments; ++s) {
      const int t = (s + 1) % segments;
      if (prev.empty()) {
        addTriangle(*m, bottom, ring[s], ring[t]);
      } else {
        addTriangle(*m, prev[s], prev[t], ring[t]);
        addTriangle(*m, prev[s], ring[t], ring[s]);
      }
    }
    prev = std::move(ring);
  }
  const uint32_t top = addVertex(*m, {0, radius, 0}, {0, 1, 0}, {0.5f, 1});
  for (int s = 0; s < segments; ++s) addTriangle(*m, prev[s], prev[(s + 1) % segments], top);
  return m;
}

std::shared_ptr<Mesh> Mesh::wheel(float radius, float width, int segments) {
  KV_CHECK(radius > 0 && width > 0 && segments >= 3, "wheel needs a size and 3+ segments");
  auto m = named("wheel");
  const float w = width * 0.5f;
  const float hub = radius * 0.6f;
  const float recess = width * 0.2f;
  const float bevel = std::min(radius, width) * 0.1f;
  // Goes from one side face to the other along x, the axle. With radius 0.35 and width 0.2, the
  // hub disc has radius 0.21 and sits 0.04 inside the rim's side, and the bevel takes 0.02 off
  // each tread edge. The step from hub disc to rim faces the axle, since the profile runs
  // backwards along the axis there.
  const Vec2 profile[] = {
      {0, -w + recess},     {hub, -w + recess},  {hub, -w},           {radius - bevel, -w},
      {radius, -w + bevel}, {radius, w - bevel}, {radius - bevel, w}, {hub, w},
      {hub, w - recess},    {0, w - recess},
  };
  addLathe(*m, profile, segments, Vec3(1, 0, 0), Vec3(0, 1, 0));
  return m;
}

std::shared_ptr<Mesh> Mesh::person(float height) {
  KV_CHECK(height > 0, "person needs a height");
  auto m = named("person");
  const float h = height;
  // Unlike the other solids, which are centred on the origin, the figure stands on y = 0. Parts
  // are shares of the height and stack without gaps: legs 0 to 0.46, torso 0.46 to 0.86, head 0.86
  // to 1.
  for (float side : {-1.0f, 1.0f}) {
    addBox(*m, {side * 0.055f * h, 0.23f * h, 0}, Vec3(0.09f, 0.46f, 0.1f) * h);  // leg
    addBox(*m, {side * 0.17f * h, 0.68f * h, 0}, Vec3(0.07f, 0.34f, 0.08f) * h);  // arm
  }
  addBox(*m, {0, 0.66f * h, 0}, Vec3(0.26f, 0.40f, 0.14f) * h);           // torso
  addBox(*m, {0, 0.93f * h, 0.005f * h}, Vec3(0.13f, 0.14f, 0.13f) * h);  // head
  return m;
}

// ---------------------------------------------------------------------------------------------
// Components

std::unique_ptr<Component> MeshRenderer::clone() const {
  // A renderer wearing its own instance hands the copy an instance of its own as well.
  auto worn = wearsInstance() ? std::make_shared<Material>(*material_) : material_;
  auto c = std::make_unique<MeshRenderer>(mesh_, std::move(worn));
  c->visible = visible;
  c->isStatic = isStatic;
  return c;
}

std::unique_ptr<Component> SkinnedMeshRenderer::clone() const {
  auto c = std::make_unique<SkinnedMeshRenderer>();
  c->parts = parts;
  // Must come before the matrices are copied, or the copy could take a pose older than the one the
  // poser writes. The poser itself is not handed on.
  if (poser) poser->writeJoints();
  c->jointMatrices = jointMatrices;  // the copy is posed by the copy's own animator, if any
  c->visible = visible;
  return c;
}

std::unique_ptr<Component> LineRenderer::clone() const {
  auto c = std::make_unique<LineRenderer>();
  c->setPositions(points_);
  c->width = width;
  c->color = color;
  c->material = material;
  c->worldSpace = worldSpace;
  c->loop = loop;
  return c;
}

std::unique_ptr<Component> Halo::clone() const {
  // Fields are carried over by hand, here and in the other copies, so a field added to a component
  // keeps its default in the copy until it is listed too.
  auto c = std::make_unique<Halo>();
  c->spots = spots;
  c->follows = follows;
  c->needsText = needsText;
  c->tint = tint;
  c->texture = texture;
  c->range = range;
  return c;
}

Vec3 glowOf(const Material& m) {
  // Negative emission counts as none, while values above 1 are kept. An unlit material also glows
  // by its own colour weighted by alpha: colour (1, 0.5, 0) at alpha 0.5 adds (0.5, 0.25, 0).
  Vec3 g = glm::max(Vec3(m.emission), Vec3(0.0f));
  if (!m.lit) g += glm::max(Vec3(m.color), Vec3(0.0f)) * glm::clamp(m.color.w, 0.0f, 1.0f);
  return g;
}

std::unique_ptr<Component> WorldText::clone() const {
  auto c = std::make_unique<WorldText>();
  c->text = text;
  c->color = color;
  c->size = size;
  c->align = align;
  c->faceCamera = faceCamera;
  return c;
}

std::unique_ptr<Component> Light::clone() const {
  auto c = std::make_unique<Light>();
  c->type = type;
  c->color = color;
  c->intensity = intensity;
  c->range = range;
  c->spotAngle = spotAngle;
  return c;
}

Material& MeshRenderer::material() {
  if (wearsInstance()) return *instance_;
  // Taken by value before the instance is touched; with no material set, the instance starts from
  // the defaults. An instance left from earlier is overwritten in place rather than replaced, so
  // references to it stay valid but see the new contents.
  const Material source = material_ ? *material_ : Material{};
  if (instance_)
    *instance_ = source;
  else
    instance_ = std::make_shared<Material>(source);
  instance_->name = source.name + " (instance)";
  material_ = instance_;
  return *instance_;
}

Mat4 Camera::view() const {
  const Transform& t = transform();
  // Scale is left out on purpose of the matrix: only position and rotation count, so a scaled
  // camera object does not stretch the view.
  const Mat4 world = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::inverse(world);
}

Mat4 Camera::projection(float aspect) const {
  // The field of view is vertical; the aspect only sets the horizontal scale. At 60 degrees and
  // aspect 2, y is scaled by about 1.73 and x by about 0.87. Near and far map to depths -1 and 1.
  KV_CHECK(fieldOfView > 0 && fieldOfView < 180, "camera field of view must be 0..180 degrees");
  KV_CHECK(nearClip > 0 && farClip > nearClip, "camera clip planes must be 0 < near < far");
  KV_CHECK(aspect > 0, "camera aspect must be positive");
  // View space looks down +z, so the left-handed projection keeps x right and y up on screen.
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

void LineRenderer::setPositionCount(int count) {
  // A negative count empties the line. Growing adds points at the origin, and shrinking drops them
  // from the end.
  points_.resize(static_cast<size_t>(std::max(count, 0)), Vec3(0));
}

Vec3 LineRenderer::position(int index) const {
  // Checked while still signed: cast to size_t, a negative index would become a huge one.
  KV_CHECK(index >= 0 && index < positionCount(), "line point index out of range");
  return points_[static_cast<size_t>(index)];
}

void LineRenderer::setPosition(int index, Vec3 point) {
  KV_CHECK(index >= 0 && index < positionCount(), "line point index out of range");
  points_[static_cast<size_t>(index)] = point;
}

// ---------------------------------------------------------------------------------------------
// Systems

Light* Environment::sun() const {
  // The first active directional light in the scene's list wins, and any further ones are ignored.
  // Callers must be ready for null when there is none.
  for (Light* l : scene_->active<Light>())
    if (l->isActive() && l->type == LightType::Directional) return l;
  return nullptr;
}

void Guides::setEnabled(bool on) {
  enabled_ = on;
  // Shapes already queued go at once, and those drawn while off are dropped, not kept for later.
  if (!on) shapes_.clear();
}

void Guides::drawLine(Vec3 from, Vec3 to) {
  if (!enabled_) return;
  shapes_.push_back({GuideShape::Kind::Line, from, to, 0.0f, color_});
}

void Guides::drawWireSphere(Vec3 centre, float radius) {
  if (!enabled_) return;
  // A sphere has no second point, so its centre fills both. The current colour is stored with the
  // shape, so changing it later affects only shapes drawn afterwards.
  shapes_.push_back({GuideShape::Kind::WireSphere, centre, centre, radius, color_});
}

}  // namespace engine
