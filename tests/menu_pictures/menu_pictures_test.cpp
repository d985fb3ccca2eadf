// The menu screens as a player sees them, drawn off-screen (llvmpipe): every label's text fits
// its box in every language at phone sizes from 800x480 to 2400x1080, and pictures of every
// panel, the garage and the loading screen, in Turkish and English.
//
// With KORVANTA_SHOT_DIR set, every picture is also written there as a PNG to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/offscreen.h"
#include "game/GecisEkrani.h"
#include "game/Script/Garage.h"
#include "game/Script/Giris.h"
#include "menus/menu_world.h"
#include "platform/gl/gl.h"
#include "platform/window/window.h"
#include "support/pixels.h"

using menu_world::World;

namespace {

constexpr int kW = 1280, kH = 720;

engine::Renderer& renderer() {
  return test_support::offscreenRenderer(kW, kH);
}

const char* const kLanguages[] = {"tr", "en", "de", "es", "it", "fr"};

// The labels shown now that do not fit their rect, each as "path: text (w x h in W x H)".
std::vector<std::string> overflowing(engine::Scene& scene, engine::Vec2 screen) {
  auto& ui = scene.system<engine::UiSystem>();
  ui.input().setScreenSize(screen);
  std::vector<std::string> out;
  for (const engine::DrawItem& item : ui.drawList()) {
    if (item.widget->kind() != engine::WidgetKind::Label) continue;
    const auto& l = static_cast<const engine::Label&>(*item.widget);
    if (l.text().empty()) continue;
    const float lh = l.fontSize() * item.scale;
    const engine::Vec2 size = l.wrap() ? renderer().measureText(l.text(), lh, item.rect.w)
                                       : renderer().measureText(l.text(), lh);
    if (size.x > item.rect.w + 0.5f || size.y > item.rect.h + 0.5f)
      out.push_back(l.object().path() + ": \"" + l.text() + "\" (" + std::to_string(size.x) +
                    " x " + std::to_string(size.y) + " in " + std::to_string(item.rect.w) + " x " +
                    std::to_string(item.rect.h) + ")");
  }
  return out;
}

void showOnly(const std::vector<engine::SceneObject*>& panels, int index) {
  for (size_t i = 0; i < panels.size(); ++i) panels[i]->setActive(static_cast<int>(i) == index);
}

}  // namespace

TEST(MenuText, EveryLabelFitsItsBoxInEveryLanguageAndSize) {
  const engine::Vec2 sizes[] = {{800, 480}, {1280, 720}, {2400, 1080}, {1024, 768}};
  for (const char* code : kLanguages) {
    World w;
    w.prefs().setString(keys::dilsecimi, code);
    // The main menu, panel by panel (-1: the welcome message), with the banner up, and the ad
    // messages that events write into label 16.
    w.open(0);
    w.seconds(2);
    Giris& g = w.component<Giris>("Giris");
    {
      // The check itself: a caption too long for its button is caught.
      engine::Label& garaj = w.get<engine::Label>("Canvas/Menu/Garaj/Yazi");
      const std::string was = garaj.text();
      garaj.setText("Garajgarajgarajgaraj");
      EXPECT_EQ(overflowing(w.scene(), {1280, 720}).size(), 1u);
      garaj.setText(was);
    }
    for (int panel = -1; panel < 5; ++panel) {
      showOnly(g.Paneller, panel);
      for (size_t entry : {size_t(16), size_t(24), size_t(25), size_t(26), size_t(27)}) {
        g.text[16]->setText(g.aktifDil()[entry]);
        for (engine::Vec2 s : sizes)
          for (const std::string& o : overflowing(w.scene(), s))
            ADD_FAILURE() << code << " menu panel " << panel << " at " << s.x << "x" << s.y
                          << ": " << o;
        if (panel != 3) break;  // label 16 is on the rewards panel
      }
    }
    // The garage with the longest model name and every status message.
    w.open(2);
    w.frames(1);
    Garage& garage = w.component<Garage>("Garage");
    garage.txt[2]->setText(garage.model[4]);
    for (size_t entry = 5; entry <= 8; ++entry) {
      garage.text[5]->setText(garage.aktifDil()[entry]);
      garage.satinAlbuton->setActive(true);
      for (engine::Vec2 s : sizes)
        for (const std::string& o : overflowing(w.scene(), s))
          ADD_FAILURE() << code << " garage at " << s.x << "x" << s.y << ": " << o;
    }
    // The loading screen's two messages.
    w.open(3);
    w.frames(1);
    GecisEkrani& loading = w.component<GecisEkrani>("GecisEkrani");
    for (size_t entry = 0; entry < 2; ++entry) {
      loading.txt->setText(loading.aktifDil()[entry]);
      for (engine::Vec2 s : sizes)
        for (const std::string& o : overflowing(w.scene(), s))
          ADD_FAILURE() << code << " loading screen at " << s.x << "x" << s.y << ": " << o;
    }
  }
}

namespace {

engine::Bitmap shoot(World& w, const std::string& name) {
  w.scene().system<engine::UiSystem>().input().setScreenSize({kW, kH});
  renderer().render(w.scene(), kW, kH);
  engine::Bitmap image = renderer().readPixels(kW, kH);
  if (const char* dir = std::getenv("KORVANTA_SHOT_DIR"))
    engine::writePng(std::string(dir) + "/" + name + ".png", image);
  return image;
}

// Share of the pixels inside `r` (window pixels) that differ from the colour at its corner.
float filled(const engine::Bitmap& b, engine::Rect r) {
  const engine::Color bg = b.pixel(static_cast<int>(r.x) + 2, static_cast<int>(r.y) + 2);
  int n = 0, all = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); y += 2)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); x += 2) {
      ++all;
      n += glm::length(engine::Vec3(b.pixel(x, y) - bg)) > 0.1f;
    }
  return all ? static_cast<float>(n) / static_cast<float>(all) : 0.0f;
}

// Share of the pixels inside `r` that show the garage's red paint.
float red(const engine::Bitmap& b, engine::Rect r) {
  int n = 0, all = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); y += 2)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); x += 2) {
      const engine::Color c = b.pixel(x, y);
      ++all;
      n += c.x > 0.45f && c.y < 0.25f && c.z < 0.25f;
    }
  return all ? static_cast<float>(n) / static_cast<float>(all) : 0.0f;
}

}  // namespace

TEST(MenuPictures, EveryPanelTheGarageAndTheLoadingScreenInTurkishAndEnglish) {
  std::vector<engine::Bitmap> turkish;
  for (const char* code : {"tr", "en"}) {
    World w;
    w.prefs().setString(keys::dilsecimi, code);
    w.prefs().setFloat(keys::nakit, 7200);
    w.open(0);
    w.seconds(2);
    Giris& g = w.component<Giris>("Giris");
    const std::string c = code;
    std::vector<engine::Bitmap> shots;
    shots.push_back(shoot(w, "menu-" + c));
    const char* names[] = {"bus", "line", "options", "rewards", "settings"};
    for (int panel = 0; panel < 5; ++panel) {
      showOnly(g.Paneller, panel);
      shots.push_back(shoot(w, "menu-" + std::string(names[panel]) + "-" + c));
    }
    // The bus and line pictures were drawn from the models and the map, not left blank.
    auto& ui = w.scene().system<engine::UiSystem>();
    showOnly(g.Paneller, 0);
    const engine::Bitmap busPanel = shoot(w, "menu-bus-" + c);
    EXPECT_GT(filled(busPanel, ui.rectOf(g.otobusSecimImg->object())), 0.2f) << code;
    showOnly(g.Paneller, 1);
    const engine::Bitmap linePanel = shoot(w, "menu-line-" + c);
    EXPECT_GT(filled(linePanel, ui.rectOf(g.hatSecimImg->object())), 0.05f) << code;
    // A locked bus shows its lock over the picture.
    showOnly(g.Paneller, -1);
    ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
    ASSERT_TRUE(w.tap("Canvas/Icerik/OtobusPanel/Ileri"));
    shots.push_back(shoot(w, "menu-bus-locked-" + c));

    ASSERT_TRUE(w.tap("Canvas/Menu/Garaj"));
    w.frames(1);
    // The browsed bus stands on the turntable in the view above the card, from the first frame.
    const engine::Bitmap garage = shoot(w, "garage-" + c);
    shots.push_back(garage);
    // The authored body shows glass all round and a livery stripe, so less of it is paint than
    // the old box had; about 0.14 of the view is red paint when the bus stands there.
    EXPECT_GT(red(garage, {400, 120, 480, 340}), 0.12f) << code;
    ASSERT_TRUE(w.tap("Canvas/Sonraki"));
    w.seconds(1);
    const engine::Bitmap next = shoot(w, "garage-bus1-" + c);
    shots.push_back(next);
    EXPECT_GT(red(next, {400, 120, 480, 340}), 0.08f) << code;
    ASSERT_TRUE(w.tap("Canvas/Geri"));
    w.frames(1);
    ASSERT_TRUE(w.tap("Canvas/Menu/OyunuBaslat"));
    ASSERT_TRUE(w.tap("Canvas/Icerik/OtobusPanel/Sec"));
    ASSERT_TRUE(w.tap("Canvas/Icerik/HatPanel/Sec"));
    ASSERT_TRUE(w.tap("Canvas/Icerik/SecenekPanel/Basla"));
    w.seconds(2.5);
    shots.push_back(shoot(w, "loading-" + c));

    if (c == "tr") {
      turkish = shots;
    } else {
      // Same screens, other words: every picture differs from its Turkish twin.
      ASSERT_EQ(shots.size(), turkish.size());
      for (size_t i = 0; i < shots.size(); ++i) EXPECT_NE(shots[i].rgba, turkish[i].rgba) << i;
    }
  }
}
