// The finish: when the result panel opens, its numbers and texts in every language, the
// doubling (at most once, by a diamond or an ad), finishing and leaving through the exit panel.

#include <gtest/gtest.h>

#include "game/keys.h"
#include "lines_fixture.h"
#include "platform/ads/local.h"
#include "platform/core/log.h"

namespace lines_test {
namespace {

// Sets up one five-point line whose passenger setting is 0, with the bus held kinematic and driven
// by a Carrier, so its speed in the finish zone is exactly what a test asks for. The tests set the
// fares and damage themselves, through the static counters of SimpleCarController.
struct Finish {
  Stage st{{straightLine(5, 0)}};
  Carrier* carrier = nullptr;

  // Cash, diamonds and language go into the store before the scene is built, so the panel finds
  // them when it starts. A null language leaves that key unwritten, and the panel then speaks
  // English, as the first test's "STOP THE BUS" shows.
  explicit Finish(float cash = 0, float diamonds = 0, const char* language = nullptr) {
    st.prefs().setFloat(keys::nakit, cash);
    st.prefs().setFloat(keys::elmas, diamonds);
    if (language) st.prefs().setString(keys::dilsecimi, language);
    st.start();
    st.startLine();
    // A kinematic body is not moved by gravity or wheel forces, which leaves the Carrier as the
    // one thing that moves the bus.
    Stage::need(SimpleCarController::rg).setKinematic(true);
    carrier = &st.bus().object().addComponent<Carrier>();
  }
  BitirPanel& panel() { return st.finish(); }
  bool resultShown() { return Stage::need(panel().BitisEkrani).activeInHierarchy(); }
  // The bus in the finish zone, moving north at `speed` m/s.
  void enter(float speed) {
    // The last point of the line is the finish. The bus is put 4 m south of it and then rolls
    // towards it at the given speed.
    st.placeBus(st.stops().HedefNoktalar.back()->position() + Vec3(0, 0.05f, -4));
    carrier->velocity = {0, 0, speed};
  }
  std::string value(size_t i) { return panel().txt.at(i)->text(); }
  // ASSERT_TRUE needs a void function and returns from this helper alone: a missed tap fails the
  // test, but the caller's next lines still run.
  void tap(const std::string& path) { ASSERT_TRUE(st.ui().tap(path)) << path; }
};

// The bus creeps at 0.12 m/s for 4.1 s, about half a metre and twice the 2 s delay, without a
// result. One 0.02 s frame at rest then starts the delay, and driving off does not cancel it:
// after 1.0 s the panel is still closed, after 2.1 s it is open.
TEST(Finish, RollingThroughNeverOpensTheResultButOneStillStepDoes) {
  Finish f;
  f.enter(0.12f);
  f.st.run(0.1);
  EXPECT_TRUE(Stage::need(f.panel().Uyari).activeSelf());
  EXPECT_EQ(f.panel().uyariTxt->text(), "STOP THE BUS");
  f.st.run(4.0);
  EXPECT_FALSE(f.resultShown());

  f.carrier->velocity = Vec3(0);
  f.st.frames(1);                 // one physics step at a standstill
  f.carrier->velocity = {0, 0, 30};  // and away, out of the zone
  f.st.run(1.0);
  EXPECT_FALSE(Stage::need(f.panel().Uyari).activeSelf());  // left the zone: request hidden
  EXPECT_FALSE(f.resultShown());
  f.st.run(1.1);
  EXPECT_TRUE(f.resultShown());  // 2 s after the still step, though the bus moved on
}

// One row of the table below. The values are compared before the finish button is tapped, so the
// last of them is still the old cash, while storedCash and storedDiamonds are what the store holds
// after the tap.
struct Result {
  const char* name;
  float fares, damage, cash, diamonds;
  bool spendDiamond;
  std::vector<std::string> values;  // txt 0..6
  float storedCash, storedDiamonds;
  const char* title;
};

class Results : public ::testing::TestWithParam<Result> {};

// Finishing must store the earnings within the tap itself, since no frame runs before the store is
// read. The same tap hides the button, so it can't be tapped a second time while the menu is about
// to load.
TEST_P(Results, ThePanelShowsTheRunAndFinishingStoresTheEarnings) {
  const Result r = GetParam();
  Finish f(r.cash, r.diamonds);
  f.enter(0);
  // The counters are static and the Stage constructor zeroes them, so they are set after Finish is
  // built and before the 2 s delay has run out.
  SimpleCarController::yolcugelir = r.fares;
  SimpleCarController::hasar = r.damage;
  f.st.run(2.1);
  ASSERT_TRUE(f.resultShown());
  if (r.spendDiamond) f.tap("Hat0/Bitis/Panel/BitisEkrani/Kart/ElmasButon");
  f.st.frames(2);
  std::vector<std::string> got;
  for (size_t i = 0; i < 7; ++i) got.push_back(f.value(i));
  EXPECT_EQ(got, r.values);
  EXPECT_EQ(f.panel().text[0]->text(), r.title);
  f.tap("Hat0/Bitis/Panel/BitisEkrani/Kart/BitirButon");
  EXPECT_FLOAT_EQ(f.st.prefs().getFloat(keys::nakit), r.storedCash);
  EXPECT_FLOAT_EQ(f.st.prefs().getFloat(keys::elmas), r.storedDiamonds);
  EXPECT_FALSE(Stage::need(f.panel().bitirButon).object().activeSelf());
  // The scene is still the line at 0.9 s and the menu at 1.1 s, which brackets the 1 s delay.
  f.st.run(0.9);
  EXPECT_EQ(f.st.scene().buildIndex(), 1);
  f.st.run(0.2);
  EXPECT_EQ(f.st.scene().buildIndex(), 0);  // the main menu, 1 s after finishing
}

// Plain: 200 - 30 = 170, and 1000 + 170 = 1170 is stored. Diamond: the bonus repeats the fares,
// not the net sum, so 200 + 200 - 30 = 370, and one of two diamonds goes. Loss: the plus sign is a
// fixed prefix, hence "+-30", and the cash may fall below zero, 10 - 30 = -20. NoDiamond: the tap
// changes the title but neither the sum nor the diamonds.
INSTANTIATE_TEST_SUITE_P(
    Finish, Results,
    ::testing::Values(
        Result{"Plain", 200, 30, 1000, 2, false,
               {"+200", "-0", "-30", "+0", "+170", "2", "1000"}, 1170, 2, "ROUTE COMPLETED"},
        Result{"Diamond", 200, 30, 1000, 2, true,
               {"+200", "-0", "-30", "+200", "+370", "1", "1000"}, 1370, 1, "YOU WON 2X BONUS"},
        Result{"Loss", 0, 30, 10, 0, false, {"+0", "-0", "-30", "+0", "+-30", "0", "10"}, -20, 0,
               "ROUTE COMPLETED"},
        Result{"NoDiamond", 200, 0, 0, 0, true, {"+200", "-0", "-0", "+0", "+200", "0", "0"}, 200,
               0, "INSUFFICIENT DIAMONDS"}),
    [](const auto& p) { return std::string(p.param.name); });

// Both orders use up the same single bonus. In the first block one of three diamonds is spent and
// the two later calls change nothing; in the second the ad gives the bonus, so all three diamonds
// stay.
TEST(Finish, FaresAreDoubledAtMostOnceWhicheverWay) {
  {  // a diamond first, then a late ad reward: nothing more
    Finish f(0, 3);
    f.enter(0);
    SimpleCarController::yolcugelir = 100;
    f.st.run(2.1);
    f.panel().ElmasKullan();
    f.panel().OdulKazanildi();
    f.panel().ElmasKullan();
    f.st.frames(1);
    EXPECT_EQ(f.value(3), "+100");
    EXPECT_EQ(f.value(4), "+200");
    EXPECT_FLOAT_EQ(f.panel().elmas, 2);
  }
  {  // an ad reward first: the diamond is not spent afterwards
    Finish f(0, 3);
    f.enter(0);
    SimpleCarController::yolcugelir = 100;
    f.st.run(2.1);
    f.panel().OdulKazanildi();
    f.panel().ElmasKullan();
    f.st.frames(1);
    EXPECT_EQ(f.value(4), "+200");
    EXPECT_FLOAT_EQ(f.panel().elmas, 3);
    EXPECT_FALSE(Stage::need(f.panel().elmasButon).object().activeSelf());
    EXPECT_EQ(f.panel().text[0]->text(), "YOU WON 2X BONUS");
  }
}

// The panel works out its sums again while it is open: 10 more damage turns 60 into 50 one frame
// later.
TEST(Finish, ACrashWhileWaitingLowersTheShownEarnings) {
  Finish f;
  f.enter(0);
  SimpleCarController::yolcugelir = 60;
  f.st.run(2.1);
  EXPECT_EQ(f.value(4), "+60");
  SimpleCarController::hasar += 10;
  f.st.frames(1);
  EXPECT_EQ(f.value(4), "+50");
}

// Neither the 80 in fares nor the spent diamond reaches the store, because the panel keeps both to
// itself until the finish button is tapped. The store therefore still holds 500 and 2.
TEST(Finish, EscapeOpensTheExitPanelAndLeavingStoresNothing) {
  Finish f(500, 2);
  f.enter(0);
  SimpleCarController::yolcugelir = 80;
  f.st.run(2.1);
  f.tap("Hat0/Bitis/Panel/BitisEkrani/Kart/ElmasButon");  // a diamond spent, then lost
  f.st.ui().input().push(engine::KeyEvent{engine::Key::Escape, true});
  f.st.frames(1);
  engine::SceneObject& exit = Stage::need(f.panel().cikispanel);
  EXPECT_TRUE(exit.activeSelf());
  f.tap("Hat0/Bitis/Panel/CikisPanel/Kart/Kapat");
  f.st.frames(1);
  EXPECT_FALSE(exit.activeSelf());
  // The key has been down since the first press, so it is released before it is pressed again.
  f.st.ui().input().push(engine::KeyEvent{engine::Key::Escape, false});
  f.st.ui().input().push(engine::KeyEvent{engine::Key::Escape, true});
  f.st.frames(1);
  EXPECT_TRUE(exit.activeSelf());
  // The capture starts just before the tap, so the one message counted comes from leaving. This
  // stage has no ad service, and the menu must load all the same.
  engine::LogCapture log;
  f.tap("Hat0/Bitis/Panel/CikisPanel/Kart/AnaMenu");
  EXPECT_EQ(log.count("Tam ekran reklam gösterilemiyor."), 1);
  f.st.run(1.1);
  EXPECT_EQ(f.st.scene().buildIndex(), 0);
  EXPECT_FLOAT_EQ(f.st.prefs().getFloat(keys::nakit), 500);
  EXPECT_FLOAT_EQ(f.st.prefs().getFloat(keys::elmas), 2);
}

// Uses Stage directly because the ad service has to be provided before the scene starts, and
// Finish starts it in its own constructor.
TEST(Finish, ARewardedAdDoublesOnceAndALaterAdOffersNothingMore) {
  Stage st({straightLine(5, 0)});
  engine::LocalAdSettings ads;
  // No worker thread, full fill and no errors make loading repeatable: both ads are in after the
  // 0.5 s delay, well inside the 1 s run below.
  ads.workerThread = false;
  ads.config.fill = 1;
  ads.config.errors = 0;
  ads.config.delay = 0.5f;
  ads.rewardedSeconds = 2;
  engine::LocalAdService service(st.engine(), ads);
  st.engine().provide<engine::AdService>(&service);
  st.prefs().setFloat(keys::elmas, 4);
  engine::LogCapture log;
  st.start();
  st.startLine();
  BitirPanel& panel = st.finish();
  Stage::need(SimpleCarController::rg).setKinematic(true);
  st.run(1.0);
  EXPECT_EQ(log.count("ödüllü reklam yüklendi "), 1);
  EXPECT_EQ(log.count("Tam ekran reklam yüklendi."), 1);
  ASSERT_TRUE(Stage::need(panel.odulButon).object().activeSelf());

  st.placeBus(st.stops().HedefNoktalar.back()->position() + Vec3(0, 0.05f, -4));
  SimpleCarController::yolcugelir = 100;
  st.run(2.1);
  ASSERT_TRUE(st.ui().tap("Hat0/Bitis/Panel/BitisEkrani/Kart/OdulButon"));
  // The rewarded ad lasts 2 s. At 1.0 s there is no bonus yet; at 2.5 s it has been paid.
  st.run(1.0);
  EXPECT_EQ(panel.txt[3]->text(), "+0");  // still watching
  st.run(1.5);
  EXPECT_EQ(panel.txt[3]->text(), "+100");
  EXPECT_EQ(panel.txt[4]->text(), "+200");
  EXPECT_EQ(panel.text[0]->text(), "YOU WON 2X BONUS");
  EXPECT_FALSE(Stage::need(panel.elmasButon).object().activeSelf());

  // Another rewarded ad arriving now offers nothing: the button stays hidden, a diamond is kept.
  panel.OdulluReklamYukle();
  st.run(1.0);
  // The second load message proves that the ad did arrive, so the button stays hidden because the
  // bonus is used up and not for lack of an ad.
  EXPECT_EQ(log.count("ödüllü reklam yüklendi "), 2);
  EXPECT_FALSE(Stage::need(panel.odulButon).object().activeSelf());
  panel.ElmasKullan();
  EXPECT_FLOAT_EQ(panel.elmas, 4);
  EXPECT_EQ(panel.txt[4]->text(), "+200");

  // Finishing shows the full-screen ad that loaded at the start.
  st.ui().tap("AdOverlay/Card/Close");
  st.frames(1);
  ASSERT_TRUE(st.ui().tap("Hat0/Bitis/Panel/BitisEkrani/Kart/BitirButon"));
  // No "cannot be shown" message means the loaded ad was accepted. The stored 200 is the 100 in
  // fares plus the equal bonus, on cash that started empty.
  EXPECT_EQ(log.count("Tam ekran reklam gösterilemiyor."), 0);
  EXPECT_FLOAT_EQ(st.prefs().getFloat(keys::nakit), 200);
  // The service was declared after the stage and is destroyed before it, so the engine must let go
  // of it first.
  st.engine().provide<engine::AdService>(nullptr);
}

struct Texts {
  const char* code;
  const char* title;
  const char* earnings;
  const char* finish;
  const char* stop;
  const char* exitWarning;
  const char* exitMenu;
};

class Languages : public ::testing::TestWithParam<Texts> {};

// Captions are checked by position: the title, earnings and finish button are entries 0, 5 and 8
// of text, while the two exit panel strings sit in txt, after the seven number labels.
TEST_P(Languages, ThePanelsSpeakTheStoredLanguage) {
  const Texts t = GetParam();
  Finish f(0, 0, t.code);
  BitirPanel& p = f.panel();
  ASSERT_GE(p.text.size(), 9u);
  EXPECT_EQ(p.text[0]->text(), t.title);
  EXPECT_EQ(p.text[5]->text(), t.earnings);
  EXPECT_EQ(p.text[8]->text(), t.finish);
  EXPECT_EQ(p.txt[7]->text(), t.exitWarning);
  EXPECT_EQ(p.txt[8]->text(), t.exitMenu);
  // Every caption label got its entry; the tables are of one length.
  for (const dil::Tablo* table : {&p.tr, &p.en, &p.de, &p.es, &p.it, &p.fr})
    EXPECT_EQ(table->size(), 16u);
  // Caption i must equal entry i of the table that dil points to, so a label added or moved in
  // text needs the same change in all six tables.
  for (size_t i = 0; i < p.text.size(); ++i) EXPECT_EQ(p.text[i]->text(), (*p.dil)[i]);
  // The stop request shows while the bus is still rolling in the zone, so it enters at 0.5 m/s and
  // moves just 5 cm before the check.
  f.enter(0.5f);
  f.st.run(0.1);
  EXPECT_EQ(p.uyariTxt->text(), t.stop);
}

// The "xx" row stands for a stored code without a table of its own, which must fall back to
// English.
INSTANTIATE_TEST_SUITE_P(
    Finish, Languages,
    ::testing::Values(
        Texts{"tr", "ROTA TAMAMLANDI", "KAZANÇ", "OYUNU BİTİR", "OTOBÜSÜ DURDURUN",
              "Oyundan çıkarsanız mevcut ilerlemenizi kaybedeceksiniz!", "AnaMenu"},
        Texts{"en", "ROUTE COMPLETED", "EARNINGS", "FINISH THE GAME", "STOP THE BUS",
              "If you exit the game, you will lose your current progress!", "MainMenu"},
        Texts{"de", "ROUTE ABGESCHLOSSEN", "VERDIENST", "SPIEL BEENDET", "STOPPE DEN BUS",
              "Wenn Sie das Spiel beenden, verlieren Sie Ihren aktuellen Fortschritt!",
              "Hauptmenü"},
        Texts{"es", "RUTA COMPLETADA", "GANANCIAS", "TERMINAR EL JUEGO", "DETENER EL AUTOBÚS",
              "Si sales del juego, perderás tu progreso actual.", "MenúPrincipal"},
        Texts{"it", "PERCORSO COMPLETATO", "GUADAGNI", "TERMINA IL GIOCO", "FERMA L'AUTOBUS",
              "Se esci dal gioco, perderai il tuo progresso attuale!", "MenuPrincipale"},
        Texts{"fr", "PARCOURS TERMINÉ", "GAINS", "TERMINER LE JEU", "ARRÊTEZ L'AUTOBUS",
              "Si vous quittez le jeu, vous perdrez votre progression actuelle!",
              "MenuPrincipal"},
        Texts{"xx", "ROUTE COMPLETED", "EARNINGS", "FINISH THE GAME", "STOP THE BUS",
              "If you exit the game, you will lose your current progress!", "MainMenu"}),
    [](const auto& p) { return std::string(p.param.code); });

}  // namespace
}  // namespace lines_test
