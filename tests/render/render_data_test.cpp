/*
 * Checks the data that rendering works from, through component state, mesh arrays and matrices,
 * without drawing a frame. Tests that need components build a small scene through a helper that
 * starts an engine and loads the scene at once, so pointers caught in the builder are usable on
 * the next line. Mesh tests pass their geometry to one inspector that derives closedness, signed
 * volume and normal direction from the triangles alone. Within a test the steps build on each
 * other, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/core/engine.h"
#include "platform/render/render.h"

using namespace engine;

namespace {

// A running engine with one live scene that a test fills in its builder.
struct Stage {
  Engine engine;
  // The builder has run by the time the constructor returns. Tests rely on this: their lambdas
  // fill local pointers by reference, and the engine held here must outlive every use of them.
  explicit Stage(SceneBuilder build) {
    engine.registerScene(0, "stage", std::move(build));
    engine.loadSceneNow(0);
  }
  Scene& scene() { return *engine.scene(); }
};

// Directed edges keyed by welded (rounded) end positions.
using Key = std::tuple<long, long, long>;
// Rounds to a grid of 0.0001 units, so corners stored several times with different normals or uvs
// count as one point. For example x = 0.50001 gives lround(5000.1) = 5000, the same key as 0.5.
Key weld(Vec3 p) {
  return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

struct Solid {
  bool closed = true;  // every edge has exactly one partner running the other way
  double volume = 0;   // positive when the faces point outwards
  bool normalsAgree = true;
};

// Each triangle and the origin span a tetrahedron of signed volume dot(p0, cross(p1, p2)) / 6; the
// corners (1,0,0), (0,1,0), (0,0,1) give 1/6. Over a closed surface the parts outside the solid
// cancel, so the sum is its volume wherever the origin lies. For an open mesh the volume means
// little.
Solid inspect(const Mesh& m) {
  Solid s;
  std::map<std::pair<Key, Key>, int> edges;
  // Testing t + 2 rather than subtracting from the unsigned size keeps an empty index list from
  // wrapping round.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vec3 p[3] = {m.positions[m.indices[t]], m.positions[m.indices[t + 1]],
                       m.positions[m.indices[t + 2]]};
    s.volume += glm::dot(p[0], glm::cross(p[1], p[2])) / 6.0;
    const Vec3 face = glm::normalize(glm::cross(p[1] - p[0], p[2] - p[0]));
    for (int k = 0; k < 3; ++k) {
      // The modulo closes the loop: k = 2 records the edge from corner 2 back to corner 0.
      edges[{weld(p[k]), weld(p[(k + 1) % 3])}]++;
      if (glm::dot(face, m.normals[m.indices[t + k]]) <= 0) s.normalsAgree = false;
    }
  }
  // A missing reverse edge means a hole. A count of 2 means two triangles run along the edge in
  // the same direction, so one of them is wound the wrong way.
  for (const auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) s.closed = false;
  }
  return s;
}

}  // namespace

TEST(Material, SharedColourReachesEveryWearerButInstancesStayApart) {
  auto paint = makeMaterial("paint", Color(1, 0, 0, 1));
  MeshRenderer* pa = nullptr;
  MeshRenderer* pb = nullptr;
  Stage stage([&](Scene& s) {
    pa = &s.createObject("a").addComponent<MeshRenderer>(Mesh::box(), paint);
    pb = &s.createObject("b").addComponent<MeshRenderer>(Mesh::box(), paint);
  });
  MeshRenderer& a = *pa;
  MeshRenderer& b = *pb;

  // Changed after both renderers took the material, so this shows they hold the same object and
  // not a copy.
  paint->color = Color(0, 0, 1, 1);
  EXPECT_EQ(a.sharedMaterial()->color, Color(0, 0, 1, 1));
  EXPECT_EQ(b.sharedMaterial()->color, Color(0, 0, 1, 1));

  // The instance starts as a copy of what the renderer wore and then lives on its own.
  Material& own = a.material();
  EXPECT_EQ(own.color, Color(0, 0, 1, 1));
  own.emission = Color(4, 4, 1, 1);
  paint->color = Color(0, 1, 0, 1);
  // Compares addresses: a second call must hand back the existing instance, not copy the now green
  // paint.
  EXPECT_EQ(&a.material(), &own);
  EXPECT_TRUE(a.wearsInstance());
  EXPECT_EQ(a.sharedMaterial().get(), &own);
  EXPECT_EQ(own.color, Color(0, 0, 1, 1));
  EXPECT_EQ(paint->emission, Color(0, 0, 0, 0));
  EXPECT_EQ(b.sharedMaterial(), paint);
  EXPECT_FALSE(b.wearsInstance());

  // Swapping the worn material and asking for an instance again copies the new one, as a
  // flashing lamp does every frame; stale settings of the old instance must not leak through.
  auto lit = makeMaterial("lit", Color(1, 1, 0, 1));
  a.setSharedMaterial(lit);
  EXPECT_FALSE(a.wearsInstance());
  Material& again = a.material();
  EXPECT_EQ(again.color, Color(1, 1, 0, 1));
  // The old instance had emission (4, 4, 1, 1), so zero here proves that the new one was copied
  // from the lit material.
  EXPECT_EQ(again.emission, Color(0, 0, 0, 0));
  again.emission = Color(1, 1, 1, 1);
  EXPECT_EQ(lit->emission, Color(0, 0, 0, 0));
}

TEST(Material, MaterialOnABareRendererIsAPlainWhiteInstance) {
  MeshRenderer* pr = nullptr;
  Stage stage([&](Scene& s) { pr = &s.createObject("a").addComponent<MeshRenderer>(); });
  MeshRenderer& r = *pr;
  // Must be read before material() is called, because that call is what gives the renderer an
  // instance.
  EXPECT_EQ(r.sharedMaterial(), nullptr);
  EXPECT_EQ(r.material().color, Color(1, 1, 1, 1));
  EXPECT_TRUE(r.wearsInstance());
}

// Under Auto any alpha below 1 counts as transparent, so 180/255, about 0.71, does. Opaque and
// Transparent ignore alpha, which the cases show with 0.3 and 1.0.
TEST(Material, TransparencyFollowsAlphaUnlessForced) {
  struct Case {
    Blend blend;
    float alpha;
    bool transparent;
  };
  const Case cases[] = {
      {Blend::Auto, 1.0f, false},   {Blend::Auto, 180 / 255.0f, true}, {Blend::Auto, 0.0f, true},
      {Blend::Opaque, 0.3f, false}, {Blend::Transparent, 1.0f, true},
  };
  for (const Case& c : cases) {
    Material m;
    m.blend = c.blend;
    m.color.w = c.alpha;
    EXPECT_EQ(m.transparent(), c.transparent) << int(c.blend) << " alpha " << c.alpha;
  }
}

TEST(Mesh, BuiltSolidsAreClosedFaceOutwardsAndHaveTheirSize) {
  constexpr double pi = 3.14159265358979;
  struct Case {
    const char* what;
    std::shared_ptr<Mesh> mesh;
    double volumeLo, volumeHi;
    Vec3 lo, hi;
  };
  const double hex = 3 * std::sqrt(3.0) / 2;  // area of a unit-radius hexagon
  // Flat-sided shapes have exact volumes: the hexagon's area of about 2.598 times height 2 gives
  // 5.196. Round ones are built from flat faces inside the true surface, so the ideal volume is
  // their upper limit and the lower one leaves room for the facets: 3.77 to 4.19 for the fine
  // sphere.
  const Case cases[] = {
      {"box", Mesh::box({1, 2, 3}), 6, 6, {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}},
      {"hexagonal cylinder", Mesh::cylinder(1, 2, 6), hex * 2, hex * 2, {-1, -1, -1}, {1, 1, 1}},
      {"triangular cylinder",
       Mesh::cylinder(1, 1, 3),
       1.29,
       1.31,
       {-0.5f, -0.5f, -1},
       {1, 0.5f, 1}},
      {"sphere", Mesh::sphere(1, 24, 12), 0.9 * 4 / 3 * pi, 4 / 3.0 * pi, {-1, -1, -1}, {1, 1, 1}},
      {"coarse sphere", Mesh::sphere(1, 3, 2), 0.1, 4 / 3.0 * pi, {-1, -1, -1}, {1, 1, 1}},
      // Tyre minus the two hub recesses.
      {"wheel",
       Mesh::wheel(0.5f, 0.3f, 32),
       0.8 * (pi * 0.25 * 0.3 - 2 * pi * 0.09 * 0.06),
       pi * 0.25 * 0.3 - 2 * pi * 0.09 * 0.06,
       {-0.15f, -0.5f, -0.5f},
       {0.15f, 0.5f, 0.5f}},
      // Six boxes whose sizes scale with the height.
      {"person",
       Mesh::person(1.8f),
       0.0290 * 5.832,
       0.0291 * 5.832,
       {-0.37f, 0, -0.13f},
       {0.37f, 1.8f, 0.13f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mesh& m = *c.mesh;
    // An empty mesh has no edges to fault, so inspect would report it as closed.
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    // Indices are checked before inspect uses them to read positions and normals unguarded.
    for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
    for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
    const Solid s = inspect(m);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(s.normalsAgree);
    // The 0.1 % slack absorbs float rounding where both limits are equal; the box may measure
    // 5.994 to 6.006.
    EXPECT_GE(s.volume, c.volumeLo * 0.999);
    EXPECT_LE(s.volume, c.volumeHi * 1.001);
    // Bounds are checked loosely where the shape is round and sampled.
    for (int k = 0; k < 3; ++k) {
      // One-sided: the mesh must fit inside the expected box but may be smaller, as a coarse
      // sphere is.
      EXPECT_GE(m.boundsMin()[k], c.lo[k] - 1e-3f) << k;
      EXPECT_LE(m.boundsMax()[k], c.hi[k] + 1e-3f) << k;
    }
  }
  EXPECT_FLOAT_EQ(Mesh::person(1.8f)->boundsMin().y, 0.0f);  // stands on its origin
  EXPECT_FLOAT_EQ(Mesh::person(1.8f)->boundsMax().y, 1.8f);
}

TEST(Mesh, PlaneFacesUp) {
  const auto plane = Mesh::plane(4, 2);
  const Mesh& m = *plane;
  const Solid s = inspect(m);
  // A flat sheet's outer edges have no partner, so it must not count as closed.
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(s.normalsAgree);
  for (const Vec3& n : m.normals) EXPECT_EQ(n, Vec3(0, 1, 0));
  EXPECT_EQ(m.boundsMax(), Vec3(2, 0, 1));
}

TEST(Camera, ProjectsWithXRightYUpZForward) {
  Camera* pc = nullptr;
  Stage stage([&](Scene& s) {
    auto& o = s.createObject("camera");
    o.transform().setEulerAngles({0, 90, 0});  // turned right: looks along +x, its right is -z
    pc = &o.addComponent<Camera>();
  });
  const Camera& cam = *pc;
  const Mat4 vp = cam.projection(16.0f / 9.0f) * cam.view();
  // Returns w beside the divided position, because the division hides whether a point lies in
  // front of the camera or behind it.
  auto ndc = [&](Vec3 p) {
    const Vec4 c = vp * Vec4(p, 1);
    return std::pair(Vec3(c) / c.w, c.w);
  };
  auto [ahead, wAhead] = ndc({10, 0, 0});
  EXPECT_NEAR(ahead.x, 0, 1e-5f);
  EXPECT_NEAR(ahead.y, 0, 1e-5f);
  EXPECT_GT(wAhead, 0);
  EXPECT_GT(ahead.z, -1);
  EXPECT_LT(ahead.z, 1);
  EXPECT_GT(ndc({10, 0, -3}).first.x, 0.1f);    // to the camera's right
  EXPECT_GT(ndc({10, 3, 0}).first.y, 0.1f);     // above
  EXPECT_GT(ndc({20, 0, 0}).first.z, ahead.z);  // farther is deeper
  EXPECT_LT(ndc({-10, 0, 0}).second, 0);        // behind
  // Near and far planes land on the ends of the depth range.
  EXPECT_NEAR(ndc({cam.nearClip, 0, 0}).first.z, -1, 1e-4f);
  EXPECT_NEAR(ndc({cam.farClip, 0, 0}).first.z, 1, 1e-4f);
}

TEST(LineRenderer, PointCountGrowsWithOriginPointsAndShrinksFromTheEnd) {
  LineRenderer* pl = nullptr;
  Stage stage([&](Scene& s) { pl = &s.createObject("line").addComponent<LineRenderer>(); });
  LineRenderer& line = *pl;
  line.setPositionCount(2);
  line.setPosition(1, {1, 2, 3});
  line.setPositionCount(3);
  EXPECT_EQ(line.position(1), Vec3(1, 2, 3));
  // Growing from 2 to 3 keeps the point set earlier and puts the added one at the origin.
  EXPECT_EQ(line.position(2), Vec3(0));
  line.setPositionCount(1);
  EXPECT_EQ(line.positionCount(), 1);
  line.setPositionCount(-5);
  EXPECT_EQ(line.positionCount(), 0);
}

TEST(Environment, SunIsTheFirstActiveDirectionalLight) {
  Stage stage([](Scene& s) {
    s.createObject("lamp").addComponent<Light>().type = LightType::Point;
    auto& off = s.createObject("off");
    off.addComponent<Light>();
    off.setActive(false);
    // No type is set here, so the test also relies on a new Light being directional.
    s.createObject("sun").addComponent<Light>();
    s.createObject("moon").addComponent<Light>();
  });
  Scene& scene = stage.scene();
  auto& env = scene.system<Environment>();
  ASSERT_NE(env.sun(), nullptr);
  EXPECT_EQ(env.sun()->object().name(), "sun");
  // The choice follows the current state: an inactive object and a disabled component each take a
  // light out of the running.
  scene.find("sun")->setActive(false);
  EXPECT_EQ(env.sun()->object().name(), "moon");
  scene.find("moon")->getComponent<Light>()->setEnabled(false);
  EXPECT_EQ(env.sun(), nullptr);
}

TEST(Guides, ShapesAreKeptOnlyWhileEnabledWithTheColourOfTheirTime) {
  Stage stage([](Scene&) {});
  auto& g = stage.scene().system<Guides>();
  // Drawn while disabled, so it must be dropped and not turn up once guides are enabled.
  g.drawLine({0, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(g.shapes().empty());
  g.setEnabled(true);
  g.setColor({1, 0, 0, 1});
  g.drawLine({0, 0, 0}, {1, 0, 0});
  // Changing the colour must leave the line already recorded red.
  g.setColor({0, 1, 0, 1});
  g.drawWireSphere({1, 0, 0}, 0.3f);
  ASSERT_EQ(g.shapes().size(), 2u);
  EXPECT_EQ(g.shapes()[0].color, Color(1, 0, 0, 1));
  EXPECT_EQ(g.shapes()[1].kind, GuideShape::Kind::WireSphere);
  EXPECT_EQ(g.shapes()[1].color, Color(0, 1, 0, 1));
  EXPECT_FLOAT_EQ(g.shapes()[1].radius, 0.3f);
  g.setEnabled(false);
  EXPECT_TRUE(g.shapes().empty());
}
