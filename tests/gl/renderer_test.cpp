// Pixel tests of the GL renderer on an off-screen EGL surface (llvmpipe). They compare regions
// and relations (brighter, redder, differs) rather than exact bytes, so a Mesa update does not
// break them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "support/pixels.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/gl/gl.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

using namespace engine;

namespace {

constexpr int kW = 160;
constexpr int kH = 120;

// One off-screen window for the whole program: opening EGL per test is slow.
Window& window() {
  static std::unique_ptr<Window> w = [] {
    WindowSettings ws;
    ws.width = kW;
    ws.height = kH;
    ws.offscreen = true;
    return Window::open(ws);
  }();
  if (!w) {
    ADD_FAILURE() << "no off-screen window";
    std::abort();
  }
  return *w;
}

Renderer& renderer(bool guides = false) {
  window();
  static std::unique_ptr<Renderer> plain, withGuides;
  auto& r = guides ? withGuides : plain;
  if (!r) {
    RendererSettings s;
    s.guides = guides;
    r = Renderer::create(s);
  }
  return *r;
}

// A scene of a camera 6 m in front of the origin looking at it, a sun from behind the camera
// and whatever `extra` adds; rendered once after one frame.
struct Shot {
  Engine engine;
  Bitmap image;

  explicit Shot(const std::function<void(Scene&)>& extra, bool guides = false) {
    engine.registerScene(0, "shot", [&](Scene& s) {
      auto& cam = s.createObject("camera");
      cam.transform().setPosition({0, 1, -6});
      cam.transform().lookAt({0, 0, 0});
      cam.addComponent<Camera>();
      auto& sun = s.createObject("sun");
      sun.transform().setEulerAngles({40, 20, 0});  // down and forward, past the camera
      sun.addComponent<Light>().intensity = 0.8f;
      extra(s);
    });
    engine.loadSceneNow(0);
    engine.frame(0.02f);
    render(guides);
  }
  void render(bool guides = false) {
    renderer(guides).render(*engine.scene(), kW, kH);
    image = renderer(guides).readPixels(kW, kH);
  }
  Color at(int x, int y) const { return image.pixel(x, y); }
  Color centre() const { return at(kW / 2, kH / 2); }
};

using test_pixels::luminance;
using test_pixels::meanLuminance;

int differingPixels(const Bitmap& a, const Bitmap& b) {
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2])
      ++n;
  return n;
}

MeshRenderer& addBox(Scene& s, const char* name, Vec3 at, Vec3 size, std::shared_ptr<Material> m) {
  auto& o = s.createObject(name);
  o.transform().setPosition(at);
  return o.addComponent<MeshRenderer>(Mesh::box(size), std::move(m));
}

// A box bound wholly to joint 0, worn by a skinned renderer in its bind pose.
SkinnedMeshRenderer& addSkinnedBox(Scene& s, const char* name, Vec3 at, Vec3 size,
                                   std::shared_ptr<Material> m) {
  auto mesh = Mesh::box(size);
  mesh->joints.assign(mesh->positions.size(), glm::u8vec4(0));
  mesh->weights.assign(mesh->positions.size(), Vec4(1, 0, 0, 0));
  auto& o = s.createObject(name);
  o.transform().setPosition(at);
  auto& skin = o.addComponent<SkinnedMeshRenderer>();
  skin.parts.push_back({mesh, std::move(m)});
  skin.jointMatrices.assign(1, Mat4(1.0f));
  return skin;
}

}  // namespace

TEST(Renderer, LitBoxShowsItsColourInFrontOfTheSky) {
  Shot shot([](Scene& s) {
    addBox(s, "box", {0, 0, 0}, Vec3(2), makeMaterial("red", {0.8f, 0.1f, 0.1f, 1}));
  });
  const Color box = shot.centre();
  EXPECT_GT(box.x, 0.3f);
  EXPECT_GT(box.x, 3 * box.y);
  EXPECT_GT(box.x, 3 * box.z);
  const Color sky = shot.at(2, 2);  // top corner
  EXPECT_GT(sky.z, sky.x);
  EXPECT_GT(sky.z, 0.5f);
  EXPECT_EQ(renderer().stats().meshesDrawn, 1);
}

TEST(Renderer, SingleSidedPlaneShowsOnlyFromItsFront) {
  // Catches a winding or culling convention that does not match the camera's handedness.
  auto shoot = [](float cameraY) {
    Shot shot([cameraY](Scene& s) {
      s.find("camera")->transform().setPosition({0, cameraY, -0.5f});
      s.find("camera")->transform().lookAt({0, 0, 0});
      auto& o = s.createObject("ground");
      auto m = makeMaterial("green", {0.1f, 0.8f, 0.1f, 1});
      m->lit = false;
      o.addComponent<MeshRenderer>(Mesh::plane(4, 4), m);
    });
    return shot.centre();
  };
  const Color above = shoot(3), below = shoot(-3);
  EXPECT_GT(above.y, 0.7f);
  EXPECT_LT(above.x, 0.2f);
  EXPECT_LT(below.y, 0.7f);  // the sky's ground colour, not the plane
}

TEST(Renderer, DayNightAndRainLookDistinct) {
  // The drive scene's three looks, set up the way its setup code does it.
  auto look = [](bool night, bool rain) {
    return Shot([night, rain](Scene& s) {
             addBox(s, "house", {0, 0, 0}, Vec3(2), makeMaterial("wall", {0.8f, 0.8f, 0.75f, 1}));
             auto& env = s.system<Environment>();
             Light& sun = *s.find("sun")->getComponent<Light>();
             if (night) {
               env.sky = makeMaterial("night", {0.02f, 0.03f, 0.08f, 1});
               env.sky->horizon = {0.08f, 0.09f, 0.15f, 1};
               env.ambientSky = {155 / 255.0f, 195 / 255.0f, 1.0f, 0};
               env.ambientEquator = {171 / 255.0f, 173 / 255.0f, 180 / 255.0f, 0};
               env.ambientGround = {0.05f, 0.05f, 0.06f, 1};
               sun.intensity = 0;
               // At night the ambient colours are bright on paper; a dark scene comes from the sky.
               env.ambientSky *= 0.25f;
               env.ambientEquator *= 0.25f;
             } else if (rain) {
               env.sky = makeMaterial("rain", {0.42f, 0.44f, 0.47f, 1});
               env.sky->horizon = {0.6f, 0.61f, 0.63f, 1};
               sun.intensity = 0.2f;
             }
             if (rain) s.createObject("rain").addComponent<Rain>();
           })
        .image;
  };
  const Bitmap day = look(false, false), night = look(true, false), rain = look(false, true),
               nightRain = look(true, true);
  EXPECT_LT(meanLuminance(night), 0.5f * meanLuminance(day));
  EXPECT_LT(meanLuminance(rain), meanLuminance(day));
  const Color daySky = day.pixel(2, 2), rainSky = rain.pixel(2, 2);
  EXPECT_GT(daySky.z - daySky.x, 0.2f);               // blue by day
  EXPECT_LT(std::abs(rainSky.z - rainSky.x), 0.12f);  // grey in the rain
  // Rain streaks change pixels all over, even at night.
  EXPECT_GT(differingPixels(night, nightRain), kW * kH / 50);
}

TEST(Renderer, GlassTintsWhatIsBehindAndNearerGlassWins) {
  auto white = makeMaterial("white", {1, 1, 1, 1});
  white->lit = false;
  Shot clear([&](Scene& s) { addBox(s, "wall", {0, 0, 2}, {6, 6, 0.1f}, white); });
  // Windscreen tints: black glass at alpha 180, the rain tint white at 80.
  Shot tinted([&](Scene& s) {
    addBox(s, "wall", {0, 0, 2}, {6, 6, 0.1f}, white);
    addBox(s, "glass", {0, 0, 0}, {3, 3, 0.05f}, makeMaterial("Discam", {0, 0, 0, 180 / 255.0f}));
  });
  EXPECT_GT(clear.centre().x, 0.95f);
  EXPECT_NEAR(tinted.centre().x, 1 - 180 / 255.0f, 0.04f);

  // Two panes: red near, blue far, both half transparent; drawn far first, red must dominate.
  // The blue one is made first so that creation order alone would get it wrong.
  for (bool farFirstInScene : {true, false}) {
    Shot panes([&](Scene& s) {
      addBox(s, "wall", {0, 0, 2}, {6, 6, 0.1f}, white);
      auto red = makeMaterial("red glass", {1, 0, 0, 0.6f});
      auto blue = makeMaterial("blue glass", {0, 0, 1, 0.6f});
      red->lit = blue->lit = false;
      if (farFirstInScene) addBox(s, "far", {0, 0, 1}, {3, 3, 0.05f}, blue);
      addBox(s, "near", {0, 0, -1}, {3, 3, 0.05f}, red);
      if (!farFirstInScene) addBox(s, "far", {0, 0, 1}, {3, 3, 0.05f}, blue);
    });
    const Color c = panes.centre();
    EXPECT_GT(c.x, c.z + 0.2f) << (farFirstInScene ? "far made first" : "near made first");
    EXPECT_EQ(renderer().stats().transparentDrawn, 2);
  }
}

TEST(Renderer, InstanceEmissionGlowsOnlyOnItsOwnLamp) {
  // An indicator: a dark lamp material whose lit instance glows; its twin stays dark.
  MeshRenderer* left = nullptr;
  Shot shot([&](Scene& s) {
    auto lamp = makeMaterial("lrsignalOn", {0.1f, 0.05f, 0, 1});
    left = &addBox(s, "left", {-1.5f, 0, 0}, Vec3(1.2f), lamp);
    addBox(s, "right", {1.5f, 0, 0}, Vec3(1.2f), lamp);
  });
  const Color leftBefore = shot.at(kW / 2 - 26, kH / 2 + 5);
  const Color rightBefore = shot.at(kW / 2 + 26, kH / 2 + 5);
  left->material().emission = {0.9f, 0.6f, 0.1f, 1};
  shot.render();
  const Color leftAfter = shot.at(kW / 2 - 26, kH / 2 + 5);
  const Color rightAfter = shot.at(kW / 2 + 26, kH / 2 + 5);
  EXPECT_GT(leftAfter.x, leftBefore.x + 0.5f);
  EXPECT_EQ(rightAfter, rightBefore);
}

TEST(Renderer, SharedMeshesDrawLikeSeparateOnes) {
  // The same boxes drawn with a mesh each, and sharing one mesh so that each material's boxes
  // become one instanced draw: every box must still stand, turn and stretch by its own transform.
  auto boxes = [](bool share) {
    return [share](Scene& s) {
      auto mesh = Mesh::box(Vec3(0.8f));
      auto paint = makeMaterial("paint", {0.7f, 0.6f, 0.3f, 1});
      auto red = makeMaterial("red", {0.8f, 0.1f, 0.1f, 1});
      const struct {
        Vec3 at, euler, scale;
        bool red;
      } placed[] = {
          {{-2.5f, 0, 0}, {0, 0, 0}, {1, 1, 1}, false},
          {{-1, 0.5f, 1}, {0, 45, 0}, {1, 1, 1}, true},
          {{0.5f, -0.5f, 0}, {30, 0, 20}, {1, 2, 0.5f}, false},
          {{2, 0, -1}, {0, -30, 0}, {1.5f, 0.5f, 1}, true},
          {{2.5f, 1.2f, 2}, {10, 10, 10}, {1, 1, 1}, false},
      };
      SceneObject* parent = nullptr;
      for (const auto& p : placed) {
        auto& o = s.createObject("box", parent);
        o.transform().setLocalPosition(p.at);
        o.transform().setLocalEulerAngles(p.euler);
        o.transform().setLocalScale(p.scale);
        o.addComponent<MeshRenderer>(share ? mesh : Mesh::box(Vec3(0.8f)), p.red ? red : paint);
        if (!parent) parent = &o;  // the rest hang under the first, as a bus's parts do
      }
      s.find("box")->transform().setEulerAngles({0, 15, 0});
    };
  };
  const Shot apart(boxes(false));
  EXPECT_EQ(renderer().stats().drawCalls, 5);
  const Shot shared(boxes(true));
  EXPECT_EQ(renderer().stats().drawCalls, 2);
  EXPECT_EQ(renderer().stats().meshesDrawn, 5);
  EXPECT_EQ(differingPixels(apart.image, shared.image), 0);
}

// Small meshes go to the driver with 16-bit indices, big ones with 32-bit: a box whose corners
// sit past the 65,536th vertex must draw exactly like the plain box.
TEST(Renderer, MeshesPastSixteenBitIndicesDrawLikeSmallOnes) {
  auto box = [](bool big) {
    return [big](Scene& s) {
      auto mesh = Mesh::box(Vec3(1.5f));
      if (big) {
        const size_t skip = 65536;
        auto far = std::make_shared<Mesh>(*mesh);
        far->positions.assign(skip, Vec3(0));
        far->normals.assign(skip, Vec3(0, 1, 0));
        far->uvs.assign(skip, Vec2(0));
        far->positions.insert(far->positions.end(), mesh->positions.begin(), mesh->positions.end());
        far->normals.insert(far->normals.end(), mesh->normals.begin(), mesh->normals.end());
        far->uvs.insert(far->uvs.end(), mesh->uvs.begin(), mesh->uvs.end());
        for (uint32_t& i : far->indices) i += static_cast<uint32_t>(skip);
        mesh = far;
      }
      auto& o = s.createObject("box");
      o.transform().setEulerAngles({0, 30, 0});
      o.addComponent<MeshRenderer>(mesh, makeMaterial("paint", {0.7f, 0.6f, 0.3f, 1}));
    };
  };
  const Shot small(box(false)), big(box(true));
  EXPECT_GT(differingPixels(small.image, Shot([](Scene&) {}).image), 500);
  EXPECT_EQ(differingPixels(small.image, big.image), 0);
}

// The one renderer that will ever draw a scene hands a draw-only mesh's arrays over to the
// driver and draws it on as before; an unmarked mesh, and any renderer without the setting (which
// may share the scene with others), keep theirs.
TEST(Renderer, OnlyTheSoleRendererEmptiesDrawOnlyMeshesAndDrawsThemOn) {
  std::shared_ptr<Mesh> scenery, other;
  Shot shot([&](Scene& s) {
    scenery = addBox(s, "scenery", {-1.2f, 0, 0}, Vec3(1.5f), makeMaterial("red", {0.8f, 0.1f, 0.1f, 1})).mesh();
    scenery->drawOnly = true;
    other = addBox(s, "other", {1.2f, 0, 0}, Vec3(1.5f), makeMaterial("blue", {0.1f, 0.1f, 0.8f, 1})).mesh();
  });
  EXPECT_FALSE(scenery->positions.empty()) << "the shared test renderer must not drop it";
  RendererSettings sole;
  sole.dropUploadedMeshes = true;
  auto r = Renderer::create(sole);
  ASSERT_NE(r, nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    r->render(*shot.engine.scene(), kW, kH);
    EXPECT_EQ(differingPixels(r->readPixels(kW, kH), shot.image), 0);
    EXPECT_EQ(r->stats().meshesDrawn, 2);
    EXPECT_TRUE(scenery->positions.empty() && scenery->normals.empty() && scenery->uvs.empty() &&
                scenery->indices.empty());
    EXPECT_EQ(other->positions.size(), Mesh::box()->positions.size());
  }
}

// A renderer finds its upload of a mesh through the mesh itself: a copy of a drawn mesh must get
// an upload of its own, and a second renderer drawing the same meshes one of its own too.
TEST(Renderer, CopiedMeshesAndSecondRenderersDrawFromUploadsOfTheirOwn) {
  auto paint = makeMaterial("paint", {0.7f, 0.6f, 0.3f, 1});
  MeshRenderer *first = nullptr, *second = nullptr;
  Shot shot([&](Scene& s) {
    first = &addBox(s, "first", {-1.2f, 0, 0}, Vec3(1), paint);
    second = &addBox(s, "second", {1.2f, 0, 0}, Vec3(1), paint);
  });
  auto tall = std::make_shared<Mesh>(*first->mesh());
  for (Vec3& p : tall->positions) p.y *= 3;
  second->setMesh(tall);
  shot.render();
  const Shot expected([&](Scene& s) {
    addBox(s, "first", {-1.2f, 0, 0}, Vec3(1), paint);
    addBox(s, "second", {1.2f, 0, 0}, Vec3(1, 3, 1), paint);
  });
  EXPECT_EQ(differingPixels(shot.image, expected.image), 0);
  auto other = Renderer::create();
  ASSERT_NE(other, nullptr);
  other->render(*shot.engine.scene(), kW, kH);
  EXPECT_EQ(differingPixels(other->readPixels(kW, kH), expected.image), 0);
  shot.render();
  EXPECT_EQ(differingPixels(shot.image, expected.image), 0);
}

TEST(Renderer, MeshesReachingIntoViewDrawAndOthersAreSkipped) {
  auto white = makeMaterial("white", {1, 1, 1, 1});
  white->lit = false;
  const Shot shot([&](Scene& s) {
    // A beam whose centre lies far out to the left, beyond the view, and whose end crosses it.
    addBox(s, "beam", {-20, 0, 0}, {40.4f, 0.3f, 0.3f}, white);
    addBox(s, "behind", {0, 1, -12}, Vec3(1), white);
    addBox(s, "aside", {40, 0, 0}, Vec3(1), white);
    addBox(s, "beyondFar", {0, 0, 2000}, Vec3(10), white);
  });
  EXPECT_GT(shot.centre().x, 0.95f);
  EXPECT_EQ(renderer().stats().meshesDrawn, 1);
}

// What would cover less than about a pixel is not drawn; the same thing nearer, or something
// bigger as far away, is. The picture is 120 pixels high with a 60 degree view: at 100 m a
// pixel spans about 1.6 m.
TEST(Renderer, MeshesSmallerThanAPixelAreSkipped) {
  auto white = makeMaterial("white", {1, 1, 1, 1});
  const struct {
    Vec3 at;
    float size;
    int drawn;
  } cases[] = {{{0, 0, 100}, 0.5f, 0}, {{0, 0, 100}, 4.0f, 1}, {{0, 0, 10}, 0.5f, 1}};
  for (const auto& c : cases) {
    const Shot shot([&](Scene& s) { addBox(s, "box", c.at, Vec3(c.size), white); });
    EXPECT_EQ(renderer().stats().meshesDrawn, c.drawn) << c.size << " m at " << c.at.z << " m";
  }
}

TEST(Renderer, PointLightsLightWhatTheirRangeReaches) {
  // A red lamp of 2 m range in front of the left box; the right box is out of its reach.
  auto scene = [](bool lamp, bool bar) {
    return [lamp, bar](Scene& s) {
      s.find("sun")->getComponent<Light>()->intensity = 0.1f;
      auto grey = makeMaterial("grey", {0.6f, 0.6f, 0.6f, 1});
      if (bar) {
        // Reaches from beside the lamp to 9 m behind it: its centre is far out of range.
        addBox(s, "bar", {-1.5f, -0.4f, 4}, {0.6f, 0.3f, 9}, grey);
      } else {
        addBox(s, "near", {-1.5f, 0, 0}, Vec3(1.2f), grey);
        addBox(s, "far", {1.5f, 0, 0}, Vec3(1.2f), grey);
      }
      if (!lamp) return;
      auto& o = s.createObject("lamp");
      o.transform().setPosition({-1.5f, 0, -1.5f});
      Light& l = o.addComponent<Light>();
      l.type = LightType::Point;
      l.range = 2;
      l.color = {1, 0, 0, 1};
      l.intensity = 2;
    };
  };
  const Shot dark(scene(false, false)), lit(scene(true, false));
  const Vec2 near(kW / 2 - 26, kH / 2 + 5), far(kW / 2 + 26, kH / 2 + 5);
  EXPECT_GT(lit.at(near.x, near.y).x, dark.at(near.x, near.y).x + 0.2f);
  EXPECT_EQ(lit.at(far.x, far.y), dark.at(far.x, far.y));
  EXPECT_GT(differingPixels(Shot(scene(false, true)).image, Shot(scene(true, true)).image), 30);
}

TEST(Renderer, LinesWorldTextAndGuidesReachThePicture) {
  struct Route : Behaviour, GuideSource {
    void drawGuides(Guides& g) override {
      g.setColor({1, 0, 0, 1});
      g.drawLine({-3, 0, 0}, {3, 0, 0});
      g.drawWireSphere({0, 0, 0}, 0.3f);
    }
  };
  auto empty = [](Scene&) {};
  const Bitmap bare = Shot(empty).image;

  const Shot line([](Scene& s) {
    auto& l = s.createObject("line").addComponent<LineRenderer>();
    l.setPositionCount(2);
    l.setPosition(0, {-3, 0, 0});
    l.setPosition(1, {3, 0, 0});
    l.width = 0.3f;
    l.color = {1, 1, 0, 1};
  });
  const Color mid = line.centre();
  EXPECT_GT(mid.x, 0.9f);
  EXPECT_GT(mid.y, 0.9f);
  EXPECT_LT(mid.z, 0.2f);

  const Shot sign([](Scene& s) {
    auto& t = s.createObject("sign").addComponent<WorldText>();
    t.text = "Hat 34 Şişli";
    t.size = 0.8f;
  });
  EXPECT_GT(differingPixels(bare, sign.image), 50);

  // Guides only with the switch on.
  const Shot off([](Scene& s) { s.createObject("route").addComponent<Route>(); });
  EXPECT_EQ(differingPixels(bare, off.image), 0);
  const Shot on([](Scene& s) { s.createObject("route").addComponent<Route>(); }, true);
  EXPECT_GT(differingPixels(bare, on.image), 50);
}

// Drawn at half resolution the world looks the same, only softer; the interface stays sharp.
TEST(Renderer, AReducedSceneScaleStretchesTheWorldAndKeepsTheInterfaceSharp) {
  Shot shot([](Scene& s) {
    addBox(s, "box", {0, 0, 0}, Vec3(2), makeMaterial("red", {0.8f, 0.1f, 0.1f, 1}));
    auto& canvas = s.createObject("ui");
    canvas.addComponent<Canvas>();
    auto& panel = s.createObject("panel", &canvas);
    panel.addComponent<UiRect>(Layout::at({0, 0}, {10, 10}, {101, 101}));
    ImageSettings green;
    green.tint = {0, 1, 0, 1};
    panel.addComponent<Image>(green);
  });
  RendererSettings half;
  half.sceneScale = 0.5f;
  auto soft = Renderer::create(half);
  ASSERT_NE(soft, nullptr);
  soft->render(*shot.engine.scene(), kW, kH);
  const Bitmap image = soft->readPixels(kW, kH);
  const Color full = shot.centre(), reduced = image.pixel(kW / 2, kH / 2);
  EXPECT_NEAR(reduced.x, full.x, 0.02f);
  EXPECT_NEAR(reduced.y, full.y, 0.02f);
  EXPECT_NEAR(meanLuminance(image), meanLuminance(shot.image), 0.02f);
  EXPECT_GT(differingPixels(image, shot.image), 0);
  // The panel's edge is as hard as at full resolution: the interface is not stretched.
  const float scale = std::min(kW / 1280.0f, kH / 720.0f);
  const int edge = static_cast<int>((10 + 101) * scale);
  EXPECT_NEAR(image.pixel(edge - 2, 20).y, shot.at(edge - 2, 20).y, 0.02f);
  EXPECT_NEAR(image.pixel(edge + 2, 20).y, shot.at(edge + 2, 20).y, 0.02f);
}

// Rain keeps out of its shelter (the bus's body): none falls inside, all of it outside.
TEST(Renderer, RainFallsOutsideItsShelter) {
  auto scene = [](float shelter) {
    return [shelter](Scene& s) {
      addBox(s, "ground", {0, -1, 0}, {40, 0.1f, 40}, makeMaterial("g", {0.3f, 0.3f, 0.3f, 1}));
      auto& roof = s.createObject("roof");
      roof.transform().setPosition({0, 1, -6});
      auto& rain = s.createObject("rain").addComponent<Rain>();
      if (shelter > 0) {
        rain.shelter = &roof.transform();
        rain.shelterSize = Vec3(shelter);
      }
    };
  };
  const Shot dry([](Scene& s) {
    addBox(s, "ground", {0, -1, 0}, {40, 0.1f, 40}, makeMaterial("g", {0.3f, 0.3f, 0.3f, 1}));
  });
  const Shot open(scene(0)), cab(scene(6)), everywhere(scene(200));
  EXPECT_EQ(differingPixels(dry.image, everywhere.image), 0);
  EXPECT_GT(differingPixels(dry.image, cab.image), kW * kH / 200);  // still raining outside
  EXPECT_GT(differingPixels(open.image, cab.image), 0);              // but not in the cab
}

TEST(Text, AtlasHoldsTheLettersOfAllSixLanguages) {
  for (char32_t c : U"şŞğĞıİçÇöÖüÜäÄßñÑ¡¿éèêëàâîïôûùÿœŒæÆ€…“”–") {
    if (c == 0) continue;
    EXPECT_TRUE(renderer().hasGlyph(c)) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
  EXPECT_FALSE(renderer().hasGlyph(U'\u4E2D'));  // not a range the game needs
  // Icons come from the icon font the first time a text asks for them.
  EXPECT_TRUE(renderer().hasGlyph(U'\uE002'));
  EXPECT_GT(renderer().measureText("\uE002", 40).x, 20.0f);
  // Wider text measures wider; a second line doubles the height.
  const Vec2 one = renderer().measureText("Yolcu", 20),
             two = renderer().measureText("Yolcu\nBindi", 20);
  EXPECT_GT(one.x, 20);
  EXPECT_FLOAT_EQ(two.y, 2 * one.y);
  EXPECT_GT(renderer().measureText("İstanbul'a hoş geldiniz", 20).x, one.x);
}

TEST(Text, LabelDrawsTurkishLettersUnlikeTheirAsciiLookalikes) {
  auto label = [](const char* text) {
    return Shot([text](Scene& s) {
             auto& canvas = s.createObject("Canvas");
             canvas.addComponent<Canvas>(CanvasSettings{{kW, kH}, ScaleMode::Fit, 0});
             auto& o = s.createObject("Label", &canvas);
             o.addComponent<UiRect>(Layout::fill());
             LabelSettings ls;
             ls.text = text;
             ls.fontSize = 40;
             ls.color = {1, 1, 1, 1};
             o.addComponent<Label>(ls);
           })
        .image;
  };
  const Bitmap blank = label(""), ascii = label("sgiIS"), turkish = label("şğıİŞ");
  EXPECT_GT(differingPixels(blank, ascii), 100);
  EXPECT_GT(differingPixels(blank, turkish), 100);
  // Cedillas, breves, the missing dot and the added dot each change the glyphs.
  EXPECT_GT(differingPixels(ascii, turkish), 50);
  // A byte that is not UTF-8 shows a replacement mark rather than nothing.
  EXPECT_GT(differingPixels(blank, label("\xff")), 20);
}

TEST(Screenshot, PngRoundTripKeepsEveryPixel) {
  Shot shot([](Scene& s) {
    addBox(s, "box", {0, 0, 0}, Vec3(2), makeMaterial("paint", {0.09f, 0.35f, 0.68f, 1}));
  });
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("korvanta_shot_" + std::to_string(getpid()) + ".png"))
                               .string();
  ASSERT_TRUE(renderer().screenshot(path, kW, kH));
  const Bitmap back = readPng(path);
  std::filesystem::remove(path);
  ASSERT_EQ(back.width, kW);
  ASSERT_EQ(back.height, kH);
  EXPECT_EQ(back.rgba, shot.image.rgba);
}

TEST(Screenshot, FailuresNameTheFileAndReturnNothing) {
  LogCapture logs;
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string missing = dir + "/korvanta_no_such_picture.png";
  EXPECT_TRUE(readPng(missing).empty());
  EXPECT_TRUE(logs.contains(missing));

  const std::string garbage = dir + "/korvanta_not_a_png_" + std::to_string(getpid()) + ".png";
  {
    std::FILE* f = std::fopen(garbage.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a picture", f);
    std::fclose(f);
  }
  EXPECT_TRUE(readPng(garbage).empty());
  EXPECT_TRUE(logs.contains(garbage));
  std::filesystem::remove(garbage);

  Bitmap one{1, 1, {1, 2, 3, 255}};
  EXPECT_FALSE(writePng("/nonexistent-dir/shot.png", one));
  EXPECT_TRUE(logs.contains("/nonexistent-dir/shot.png"));
  EXPECT_FALSE(writePng(dir + "/korvanta_empty.png", Bitmap{}));
}

TEST(Window, RefusesBadSizesAndMissingDisplaysWithAMessage) {
  LogCapture logs;
  for (auto [w, h] : {std::pair{0, 720}, {1280, -1}, {20000, 10}}) {
    WindowSettings s;
    s.width = w;
    s.height = h;
    s.offscreen = true;
    EXPECT_EQ(Window::open(s), nullptr) << w << "x" << h;
  }
  EXPECT_TRUE(logs.contains("20000x10"));
}

TEST(Window, NoDisplayGivesAMessageAndNoWindow) {
  // In a fresh process: once SDL's video runs off-screen it stays that way for the program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(Window::open(WindowSettings{}) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "window: no display could be opened");
}

TEST(Interface, WidgetsDrawTheirStateFromTheirData) {
  Slider* slider = nullptr;
  SteeringWheel* wheel = nullptr;
  Joystick* stick = nullptr;
  Button* button = nullptr;
  Shot shot([&](Scene& s) {
    auto& canvas = s.createObject("Canvas");
    canvas.addComponent<Canvas>(CanvasSettings{{kW, kH}, ScaleMode::Fit, 0});
    auto add = [&](const char* name, Layout layout) -> SceneObject& {
      auto& o = s.createObject(name, &canvas);
      o.addComponent<UiRect>(layout);
      return o;
    };
    ButtonSettings bs;
    bs.normal = {0.2f, 0.8f, 0.2f, 1};
    bs.pressed = {0.8f, 0.2f, 0.2f, 1};
    bs.disabled = {0.3f, 0.3f, 0.3f, 1};
    button = &add("Gaz", Layout::at({0, 0}, {4, 4}, {30, 30})).addComponent<Button>(bs);
    SliderSettings ss;
    ss.background = {0, 0, 0, 1};
    ss.fill = {1, 1, 1, 1};
    ss.value = 0.5f;
    slider = &add("Ses", Layout::at({0, 1}, {4, -4}, {100, 10})).addComponent<Slider>(ss);
    wheel =
        &add("Direksiyon", Layout::at({1, 1}, {-4, -4}, {60, 60})).addComponent<SteeringWheel>();
    stick = &add("Joystick", Layout::at({1, 0}, {-4, 4}, {40, 40})).addComponent<Joystick>();
  });
  UiSystem& ui = shot.engine.scene()->system<UiSystem>();
  const Bitmap before = shot.image;
  // Slider of 100 px from x=4 at the bottom: filled to 54, black beyond.
  EXPECT_GT(shot.at(30, kH - 9).x, 0.9f);
  EXPECT_LT(shot.at(80, kH - 9).x, 0.1f);
  EXPECT_GT(shot.at(19, 19).y, 0.7f);  // the button's normal green

  ASSERT_TRUE(ui.press("Canvas/Gaz"));
  shot.render();
  EXPECT_GT(shot.at(19, 19).x, 0.7f);  // pressed red
  ASSERT_TRUE(ui.release("Canvas/Gaz"));
  button->setInteractable(false);
  shot.render();
  EXPECT_NEAR(shot.at(19, 19).x, 0.3f, 0.02f);  // disabled grey

  slider->setValue(0.9f);
  wheel->setAngle(90);
  stick->setValue({1, 0});
  shot.render();
  EXPECT_GT(shot.at(80, kH - 9).x, 0.9f);
  // The wheel (bottom right) and the joystick knob (top right) moved.
  auto changedIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += before.pixel(x, y) != shot.at(x, y);
    return n;
  };
  EXPECT_GT(changedIn(kW - 64, kH - 64, kW - 4, kH - 4), 20);
  EXPECT_GT(changedIn(kW - 44, 4, kW - 4, 44), 20);
}

// A camera that draws into a picture: an interface image shows what it sees, the right way up,
// and the scene's main view is not taken from it.
TEST(Pictures, ACameraDrawsIntoAPictureThatImagesShowUpright) {
  Engine engine;
  Camera* shot = nullptr;
  engine.registerScene(0, "pictures", [&](Scene& s) {
    // A red box in the upper half of the picture camera's view, a green one below.
    auto& camObj = s.createObject("picture camera");
    camObj.transform().setPosition({0, 0, -6});
    shot = &camObj.addComponent<Camera>();
    shot->clearToSky = false;
    shot->clearColor = {0, 0, 1, 1};
    shot->targetPicture = "#test";
    shot->targetWidth = 64;
    shot->targetHeight = 64;
    auto& red = s.createObject("red");
    red.transform().setPosition({0, 1, 0});
    red.addComponent<MeshRenderer>(Mesh::box({1.5f, 1, 1}), makeMaterial("r", {1, 0, 0, 1}))
        .material()
        .lit = false;
    auto& green = s.createObject("green");
    green.transform().setPosition({0, -1, 0});
    green.addComponent<MeshRenderer>(Mesh::box({1.5f, 1, 1}), makeMaterial("g", {0, 1, 0, 1}))
        .material()
        .lit = false;
    // No main camera: the screen is the interface, one image filling it.
    auto& canvas = s.createObject("canvas");
    canvas.addComponent<Canvas>();
    auto& img = s.createObject("image", &canvas);
    img.addComponent<UiRect>(Layout::fill());
    img.addComponent<Image>(ImageSettings{"#test", {1, 1, 1, 1}, false});
  });
  engine.loadSceneNow(0);
  engine.frame(0.02f);
  renderer().render(*engine.scene(), kW, kH);
  const Bitmap screen = renderer().readPixels(kW, kH);
  auto at = [&](float fx, float fy) { return screen.pixel(int(fx * kW), int(fy * kH)); };
  EXPECT_GT(at(0.5f, 0.35f).x, 0.9f) << "red above";
  EXPECT_GT(at(0.5f, 0.65f).y, 0.9f) << "green below";
  EXPECT_GT(at(0.05f, 0.05f).z, 0.9f) << "the picture's own clear colour around them";
  const Bitmap picture = renderer().readPicture("#test");
  ASSERT_EQ(picture.width, 64);
  EXPECT_GT(picture.pixel(32, 20).x, 0.9f);
  EXPECT_TRUE(renderer().readPicture("#never").empty());

  // Drawn once and kept: moving the box changes nothing until the camera asks every frame.
  engine.scene()->find("red")->transform().setPosition({0, 5, 0});
  renderer().render(*engine.scene(), kW, kH);
  EXPECT_GT(renderer().readPicture("#test").pixel(32, 20).x, 0.9f);
  shot->targetEveryFrame = true;
  renderer().render(*engine.scene(), kW, kH);
  EXPECT_LT(renderer().readPicture("#test").pixel(32, 20).x, 0.1f);
}

// The player's image quality and drawing distance.
TEST(Pictures, RenderScaleAndDrawDistanceChangeOnlyTheView) {
  auto scene = [](Scene& s) {
    // A near box on the left, a big one 300 m away on the right.
    auto& near = s.createObject("near");
    near.transform().setPosition({-1.2f, 0, 0});
    near.addComponent<MeshRenderer>(Mesh::box(Vec3(1)), makeMaterial("n", {1, 0.2f, 0.2f, 1}));
    auto& far = s.createObject("far");
    far.transform().setPosition({60, 0, 300});
    far.addComponent<MeshRenderer>(Mesh::box(Vec3(40)), makeMaterial("f", {0.2f, 1, 0.2f, 1}));
  };
  Renderer& r = renderer();
  const Bitmap full = Shot(scene).image;
  r.setDrawDistance(150);
  const Bitmap cut = Shot(scene).image;
  r.setDrawDistance(0);
  r.setRenderScale(0.5f);
  EXPECT_FLOAT_EQ(r.renderScale(), 0.5f);
  const Bitmap half = Shot(scene).image;
  r.setRenderScale(1.0f);

  auto greenPixels = [](const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const Color c = b.pixel(x, y);
        n += c.y > 0.6f && c.x < 0.4f;
      }
    return n;
  };
  ASSERT_GT(greenPixels(full), 20) << "the far box is in view";
  EXPECT_EQ(greenPixels(cut), 0) << "beyond the drawing distance";
  // Half the resolution: the same picture, coarser.
  EXPECT_GT(greenPixels(half), greenPixels(full) / 2);
  EXPECT_NEAR(test_pixels::meanLuminance(half), test_pixels::meanLuminance(full), 0.03f);
}

// The sun's shadow map: a slab held up over a floor shades the floor behind it, the floor alone
// does not shade itself (no speckles of a map too coarse for it), and without a sun or with
// shadows off nothing changes.
TEST(Renderer, SunShadowsFallBehindCastersAndNowhereElse) {
  enum Slab { None, Plain, Skinned };
  auto scene = [](Slab slab, float sun) {
    return [slab, sun](Scene& s) {
      s.find("sun")->getComponent<Light>()->intensity = sun;
      auto grey = makeMaterial("grey", {0.7f, 0.7f, 0.7f, 1});
      addBox(s, "floor", {0, -1.05f, 4}, {30, 0.1f, 30}, grey);
      const Vec3 at(0, 1.5f, 0), size(1.5f, 0.2f, 1.5f);
      if (slab == Plain) addBox(s, "slab", at, size, grey);
      // A figure (a passenger) casts one as a mesh does.
      if (slab == Skinned) addSkinnedBox(s, "figure", at, size, grey);
    };
  };
  Renderer& r = renderer();
  struct Case {
    Slab slab;
    float sun;
    bool shadowShows;
  };
  const Case cases[] = {
      {Plain, 0.8f, true}, {Skinned, 0.8f, true}, {None, 0.8f, false}, {Plain, 0.0f, false}};
  for (const Case& c : cases) {
    const Bitmap plain = Shot(scene(c.slab, c.sun)).image;
    r.setShadows(true);
    const Bitmap shaded = Shot(scene(c.slab, c.sun)).image;
    r.setShadows(false);
    int darker = 0, brighter = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float a = luminance(plain.pixel(x, y)), b = luminance(shaded.pixel(x, y));
        darker += b < a - 0.1f;
        brighter += b > a + 0.02f;
      }
    SCOPED_TRACE(testing::Message() << "slab " << c.slab << ", sun " << c.sun);
    if (c.shadowShows)
      EXPECT_GT(darker, 60);
    else
      EXPECT_LT(darker, 3);
    EXPECT_EQ(brighter, 0);
  }
  EXPECT_FALSE(r.shadows());
}

// The static casters' shadow is kept from frame to frame and drawn again only when it changes:
// after each change the picture is the one a scene built that way from the start gets, and the
// kept map is redrawn exactly when a static caster (or the sun) changed.
TEST(Renderer, KeptStaticShadowsMatchAFreshMapAfterEachChange) {
  auto base = [](Scene& s) {
    auto grey = makeMaterial("grey", {0.7f, 0.7f, 0.7f, 1});
    addBox(s, "floor", {0, -1.05f, 4}, {30, 0.1f, 30}, grey).isStatic = true;
    addBox(s, "slab", {0, 1.5f, 0}, {1.5f, 0.2f, 1.5f}, grey).isStatic = true;
    addBox(s, "mover", {2, 1.0f, 1}, {0.8f, 0.8f, 0.8f}, grey);
  };
  auto moveTo = [](const char* name, Vec3 at) {
    return [name, at](Scene& s) { s.find(name)->transform().setPosition(at); };
  };
  auto show = [](const char* name, bool on) {
    return [name, on](Scene& s) {
      if (MeshRenderer* m = s.find(name)->getComponent<MeshRenderer>()) m->visible = on;
    };
  };
  struct Step {
    const char* what;
    std::function<void(Scene&)> change;
    bool staticRedrawn;
    bool pictureChanges;
  };
  const Step steps[] = {
      {"nothing", [](Scene&) {}, false, false},
      {"the mover moves", moveTo("mover", {-2, 1.0f, 2}), false, true},
      {"the mover leaves", show("mover", false), false, true},
      {"the mover comes back", show("mover", true), false, true},
      {"a static caster moves anyway", moveTo("slab", {0.8f, 1.5f, 1}), true, true},
      {"a static caster is hidden", show("slab", false), true, true},
      {"it shows again", show("slab", true), true, true},
      {"the sun turns",
       [](Scene& s) { s.find("sun")->transform().setEulerAngles({55, -10, 0}); }, true, true},
  };
  Renderer& r = renderer();
  r.setShadows(true);
  std::vector<std::function<void(Scene&)>> done;
  Shot kept([&](Scene& s) { base(s); });
  ASSERT_GT(r.stats().shadowStaticDrawn, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Bitmap before = kept.image;
    step.change(*kept.engine.scene());
    kept.render();
    EXPECT_EQ(r.stats().shadowStaticDrawn > 0, step.staticRedrawn);
    EXPECT_EQ(differingPixels(before, kept.image) > 20, step.pictureChanges);
    done.push_back(step.change);
    const Shot fresh([&](Scene& s) {
      base(s);
      for (const auto& change : done) change(s);
    });
    EXPECT_GT(r.stats().shadowStaticDrawn, 0);
    EXPECT_EQ(differingPixels(kept.image, fresh.image), 0);
    kept.render();  // the one renderer keeps the map of the scene it drew last: this one again
  }
  r.setShadows(false);
}

// What moves is drawn into the sun's map every frame, less what could add no shadow of its own:
// a part inside a bigger part of the same moving thing (a seat in a bus, a lamp on its face) and
// a speck. A part that sticks out, or one of something else, still casts.
TEST(Renderer, MovingPartsHiddenInTheirBodyAddNoCaster) {
  auto grey = makeMaterial("grey", {0.7f, 0.7f, 0.7f, 1});
  auto body = [grey](Scene& s) {
    addBox(s, "floor", {0, -1.05f, 4}, {30, 0.1f, 30}, grey).isStatic = true;
    addBox(s, "body", {0, 1.0f, 0}, {2.0f, 1.0f, 2.0f}, grey);
  };
  auto part = [grey](bool ofTheBody, Vec3 at, Vec3 size) {
    return [=](Scene& s) {
      auto& o = s.createObject("part", ofTheBody ? s.find("body") : nullptr);
      o.transform().setPosition(at);
      o.addComponent<MeshRenderer>(Mesh::box(size), grey);
    };
  };
  struct Case {
    const char* what;
    std::function<void(Scene&)> add;
    bool casts;
  };
  const Case cases[] = {
      {"a seat inside the body", part(true, {0.3f, 1.0f, 0.2f}, Vec3(0.5f)), false},
      {"a lamp on its face", part(true, {0, 1.0f, -1.02f}, {0.3f, 0.2f, 0.04f}), false},
      {"a speck of its own", part(false, {-2.5f, 0.5f, 1}, Vec3(0.1f)), false},
      {"a mirror sticking out", part(true, {1.3f, 1.2f, -0.8f}, {0.6f, 0.3f, 0.1f}), true},
      {"something else inside the body", part(false, {0.3f, 1.0f, 0.2f}, Vec3(0.5f)), true},
  };
  Renderer& r = renderer();
  r.setShadows(true);
  const Shot alone(body);
  const int casters = r.stats().shadowCasters;
  EXPECT_EQ(casters, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shot with([&](Scene& s) {
      body(s);
      c.add(s);
    });
    EXPECT_EQ(r.stats().shadowCasters, casters + (c.casts ? 1 : 0));
  }
  // The seat is out of sight and its shadow within the body's: the picture is the same.
  const Shot seated([&](Scene& s) {
    body(s);
    cases[0].add(s);
  });
  EXPECT_EQ(differingPixels(seated.image, alone.image), 0);
  r.setShadows(false);
}

// A spot lamp lights a pool that is brightest under the lamp and fades towards its rim, rather
// than an evenly lit disc.
TEST(Renderer, SpotLampPoolFadesFromItsAxisToItsRim) {
  const Shot shot([](Scene& s) {
    s.find("sun")->getComponent<Light>()->intensity = 0;
    auto& cam = *s.find("camera");
    cam.transform().setPosition({0, 8, -0.01f});
    cam.transform().lookAt({0, 0, 0});
    addBox(s, "floor", {0, -0.05f, 0}, {30, 0.1f, 30}, makeMaterial("grey", {0.7f, 0.7f, 0.7f, 1}));
    auto& o = s.createObject("lamp");
    o.transform().setPosition({0, 3, 0});
    o.transform().setEulerAngles({90, 0, 0});  // straight down
    Light& l = o.addComponent<Light>();
    l.type = LightType::Spot;
    l.spotAngle = 60;  // a pool of about 1.7 m radius: about 22 pixels
    l.range = 10;
    l.intensity = 1;
  });
  const auto [cx, cy] = std::pair(kW / 2, kH / 2);
  auto lum = [&](int dx) {
    return (luminance(shot.at(cx + dx, cy)) + luminance(shot.at(cx - dx, cy))) * 0.5f;
  };
  const float centre = luminance(shot.at(cx, cy)), half = lum(11), rim = lum(19), out = lum(30);
  EXPECT_LT(centre, 0.95f) << "the pool is washed out: the test cannot see a fade";
  EXPECT_GT(centre, out + 0.3f);
  EXPECT_GT(centre, half + 0.05f);
  EXPECT_GT(half, rim + 0.05f);
  EXPECT_GT(rim, out);
  // Beyond the rim the floor has only the sky's light, on both sides alike.
  EXPECT_NEAR(luminance(shot.at(cx + 30, cy)), luminance(shot.at(cx - 30, cy)), 0.01f);
}

// Distance fog: what is far takes the fog's colour, or the sky's horizon when it follows the sky,
// and what is near keeps its own; with fog on, a far plane pulled in by the draw distance
// thickens the fog so that the world does not end at a hard edge.
TEST(Renderer, FogFadesTheDistanceAndHidesTheFarPlane) {
  struct Case {
    bool fog;
    float distance;  // metres from the camera to the box, which fills the same part of the view
    float density;
    float drawDistance;
    bool horizon;
    bool fogged;
  };
  const Color fogColour(0.1f, 0.9f, 0.2f, 1), horizon(0.9f, 0.1f, 0.9f, 1);
  const Case cases[] = {
      {false, 150, 0.02f, 0, false, false},    // no fog: red at any distance
      {true, 6, 0.02f, 0, false, false},       // near: red
      {true, 150, 0.02f, 0, false, true},      // far: the fog's colour
      {true, 150, 0.02f, 0, true, true},       // far: the horizon's colour
      {true, 150, 0.0005f, 0, false, false},   // thin fog leaves the far box red...
      {true, 150, 0.0005f, 160, false, true},  // ...unless the far plane comes close behind it
  };
  Renderer& r = renderer();
  for (const Case& c : cases) {
    r.setDrawDistance(c.drawDistance);
    const Shot shot([&c, fogColour, horizon](Scene& s) {
      auto& env = s.system<Environment>();
      env.fog = c.fog;
      env.fogDensity = c.density;
      env.fogColor = fogColour;
      env.fogMatchesHorizon = c.horizon;
      env.sky = makeMaterial("sky", {0.2f, 0.3f, 0.9f, 1});
      env.sky->horizon = horizon;
      const float k = c.distance / 6.0f;
      addBox(s, "box", {0, 1 - k, -6 + 6 * k}, Vec3(1.5f * k),
             makeMaterial("red", {0.9f, 0.1f, 0.1f, 1}));
    });
    const Color px = shot.centre();
    SCOPED_TRACE(testing::Message() << "fog " << c.fog << " at " << c.distance << " m, density "
                                    << c.density << ", draw distance " << c.drawDistance);
    const Color want = c.fogged ? (c.horizon ? horizon : fogColour) : Color(0.9f, 0.1f, 0.1f, 1);
    EXPECT_NEAR(px.y, want.y, c.fogged ? 0.1f : 0.25f);
    EXPECT_NEAR(px.z, want.z, c.fogged ? 0.1f : 0.25f);
    if (!c.fogged) {
      EXPECT_GT(px.x, px.y + 0.3f);
    }
  }
  r.setDrawDistance(0);
  // Ground whose corners lie kilometres off is clear where it is near, fogged where it is far.
  const Shot ground([fogColour](Scene& s) {
    auto& env = s.system<Environment>();
    env.fog = true;
    env.fogDensity = 0.05f;
    env.fogColor = fogColour;
    addBox(s, "ground", {0, -0.05f, 0}, {3000, 0.1f, 3000}, makeMaterial("red", {0.9f, 0.1f, 0.1f, 1}));
  });
  EXPECT_GT(ground.at(kW / 2, kH - 2).x, ground.at(kW / 2, kH - 2).y + 0.3f);
  EXPECT_NEAR(ground.at(kW / 2, kH / 2 - 16).y, fogColour.y, 0.1f);  // 40 m off
}

// Every shader variant the scene's materials can come to need is made when the scene is first
// drawn: a hidden figure that walks on and lamps that come on later cost no compiling in the
// frame they appear (on a software GL that is a halt of up to seconds). A material first seen
// later still gets its shader, in the frame it appears.
TEST(Renderer, ShadersAreMadeBeforeHiddenFiguresAndLampsAppear) {
  window();
  auto fresh = Renderer::create();  // one that has prepared nothing yet
  Engine engine;
  engine.registerScene(0, "shot", [](Scene& s) {
    auto& cam = s.createObject("camera");
    cam.transform().setPosition({0, 1, -6});
    cam.transform().lookAt({0, 0, 0});
    cam.addComponent<Camera>();
    s.createObject("sun").addComponent<Light>().intensity = 0.5f;
    auto grey = makeMaterial("grey", {0.7f, 0.7f, 0.7f, 1});
    addBox(s, "floor", {0, -1.05f, 0}, {30, 0.1f, 30}, grey);
    addSkinnedBox(s, "figure", {0, 0, 0}, Vec3(1), makeMaterial("shirt", {0.8f, 0.2f, 0.2f, 1}))
        .object()
        .setActive(false);
    for (float x : {-1.0f, 1.0f}) {
      auto& lamp = s.createObject("lamp");
      lamp.transform().setPosition({x, 1, -1});
      Light& l = lamp.addComponent<Light>();
      l.type = LightType::Point;
      l.intensity = 0;
    }
  });
  engine.loadSceneNow(0);
  engine.frame(0.02f);
  Scene& scene = *engine.scene();
  fresh->render(scene, kW, kH);
  EXPECT_GT(fresh->stats().programsMade, 0);
  const Bitmap before = fresh->readPixels(kW, kH);
  for (int frame = 0; frame < 3; ++frame) {
    if (frame == 1) scene.find("figure")->setActive(true);
    if (frame == 2)
      for (Light* l : scene.findAll<Light>())
        if (l->type == LightType::Point) l->intensity = 1;
    fresh->render(scene, kW, kH);
    EXPECT_EQ(fresh->stats().programsMade, 0) << "frame " << frame;
  }
  EXPECT_GT(differingPixels(before, fresh->readPixels(kW, kH)), 100);
  // Only as many lamp slots as there are lamps are prepared; a third lamp placed later has its
  // variants made by the next warm-up, before it is switched on.
  auto& third = scene.createObject("lamp");
  third.transform().setPosition({0, 1, -2});
  Light& added = third.addComponent<Light>();
  added.type = LightType::Point;
  added.intensity = 0;
  int made = 0;
  for (int frame = 0; frame < 60; ++frame) {
    fresh->render(scene, kW, kH);
    made += fresh->stats().programsMade;
  }
  EXPECT_GT(made, 0);
  added.intensity = 1;
  fresh->render(scene, kW, kH);
  EXPECT_EQ(fresh->stats().programsMade, 0) << "the third lamp switched on";
  auto card = makeMaterial("card", {0.5f, 0.5f, 1, 1});
  card->doubleSided = true;
  addBox(scene, "card", {0, 0, -2}, {1, 1, 0.05f}, card);
  fresh->render(scene, kW, kH);
  EXPECT_GT(fresh->stats().programsMade, 0);
}
