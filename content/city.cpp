#include "content/city.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/assets.h"
#include "content/city_parts.h"
#include "content/halos.h"
#include "content/model_parts.h"
#include "platform/core/behaviour.h"
#include "platform/core/hash.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"
#include "platform/render/batching.h"
#include "platform/render/occlusion.h"

namespace content {

using engine::Color;
using engine::Mesh;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

namespace city_detail {

namespace {

constexpr float kChunk = 250.0f;        // metres: culled and sorted together
constexpr float kDetailChunk = 100.0f;  // the same for small things
constexpr float kDetailRange = 220.0f;  // metres from the camera within which details show
constexpr float kLampRange = 340.0f;
constexpr float kLampBodyRange = 150.0f;  // a lamp's pole and arm, thinner than a pixel there
// Metres from the camera beyond which a street shows without its painted lines. A line is
// 0.15 m wide: past this it is under half a pixel wide at the default image quality (a 60
// degree view 432 pixels high), and its dashes cost triangles that show next to nothing.
constexpr float kRoadLinesRange = 150.0f;
constexpr float kKerbStone = 0.25f;
constexpr float kLampSpacing = 34.0f;
constexpr float kLampHeight = 7.0f;

MaterialRef lit(const char* name, Color c) { return engine::makeMaterial(name, c); }

// Numbers for the look of parks and squares, apart from the game's shared generator.
class Scatter {
 public:
  explicit Scatter(const std::string& seed) {
    engine::hashBytes(state_, seed.data(), seed.size());
  }
  float uniform(float lo, float hi) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
  }

 private:
  uint64_t state_ = 1469598103934665603ull;
};

Vec3 rightOf(Vec3 d) { return {d.z, 0.0f, -d.x}; }

Vec3 turned(Vec3 v, float yaw) {
  const float r = glm::radians(yaw), c = std::cos(r), s = std::sin(r);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// The band between two outlines, flat at height `y`.
void ring(MeshBuilder mb, const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, float y) {
  const Vec3 up(0, 1, 0);
  const size_t n = outer.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const uint32_t a = mb.vertex({outer[i].x, y, outer[i].y}, up);
    const uint32_t b = mb.vertex({outer[j].x, y, outer[j].y}, up);
    const uint32_t c = mb.vertex({inner[j].x, y, inner[j].y}, up);
    const uint32_t d = mb.vertex({inner[i].x, y, inner[i].y}, up);
    mb.triangle(a, b, c);
    mb.triangle(a, c, d);
  }
}

void flat(MeshBuilder mb, Vec2 lo, Vec2 hi, float y, Vec2 uvScale = Vec2(0)) {
  mb.quad({lo.x, y, lo.y}, {hi.x, y, lo.y}, {hi.x, y, hi.y}, {lo.x, y, hi.y}, {0, 1, 0}, uvScale);
}

// Kerb faces round an outline, from the road up to the block's top.
void kerbFaces(MeshBuilder mb, const std::vector<Vec2>& outer, float h) {
  Vec2 centre(0);
  for (const Vec2& p : outer) centre += p;
  centre /= static_cast<float>(outer.size());
  for (size_t i = 0; i < outer.size(); ++i) {
    const Vec2 a = outer[i], b = outer[(i + 1) % outer.size()];
    if (glm::length(b - a) < 1e-4f) continue;
    Vec2 n(b.y - a.y, a.x - b.x);
    n = glm::normalize(n);
    if (glm::dot(n, 0.5f * (a + b) - centre) < 0) n = -n;
    mb.quad({a.x, 0, a.y}, {b.x, 0, b.y}, {b.x, h, b.y}, {a.x, h, a.y}, {n.x, 0, n.y});
  }
}

void tree(Kit& kit, Vec3 at, float size) {
  // Which tree and how it is turned follow from where it stands, so a park looks the same
  // every run and no shared generator is drawn from.
  const uint32_t h = static_cast<uint32_t>(std::lround(at.x * 7.0f) * 73856093 ^
                                           std::lround(at.z * 7.0f) * 19349663);
  const char* kind = h % 4u == 0 ? "Agac2" : "Agac1";
  const float yaw = static_cast<float>(h % 360u);
  if (!bakeProp(kit, kit.detail, kind, placeAt(at, yaw, Vec3(size / 1.6f)))) {
    static const auto trunk = Mesh::cylinder(0.22f, 2.6f, 5);
    static const auto crown = Mesh::sphere(1.0f, 7, 4);
    kit.detail.at(kit.trunk, at).append(*trunk, at + Vec3(0, 1.3f, 0));
    Mesh scaled = *crown;
    for (Vec3& p : scaled.positions) p *= Vec3(size, size * 1.15f, size);
    kit.detail.at(kit.leaves, at).append(scaled, at + Vec3(0, 2.6f + size, 0));
  }
  kit.solids.builder().box(at, {0.45f, 3.0f, 0.45f}, 0.0f);
}

// A row of parked cars at `x` facing east, their lamps in the vehicles' glow.
void parkedCars(Kit& kit, Scatter& rnd, float x, float z0, float z1, float y) {
  int n = 0;
  for (float z = z0; z < z1 && n < 8; z += 3.2f, ++n) {
    if (rnd.uniform(0, 1) < 0.3f) continue;
    const Vec3 at(x, y, z);
    const MaterialRef& paint = kit.carPaints[static_cast<size_t>(n) % kit.carPaints.size()];
    kit.detail.at(paint, at).box(at + Vec3(0, 0.25f, 0), {4.3f, 0.7f, 1.8f}, 0.0f);
    kit.detail.at(kit.carGlass, at).box(at + Vec3(0.2f, 0.95f, 0), {2.2f, 0.6f, 1.6f}, 0.0f);
    for (float side : {-0.6f, 0.6f}) {
      kit.detail.at(kit.glow.car, at).box(at + Vec3(-2.16f, 0.5f, side), {0.04f, 0.14f, 0.3f}, 0.0f);
      kit.detail.at(kit.glow.car, at).box(at + Vec3(2.16f, 0.55f, side), {0.04f, 0.14f, 0.25f}, 0.0f);
    }
    kit.solids.builder().box(at, {4.3f, 1.6f, 1.8f}, 0.0f);
  }
}

void park(const Block& b, Vec2 lo, Vec2 hi, float y, Kit& kit) {
  // Two paths cross the park; grass in the four quarters, trees scattered on the grass.
  const Vec2 mid = 0.5f * (lo + hi);
  const float p = 2.5f;
  const Vec2 q[4][2] = {{lo, mid - p},
                        {{mid.x + p, lo.y}, {hi.x, mid.y - p}},
                        {mid + p, hi},
                        {{lo.x, mid.y + p}, {mid.x - p, hi.y}}};
  for (const auto& r : q) flat(kit.look.at(kit.grass, {r[0].x, 0, r[0].y}), r[0], r[1], y);
  flat(kit.look.at(kit.paving, {mid.x, 0, mid.y}), {mid.x - p, lo.y}, {mid.x + p, hi.y}, y);
  flat(kit.look.at(kit.paving, {lo.x, 0, mid.y}), {lo.x, mid.y - p}, {mid.x - p, mid.y + p}, y);
  flat(kit.look.at(kit.paving, {hi.x, 0, mid.y}), {mid.x + p, mid.y - p}, {hi.x, mid.y + p}, y);
  Scatter rnd(b.name);
  for (float x = lo.x + 8; x < hi.x - 6; x += 14)
    for (float z = lo.y + 8; z < hi.y - 6; z += 14) {
      const Vec3 at(x + rnd.uniform(-4, 4), y, z + rnd.uniform(-4, 4));
      if (std::fabs(at.x - mid.x) < p + 2.5f || std::fabs(at.z - mid.y) < p + 2.5f) continue;
      if (rnd.uniform(0, 1) < 0.25f) continue;
      if (at.x > hi.x - 9.0f && at.z < lo.y + 44.0f) continue;  // the car park
      tree(kit, at, rnd.uniform(1.8f, 3.0f));
    }
  // Benches along the paths near the crossing.
  for (float s : {-1.0f, 1.0f})
    for (float t : {-12.0f, 12.0f}) {
      const Vec3 at(mid.x + s * (p + 0.6f), y, mid.y + t);
      kit.detail.at(kit.bench, at).box(at + Vec3(0, 0.4f, 0), {0.5f, 0.08f, 2.2f}, 0.0f);
      kit.detail.at(kit.bench, at).box(at, {0.4f, 0.4f, 0.1f}, 0.0f);
    }
  // Visitors' cars along the east side, clear of the trees.
  parkedCars(kit, rnd, hi.x - 3.0f, lo.y + 12.0f, lo.y + 40.0f, y);
}

void square(const Block& b, Vec2 lo, Vec2 hi, float y, Kit& kit) {
  flat(kit.look.at(kit.paving, {lo.x, 0, lo.y}), lo, hi, y, Vec2(0.25f));
  const Vec2 mid = 0.5f * (lo + hi);
  const Vec3 c(mid.x, y, mid.y);
  // A fountain: a stone basin with water and a column in the middle.
  static const auto basin = Mesh::cylinder(7.0f, 0.7f, 28);
  static const auto water = Mesh::cylinder(6.5f, 0.05f, 28);
  static const auto column = Mesh::cylinder(0.7f, 4.0f, 12);
  kit.look.at(kit.stone, c).append(*basin, c + Vec3(0, 0.35f, 0));
  kit.look.at(kit.water, c).append(*water, c + Vec3(0, 0.72f, 0));
  kit.look.at(kit.stone, c).append(*column, c + Vec3(0, 2.0f, 0));
  kit.solids.builder().append(*basin, c + Vec3(0, 0.35f, 0));
  // Trees in two rings round it, and a row along each side.
  Scatter rnd(b.name);
  for (int i = 0; i < 12; ++i) {
    const float a = glm::radians(30.0f * static_cast<float>(i) + 15.0f);
    tree(kit, c + Vec3(std::cos(a), 0, std::sin(a)) * 22.0f, rnd.uniform(1.8f, 2.4f));
  }
  for (float x = lo.x + 10; x < hi.x - 5; x += 18)
    for (float z : {lo.y + 6.0f, hi.y - 6.0f}) tree(kit, {x, y, z}, rnd.uniform(1.6f, 2.2f));
  parkedCars(kit, rnd, lo.x + 4.0f, lo.y + 20.0f, hi.y - 20.0f, y);
}

void blocks(const Level& l, Kit& kit) {
  for (const Block& b : l.blocks) {
    const bool rim = b.kind == BlockKind::Rim;
    const float r = rim ? 0.0f : l.cornerRadius;
    const float h = b.kerbHeight;
    auto stone = [&](float p) { return p > 0 ? kKerbStone : 0.0f; };
    const std::vector<Vec2> outer = outline(b, 0, 0, 0, 0, r);
    const std::vector<Vec2> kerbIn =
        outline(b, stone(b.pavementS), stone(b.pavementE), stone(b.pavementN),
                stone(b.pavementW), std::max(0.0f, r - kKerbStone));
    const std::vector<Vec2> paveIn =
        outline(b, b.pavementS, b.pavementE, b.pavementN, b.pavementW, 0.0f);
    const Vec3 centre(0.5f * (b.min.x + b.max.x), 0, 0.5f * (b.min.y + b.max.y));
    ring(kit.look.at(kit.kerb, centre), outer, kerbIn, h);
    ring(kit.look.at(kit.pavement, centre), kerbIn, paveIn, h);
    kerbFaces(kit.look.at(kit.kerb, centre), outer, h);
    ring(kit.ground.builder(), outer, paveIn, h);
    kerbFaces(kit.ground.builder(), outer, h);
    const Vec2 lo = b.min + Vec2(b.pavementW, b.pavementS), hi = b.max - Vec2(b.pavementE, b.pavementN);
    flat(kit.ground.builder(), lo, hi, h);
    switch (b.kind) {
      case BlockKind::Park: park(b, lo, hi, h, kit); break;
      case BlockKind::Square: square(b, lo, hi, h, kit); break;
      default: flat(kit.look.at(kit.yard, centre), lo, hi, h); break;  // drawn late, see Kit
    }
  }
}

// How much of a building's side wall its neighbour hides: the neighbour's height and depth,
// zero without one.
struct Cover {
  float height = 0, depth = 0;
};

// The side walls of a row of buildings that touch are mostly hidden by each other; drawing them
// anyway shades every hidden pixel of a street of them, one behind the other.
void neighbours(const Level& l, const Lot& a, Cover& left, Cover& right) {
  const Block& b = l.blocks[static_cast<size_t>(a.block)];
  for (int i : b.lots) {
    const Lot& o = l.lots[static_cast<size_t>(i)];
    if (&o == &a || std::fabs(o.yaw - a.yaw) > 0.1f) continue;
    const Vec3 d = turned(o.centre - a.centre, -a.yaw);
    const float gap = std::fabs(d.x) - 0.5f * (a.size.x + o.size.x);
    const float frontA = -0.5f * a.size.z, frontO = d.z - 0.5f * o.size.z;
    if (std::fabs(gap) > 0.05f || std::fabs(frontA - frontO) > 0.05f) continue;
    (d.x > 0 ? right : left) = {o.size.y, o.size.z};
  }
}

void building(MeshBuilder mb, const Lot& lot, Cover left, Cover right, Vec2 uv) {
  const float hx = 0.5f * lot.size.x, hz = 0.5f * lot.size.z, h = lot.size.y;
  auto p = [&](float x, float y, float z) { return lot.centre + turned({x, y, z}, lot.yaw); };
  auto face = [&](float x0, float z0, float x1, float z1, float y0, float y1, Vec3 n) {
    if (y1 - y0 < 0.01f || (std::fabs(x1 - x0) + std::fabs(z1 - z0)) < 0.01f) return;
    const float w = std::fabs(x1 - x0) + std::fabs(z1 - z0);
    const uint32_t a = mb.vertex(p(x0, y0, z0), n, {0, y0 * uv.y});
    const uint32_t b = mb.vertex(p(x1, y0, z1), n, {w * uv.x, y0 * uv.y});
    const uint32_t c = mb.vertex(p(x1, y1, z1), n, {w * uv.x, y1 * uv.y});
    const uint32_t d = mb.vertex(p(x0, y1, z0), n, {0, y1 * uv.y});
    mb.triangle(a, b, c);
    mb.triangle(a, c, d);
  };
  const Vec3 ex = turned({1, 0, 0}, lot.yaw), ez = turned({0, 0, 1}, lot.yaw);
  // The front, on the street. The back faces the inside of the block, which no street sees
  // (the rows close round it), so it is left out rather than shaded behind the front row.
  face(-hx, -hz, hx, -hz, 0, h, -ez);
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? -hx : hx;
    const Cover& c = side == 0 ? left : right;
    const Vec3 n = side == 0 ? -ex : ex;
    const float covered = std::min(c.depth, lot.size.z);
    face(x, -hz, x, -hz + covered, c.height, h, n);  // above the neighbour
    face(x, -hz + covered, x, hz, 0, h, n);          // behind it
  }
}

// Which of the level's fronts lot `index` wears: one of those its block allows, picked by a hash
// of the lot's number so that the level's own generator is never drawn from.
size_t facadeOf(const Level& l, const Lot& lot, size_t index) {
  const std::vector<int>& allowed = l.blocks[static_cast<size_t>(lot.block)].facades;
  uint32_t h = static_cast<uint32_t>(index) * 2654435761u + 0x9e3779b9u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  if (allowed.empty()) return h % l.facades.size();
  return static_cast<size_t>(allowed[h % allowed.size()]);
}

void buildings(const Level& l, Kit& kit) {
  for (size_t i = 0; i < l.lots.size(); ++i) {
    const Lot& lot = l.lots[i];
    const Vec3 base = lot.centre;
    Cover left, right;
    neighbours(l, lot, left, right);
    const size_t kind = facadeOf(l, lot, i);
    const std::vector<MaterialRef>& wear = kit.facades[kind];
    const MaterialRef& front = wear[std::min(static_cast<size_t>(lot.colour), wear.size() - 1)];
    const Vec2 bay = l.facades[kind].bay;  // one window bay per tile of the picture
    building(kit.look.at(front, base), lot, left, right, 1.0f / bay);
    // The roof, a little parapet higher at the front so skylines are not all flat boxes.
    const Vec3 top = base + Vec3(0, lot.size.y, 0);
    const float hx = 0.5f * lot.size.x, hz = 0.5f * lot.size.z;
    kit.look.at(kit.roof, base)
        .quad(top + turned({-hx, 0, -hz}, lot.yaw), top + turned({hx, 0, -hz}, lot.yaw),
              top + turned({hx, 0, hz}, lot.yaw), top + turned({-hx, 0, hz}, lot.yaw), {0, 1, 0});
    if (!dressBuilding(lot, static_cast<int>(i), kit))
      kit.look.at(kit.roof, base)
          .box(top + turned({0, 0, -hz + 0.15f}, lot.yaw), {lot.size.x, 0.6f, 0.3f}, lot.yaw);
    kit.solids.builder().box(base, lot.size, lot.yaw);
  }
}

// Solid boxes inside the buildings, for the renderer to leave out what they hide. Lots that
// touch along one side of a block make a row whose inside walls are not drawn, so a box may
// span several of them: per lot, the widest run of its row at least as tall, as tall as that
// lot and as deep as the row's shallowest. Their backs and undersides are left open: the backs
// of the buildings are not drawn, and from the yard the rows hide nothing.
void solidRows(const Level& l, engine::Occluders& solid) {
  constexpr uint8_t kOpen = (1u << 4) | (1u << 3);  // +z (the back), -y (the underside)
  for (const Block& b : l.blocks) {
    for (size_t first = 0; first < b.lots.size();) {
      // The row: lots in order along one edge, each touching the last, fronts in one line.
      const Lot& a = l.lots[static_cast<size_t>(b.lots[first])];
      std::vector<const Lot*> row{&a};
      std::vector<float> from{-0.5f * a.size.x};  // where each starts along the row, a's frame
      float depth = a.size.z;
      size_t next = first + 1;
      for (; next < b.lots.size(); ++next) {
        const Lot& o = l.lots[static_cast<size_t>(b.lots[next])];
        const Lot& last = *row.back();
        if (std::fabs(o.yaw - a.yaw) > 0.1f) break;
        const Vec3 d = turned(o.centre - last.centre, -a.yaw);
        const Vec3 f = turned(o.centre - a.centre, -a.yaw);
        if (std::fabs(d.x - 0.5f * (last.size.x + o.size.x)) > 1e-3f ||
            std::fabs((f.z - 0.5f * o.size.z) + 0.5f * a.size.z) > 1e-3f)
          break;
        row.push_back(&o);
        from.push_back(f.x - 0.5f * o.size.x);
        depth = std::min(depth, o.size.z);
      }
      for (size_t i = 0; i < row.size(); ++i) {
        const float height = row[i]->size.y;
        size_t lo = i, hi = i;
        while (lo > 0 && row[lo - 1]->size.y >= height) --lo;
        while (hi + 1 < row.size() && row[hi + 1]->size.y >= height) ++hi;
        if (lo != i && row[i - 1]->size.y == height) continue;  // the same run as the last
        const float x0 = from[lo], x1 = from[hi] + row[hi]->size.x;
        const Vec3 base = a.centre + turned({0.5f * (x0 + x1), 0, -0.5f * a.size.z + 0.5f * depth}, a.yaw);
        solid.boxes.push_back(engine::Occluder::standing(base, {x1 - x0, height, depth}, a.yaw, kOpen));
      }
      first = next;
    }
  }
}

// The edge of the world: a wall round the bounds and grass beyond it. The wall is solid (drawn
// on every side but its underside): from inside, the grass beyond it is hidden.
void rim(const Level& l, Kit& kit, engine::Occluders& solid) {
  const Vec2 lo = l.boundsMin, hi = l.boundsMax;
  const float t = 1.0f, h = 12.0f;
  const Vec3 sides[4][2] = {{{0.5f * (lo.x + hi.x), 0, lo.y}, {hi.x - lo.x + t, h, t}},
                            {{0.5f * (lo.x + hi.x), 0, hi.y}, {hi.x - lo.x + t, h, t}},
                            {{lo.x, 0, 0.5f * (lo.y + hi.y)}, {t, h, hi.y - lo.y + t}},
                            {{hi.x, 0, 0.5f * (lo.y + hi.y)}, {t, h, hi.y - lo.y + t}}};
  for (const auto& s : sides) {
    kit.look.at(kit.wall, s[0]).box(s[0], s[1], 0.0f, Vec2(0.25f));
    solid.boxes.push_back(engine::Occluder::standing(s[0], s[1], 0.0f, 1u << 3));
    kit.solids.builder().box(s[0], s[1], 0.0f);
  }
  const float far = 1500.0f;
  const Vec2 rects[4][2] = {{{lo.x - far, lo.y - far}, {hi.x + far, lo.y}},
                            {{lo.x - far, hi.y}, {hi.x + far, hi.y + far}},
                            {{lo.x - far, lo.y}, {lo.x, hi.y}},
                            {{hi.x, lo.y}, {hi.x + far, hi.y}}};
  for (const auto& r : rects) flat(kit.look.at(kit.grass, {r[0].x, 0, r[0].y}), r[0], r[1], 0.0f);
}

// The shelter in plain shapes, for when its model is missing.
void shelterBoxes(Kit& kit, Vec3 at, float yaw, Vec3 post) {
  auto p = [&](Vec3 local) { return at + turned(local, yaw); };
  MeshBuilder frame = kit.detail.at(kit.pole, at);
  for (float x : {-1.95f, 1.95f})
    for (float z : {-0.75f, 0.6f}) frame.box(p({x, 0, z}), {0.08f, 2.45f, 0.08f}, yaw);
  kit.detail.at(kit.housing, at).box(p({0, 2.45f, -0.1f}), {4.3f, 0.14f, 1.8f}, yaw, Vec2(0), true, true);
  kit.detail.at(kit.glass, at).box(p({0, 0.15f, -0.75f}), {3.8f, 2.2f, 0.05f}, yaw);
  kit.detail.at(kit.glass, at).box(p({-1.95f, 0.15f, -0.07f}), {0.05f, 2.2f, 1.2f}, yaw);
  kit.detail.at(kit.bench, at).box(p({0, 0.42f, -0.45f}), {3.0f, 0.07f, 0.45f}, yaw);
  for (float x : {-1.2f, 1.2f}) kit.detail.at(kit.pole, at).box(p({x, 0, -0.45f}), {0.06f, 0.42f, 0.4f}, yaw);
  // The sign at the end the buses come from, by the kerb.
  static const auto stem = Mesh::cylinder(0.05f, 3.0f, 8);
  kit.detail.at(kit.pole, at).append(*stem, post + Vec3(0, 1.5f, 0));
  kit.detail.at(kit.signBoard, at).box(post + Vec3(0, 2.05f, 0), {0.06f, 0.85f, 0.8f}, yaw, Vec2(0),
                                     true, true);
}

// A stop: shelter, bench and a sign pole whose plate faces both ways along the street.
void shelter(const Stop& stop, Kit& kit, engine::Scene& scene, SceneObject& parent) {
  const Vec3 at = stop.shelter.position;
  const float yaw = stop.shelter.yaw;
  auto p = [&](Vec3 local) { return at + turned(local, yaw); };
  const Vec3 post = p({-2.8f, 0, 1.7f});
  if (!bakeProp(kit, kit.detail, "Durak", placeAt(at, yaw))) shelterBoxes(kit, at, yaw, post);
  CollisionSoup& s = kit.solids;
  s.builder().box(p({0, 0, -0.1f}), {4.2f, 2.6f, 1.7f}, yaw);
  s.builder().box(post, {0.2f, 3.0f, 0.2f}, yaw);

  SceneObject& obj = scene.createObject(stop.name, &parent);
  obj.transform().setLocalPosition(at);
  obj.transform().setLocalEulerAngles({0, yaw, 0});
  // The line numbers go where the model marks the sign's spot; the stop's name above them.
  Vec3 spot(-2.8f, 2.4f, 1.7f);
  if (const engine::ModelNode* n = propNode(kit, "HatLevhasi")) spot = n->translation;
  std::string numbers;
  for (const std::string& n : stop.lines) numbers += (numbers.empty() ? "" : "  ") + n;
  for (int side = 0; side < 2; ++side) {
    // Seen from the buses coming (side 0) and from the other way (side 1).
    const float dir = side == 0 ? -1.0f : 1.0f;
    const float textYaw = side == 0 ? 90.0f : -90.0f;
    auto text = [&](const char* name, const std::string& what, float y, float size, Color c) {
      SceneObject& t = scene.createObject(std::string(name) + std::to_string(side), &obj);
      t.transform().setLocalPosition({spot.x + dir * 0.04f, spot.y + y, spot.z});
      t.transform().setLocalEulerAngles({0, textYaw, 0});
      auto& w = t.addComponent<engine::WorldText>();
      w.text = what;
      w.size = size;
      w.color = c;
    };
    text("Ad", stop.name, 0.32f, 0.12f, {0.1f, 0.1f, 0.1f, 1});
    text("Hatlar", numbers, 0.0f, 0.24f, {0.05f, 0.25f, 0.55f, 1});
  }
}

// A flat disc facing up, centred on the origin.
std::shared_ptr<Mesh> disc(float radius, int segments) {
  auto m = std::make_shared<Mesh>();
  MeshBuilder mb(*m);
  const Vec3 up(0, 1, 0);
  // Texture space as textures/lamp_pool.png lays it out: the centre at (0, 0), the rim at 0.95.
  const uint32_t c = mb.vertex(Vec3(0), up, Vec2(0));
  uint32_t first = 0, prev = 0;
  for (int i = 0; i < segments; ++i) {
    const float a = glm::radians(360.0f * static_cast<float>(i) / static_cast<float>(segments));
    const Vec2 uv = 0.95f * Vec2(std::abs(std::cos(a)), std::abs(std::sin(a)));
    const uint32_t v = mb.vertex(radius * Vec3(std::cos(a), 0, std::sin(a)), up, uv);
    if (i == 0) first = v;
    else mb.triangle(c, prev, v);
    prev = v;
  }
  mb.triangle(c, prev, first);
  return m;
}

// Street lamps along both sides of every street, clear of crossings, stops and signal poles.
void lamps(const Level& l, Kit& kit) {
  static const auto pole = Mesh::cylinder(0.09f, kLampHeight, 6);
  static const auto pool = disc(4.5f, 16);
  for (size_t si = 0; si < l.streets.size(); ++si) {
    const Street& s = l.streets[si];
    const Vec3 ca = l.junctions[static_cast<size_t>(s.from)].centre;
    const Vec3 cb = l.junctions[static_cast<size_t>(s.to)].centre;
    const float length = glm::length(cb - ca);
    const Vec3 d = (cb - ca) / length, r = rightOf(d);
    const float lo = l.stopLineDistance(s.from, static_cast<int>(si)) + 8.0f;
    const float hi = length - l.stopLineDistance(s.to, static_cast<int>(si)) - 8.0f;
    const int count = std::max(1, static_cast<int>((hi - lo) / kLampSpacing));
    for (float side : {1.0f, -1.0f})
      for (int i = 0; i <= count; ++i) {
        // The two sides are staggered by half a spacing.
        float u = lo + (hi - lo) * (static_cast<float>(i) + (side > 0 ? 0.0f : 0.5f)) / static_cast<float>(count);
        if (u > hi) continue;
        Vec3 at = ca + d * u + r * (side * (s.halfWidth() + 0.7f));
        bool clear = true;
        for (const Stop& st : l.stops)
          if (glm::length(st.shelter.position - Vec3(at.x, st.shelter.position.y, at.z)) < 7.0f)
            clear = false;
        if (!clear) continue;
        at.y = s.kerbHeight;
        const Vec3 road = -r * side;
        const float yaw = yawOf(road) - 90.0f;
        auto p = [&](Vec3 local) { return at + turned(local, yaw); };
        const MaterialRef& glow = (i + (side > 0 ? 0 : 1)) % 2 == 0 ? kit.glow.street1 : kit.glow.street2;
        if (!bakeProp(kit, kit.lampLook, "SokakLambasi", placeAt(at, yaw), glow)) {
          kit.lampLook.at(kit.pole, at).append(*pole, p({0, kLampHeight * 0.5f, 0}));
          kit.lampLook.at(kit.pole, at).box(p({0.85f, 6.9f, 0}), {1.8f, 0.1f, 0.12f}, yaw, Vec2(0), true, true);
          kit.lampLook.at(kit.housing, at).box(p({1.6f, 6.76f, 0}), {0.7f, 0.18f, 0.35f}, yaw, Vec2(0), true, true);
          kit.lampLook.at(glow, at).box(p({1.6f, 6.7f, 0}), {0.8f, 0.06f, 0.4f}, yaw, Vec2(0), true, true);
        }
        // The patch of road the lamp lights, fading from under the lamp: it shows only while the
        // glow does (its material follows the glow's colour).
        (glow == kit.glow.street1 ? kit.halos1 : kit.halos2).push_back({p({1.6f, 6.66f, 0}), kStreetLampHalo});
        const MaterialRef& pooled = glow == kit.glow.street1 ? kit.pool1 : kit.pool2;
        kit.lampLook.at(pooled ? pooled : glow, at).append(*pool, p({1.6f, 0.05f - s.kerbHeight, 0}));
        if (glow == kit.glow.street2)
          kit.lampLook.at(glow, at).box(p({-0.3f, 4.0f, 0}), {0.35f, 0.4f, 0.35f}, yaw, Vec2(0), true, true);
        kit.solids.builder().box(at, {0.4f, kLampHeight, 0.4f}, yaw);
        ++kit.lamps;
      }
  }
}

}  // namespace

// The outline of a block inset by `s`, `e`, `n`, `w` metres on its four sides, its corners
// rounded by `radius`: 4 * (kArc + 1) points, the same count whatever the radius, so two
// outlines can be joined point by point.
std::vector<Vec2> outline(const Block& b, float s, float e, float n, float w, float radius) {
  const Vec2 lo = b.min + Vec2(w, s), hi = b.max - Vec2(e, n);
  const Vec2 centres[4] = {{lo.x + radius, lo.y + radius}, {hi.x - radius, lo.y + radius},
                           {hi.x - radius, hi.y - radius}, {lo.x + radius, hi.y - radius}};
  std::vector<Vec2> pts;
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= kArc; ++i) {
      const float a = glm::radians(180.0f + 90.0f * static_cast<float>(k) +
                                   90.0f * static_cast<float>(i) / kArc);
      pts.push_back(centres[k] + radius * Vec2(std::cos(a), std::sin(a)));
    }
  return pts;
}

// Shows small scenery only near the camera: the renderer culls by view, not by distance, and
// a shelter or a bench a kilometre away costs a draw and covers no pixel. A plainer stand-in
// (`beyond`) shows exactly where its detailed twin of the same cells does not.
class DistanceCull : public engine::Behaviour {
 public:
  void add(const std::vector<engine::MeshRenderer*>& renderers, float range, bool beyond = false) {
    for (engine::MeshRenderer* r : renderers) {
      const Mesh& m = *r->mesh();
      const float radius = 0.5f * glm::length(Vec2(m.boundsMax().x - m.boundsMin().x,
                                                   m.boundsMax().z - m.boundsMin().z));
      const Vec3 c = r->transform().position();
      items_.push_back({r, Vec2(c.x, c.z), range + radius, beyond});
      if (beyond) r->visible = false;  // until the first frame says where the camera is
    }
  }
  // After the frame's moves, so the camera is where it will be drawn from.
  void afterFrame() override {
    if (!camera_ || !camera_->isActive()) camera_ = scene().findFirst<engine::Camera>();
    if (!camera_) return;
    const Vec3 eye = camera_->transform().position();
    for (Item& i : items_) {
      const Vec2 d = i.centre - Vec2(eye.x, eye.z);
      i.renderer->visible = (glm::dot(d, d) < i.reach * i.reach) != i.beyond;
    }
  }

 private:
  struct Item {
    engine::MeshRenderer* renderer;
    Vec2 centre;
    float reach;
    bool beyond;
  };
  std::vector<Item> items_;
  engine::Camera* camera_ = nullptr;
};

Kit::Kit(const Level& level, const std::string& propsPath)
    : look(level.boundsMin, kChunk),
      road(level.boundsMin, kChunk),
      farRoad(level.boundsMin, kChunk),
      detail(level.boundsMin, kDetailChunk),
      lampLook(level.boundsMin, kDetailChunk) {
  asphalt = lit("Asfalt", {0.2f, 0.2f, 0.21f, 1});
  paint = lit("YolBoyasi", {0.9f, 0.9f, 0.86f, 1});
  kerb = lit("Bordur", {0.66f, 0.66f, 0.64f, 1});
  pavement = lit("Kaldirim", {0.55f, 0.53f, 0.5f, 1});
  yard = lit("Avlu", {0.33f, 0.4f, 0.28f, 1});  // courtyard gardens, seen from above
  grass = lit("Cimen", {0.28f, 0.42f, 0.2f, 1});
  paving = lit("MeydanTasi", {0.7f, 0.64f, 0.55f, 1});
  wall = lit("Sur", {0.55f, 0.45f, 0.38f, 1});
  roof = lit("Cati", {0.3f, 0.29f, 0.3f, 1});
  pole = lit("Direk", {0.3f, 0.32f, 0.34f, 1});
  housing = lit("Kasa", {0.25f, 0.27f, 0.3f, 1});
  glass = lit("DurakCami", {0.6f, 0.75f, 0.85f, 0.35f});
  glass->doubleSided = true;
  bench = lit("Bank", {0.45f, 0.3f, 0.18f, 1});
  trunk = lit("Govde", {0.35f, 0.25f, 0.16f, 1});
  leaves = lit("Yaprak", {0.2f, 0.42f, 0.18f, 1});
  signBoard = lit("DurakLevhasi", {0.95f, 0.85f, 0.2f, 1});
  water = lit("Su", {0.25f, 0.45f, 0.6f, 1});
  stone = lit("Tas", {0.75f, 0.72f, 0.66f, 1});
  carGlass = lit("ArabaCam", {0.1f, 0.12f, 0.15f, 1});
  carPaints = {lit("ArabaBoya0", {0.2f, 0.3f, 0.55f, 1}), lit("ArabaBoya1", {0.62f, 0.15f, 0.12f, 1}),
               lit("ArabaBoya2", {0.8f, 0.8f, 0.78f, 1}), lit("ArabaBoya3", {0.15f, 0.15f, 0.16f, 1})};
  // A yard lies behind the buildings round it: drawn after them, its hidden pixels fail the
  // depth test instead of being shaded first and painted over.
  look.drawLate(yard);
  props = cachedModel(propsPath.empty() ? assetPath("models/city_props.glb") : propsPath);
  for (const Facade& f : level.facades) {
    std::vector<MaterialRef>& kinds = facades.emplace_back();
    if (!f.tinted) {
      kinds.push_back(lit(("Bina" + f.name).c_str(), f.colour));
    } else {
      for (size_t i = 0; i < level.buildingColours.size(); ++i)
        kinds.push_back(lit(("Bina" + f.name + std::to_string(i)).c_str(), level.buildingColours[i]));
    }
    for (const MaterialRef& m : kinds) m->texture = assetPath(f.texture);
  }
}

// Copies a material's colour and glow onto another each frame: a setup that rewrites the one
// (day or night) rewrites the other too.
class GlowFollower : public engine::Behaviour {
 public:
  std::vector<std::pair<MaterialRef, MaterialRef>> pairs;  // from, to
  void onFrame() override {
    for (auto& [from, to] : pairs) {
      to->color = from->color;
      to->emission = from->emission;
    }
  }
};

}  // namespace city_detail

CityStats buildCity(engine::Scene& scene, const Level& level, const CityGlow& glow,
                    const std::string& propsPath) {
  using namespace city_detail;
  Kit kit(level, propsPath);
  kit.glow = glow;
  // Most of the city's bytes are what only a renderer reads; a run nothing draws keeps the
  // scenery's shape, so culling, bounds and counts stay as they are in a window.
  if (undrawn(scene)) {
    for (Batches* b : {&kit.look, &kit.road, &kit.farRoad, &kit.detail, &kit.lampLook})
      b->keepShapesOnly();
  }
  SceneObject& root = scene.createObject("Sehir");
  // The lamps' pools wear a faded copy of the glow, kept in step with it while the scene runs.
  auto& follow = root.addComponent<GlowFollower>();
  for (auto [from, to] : {std::pair{glow.street1, &kit.pool1}, std::pair{glow.street2, &kit.pool2}}) {
    if (!from) continue;
    *to = std::make_shared<engine::Material>(*from);
    (*to)->name = from->name + "Havuz";
    (*to)->texture = assetPath("textures/lamp_pool.png");
    follow.pairs.push_back({from, *to});
  }
  SceneObject& stops = scene.createObject("Duraklar", &root);

  buildRoads(level, kit);
  blocks(level, kit);
  buildings(level, kit);
  engine::Occluders& solid = scene.system<engine::Occluders>();
  solidRows(level, solid);
  rim(level, kit, solid);
  for (const Stop& s : level.stops) shelter(s, kit, scene, stops);
  lamps(level, kit);

  CityStats stats;
  // The plain colours of a chunk draw as one: the glows and the lamps' pools change with the
  // time of day and the yards are drawn late, so they keep draws of their own.
  const std::shared_ptr<engine::Material> own[] = {glow.street1, glow.street2, glow.car,
                                                   kit.pool1, kit.pool2, kit.yard};
  // A street is drawn either with its lines or without: the plain one is not counted.
  stats.triangles = kit.look.triangleCount() + kit.road.triangleCount() +
                    kit.detail.triangleCount() + kit.lampLook.triangleCount();
  // Emitted, a batch's mesh is held by its renderer alone, so merging frees each piece as it
  // goes instead of the city standing twice at the end of its build.
  auto emitted = [&](Batches& batches, SceneObject& parent) {
    std::vector<engine::MeshRenderer*> made = batches.emit(scene, parent);
    batches = Batches(level.boundsMin, kChunk);
    return made;
  };
  auto merged = [&](std::vector<engine::MeshRenderer*> made, float chunk) {
    std::vector<engine::MeshRenderer*> plain, drawing;
    for (engine::MeshRenderer* r : made) {
      const bool keeps = std::find(std::begin(own), std::end(own), r->sharedMaterial()) != std::end(own);
      (keeps ? drawing : plain).push_back(r);
    }
    const std::vector<engine::MeshRenderer*> joined =
        engine::mergeStatic(plain, {level.boundsMin, chunk});
    drawing.insert(drawing.end(), joined.begin(), joined.end());
    stats.meshes += static_cast<int>(drawing.size());
    return drawing;
  };
  SceneObject& look = scene.createObject("Gorunum", &root);
  merged(emitted(kit.look, look), kChunk);
  SceneObject& roads = scene.createObject("Yollar", &root);
  auto& roadCull = roads.addComponent<DistanceCull>();
  roadCull.add(merged(emitted(kit.road, roads), kChunk), kRoadLinesRange);
  roadCull.add(merged(emitted(kit.farRoad, roads), kChunk), kRoadLinesRange, true);
  SceneObject& details = scene.createObject("Ayrintilar", &root);
  details.addComponent<DistanceCull>().add(merged(emitted(kit.detail, details), kDetailChunk),
                                           kDetailRange);
  SceneObject& lampObjs = scene.createObject("SokakLambalari", &root);
  // A lamp's glow and its pool of light carry far; the pole and its arm are thinner than a
  // pixel long before that, and only cost their triangles.
  auto& lampCull = lampObjs.addComponent<DistanceCull>();
  for (engine::MeshRenderer* r : merged(emitted(kit.lampLook, lampObjs), kDetailChunk)) {
    const bool glows =
        std::find(std::begin(own), std::end(own), r->sharedMaterial()) != std::end(own);
    lampCull.add({r}, glows ? kLampRange : kLampBodyRange);
  }
  for (auto [from, spots] : {std::pair{glow.street1, &kit.halos1}, std::pair{glow.street2, &kit.halos2}}) {
    if (!from || spots->empty()) continue;
    auto& h = scene.createObject(from->name + "Hale", &lampObjs).addComponent<engine::Halo>();
    h.spots = std::move(*spots);
    h.follows = from;
    h.texture = haloPicture();
    h.tint = {2.0f, 2.0f, 2.0f, 1.0f};  // the night glow is half see-through; its halo is not
    h.range = kLampRange;
  }

  stats.lamps = kit.lamps;
  stats.shelters = static_cast<int>(level.stops.size());

  scene.createObject("Zemin", &root).addComponent<engine::PlaneCollider>();
  kit.ground.attach(scene.createObject("Bloklar", &root));
  kit.solids.attach(scene.createObject("Engeller", &root));
  stats.colliders = 3;
  uint64_t h = 1469598103934665603ull;
  for (const engine::Mesh* m : {&kit.ground.mesh, &kit.solids.mesh}) {
    engine::hashBytes(h, m->positions.data(), m->positions.size() * sizeof(Vec3));
    engine::hashBytes(h, m->indices.data(), m->indices.size() * sizeof(uint32_t));
  }
  stats.colliderDigest = h;
  return stats;
}

}  // namespace content
