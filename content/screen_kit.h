#pragma once
// The look the menu screens share (main menu, garage, loading screen): a landscape phone layout
// on a 1280x720 reference canvas, big buttons with a caption, panels, and the balance bar.
// Every builder returns what it made, so the scene code wires it to its behaviour.

#include <string>

#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace content::kit {

// Colours of the menu screens.
inline constexpr engine::Color kBackground{0.07f, 0.1f, 0.17f, 1};
inline constexpr engine::Color kPanel{0.12f, 0.16f, 0.25f, 1};
inline constexpr engine::Color kBar{0.04f, 0.06f, 0.1f, 0.92f};
inline constexpr engine::Color kButton{0.2f, 0.27f, 0.42f, 1};
inline constexpr engine::Color kAccent{0.93f, 0.45f, 0.12f, 1};  // the one button to press next
inline constexpr engine::Color kGo{0.22f, 0.62f, 0.3f, 1};
inline constexpr engine::Color kText{1, 1, 1, 1};
inline constexpr engine::Color kDiamond{0.45f, 0.85f, 1, 1};
inline constexpr engine::Color kCash{1, 0.85f, 0.35f, 1};

// An object under `parent` with a rect.
engine::SceneObject& box(engine::Scene& s, engine::SceneObject& parent, std::string name,
                         const engine::Layout& layout);
// A plain or tinted rectangle (a panel, a card, a backdrop).
engine::Image& image(engine::Scene& s, engine::SceneObject& parent, std::string name,
                     const engine::Layout& layout, engine::Color tint, std::string picture = "");
// A label filling its object's rect (or `layout` when given).
engine::Label& label(engine::Scene& s, engine::SceneObject& parent, std::string name,
                     const engine::Layout& layout, const std::string& text, float fontSize,
                     engine::Color color = kText, engine::TextAlign align = engine::TextAlign::Centre,
                     bool wrap = false);
// A button of `colour` with a caption label "Yazi" filling it, inset a little from its edges.
struct Captioned {
  engine::Button* button;
  engine::Label* caption;
};
Captioned button(engine::Scene& s, engine::SceneObject& parent, std::string name,
                 const engine::Layout& layout, engine::Color colour, const std::string& caption,
                 float fontSize);

// The balance bar along the top edge: diamonds and cash, each an icon and a value label.
struct Balances {
  engine::Label* diamonds;
  engine::Label* cash;
};
Balances balanceBar(engine::Scene& s, engine::SceneObject& canvas);

// A canvas on a new root object "Canvas" that fills the window.
engine::SceneObject& canvas(engine::Scene& s);

}  // namespace content::kit
