/*
 * Shows a title and a start button, and turns a click or a key press into a loaded drive.
 * Activation stores the default choices first. Both kinds of input then end in Basla, which stores
 * the bus and line before asking for the scene.
 */
#include "content/start_menu.h"

#include "content/scenes.h"
#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace content {

const engine::OperationTable& StartMenu::operations() const {
  // Built on the first call and shared by every instance. The name here must match the string
  // bound to the button's onClick.
  static const engine::OperationTable table =
      engine::OperationTable::of<StartMenu>({{"Basla", &StartMenu::Basla}});
  return table;
}

// The writes are unconditional, so coming back to this menu replaces whatever was stored under
// these keys.
void StartMenu::onActivate() {
  engine::Prefs& prefs = engine().service<engine::Prefs>();
  prefs.setInt(keys::Otobus(0), 1);
  prefs.setInt(keys::ZamanSec, 0);
  prefs.setInt(keys::HavaSec, 0);
  prefs.setInt(keys::RenkSec, 0);
  prefs.setInt(keys::Oklar, 0);
}

void StartMenu::onFrame() {
  const auto& ui = scene().system<engine::UiSystem>();
  if (ui.keyWentDown(engine::Key::Enter) || ui.keyWentDown(engine::Key::Space)) Basla();
}

void StartMenu::Basla() {
  // Both choices are stored before the load is requested, so they are in place when the drive
  // scene is built.
  engine().service<engine::Prefs>().setInt(keys::OtobusSec, 0);
  engine().service<engine::Prefs>().setInt(keys::HatSec, 0);
  engine().loadScene(kDrive);
}

void buildStartMenu(engine::Scene& s) {
  s.createObject("Kamera").addComponent<engine::Camera>().clearToSky = true;
  // Created ahead of the button, because the click binding below needs this component as its
  // target.
  auto& menu = s.createObject("Menu").addComponent<StartMenu>();

  engine::SceneObject& canvas = s.createObject("Canvas");
  canvas.addComponent<engine::Canvas>();
  engine::SceneObject& title = s.createObject("Baslik", &canvas);
  title.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 0.3f}, {0, 0}, {900, 140}));
  engine::LabelSettings ls;
  ls.text = "Korvanta";
  ls.fontSize = 110;
  title.addComponent<engine::Label>(ls);

  engine::SceneObject& start = s.createObject("Basla", &canvas);
  start.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 0.65f}, {0, 0}, {360, 120}));
  engine::ButtonSettings bs;
  bs.normal = {0.68f, 0.11f, 0.09f, 1};
  bs.pressed = {0.5f, 0.08f, 0.07f, 1};
  start.addComponent<engine::Button>(bs).onClick.bind(menu, "Basla");
  engine::LabelSettings cap;
  cap.text = "»";
  cap.fontSize = 72;
  s.createObject("Yazi", &start).addComponent<engine::Label>(cap);
}

}  // namespace content
