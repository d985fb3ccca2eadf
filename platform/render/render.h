#pragma once
// What a scene looks like, as plain data: materials, meshes, renderers, lights, cameras, the
// scene's sky and ambient light, lines, world-space text, rain and guides. Nothing here touches
// a graphics API; a backend (platform/gl) reads it once per frame, and headless runs carry it
// along unread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Materials

// How a material's alpha is used.
enum class Blend : uint8_t {
  Auto,         // transparent exactly when color.w (alpha) < 1
  Opaque,       // alpha ignored
  Transparent,  // always blended, drawn after opaque things, back to front
};

// Surface look shared by every renderer that wears it: a colour written here changes all of
// them on the next frame. Hold it through std::shared_ptr<Material>.
struct Material {
  std::string name;            // for logs and lookups; not unique
  Color color{1, 1, 1, 1};     // base colour, multiplied with the texture; for a sky: the zenith
  Color emission{0, 0, 0, 0};  // added after lighting, rgb may exceed 1 (a glowing lamp)
  Color horizon{1, 1, 1, 1};   // sky materials only: colour at the horizon
  std::string texture;         // picture name resolved by the backend; "" for none
  Blend blend = Blend::Auto;
  bool lit = true;           // false: colour + emission shown as is (glows, signs)
  bool doubleSided = false;  // true: back faces drawn too (thin glass, planes seen from below)

  // True when the material is drawn blended after the opaque pass.
  bool transparent() const {
    return blend == Blend::Transparent || (blend == Blend::Auto && color.w < 1.0f);
  }
};

// A new shared material with this name and colour.
std::shared_ptr<Material> makeMaterial(std::string name, Color color = Color(1, 1, 1, 1));

// ---------------------------------------------------------------------------------------------
// Meshes

// Triangle mesh on the CPU. Triangles wind so that cross(b - a, c - a) points out of the
// surface. Shared between renderers; a backend uploads it once per revision.
struct Mesh {
  std::string name;
  std::vector<Vec3> positions;    // model space, metres
  std::vector<Vec3> normals;      // one unit normal per position
  std::vector<Vec2> uvs;          // one per position (may be empty: no texture mapping)
  std::vector<uint32_t> indices;  // three per triangle
  // Skinned meshes only (else both empty): per position up to four joints (indexes into the
  // skinned renderer's joint matrices) and their weights, which add up to 1.
  std::vector<glm::u8vec4> joints;
  std::vector<Vec4> weights;
  uint32_t revision = 0;          // bump after editing the arrays so backends upload again
  // The owner reads nothing back and never edits it again (static scenery): a backend that is
  // the only one ever to draw it (RendererSettings::dropUploadedMeshes) empties the arrays once
  // it holds its own copy, and bounds and counts read zero from then on.
  bool drawOnly = false;

  // Where a backend keeps its copy, so a draw finds it without a lookup: written and read by the
  // backend alone. A copy of the mesh starts without one.
  struct BackendSlot {
    uint64_t owner = 0;    // the number of the backend that wrote it; 0: none
    void* slot = nullptr;  // that backend's record of this mesh, valid while the backend holds it
    BackendSlot() = default;
    BackendSlot(const BackendSlot&) {}
    BackendSlot& operator=(const BackendSlot&) { return *this; }
  };
  mutable BackendSlot backend;

  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
  // Smallest and largest corner of the positions; zeros for an empty mesh.
  Vec3 boundsMin() const;
  Vec3 boundsMax() const;

  // Procedural builders, centred on the origin unless said otherwise. All are closed except the
  // plane. `segments` counts the faces around a round shape (at least 3).
  static std::shared_ptr<Mesh> box(Vec3 size = Vec3(1));
  // Axis along y.
  static std::shared_ptr<Mesh> cylinder(float radius = 0.5f, float height = 1.0f,
                                        int segments = 16);
  // Flat, facing +y, spanning x and z.
  static std::shared_ptr<Mesh> plane(float width = 1.0f, float depth = 1.0f);
  static std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 16, int rings = 8);
  // A tyre with a recessed hub; the axle is the x axis.
  static std::shared_ptr<Mesh> wheel(float radius = 0.5f, float width = 0.3f, int segments = 16);
  // A standing figure of boxes, feet at the origin, facing +z.
  static std::shared_ptr<Mesh> person(float height = 1.75f);
};

// ---------------------------------------------------------------------------------------------
// Components

// Draws a mesh at its object's transform with one material.
class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material)
      : mesh_(std::move(mesh)), material_(std::move(material)) {}

  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void setMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

  // The material this renderer wears right now (shared, or this renderer's own instance after
  // material()). May be null: nothing is drawn.
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  // Wears `material` from now on; a later material() copies it afresh.
  void setSharedMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }
  // This renderer's own material: on the first call (and the first after setSharedMaterial) a
  // copy of the worn material is made and worn; later calls return the same instance. Changes
  // to it touch no other renderer. The reference is valid until setSharedMaterial.
  Material& material();
  // True when the worn material is this renderer's own instance.
  bool wearsInstance() const { return instance_ && material_ == instance_; }

  bool visible = true;  // false: skipped when drawing, still part of the scene
  // Set by whoever builds fixed scenery: this renderer neither moves nor changes its mesh while
  // it lives, so a backend may keep what it draws of it (the sun's shadow) from frame to frame.
  // A renderer marked so that moves anyway is noticed, at the cost of drawing afresh.
  bool isStatic = false;

  std::unique_ptr<Component> clone() const override;

 private:
  std::shared_ptr<Mesh> mesh_;
  std::shared_ptr<Material> material_;
  std::shared_ptr<Material> instance_;  // kept across swaps so copies reuse one allocation
};

// Whoever poses a skinned mesh, when it puts the posing off until the joints are read.
class JointPoser {
 public:
  // Writes the joint matrices of the latest pose into the mesh it poses, if not done yet.
  virtual void writeJoints() = 0;

 protected:
  ~JointPoser() = default;
};

// Draws meshes bent by a skeleton: each vertex is carried by up to four joint matrices, which
// whoever poses the skeleton (an Animator with a skeleton) writes every frame, or as late as the
// first read through posedJoints(). The meshes are in the bind pose, in the object's space.
class SkinnedMeshRenderer : public Component {
 public:
  struct Part {
    std::shared_ptr<Mesh> mesh;  // with joints and weights
    std::shared_ptr<Material> material;
  };
  std::vector<Part> parts;
  // Per joint: bind-pose object space to posed object space. Empty: drawn in the bind pose.
  // A backend holds a palette of at least 32 joints.
  std::vector<Mat4> jointMatrices;
  bool visible = true;  // false: skipped when drawing, still posed
  // Set by the animator that poses this mesh, of the same scene (so it lives as long).
  JointPoser* poser = nullptr;
  // jointMatrices brought up to the latest pose; valid until the next frame's posing.
  const std::vector<Mat4>& posedJoints() {
    if (poser) poser->writeJoints();
    return jointMatrices;
  }

  std::unique_ptr<Component> clone() const override;
};

enum class LightType : uint8_t { Directional, Point, Spot };

// A light shining along its transform's forward axis (+z); point lights ignore direction.
// The first active directional light of a scene is its sun; at intensity 0.5 it gives full
// daylight.
class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color{1, 1, 1, 1};
  float intensity = 1.0f;   // multiplier; 0 switches the light off
  float range = 10.0f;      // point and spot: metres to where the light has faded out
  float spotAngle = 45.0f;  // spot: full cone angle, degrees

  std::unique_ptr<Component> clone() const override;
};

// The view the scene is drawn from: the first active camera of the scene. Looks along its
// transform's forward axis (+z) with +y up.
class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees, 1..179
  float nearClip = 0.3f;      // metres, > 0
  float farClip = 1000.0f;    // metres, > nearClip
  bool clearToSky = true;     // false: clear to clearColor instead of drawing the sky
  Color clearColor{0.2f, 0.25f, 0.3f, 1.0f};  // alpha counts only for a picture (below)

  // Off-screen: when set, this camera draws into a picture of that name instead of the screen,
  // and interface images (and materials) show what it sees under the name. Such a camera is
  // never the scene's main camera. Names starting with '#' are never looked up as files, and an
  // interface image naming such a picture before it is drawn shows nothing.
  // Pictures belong to the backend and outlive the scene, so a picture made once is kept.
  std::string targetPicture;
  int targetWidth = 512;   // pixels, 1..4096
  int targetHeight = 512;  // pixels, 1..4096
  // Redraws the picture every frame while active; false: drawn once, in the first frame that
  // shows it on screen, or earlier in a frame that draws no other new picture.
  bool targetEveryFrame = false;

  // World to view space: x right, y up, z forward (points in front have positive z).
  Mat4 view() const;
  // View to clip space for a width / height ratio; depth runs -1 (near) to 1 (far).
  Mat4 projection(float aspect) const;
};

// A polyline through world points (or points local to its object when worldSpace is false).
class LineRenderer : public Component {
 public:
  int positionCount() const { return static_cast<int>(points_.size()); }
  // Grows with points at the origin or drops points from the end; negative counts as 0.
  void setPositionCount(int count);
  // Point `index`, which must be below positionCount().
  Vec3 position(int index) const;
  void setPosition(int index, Vec3 point);
  // Replaces every point.
  void setPositions(std::span<const Vec3> points) { points_.assign(points.begin(), points.end()); }
  std::span<const Vec3> positions() const { return points_; }

  float width = 0.1f;                  // metres, facing the camera
  Color color{1, 1, 1, 1};             // multiplied with the material's colour when one is set
  std::shared_ptr<Material> material;  // optional
  bool worldSpace = true;
  bool loop = false;  // true: the last point joins the first

  std::unique_ptr<Component> clone() const override;

 private:
  std::vector<Vec3> points_;
};

// Named apart from the interface's TextAlign: both live in namespace engine.
enum class WorldTextAlign : uint8_t { Left, Center, Right };

// Text standing in the world (signs, destination boards), centred on its transform.
class WorldText : public Component {
 public:
  std::string text;  // UTF-8; '\n' breaks lines
  Color color{1, 1, 1, 1};
  float size = 0.5f;  // height of one line, metres
  WorldTextAlign align = WorldTextAlign::Center;
  bool faceCamera = false;  // false: reads along the object's +x, seen from its -z side

  std::unique_ptr<Component> clone() const override;
};

// Soft glows round lamps: squares turned to the camera, wearing a round fading picture whose
// light is added to what lies behind them (never darkening it), hidden by what stands in front.
// Each shines as its material glows (see glowOf): `follows` when set, else the material the
// MeshRenderer on the same object wears at the time of drawing, so a lamp switched by swapping
// its material or writing its emission brings its halo along. Nothing shows while the glow is
// black. Drawn by the backend in one batch per picture.
class Halo : public Component {
 public:
  struct Spot {
    Vec3 position{0.0f};  // local space of the object, metres
    float size = 1.0f;    // width of the square, metres
    Vec3 facing{0.0f};    // local unit direction the lamp shines along, fading out behind it;
                          // zero: seen all round
  };
  std::vector<Spot> spots;
  std::shared_ptr<Material> follows;  // null: the material of this object's MeshRenderer
  Color tint{1, 1, 1, 1};             // multiplies the glow; alpha scales the halo's strength
  std::string texture;                // picture name; a missing picture shows no halo
  float range = 0.0f;                 // metres from the camera beyond which none is drawn; 0: no limit
  // True: dark while no active WorldText on this object or its children shows any words (a
  // sign with nothing written on it has nothing to light).
  bool needsText = false;

  std::unique_ptr<Component> clone() const override;
};

// What a material adds to the dark when it is drawn: its emission, and for an unlit material
// also its colour weighted by its alpha (a glow that is transparent by day adds nothing).
Vec3 glowOf(const Material& m);

// Falling rain drawn around the camera while its object is active.
class Rain : public Component {
 public:
  int dropCount = 1500;       // streaks alive at once
  float radius = 25.0f;       // metres around the camera
  float height = 15.0f;       // metres of fall
  float fallSpeed = 12.0f;    // metres per second
  float streakLength = 0.6f;  // metres
  Color color{0.75f, 0.8f, 0.9f, 0.5f};
  // A roof to keep dry: streaks inside this box (centre and full size, metres, in the shelter
  // transform's local space) are not drawn, so rain falls outside a cab, not in it. Null: none.
  // The transform must live as long as this component.
  const Transform* shelter = nullptr;
  Vec3 shelterCentre{0.0f};
  Vec3 shelterSize{0.0f};
};

// ---------------------------------------------------------------------------------------------
// Per-scene systems

// Sky, ambient light and fog of a scene: scene.system<Environment>(). Defaults give a clear day.
class Environment : public SceneSystem {
 public:
  explicit Environment(Scene& scene) : scene_(&scene) {}

  std::shared_ptr<Material> sky;  // gradient from color (zenith) to horizon; null: default day
  Color ambientSky{0.55f, 0.65f, 0.8f, 1.0f};       // light from straight above
  Color ambientEquator{0.45f, 0.45f, 0.45f, 1.0f};  // light from the sides
  Color ambientGround{0.2f, 0.18f, 0.15f, 1.0f};    // light from below
  // How strongly the ambient colours light surfaces. The sky colours double as "what the air
  // looks like" and are bright even at night, so they light at a fraction; the sun carries the
  // daylight. 0 switches ambient light off.
  float ambientIntensity = 0.4f;
  bool fog = false;
  Color fogColor{0.5f, 0.55f, 0.6f, 1.0f};
  float fogDensity = 0.01f;  // per metre, exponential squared; thickened to hide the far plane
  bool fogMatchesHorizon = false;  // true: the fog takes the sky's horizon colour, not fogColor

  // The sun: the first active directional light of the scene, or nullptr.
  Light* sun() const;

 private:
  Scene* scene_;
};

// A line segment or wire sphere queued for guide drawing.
struct GuideShape {
  enum class Kind : uint8_t { Line, WireSphere } kind = Kind::Line;
  Vec3 a{0};  // line start, or sphere centre
  Vec3 b{0};  // line end
  float radius = 0;
  Color color{1, 1, 1, 1};
};

// Components that draw guides (route layouts and such) when the game runs with guides on.
class GuideSource {
 public:
  virtual ~GuideSource() = default;
  // Called once per drawn frame while guides are on, before drawing.
  virtual void drawGuides(class Guides& guides) = 0;
};

// Immediate-mode guide drawing for designers: scene.system<Guides>(). Shapes are only kept while
// guides are enabled (the backend enables them when asked to draw guides) and are dropped once
// drawn, so calling these every frame costs nothing in a normal run.
class Guides : public SceneSystem {
 public:
  explicit Guides(Scene&) {}

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);

  // Colour for the shapes queued after this call.
  void setColor(Color color) { color_ = color; }
  Color color() const { return color_; }
  void drawLine(Vec3 from, Vec3 to);
  void drawWireSphere(Vec3 centre, float radius);

  // Shapes queued since the last clear; valid until the next call that queues or clears.
  std::span<const GuideShape> shapes() const { return shapes_; }
  void clear() { shapes_.clear(); }

 private:
  bool enabled_ = false;
  Color color_{1, 1, 1, 1};
  std::vector<GuideShape> shapes_;
};

}  // namespace engine
