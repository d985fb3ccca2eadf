#pragma once
// Hiding what stands behind solid things. A street of a grid city sees little past the blocks
// that line it, yet everything in the view is sent, clipped, binned and rasterised, and a
// software rasteriser pays for a pixel that fails the depth test nearly as much as for one that
// is drawn. A scene lists boxes that are solid (Occluders); each frame a coarse depth picture is
// made of them from the camera, and a renderer skips what that picture proves hidden.
//
// The picture never claims more than is true: a coarse pixel counts as covered only when the
// whole of it lies inside one box's outline, and then at the farthest depth that box's front
// shows anywhere in it. So a thing is dropped only when every point of it is behind a box; what
// is hidden may still be drawn, what shows never is.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace engine {

// A solid box: the cube from -1 to 1 on each axis carried into the world by `toWorld` (any
// rotation, scale and placement; no shear needed, though it is allowed). It must be no larger
// than what is drawn: every point of its faces that can be seen has a drawn surface at it or in
// front of it.
struct Occluder {
  Mat4 toWorld{1.0f};
  // Faces with nothing drawn on them (bit 0: +x, 1: -x, 2: +y, 3: -y, 4: +z, 5: -z, in the
  // cube's own axes): from a place that sees such a face the box hides nothing.
  uint8_t open = 0;

  // A box standing on the ground: `base` is the middle of its foot, `size` its width (x),
  // height (y) and depth (z), turned `yaw` degrees about y.
  static Occluder standing(Vec3 base, Vec3 size, float yaw, uint8_t open = 0);
};

// The solid boxes of a scene: scene.system<Occluders>(). Whoever builds fixed scenery adds them.
class Occluders : public SceneSystem {
 public:
  explicit Occluders(Scene&) {}
  std::vector<Occluder> boxes;
  // Metres from the camera beyond which a box is not drawn into the picture: far boxes cover
  // few coarse pixels and what they hide is mostly hidden by the near ones already.
  float range = 260.0f;
};

// The coarse depth picture of one view.
class OcclusionBuffer {
 public:
  OcclusionBuffer(int width = 128, int height = 72);

  // Starts a picture from a camera: `view` takes the world to view space (+z forward), and the
  // projection scales view x and y by `scaleX` and `scaleY` over their depth (a symmetric
  // perspective); nothing nearer than `nearClip` is trusted.
  void begin(const Mat4& view, float scaleX, float scaleY, float nearClip);
  // Draws a box into the picture: nothing when the camera is inside it or sees one of its open
  // faces; a box reaching behind the near plane counts only away from its cut end.
  void add(const Occluder& box);
  // True when every part of the world box of this centre and half size that is in view is
  // behind boxes at every coarse pixel it covers on screen.
  bool hides(Vec3 centre, Vec3 half) const;
  // True when nothing has been drawn since begin().
  bool empty() const { return drawn_ == 0; }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool hidden(Vec3 centre, Vec3 half, int splits) const;
  // The box of these view-space corners (all beyond the near plane) is behind the picture.
  bool behindPicture(const std::array<Vec3, 8>& corners) const;

  int width_, height_;
  Mat4 view_{1.0f};
  float scaleX_ = 1, scaleY_ = 1, near_ = 0.1f;
  int drawn_ = 0;
  float nearest_ = 0;  // the nearest depth value held anywhere (see depth_)
  // Per coarse pixel, rows from the bottom: -1 / view depth of the occluding surface, so larger
  // is farther and 0 is nothing in front (the depth picture of a projection is flat in these
  // units over every plane).
  std::vector<float> depth_;
  std::vector<float> cornerDepth_;    // scratch: per pixel corner of the box being drawn
  std::vector<uint8_t> cornerInside_;
};

}  // namespace engine
