/*
 * Builds three overlays on one canvas: a stop notice, a result card and an exit card, each left
 * inactive at the end of its build. Small helpers create an object with a rectangle, then add a
 * label, a tinted image or a button. The builder stores the widgets in the panel as raw pointers
 * and binds button clicks to its methods by name. Captions and figures go into two lists, `text`
 * and `txt`, where push order alone decides an entry's index.
 */
#include "content/finish_panel.h"

#include <string>

#include "game/Script/BitirPanel.h"
#include "platform/ui/ui.h"

namespace content {

using engine::Color;
using engine::Layout;
using engine::SceneObject;
using engine::Vec2;

namespace {

const Color kPanel{0.07f, 0.09f, 0.13f, 1.0f};
const Color kGold{1.0f, 0.84f, 0.3f, 1.0f};
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Color kSoft{0.78f, 0.82f, 0.9f, 1.0f};

// Layouts here measure y downwards from the anchor, so an offset from a right or bottom anchor (1)
// is negative to move inwards.
SceneObject& box(engine::Scene& s, SceneObject& parent, const char* name, const Layout& at) {
  SceneObject& o = s.createObject(name, &parent);
  o.addComponent<engine::UiRect>(at);
  return o;
}

engine::Label& label(engine::Scene& s, SceneObject& parent, const char* name, const Layout& at,
                     float size, Color color, engine::TextAlign align, bool wrap = false) {
  engine::LabelSettings l;
  l.fontSize = size;
  l.color = color;
  l.align = align;
  l.wrap = wrap;
  return box(s, parent, name, at).addComponent<engine::Label>(l);
}

// With `blocks` false the image is only decoration and touches pass to what lies beneath;
// full-screen dimmers and cards pass true.
void backdrop(SceneObject& o, Color tint, bool blocks) {
  engine::ImageSettings im;
  im.tint = tint;
  im.blocksTouches = blocks;
  o.addComponent<engine::Image>(im);
}

// Hands the caption label back through `caption`, which must not be null as it is written
// unconditionally. The label is a child object of the button, so its text can change without
// touching the button.
engine::Button& button(engine::Scene& s, SceneObject& parent, const char* name, const Layout& at,
                       Color normal, engine::Label** caption, float fontSize = 26.0f) {
  SceneObject& o = box(s, parent, name, at);
  engine::ButtonSettings b;
  b.normal = normal;
  // Multiplied per channel: a green of 0.6 becomes 0.42 when pressed, while alpha stays as it was.
  // The disabled shade instead keeps the colour and cuts alpha to 0.4.
  b.pressed = normal * Color(0.7f, 0.7f, 0.7f, 1.0f);
  b.disabled = normal * Color(1, 1, 1, 0.4f);
  auto& widget = o.addComponent<engine::Button>(b);
  engine::LabelSettings l;
  l.fontSize = fontSize;
  l.color = kWhite;
  l.wrap = true;
  *caption = &s.createObject("Yazi", &o).addComponent<engine::Label>(l);
  return widget;
}

}  // namespace

// Expects `p.text` and `p.txt` to be empty: entries are appended and never cleared, so a second
// call on the same panel would leave the new widgets behind the old ones.
void buildFinishPanel(engine::Scene& s, SceneObject& finish, BitirPanel& p) {
  SceneObject& canvas = s.createObject("Panel", &finish);
  engine::CanvasSettings cs;
  cs.sortOrder = 5;  // above the bus's own overlay
  canvas.addComponent<engine::Canvas>(cs);

  // The stop request sits below the bus's warning panel, so a drop-off message at the last stop
  // and the request never cover each other.
  SceneObject& uyari = box(s, canvas, "Uyari", Layout::at({0.5f, 0}, {0, 205}, {560, 70}));
  backdrop(uyari, {0.55f, 0.08f, 0.06f, 0.85f}, false);
  p.uyariTxt = &label(s, uyari, "Text", Layout::fill(), 34, kWhite, engine::TextAlign::Centre);
  p.Uyari = &uyari;
  uyari.setActive(false);

  // --- result panel, over a dimmed screen that keeps the controls beneath from being touched ---
  SceneObject& result = box(s, canvas, "BitisEkrani", Layout::fill());
  backdrop(result, {0, 0, 0, 0.45f}, true);
  SceneObject& card = box(s, result, "Kart", Layout::at({0.5f, 0.5f}, {0, 0}, {780, 660}));
  backdrop(card, kPanel, true);
  p.BitisEkrani = &result;

  // `text` runs: 0 the title, 1 to 5 the row names, 6 to 8 the captions of the diamond, reward and
  // finish buttons. An insertion shifts every later index.
  p.text.push_back(&label(s, card, "Baslik", Layout::at({0.5f, 0}, {0, 22}, {740, 60}), 46, kGold,
                          engine::TextAlign::Centre));
  const char* rows[] = {"Yolcu", "Ceza", "Hasar", "Bonus", "Kazanc"};
  for (int r = 0; r < 5; ++r) {
    // Rows are 50 high at a pitch of 54: the first starts at 100 and the fifth at 316, ending at
    // 366, just above the balance line at 380.
    const float y = 100.0f + 54.0f * static_cast<float>(r);
    SceneObject& row = box(s, card, rows[r], Layout::at({0.5f, 0}, {0, y}, {700, 50}));
    if (r == 4) backdrop(row, {1, 1, 1, 0.08f}, false);  // the sum stands out
    const Color c = r == 4 ? kGold : kWhite;
    p.text.push_back(&label(s, row, "Yazi", Layout::at({0, 0.5f}, {16, 0}, {460, 46}),
                            r == 4 ? 34.0f : 30.0f, r == 4 ? kGold : kSoft,
                            engine::TextAlign::Left));
    // `txt` takes the five row values as 0 to 4, then diamonds as 5, cash as 6, the exit message
    // as 7 and the two exit captions as 8 and 9.
    p.txt.push_back(&label(s, row, "Deger", Layout::at({1, 0.5f}, {-16, 0}, {220, 46}),
                           r == 4 ? 38.0f : 32.0f, c, engine::TextAlign::Right));
  }
  // Balances before this drive: diamonds and cash.
  SceneObject& bal = box(s, card, "Bakiye", Layout::at({0.5f, 0}, {0, 380}, {700, 44}));
  // A cut-gem chip for the diamonds (the text font has no diamond sign) and the lira for cash.
  backdrop(box(s, bal, "ElmasSimge", Layout::at({0, 0.5f}, {20, 0}, {24, 24})),
           {0.45f, 0.85f, 1.0f, 1.0f}, false);
  p.txt.push_back(&label(s, bal, "Elmas", Layout::at({0, 0.5f}, {56, 0}, {200, 40}), 30, kWhite,
                         engine::TextAlign::Left));
  // The offset of 236 is the amount's 220 width plus its 16 margin, so the sign ends where the
  // amount's box begins. It is fixed text and stays out of `txt`.
  label(s, bal, "NakitSimge", Layout::at({1, 0.5f}, {-236, 0}, {40, 40}), 30, kGold,
        engine::TextAlign::Right)
      .setText("\u20BA");
  p.txt.push_back(&label(s, bal, "Nakit", Layout::at({1, 0.5f}, {-16, 0}, {220, 40}), 30, kWhite,
                         engine::TextAlign::Right));

  // One variable serves all five buttons and each call overwrites it, so it has to be pushed
  // before the next button is made.
  engine::Label* caption = nullptr;
  p.elmasButon = &button(s, card, "ElmasButon", Layout::at({0, 0}, {40, 440}, {340, 96}),
                         {0.16f, 0.45f, 0.75f, 1}, &caption, 24);
  p.elmasButon->onClick.bind(p, "ElmasKullan");
  p.text.push_back(caption);
  p.odulButon = &button(s, card, "OdulButon", Layout::at({1, 0}, {-40, 440}, {340, 96}),
                        {0.55f, 0.3f, 0.7f, 1}, &caption, 24);
  p.odulButon->onClick.bind(p, "OdulluReklamOynat");
  p.text.push_back(caption);
  // Hidden until a rewarded ad has loaded.
  p.odulButon->object().setActive(false);
  p.bitirButon = &button(s, card, "BitirButon", Layout::at({0.5f, 0}, {0, 552}, {700, 86}),
                         {0.2f, 0.6f, 0.3f, 1}, &caption, 34);
  p.bitirButon->onClick.bind(p, "OyunuBitir");
  p.text.push_back(caption);
  result.setActive(false);

  // --- exit panel: Escape (the back key) at any time during the drive ---
  SceneObject& exit = box(s, canvas, "CikisPanel", Layout::fill());
  backdrop(exit, {0, 0, 0, 0.5f}, true);
  SceneObject& exitCard = box(s, exit, "Kart", Layout::at({0.5f, 0.5f}, {0, 0}, {720, 330}));
  backdrop(exitCard, kPanel, true);
  // The only label here that wraps, since its message may need several lines within the 640 width.
  p.txt.push_back(&label(s, exitCard, "Uyari", Layout::at({0.5f, 0}, {0, 30}, {640, 150}), 32,
                         kWhite, engine::TextAlign::Centre, true));
  engine::Button& toMenu = button(s, exitCard, "AnaMenu", Layout::at({0, 1}, {40, -36}, {300, 96}),
                                  {0.7f, 0.16f, 0.12f, 1}, &caption, 30);
  toMenu.onClick.bind(p, "AnaMenuyeDon");
  p.txt.push_back(caption);
  engine::Button& close = button(s, exitCard, "Kapat", Layout::at({1, 1}, {-40, -36}, {300, 96}),
                                 {0.25f, 0.3f, 0.38f, 1}, &caption, 30);
  close.onClick.bind(p, "Vazgec");
  p.txt.push_back(caption);
  p.cikispanel = &exit;
  exit.setActive(false);
}

}  // namespace content
