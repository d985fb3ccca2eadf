/*
 * Builds the loading scene's canvas and gives the GecisEkrani behaviour the two widgets it drives,
 * a message label and a progress bar. The behaviour is created first and its txt and sliderbar
 * pointers are filled in as the widgets are made, so both are set when the function returns.
 */
#include "content/loading_screen.h"

#include "content/main_menu.h"
#include "content/screen_kit.h"
#include "game/GecisEkrani.h"
#include "game/keys.h"
#include "platform/ads/settings.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"

namespace content {

using engine::Layout;

void buildLoadingScreen(engine::Scene& s) {
  auto& g = s.createObject("GecisEkrani").addComponent<GecisEkrani>(engine::adUnits(s.engine()));
  engine::SceneObject& canvas = kit::canvas(s);
  kit::image(s, canvas, "Arkaplan", Layout::fill(), kit::kBackground);
  engine::SceneObject& box = kit::box(s, canvas, "Yukleme", Layout::fill());
  kit::label(s, box, "Baslik", Layout::at({0.5f, 0}, {0, 60}, {900, 120}), "Korvanta", 80);
  // The chosen bus as the menu drew it (pictures outlive the menu; none when started here).
  const auto* prefs = s.engine().findService<engine::Prefs>();
  // An index outside 0 to kBusCount - 1 falls back to bus 0 below, as does a missing Prefs
  // service.
  const int bus = prefs ? prefs->getInt(keys::OtobusSec) : 0;
  kit::image(s, box, "Resim", Layout::at({0.5f, 0.5f}, {0, -10}, {560, 280}), {1, 1, 1, 1},
             busPictureName(bus >= 0 && bus < keys::kBusCount ? bus : 0));
  g.txt = &kit::label(s, box, "Mesaj", Layout::at({0.5f, 1}, {0, -150}, {1000, 70}), "", 44);
  engine::ScrollBarSettings bar;
  // The handle's size is the progress, so zero starts the bar empty.
  bar.handleSize = 0.0f;
  bar.interactable = false;
  bar.background = {0.04f, 0.06f, 0.1f, 1};
  bar.handle = kit::kAccent;
  g.sliderbar = &kit::box(s, box, "Cubuk", Layout::at({0.5f, 1}, {0, -80}, {900, 36}))
                     .addComponent<engine::ScrollBar>(bar);
}

}  // namespace content
