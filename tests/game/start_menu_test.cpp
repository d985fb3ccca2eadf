// Scene 0 as it stands: the menu's first writes, and a start that lands in a drive with bus 0.

#include <gtest/gtest.h>

#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"

TEST(StartMenu, ResetsTheRunChoicesAndStartsADriveWithBusZero) {
  auto prefs = engine::Prefs::open({});
  prefs->setInt(keys::ZamanSec, 1);
  prefs->setInt(keys::Oklar, 1);
  engine::SilentDevice audio;
  engine::Engine e;
  e.provide<engine::Prefs>(prefs.get());
  e.provide<engine::AudioDevice>(&audio);
  content::registerScenes(e);
  e.loadSceneNow(content::kMainMenu);
  EXPECT_EQ(prefs->getInt(keys::Otobus(0)), 1);
  EXPECT_EQ(prefs->getInt(keys::ZamanSec), 0);
  EXPECT_EQ(prefs->getInt(keys::Oklar), 0);
  EXPECT_FALSE(prefs->hasKey(keys::OtobusSec));

  auto& ui = e.scene()->system<engine::UiSystem>();
  ASSERT_TRUE(ui.tap("Canvas/Basla"));
  e.frame(0.02f);  // the load happens at the end of this frame
  ASSERT_EQ(e.scene()->buildIndex(), content::kDrive);
  EXPECT_EQ(prefs->getInt(keys::OtobusSec), 0);
  ASSERT_NE(SimpleCarController::player, nullptr);
  EXPECT_EQ(SimpleCarController::player->name(), "Bus0");
}
