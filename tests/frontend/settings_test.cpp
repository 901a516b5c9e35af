// The settings window (stored under its own keys, applied at once), and the warning shown while
// the store keeps everything in memory only.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "frontend/Common.h"
#include "frontend/Settings.h"
#include "game.h"

namespace {

using fetest::Session;

TEST(Settings, EveryChangeIsStoredUnderItsOwnKeyAndAppliedAtOnce) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  ASSERT_TRUE(g.active("MainParent/SettingsPanel"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  ASSERT_NE(panel, nullptr);

  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/InvertY"));
  EXPECT_EQ(g.storedInt("Settings.InvertY"), 1);
  EXPECT_EQ(panel->invertText->text, "ON");
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/FrameRate"));
  EXPECT_EQ(g.storedInt("Settings.FrameRateCap"), 30);
  EXPECT_EQ(engine::app().targetFrameRate(), 30);
  EXPECT_EQ(panel->frameRateText->text, "30");

  panel->masterSlider->setValue(0.25f);
  panel->musicSlider->setValue(0.5f);
  panel->sensitivitySlider->setValue(0.3f);
  panel->fovSlider->setValue(80);
  auto* audio = engine::audio::AudioSystem::current();
  EXPECT_FLOAT_EQ(audio->masterVolume(), 0.25f);
  EXPECT_FLOAT_EQ(audio->groupVolume(engine::audio::AudioGroup::Music), 0.5f);
  EXPECT_FLOAT_EQ(engine::input().lookSensitivity, 0.3f);
  frontend::GameSettings stored = frontend::GameSettings::load();
  EXPECT_FLOAT_EQ(stored.fieldOfView, 80);
  EXPECT_TRUE(stored.invertY);
  EXPECT_EQ(stored.frameRateCap, 30);

  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Close"));
  EXPECT_FALSE(g.active("MainParent/SettingsPanel"));
  EXPECT_EQ(g.storedInt("MusicHandler"), 0) << "the menu's own switches are not touched";
}

TEST(Settings, AKeyIsBoundByPressingItAndEscapeKeepsTheOldOne) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Key4"));  // jump
  EXPECT_EQ(panel->keyTexts[4]->text, "PRESS A KEY...");
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "j"});
  g.frames(1);
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "j"});
  g.frames(1);
  EXPECT_EQ(panel->keyTexts[4]->text, "J");
  EXPECT_EQ(engine::store().getString("Settings.Key.Jump"), "j");
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "j"});
  g.frames(1);
  EXPECT_TRUE(engine::input().getButton("Jump"));
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "j"});

  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Key0"));
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(1);
  EXPECT_EQ(panel->keyTexts[0]->text, "W");
  EXPECT_TRUE(g.active("MainParent/SettingsPanel"));
}

TEST(Settings, EscapeThatEndsARebindingIsNotSeenByTheMenuBeneath) {
  Session g;
  engine::LogCapture log;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Key0"));
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(5);  // held on after it ended the rebinding
  EXPECT_FALSE(g.active("MainParent/ExitPanel"));
  EXPECT_EQ(log.count("Event: Exit"), 0);
  EXPECT_EQ(g.get<frontend::SettingsPanel>("MainParent/SettingsPanel")->keyTexts[0]->text, "W");
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "escape"});
  g.frames(1);
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(1);
  EXPECT_TRUE(g.active("MainParent/ExitPanel")) << "once let go, the back key is the menu's again";
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "escape"});
}

TEST(Settings, EverySliderShowsItsValueWithItsUnit) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  const std::string body = "MainParent/SettingsPanel/Window/Body/";
  auto shown = [&](const char* row) {
    auto* r = g.get<frontend::SliderReadout>(body + row + "/Bar");
    return r && r->text ? r->text->text : std::string("<no readout>");
  };
  EXPECT_EQ(shown("Sensitivity"), "0.10");
  EXPECT_EQ(shown("FieldOfView"), "60\u00b0");
  EXPECT_EQ(shown("Master"), "100%");
  panel->effectsSlider->setValue(0.004f);
  panel->fovSlider->setValue(87.6f);
  panel->musicSlider->setValue(0.255f);
  g.frames(1);
  EXPECT_EQ(shown("Effects"), "0%");
  EXPECT_EQ(shown("FieldOfView"), "88\u00b0");
  EXPECT_EQ(shown("Music"), "26%");
}

TEST(Settings, StoredValuesOutsideTheirLimitsAreBroughtBackWithAWarning) {
  Session g;
  engine::LogCapture log;
  engine::store().setFloat("Settings.LookSensitivity", 9);
  engine::store().setFloat("Settings.FieldOfView", -5);
  engine::store().setInt("Settings.FrameRateCap", 144);
  engine::store().setString("Settings.Key.Fire", "rm -rf");
  frontend::GameSettings s = frontend::GameSettings::load();
  EXPECT_FLOAT_EQ(s.lookSensitivity, 0.5f);
  EXPECT_FLOAT_EQ(s.fieldOfView, 50);
  EXPECT_EQ(s.frameRateCap, 60);
  EXPECT_EQ(s.keys[5], "mouse 0");
  EXPECT_EQ(log.count("Settings:"), 4) << log.text();
}

TEST(StoreWarning, ShownOnlyWhileTheStoreKeepsEverythingInMemory) {
  {
    Session g;  // its store is the memory store
    g.load("Splash");
    EXPECT_TRUE(g.active("Canvas/StoreWarning"));
    EXPECT_NE(g.text("Canvas/StoreWarning/Text").find("cannot be saved"), std::string::npos);
  }
  fetest::TempDir dir;
  fetest::RunResult r = fetest::play(R"(
@5    check active Canvas/StoreWarning 0
@5    quit
)",
                                     dir.path, "Splash");
  EXPECT_EQ(r.code, 0) << r.err << r.log;
}

}  // namespace
