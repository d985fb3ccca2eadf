#include "platform/render/occlusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// How much farther than the occluding surface a thing must be to count as behind it, as a share
// of the depth: more than the screen's depth buffer resolves at the far end of the range, so
// nothing dropped here would have won a depth test by rounding.
constexpr float kBehind = 1e-3f;
// How far inside a box's outline (in coarse pixels) a corner must lie to count as covered.
constexpr float kInside = 1e-3f;
// Metres: a box not hidden whole is asked again in quarters down to this half size, so a city
// block merged into one mesh can go when part of it is out of view and the rest behind others.
constexpr float kSmallestSplit = 20.0f;
constexpr int kSplits = 5;  // at most this many halvings: a huge flat field stays cheap to ask

float cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

Occluder Occluder::standing(Vec3 base, Vec3 size, float yaw, uint8_t open) {
  const float r = glm::radians(yaw), c = std::cos(r), s = std::sin(r);
  Occluder o;
  // A positive yaw turns +z towards +x, as everywhere else.
  o.toWorld[0] = Vec4(Vec3(c, 0, -s) * (0.5f * size.x), 0);
  o.toWorld[1] = Vec4(0, 0.5f * size.y, 0, 0);
  o.toWorld[2] = Vec4(Vec3(s, 0, c) * (0.5f * size.z), 0);
  o.toWorld[3] = Vec4(base + Vec3(0, 0.5f * size.y, 0), 1);
  o.open = open;
  return o;
}

OcclusionBuffer::OcclusionBuffer(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  depth_.assign(static_cast<size_t>(width_ * height_), 0.0f);
  cornerDepth_.resize(static_cast<size_t>((width_ + 1) * (height_ + 1)));
  cornerInside_.resize(cornerDepth_.size());
}

void OcclusionBuffer::begin(const Mat4& view, float scaleX, float scaleY, float nearClip) {
  view_ = view;
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  near_ = nearClip;
  drawn_ = 0;
  nearest_ = 0;
  std::fill(depth_.begin(), depth_.end(), 0.0f);
}

void OcclusionBuffer::add(const Occluder& box) {
  const Mat4 m = view_ * box.toWorld;
  const Vec3 centre(m[3]);
  std::array<Vec3, 8> corner;
  bool anyInFront = false;
  for (int i = 0; i < 8; ++i) {
    const Vec3 s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    corner[i] = Vec3(m * Vec4(s, 1.0f));
    anyInFront |= corner[i].z >= near_;
  }
  if (!anyInFront) return;
  // The front of a solid seen from outside lies on the planes of the faces turned to the eye,
  // and a ray enters the box where it has crossed the last of them: the front's depth is the
  // farthest of those planes' depths, each flat over the screen in these units.
  struct Plane {
    float a, b, c;  // depth = a x + b y + c at the screen point x, y (-1..1)
  };
  std::array<Plane, 6> front;
  int fronts = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const Vec3 u(m[(axis + 1) % 3]), v(m[(axis + 2) % 3]);
    for (int side = 0; side < 2; ++side) {
      const Vec3 faceCentre = centre + Vec3(m[axis]) * (side == 0 ? 1.0f : -1.0f);
      Vec3 n = glm::cross(u, v);
      if (glm::dot(n, faceCentre - centre) < 0) n = -n;
      const float offset = glm::dot(n, faceCentre);  // the eye (origin) is outside when < 0
      const float scale = glm::length(n) * (glm::length(faceCentre) + 1.0f);
      if (std::fabs(offset) <= 1e-6f * scale) return;  // seen edge on from its own plane
      if (offset > 0) continue;
      if (box.open & (1u << (axis * 2 + side))) return;
      // Along the ray (x / scaleX, y / scaleY, 1) the plane n.p = offset lies at view depth
      // offset / (n.d); the picture holds -1 / depth.
      front[static_cast<size_t>(fronts++)] = {-n.x / (scaleX_ * offset), -n.y / (scaleY_ * offset),
                                              -n.z / offset};
    }
  }
  if (fronts == 0) return;  // the eye is inside

  // What is nearer than the near plane is not drawn: there the screen shows what lies behind
  // the box's cut end (the cap). The box is cut there; its outline is the hull of what is left,
  // and no pixel touching the cap counts as covered.
  auto toPixels = [this](Vec3 v) {
    return Vec2((scaleX_ * v.x / v.z + 1.0f) * 0.5f * static_cast<float>(width_),
                (scaleY_ * v.y / v.z + 1.0f) * 0.5f * static_cast<float>(height_));
  };
  std::array<Vec2, 20> p;
  int points = 0;
  Vec2 capLo(0), capHi(0);
  bool cut = false;
  for (int i = 0; i < 8; ++i) {
    if (corner[i].z >= near_) p[static_cast<size_t>(points++)] = toPixels(corner[i]);
    for (int bit = 1; bit < 8; bit <<= 1) {
      const int j = i | bit;
      if (j == i || (corner[i].z >= near_) == (corner[j].z >= near_)) continue;
      const float t = (near_ - corner[i].z) / (corner[j].z - corner[i].z);
      Vec3 at = corner[i] + (corner[j] - corner[i]) * t;
      at.z = near_;
      const Vec2 q = toPixels(at);
      p[static_cast<size_t>(points++)] = q;
      capLo = cut ? glm::min(capLo, q) : q;
      capHi = cut ? glm::max(capHi, q) : q;
      cut = true;
    }
  }
  std::sort(p.begin(), p.begin() + points,
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::array<Vec2, 41> hull;
  int k = 0;
  for (int i = 0; i < points; ++i) {
    while (k >= 2 && cross2(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0) --k;
    hull[static_cast<size_t>(k++)] = p[i];
  }
  for (int i = points - 2, lower = k + 1; i >= 0; --i) {
    while (k >= lower && cross2(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0) --k;
    hull[static_cast<size_t>(k++)] = p[i];
  }
  const int edges = k - 1;  // the last point repeats the first
  if (edges < 3) return;
  Vec2 lo = hull[0], hi = hull[0];
  for (int i = 1; i < edges; ++i) {
    lo = glm::min(lo, hull[i]);
    hi = glm::max(hi, hull[i]);
  }
  const int x0 = std::max(0, static_cast<int>(std::ceil(lo.x)));
  const int x1 = std::min(width_, static_cast<int>(std::floor(hi.x)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(lo.y)));
  const int y1 = std::min(height_, static_cast<int>(std::floor(hi.y)));
  if (x1 <= x0 || y1 <= y0) return;  // no whole coarse pixel inside

  std::array<Vec3, 40> edge;  // inside where e.x * x + e.y * y + e.z > 0
  for (int i = 0; i < edges; ++i) {
    const Vec2 d = hull[i + 1] - hull[i];
    const float len = glm::length(d);
    // cross(d, r - hull_i), positive on the left of the edge (inside, going anticlockwise)
    edge[static_cast<size_t>(i)] =
        Vec3(-d.y, d.x, d.y * hull[i].x - d.x * hull[i].y - kInside * len);
  }
  const int stride = width_ + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      bool inside = true;
      for (int i = 0; i < edges && inside; ++i)
        inside = edge[static_cast<size_t>(i)].x * fx + edge[static_cast<size_t>(i)].y * fy +
                     edge[static_cast<size_t>(i)].z >
                 0;
      const size_t at = static_cast<size_t>(y * stride + x);
      cornerInside_[at] = inside;
      if (!inside) continue;
      const float sx = 2.0f * fx / static_cast<float>(width_) - 1.0f;
      const float sy = 2.0f * fy / static_cast<float>(height_) - 1.0f;
      float d = front[0].a * sx + front[0].b * sy + front[0].c;
      for (int i = 1; i < fronts; ++i)
        d = std::max(d, front[static_cast<size_t>(i)].a * sx + front[static_cast<size_t>(i)].b * sy +
                            front[static_cast<size_t>(i)].c);
      cornerDepth_[at] = d;
    }
  // Over a pixel the front's depth is largest at one of its corners: in these units the front
  // of a box seen from outside is a bowl, the upper envelope of planes.
  bool any = false;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t a = static_cast<size_t>(y * stride + x), b = a + 1, c = a + stride, e = c + 1;
      if (!(cornerInside_[a] && cornerInside_[b] && cornerInside_[c] && cornerInside_[e])) continue;
      if (cut && static_cast<float>(x + 1) >= capLo.x && static_cast<float>(x) <= capHi.x &&
          static_cast<float>(y + 1) >= capLo.y && static_cast<float>(y) <= capHi.y)
        continue;
      const float d = std::max(std::max(cornerDepth_[a], cornerDepth_[b]),
                               std::max(cornerDepth_[c], cornerDepth_[e]));
      if (d >= 0.0f) continue;
      float& held = depth_[static_cast<size_t>(y * width_ + x)];
      held = std::min(held, d);
      nearest_ = std::min(nearest_, d);
      any = true;
    }
  drawn_ += any;
}

bool OcclusionBuffer::hides(Vec3 centre, Vec3 half) const {
  if (drawn_ == 0) return false;
  return hidden(centre, half, kSplits);
}

bool OcclusionBuffer::hidden(Vec3 centre, Vec3 half, int splits) const {
  std::array<Vec3, 8> v;
  bool cut = false;
  // Outside one side of the view (or wholly before the near plane): nothing of it is drawn.
  int right = 0, left = 0, top = 0, bottom = 0, before = 0;
  for (int i = 0; i < 8; ++i) {
    const Vec3 s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    v[i] = Vec3(view_ * Vec4(centre + s * half, 1.0f));
    cut |= v[i].z <= near_;
    right += scaleX_ * v[i].x > v[i].z;
    left += scaleX_ * v[i].x < -v[i].z;
    top += scaleY_ * v[i].y > v[i].z;
    bottom += scaleY_ * v[i].y < -v[i].z;
    before += v[i].z < near_;
  }
  if (right == 8 || left == 8 || top == 8 || bottom == 8 || before == 8) return true;
  if (!cut && behindPicture(v)) return true;
  // A big box that is not hidden whole may be in parts: partly out of view, partly behind.
  // Halved across its two longest sides, each quarter is asked the same.
  const float longest = std::max({half.x, half.y, half.z});
  if (longest <= kSmallestSplit || splits == 0) return false;
  int a = half.x >= half.y && half.x >= half.z ? 0 : (half.y >= half.z ? 1 : 2);
  Vec3 rest = half;
  rest[a] = -1.0f;
  const int b = rest.x >= rest.y && rest.x >= rest.z ? 0 : (rest.y >= rest.z ? 1 : 2);
  Vec3 quarter = half;
  quarter[a] *= 0.5f;
  quarter[b] *= 0.5f;
  for (int i = 0; i < 4; ++i) {
    Vec3 c = centre;
    c[a] += (i & 1) ? quarter[a] : -quarter[a];
    c[b] += (i & 2) ? quarter[b] : -quarter[b];
    if (!hidden(c, quarter, splits - 1)) return false;
  }
  return true;
}

bool OcclusionBuffer::behindPicture(const std::array<Vec3, 8>& v) const {
  float nearestDepth = v[0].z;
  Vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const Vec3& c : v) {
    const Vec2 q((scaleX_ * c.x / c.z + 1.0f) * 0.5f * static_cast<float>(width_),
                 (scaleY_ * c.y / c.z + 1.0f) * 0.5f * static_cast<float>(height_));
    nearestDepth = std::min(nearestDepth, c.z);
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  // In the picture's units, and pushed back by the margin: behind means larger than this.
  const float mine = -1.0f / nearestDepth;
  auto behind = [mine](float held) { return held < 0.0f && mine > held * (1.0f - kBehind); };
  if (!behind(nearest_)) return false;
  const int x0 = std::max(0, static_cast<int>(std::floor(lo.x)));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(hi.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(lo.y)));
  const int y1 = std::min(height_, static_cast<int>(std::ceil(hi.y)));
  if (x1 <= x0 || y1 <= y0) return false;  // off the picture: the view's own culling decides
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!behind(depth_[static_cast<size_t>(y * width_ + x)])) return false;
  return true;
}

}  // namespace engine
