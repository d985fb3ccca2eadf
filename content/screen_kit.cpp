/*
 * Assembles the widgets of the menu screens from small builders that stack on one another. An
 * object gets its rect from box first, then image, label or button adds the component that draws
 * or reacts. balanceBar nests these calls to make a whole bar, and hands back just the labels
 * whose text changes.
 */
#include "content/screen_kit.h"

namespace content::kit {

engine::SceneObject& box(engine::Scene& s, engine::SceneObject& parent, std::string name,
                         const engine::Layout& layout) {
  engine::SceneObject& o = s.createObject(std::move(name), &parent);
  o.addComponent<engine::UiRect>(layout);
  return o;
}

engine::Image& image(engine::Scene& s, engine::SceneObject& parent, std::string name,
                     const engine::Layout& layout, engine::Color tint, std::string picture) {
  engine::ImageSettings is;
  is.tint = tint;
  is.picture = std::move(picture);
  return box(s, parent, std::move(name), layout).addComponent<engine::Image>(is);
}

engine::Label& label(engine::Scene& s, engine::SceneObject& parent, std::string name,
                     const engine::Layout& layout, const std::string& text, float fontSize,
                     engine::Color color, engine::TextAlign align, bool wrap) {
  engine::LabelSettings ls;
  ls.text = text;
  ls.fontSize = fontSize;
  ls.color = color;
  ls.align = align;
  ls.wrap = wrap;
  return box(s, parent, std::move(name), layout).addComponent<engine::Label>(ls);
}

Captioned button(engine::Scene& s, engine::SceneObject& parent, std::string name,
                 const engine::Layout& layout, engine::Color colour, const std::string& caption,
                 float fontSize) {
  engine::SceneObject& o = box(s, parent, std::move(name), layout);
  engine::ButtonSettings bs;
  bs.normal = colour;
  // Pressing darkens the colour and keeps its alpha, while disabling keeps the colour and fades
  // the alpha to 40%. For kAccent, red goes from 0.93 to about 0.65 when pressed, and alpha from 1
  // to 0.4 when disabled.
  bs.pressed = {colour.x * 0.7f, colour.y * 0.7f, colour.z * 0.7f, colour.w};
  bs.disabled = {colour.x, colour.y, colour.z, colour.w * 0.4f};
  auto& b = o.addComponent<engine::Button>(bs);
  // The caption is a child of the button's own object, so its rect follows the button's size.
  engine::Label& l = label(s, o, "Yazi", engine::Layout::fill(10), caption, fontSize);
  return {&b, &l};
}

Balances balanceBar(engine::Scene& s, engine::SceneObject& canvas) {
  engine::SceneObject& bar = box(s, canvas, "Bakiye",
                                 engine::Layout{{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 84}});
  bar.addComponent<engine::Image>(engine::ImageSettings{"", kBar, false});
  label(s, bar, "Baslik", engine::Layout::at({0, 0.5f}, {30, 0}, {400, 70}), "Korvanta", 52,
        kText, engine::TextAlign::Left);
  // Builds one icon and value pair, placed from the bar's right edge by a negative offset, and
  // returns the value label alone.
  auto pill = [&](const char* name, float right, const char* icon, engine::Color c) {
    engine::SceneObject& p = box(s, bar, name, engine::Layout::at({1, 0.5f}, {right, 0}, {250, 62}));
    p.addComponent<engine::Image>(engine::ImageSettings{"", {1, 1, 1, 0.08f}, false});
    label(s, p, "Simge", engine::Layout::at({0, 0.5f}, {8, 0}, {60, 60}), icon, 44, c);
    // The value stretches with the pill: 250 wide less 84 gives 166, running from 74 to 240, clear
    // of the icon that ends at 68.
    return &label(s, p, "Deger", engine::Layout{{0, 0}, {1, 1}, {0, 0.5f}, {74, 0}, {-84, 0}},
                  "0", 40, kText, engine::TextAlign::Left);
  };
  Balances b;
  // The two offsets are 270 apart and a pill is 250 wide, which leaves a gap of 20.
  b.diamonds = pill("Elmas", -300, "\u25C6", kDiamond);
  b.cash = pill("Nakit", -30, "\u20BA", kCash);
  return b;
}

engine::SceneObject& canvas(engine::Scene& s) {
  engine::SceneObject& c = s.createObject("Canvas");
  c.addComponent<engine::Canvas>();
  return c;
}

}  // namespace content::kit
