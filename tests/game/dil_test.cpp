// The six-language selection and the positional label writes every localized class uses.

#include <gtest/gtest.h>

#include "game/Dil.h"
#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace {

const dil::Tablo tr{"Başla", "Çıkış"}, en{"Start", "Exit"}, de{"Start", "Beenden"},
    es{"Empezar", "Salir"}, it{"Inizia", "Esci"}, fr{"Commencer", "Quitter"};

const dil::Tablo& choose(engine::Prefs& p, bool logs) {
  return dil::dilSec(p, logs, tr, en, de, es, it, fr);
}

}  // namespace

TEST(Dil, FreshInstallIsEnglishWithoutALogLine) {
  auto prefs = engine::Prefs::open({});
  engine::LogCapture log;
  EXPECT_EQ(&choose(*prefs, true), &en);
  EXPECT_TRUE(log.lines().empty());
}

TEST(Dil, EachStoredCodeSelectsItsOwnTableAndOthersFallBackToEnglish) {
  const struct {
    const char* code;
    const dil::Tablo* table;
  } cases[] = {{"tr", &tr}, {"en", &en}, {"de", &de}, {"es", &es}, {"it", &it}, {"fr", &fr},
               {"TR", &en}, {"pt", &en}, {"", &en},   {"tr ", &en}};
  for (const auto& c : cases) {
    auto prefs = engine::Prefs::open({});
    prefs->setString(keys::dilsecimi, c.code);
    engine::LogCapture log;
    EXPECT_EQ(&choose(*prefs, true), c.table) << "code '" << c.code << "'";
    // The key exists, so the classes that log say so even when the code matches nothing.
    EXPECT_EQ(log.count("dilsecimiyaptm"), 1) << c.code;
    log.clear();
    EXPECT_EQ(&choose(*prefs, false), c.table);
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(Dil, LabelsAreWrittenByPositionAsFarAsBothGo) {
  engine::Engine e;
  std::vector<engine::Label*> labels;
  e.registerScene(0, "menu", [&](engine::Scene& s) {
    auto& canvas = s.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    for (int i = 0; i < 3; ++i) {
      engine::LabelSettings ls;
      ls.text = "old" + std::to_string(i);
      labels.push_back(&s.createObject("L" + std::to_string(i), &canvas).addComponent<engine::Label>(ls));
    }
  });
  e.loadSceneNow(0);

  // More labels than entries: the extra label keeps its text.
  dil::AyarlaMetinleri(tr, labels);
  EXPECT_EQ(labels[0]->text(), "Başla");
  EXPECT_EQ(labels[1]->text(), "Çıkış");
  EXPECT_EQ(labels[2]->text(), "old2");

  // Fewer labels than entries: only the first entries are shown.
  const dil::Tablo longer{"a", "b", "c", "d"};
  dil::AyarlaMetinleri(longer, std::span<engine::Label* const>(labels.data(), 2));
  EXPECT_EQ(labels[0]->text(), "a");
  EXPECT_EQ(labels[1]->text(), "b");
  EXPECT_EQ(labels[2]->text(), "old2");

  // An empty table (no language chosen yet) writes nothing.
  dil::AyarlaMetinleri(dil::bos(), labels);
  EXPECT_EQ(labels[0]->text(), "a");
}
