// The settings window (stored under its own keys, applied at once), and the warning shown while
// the store keeps everything in memory only.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/render/render_system.h"
#include "frontend/Common.h"
#include "frontend/Settings.h"
#include "game.h"

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <limits>

#include "engine/store/sqlite_store.h"
#include "state/LevelFile.h"

namespace {

using fetest::Session;

// Each control is checked in up to three places: the store, the engine part that uses the value,
// and the label on the panel. No frame is run between a change and its checks, so a change that
// was only applied later would fail.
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
  // Read before the press, so that the change to HIGH is known to come from the button.
  EXPECT_EQ(panel->qualityText->text, "LOW");
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Quality"));
  EXPECT_EQ(g.storedInt("Settings.Quality"), 1);
  EXPECT_EQ(engine::render::settings().quality, engine::render::Quality::High);
  EXPECT_EQ(panel->qualityText->text, "HIGH");

  // Setting a slider from code has to take the same path as a player's drag: the checks below
  // expect the volumes and look sensitivity to have followed already.
  panel->masterSlider->setValue(0.25f);
  panel->musicSlider->setValue(0.5f);
  panel->sensitivitySlider->setValue(0.3f);
  panel->fovSlider->setValue(80);
  auto* audio = engine::audio::AudioSystem::current();
  EXPECT_FLOAT_EQ(audio->masterVolume(), 0.25f);
  EXPECT_FLOAT_EQ(audio->groupVolume(engine::audio::AudioGroup::Music), 0.5f);
  EXPECT_FLOAT_EQ(engine::input().lookSensitivity, 0.3f);
  // Loads a fresh copy from the store, which proves that the values were written and not just
  // handed to the engine.
  frontend::GameSettings stored = frontend::GameSettings::load();
  EXPECT_FLOAT_EQ(stored.fieldOfView, 80);
  EXPECT_TRUE(stored.invertY);
  EXPECT_EQ(stored.frameRateCap, 30);
  EXPECT_EQ(stored.quality, engine::render::Quality::High);

  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Close"));
  EXPECT_FALSE(g.active("MainParent/SettingsPanel"));
  EXPECT_EQ(g.storedInt("MusicHandler"), 0) << "the menu's own switches are not touched";
}

// Button KeyN and keyTexts[N] belong to the same action. Pressing the button starts a wait, the
// next key ends it by being bound, and escape ends it with the old key kept.
TEST(Settings, AKeyIsBoundByPressingItAndEscapeKeepsTheOldOne) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Key4"));  // jump
  EXPECT_EQ(panel->keyTexts[4]->text, "PRESS A KEY...");
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "j"});
  g.frames(1);
  // The key is let go so that the KeyDown further on is a new press, this time read through the
  // new binding.
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "j"});
  g.frames(1);
  EXPECT_EQ(panel->keyTexts[4]->text, "J");
  EXPECT_EQ(engine::store().getString("Settings.Key.Jump"), "j");
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "j"});
  g.frames(1);
  // Asks by action name, so it passes only if the new key has reached the input system as well as
  // the store.
  EXPECT_TRUE(engine::input().getButton("Jump"));
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "j"});

  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Key0"));
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(1);
  EXPECT_EQ(panel->keyTexts[0]->text, "W");
  // Escape ended only the wait for a key; the window itself stays open.
  EXPECT_TRUE(g.active("MainParent/SettingsPanel"));
}

// The main menu reacts to escape in each frame in which it is held, so hiding just the first frame
// of the press would not do. The key has to stay hidden from the menu until it is released.
TEST(Settings, EscapeThatEndsARebindingIsNotSeenByTheMenuBeneath) {
  Session g;
  engine::LogCapture log;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/Key0"));
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(5);  // held on after it ended the rebinding
  EXPECT_FALSE(g.active("MainParent/ExitPanel"));
  // The event count would catch an exit request in any of the five frames, even if the panel had
  // been hidden again by the time it was checked.
  EXPECT_EQ(log.count("Event: Exit"), 0);
  EXPECT_EQ(g.get<frontend::SettingsPanel>("MainParent/SettingsPanel")->keyTexts[0]->text, "W");
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "escape"});
  g.frames(1);
  // A fresh press after the release, which the menu must now see.
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(1);
  EXPECT_TRUE(g.active("MainParent/ExitPanel")) << "once let go, the back key is the menu's again";
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "escape"});
}

// A click on a key's button, pressed and let go within one frame, as a quick click is.
void quickClick(fetest::Session& g, const std::string& path) {
  // A failed ASSERT in a helper returns from the helper only, so after a wrong path the calling
  // test goes on without a click having been made.
  auto* rt = g.get<engine::ui::RectTransform>(path);
  ASSERT_NE(rt, nullptr) << path;
  const engine::Vec2 c = rt->screenRect()->center();
  // Pointer events count y from the opposite edge to the screen rectangle, hence the flip. On a
  // screen 720 high, a centre at y 200 is clicked at y 520.
  const engine::Vec2 at{c.x, float(engine::app().screenHeight()) - c.y};
  // Both events are queued before the one frame is run, so press and release arrive together.
  engine::input().queue({engine::InputEvent::Kind::PointerDown, {}, at});
  engine::input().queue({engine::InputEvent::Kind::PointerUp, {}, at});
  g.frames(1);
}

// Runs one frame with the key down and one with it up, so the key is free again on return and a
// second tap counts as a new press.
void tapKey(fetest::Session& g, const char* key) {
  engine::input().queue({engine::InputEvent::Kind::KeyDown, key});
  g.frames(1);
  engine::input().queue({engine::InputEvent::Kind::KeyUp, key});
  g.frames(1);
}

// Mouse buttons can be bound too, so the click that starts the wait could itself be taken as the
// answer. After it and three idle frames the panel must still be waiting.
TEST(Settings, ARebindingTakesTheNextKeyAfterTheClickThatAskedForIt) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  quickClick(g, "MainParent/SettingsPanel/Window/Body/Key4");  // jump
  g.frames(3);
  EXPECT_EQ(panel->keyTexts[4]->text, "PRESS A KEY...") << "the click itself is not the answer";
  // Nothing is written while the wait lasts: the store still gives the old key for jump.
  EXPECT_EQ(frontend::GameSettings::load().keys[4], "space");
  tapKey(g, "j");
  EXPECT_EQ(panel->keyTexts[4]->text, "J");
  EXPECT_EQ(engine::store().getString("Settings.Key.Jump"), "j");
}

// Taking a key that another action holds swaps the two keys, so neither action is left without
// one. A key with a fixed use is refused with a message that names the use, and the bindings stay
// as they were.
TEST(Settings, AKeyBoundElsewhereIsSwappedAndAKeyWithAFixedUseIsRefused) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  const std::string body = "MainParent/SettingsPanel/Window/Body/";
  struct Case {
    // Index into the stored keys and number of the button to press. The messages show 0 as
    // Forward, 4 as Jump, 5 as Fire, 7 as Reload, 8 as Next gun and 9 as Scope.
    int action;
    const char* key;
    const char* message;
    std::vector<std::string> keys;  // every action's afterwards
  } cases[] = {
      {4,
       "w",
       "W moved from Forward to Jump; Forward now has SPACE",
       {"space", "s", "a", "d", "w", "mouse 0", "left shift", "r", "q", "mouse 1"}},
      {4,
       "p",
       "P pauses the game: Jump keeps W",
       {"space", "s", "a", "d", "w", "mouse 0", "left shift", "r", "q", "mouse 1"}},
      {7,
       "up",
       "UP moves you: Reload keeps R",
       {"space", "s", "a", "d", "w", "mouse 0", "left shift", "r", "q", "mouse 1"}},
      {0, "up", "", {"up", "s", "a", "d", "w", "mouse 0", "left shift", "r", "q", "mouse 1"}},
      {8,
       "left ctrl",
       "LEFT CTRL fires: Next gun keeps Q",
       {"up", "s", "a", "d", "w", "mouse 0", "left shift", "r", "q", "mouse 1"}},
      // The scope takes a key, and a mouse button back by swapping with fire.
      {9, "e", "", {"up", "s", "a", "d", "w", "mouse 0", "left shift", "r", "q", "e"}},
      {9,
       "mouse 0",
       "LEFT CLICK moved from Fire to Scope; Fire now has E",
       {"up", "s", "a", "d", "w", "e", "left shift", "r", "q", "mouse 0"}},
      // Keys the game reads directly.
      {7,
       "i",
       "I gets in and out of vehicles: Reload keeps R",
       {"up", "s", "a", "d", "w", "e", "left shift", "r", "q", "mouse 0"}},
      {7,
       "c",
       "C changes the driving view: Reload keeps R",
       {"up", "s", "a", "d", "w", "e", "left shift", "r", "q", "mouse 0"}},
  };
  // The rows share one session and build on each other, so their order matters. Row one gives W to
  // Jump and Jump's old SPACE to Forward; row two is refused, so its list is the same. UP is
  // refused for Reload but accepted for Forward, whose movement it already serves. A new row must
  // start from the list the row before it left.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("action ") + std::to_string(c.action) + " to " + c.key);
    ASSERT_TRUE(g.press(body + "Key" + std::to_string(c.action)));
    tapKey(g, c.key);
    // The message is empty when a free key is simply taken, so text left over from an earlier row
    // would fail here.
    EXPECT_EQ(panel->messageText->text, c.message);
    const frontend::GameSettings stored = frontend::GameSettings::load();
    // The whole list is compared, not just the changed entry, so a key lost or given twice by a
    // swap is noticed.
    EXPECT_EQ(std::vector<std::string>(stored.keys.begin(), stored.keys.end()), c.keys);
  }
  // The bindings are applied: W jumps and no longer walks.
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "w"});
  g.frames(1);
  EXPECT_TRUE(engine::input().getButton("Jump"));
  // Forward was moved to UP by the table, so W no longer drives the axis.
  EXPECT_EQ(engine::input().getAxis("Vertical"), 0.0f);
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "w"});
  // The left button now aims down the sights, and E fires.
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "mouse 0"});
  // Both are held in the same frame. After the table's last swap mouse 0 belongs to the scope,
  // read as Fire2, and E to fire, read as Fire1.
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "e"});
  g.frames(1);
  EXPECT_TRUE(engine::input().getButton("Fire2"));
  EXPECT_TRUE(engine::input().getButton("Fire1"));
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "mouse 0"});
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "e"});
  g.frames(1);
  // The release has to come through the new binding too, or the scope would stay raised.
  EXPECT_FALSE(engine::input().getButton("Fire2"));
}

TEST(Settings, TheControllerPageStoresTheStickAndTouchSettingsAndShowsWhatIsPluggedIn) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  // Ends in a slash so that a control's name can be added directly; active() is given the path
  // with the slash as well.
  const std::string page = "MainParent/SettingsPanel/Window/Body/ControllerPage/";
  EXPECT_FALSE(g.active(page));
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/ControllerTab"));
  ASSERT_TRUE(g.active(page));
  EXPECT_EQ(panel->controllersText->text, "NO CONTROLLER CONNECTED");
  // Looks for one entry within the text, so other bindings may be added or reordered without
  // breaking the test.
  EXPECT_NE(panel->controllerBindingsText->text.find("FIRE: RT"), std::string::npos);

  ASSERT_TRUE(g.press(page + "InvertStick"));
  EXPECT_EQ(g.storedInt("Settings.InvertStick"), 1);
  EXPECT_TRUE(engine::input().invertStickY);
  EXPECT_EQ(panel->invertStickText->text, "ON");
  panel->stickSlider->setValue(2.0f);
  EXPECT_FLOAT_EQ(engine::input().stickSensitivity, 2.0f);
  EXPECT_FLOAT_EQ(frontend::GameSettings::load().stickSensitivity, 2.0f);
  using TC = engine::Input::TouchControls;
  // Each pass presses the button once, so the pairs are listed in the order of its cycle: from
  // Auto to Always, then Never, then back to Auto.
  for (auto [text, mode] : {std::pair{"ON", TC::Always}, {"OFF", TC::Never}, {"AUTO", TC::Auto}}) {
    ASSERT_TRUE(g.press(page + "Touch"));
    EXPECT_EQ(panel->touchText->text, text);
    EXPECT_EQ(engine::input().touchControls, mode);
  }
  // Three presses bring the setting round to Auto, which is stored as 0.
  EXPECT_EQ(g.storedInt("Settings.TouchControls"), 0);

  // The last value, 5, identifies the pad. The removal below carries no name, so this number is
  // what ties it to the pad added here.
  engine::input().queue({engine::InputEvent::Kind::PadAdded, "Test pad", {}, {}, 5});
  // The page is open all the while, so the list has to follow the change by itself within a frame.
  g.frames(1);
  EXPECT_EQ(panel->controllersText->text, "CONNECTED: Test pad");
  engine::input().queue({engine::InputEvent::Kind::PadRemoved, {}, {}, {}, 5});
  g.frames(1);
  EXPECT_EQ(panel->controllersText->text, "NO CONTROLLER CONNECTED");
  // Back on the keys page: the key rows show again.
  ASSERT_TRUE(g.press("MainParent/SettingsPanel/Window/Body/KeysTab"));
  EXPECT_FALSE(g.active(page));
}

TEST(Settings, EverySliderShowsItsValueWithItsUnit) {
  Session g;
  g.load("Menu");
  ASSERT_TRUE(g.press("MainParent/Settings"));
  auto* panel = g.get<frontend::SettingsPanel>("MainParent/SettingsPanel");
  const std::string body = "MainParent/SettingsPanel/Window/Body/";
  // Returns the text beside a slider, or a placeholder if the readout or its text is not there. A
  // missing readout then fails the comparison instead of crashing on a null pointer.
  auto shown = [&](const char* row) {
    auto* r = g.get<frontend::SliderReadout>(body + row + "/Bar");
    return r && r->text ? r->text->text : std::string("<no readout>");
  };
  // The three formats as they stand before a slider is moved: two decimals, whole degrees and
  // whole percent.
  EXPECT_EQ(shown("Sensitivity"), "0.10");
  EXPECT_EQ(shown("FieldOfView"), "60\u00b0");
  EXPECT_EQ(shown("Master"), "100%");
  // The values are chosen to show rounding: 0.004 is 0.4 percent and reads 0%, 87.6 reads 88
  // degrees, and 0.255 is 25.5 percent and reads 26%. Cutting off the decimals would give 87 and
  // 25.
  panel->effectsSlider->setValue(0.004f);
  panel->fovSlider->setValue(87.6f);
  panel->musicSlider->setValue(0.255f);
  g.frames(1);
  EXPECT_EQ(shown("Effects"), "0%");
  EXPECT_EQ(shown("FieldOfView"), "88\u00b0");
  EXPECT_EQ(shown("Music"), "26%");
}

// Numbers beyond a limit are held to the nearest one, so 9 becomes 0.5 and -5 becomes 50. The
// rate, the key name and the quality, each not a valid choice, come back as 60, mouse 0 and Low.
TEST(Settings, StoredValuesOutsideTheirLimitsAreBroughtBackWithAWarning) {
  Session g;
  engine::LogCapture log;
  engine::store().setFloat("Settings.LookSensitivity", 9);
  engine::store().setFloat("Settings.FieldOfView", -5);
  engine::store().setInt("Settings.FrameRateCap", 144);
  engine::store().setString("Settings.Key.Fire", "rm -rf");
  engine::store().setInt("Settings.Quality", 7);
  frontend::GameSettings s = frontend::GameSettings::load();
  EXPECT_FLOAT_EQ(s.lookSensitivity, 0.5f);
  EXPECT_FLOAT_EQ(s.fieldOfView, 50);
  EXPECT_EQ(s.frameRateCap, 60);
  EXPECT_EQ(s.keys[5], "mouse 0");
  EXPECT_EQ(s.quality, engine::render::Quality::Low);
  // One warning for each of the five bad values and none for the settings that were never stored,
  // which are a normal case.
  EXPECT_EQ(log.count("Settings:"), 5) << log.text();
}

// Compares the two kinds of store. The inner block ends the first session before play starts a run
// on a store kept in a directory, where the same object has to stay hidden.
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
  // The checks in the script are reported through the exit code, so this one line covers them all;
  // the error text and log are printed if it is not 0.
  EXPECT_EQ(r.code, 0) << r.err << r.log;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// What the player is told at the start after the store was lost or damaged: on the first screen
// and the next, for a few seconds.
TEST(StoreWarning, TellsThePlayerWhenSettingsWereRestoredOrReset) {
  auto cleanStart = [](const fs::path& d) {
    // The temporary store is closed at the end of this statement, so the next line opens a
    // database that was shut down properly.
    engine::storage::SqliteStore(d).setInt("TotalCoins", 300);
    engine::storage::SqliteStore again(d);  // a clean start: takes the backup
  };
  auto removeStore = [](const fs::path& d) {
    // SQLite keeps recent writes in the -wal file next to the database, so all three files have to
    // go for the store to count as lost. The backup is left alone. Removing a file that is not
    // there is no error, which matters since a clean close may have deleted the side files.
    for (const char* f : {"settings.db", "settings.db-wal", "settings.db-shm"}) fs::remove(d / f);
  };
  // Writes a level file in which levels beyond the first are unlocked. Found without a settings
  // store, it shows that this is not a first run.
  auto levelProgress = [](const fs::path& d) {
    state::LevelData data;
    data.unlock = std::vector<bool>{true, true, true, false};
    data.isGameStartedFirstTime = false;
    state::LevelFile(d).save(data);
  };
  struct Case {
    const char* name;
    // Puts the directory into the state that the run is to find.
    std::function<void(const fs::path&)> prepare;
    const char* told;  // "" for nothing
  };
  const Case cases[] = {
      {"first run", [](const fs::path&) {}, ""},
      {"a clean start", cleanStart, ""},
      {"store missing, backup there",
       [&](const fs::path& d) {
         cleanStart(d);
         removeStore(d);
       },
       "restored from a backup"},
      {"store damaged, backup there",
       [&](const fs::path& d) {
         // Makes a good store first so that a backup exists, then deletes the store, so the text
         // below is written with no side files of the old database around it.
         cleanStart(d);
         removeStore(d);
         std::ofstream(d / "settings.db") << "not a database at all, just some text......";
       },
       "restored from a backup"},
      {"store damaged, no backup",
       [&](const fs::path& d) {
         // No store was ever opened here, so there is no backup to go back to.
         std::ofstream(d / "settings.db") << "not a database at all, just some text......";
       },
       "could not be restored"},
      {"store and backup gone, the level file shows progress", levelProgress, "were missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fetest::TempDir dir;
    // Has to come before play, which opens the store in this directory.
    c.prepare(dir.path);
    // Tests the first character, so an empty text means that no warning may appear on either
    // screen.
    const bool told = *c.told != 0;
    // {0} becomes 1 or 0 for the warning's active state and {1} a whole extra check of its text,
    // or an empty line when nothing is told. The warning is looked for on the splash screen, again
    // on the menu at 4 seconds, and must be gone by 9 seconds. A literal brace added to this
    // script would have to be doubled for fmt.
    const std::string script = fmt::format(
        R"(
@30   check active Canvas/StoreWarning {0}
@4s   expect "Scene \"Menu\" loaded"
@4s   check active MainParent/StoreWarning {0}
{1}
@9s   check active MainParent/StoreWarning 0
@9s   quit
)",
        told ? 1 : 0,
        told ? fmt::format("@4s   check dump MainParent/StoreWarning/Text \"{}\"", c.told) : "");
    fetest::RunResult r = fetest::play(script, dir.path, "Splash");
    EXPECT_EQ(r.code, 0) << r.err << r.log;
  }
}

// A disk that fills up during a mission shows the warning in the mission.
TEST(StoreWarning, AStoreThatFailsDuringAMissionSaysSoThere) {
  fetest::TempDir dir;
  // A value larger than a page of the file: the write needs the file to grow.
  const std::string script = "@30 check active Canvas/StoreWarning 0\n@60 set string filler " +
                             std::string(6000, 'x') +
                             "\n@90 check active Canvas/StoreWarning 1\n"
                             "@90 check dump Canvas/StoreWarning/Text \"cannot be saved\"\n"
                             "@90 quit\n";
  // The warning must be off at @30 and on at @90, with the large write at @60 between them, so it
  // can only come from something that happened during the mission and not from the start.
  fetest::RunResult r = fetest::play(script, dir.path, "Main", [&](engine::Engine& e) {
    // A nearly full disk: the file may not grow.
    engine::storage::StoreOptions o;
    o.maxPages = 1;
    // The engine takes over the limited store, which lies in the same directory. dir is declared
    // before the run and so outlives it.
    e.setStore(std::make_unique<engine::storage::SqliteStore>(dir.path, o));
  });
  EXPECT_EQ(r.code, 0) << r.err << r.log;
}

}  // namespace

namespace {

// A link the device cannot open (no browser, offline) says so on the screen, for a while.
TEST(StoreWarning, ALinkThatCannotBeOpenedTellsThePlayer) {
  // The failure is reported as soon as Privacy is pressed at @30. The message has to be up with
  // its text by @40 and gone again by 8 seconds without the player closing it.
  fetest::TempDir dir;
  fetest::RunResult r = fetest::play(R"(
@20   check active MainParent/StoreWarning 0
@30   press MainParent/Privacy
@40   check active MainParent/StoreWarning 1
@40   check dump MainParent/StoreWarning/Text "could not be opened"
@8s   check active MainParent/StoreWarning 0
@8s   quit
)",
                                     dir.path, "Menu", [](engine::Engine& e) {
                                       // The opener keeps its own copy of this handle, so it needs
                                       // no reference to the engine when a link is pressed later.
                                       auto failures = e.app().linkFailures();
                                       e.app().urlOpener = [failures](const std::string& url) {
                                         failures->report(url);  // as the system opener would
                                       };
                                     });
  EXPECT_EQ(r.code, 0) << r.err << r.log;
}

}  // namespace

namespace {

// FREE COINS with no video to show opens the no-video panel, on every screen that has the
// button; its OK closes it. The coins stay as they are.
TEST(FreeCoins, WithNoVideoReadyTheNoVideoPanelShows) {
  for (const char* root : {"MainParent", "Canvas"}) {
    for (const char* scene : {"Menu", "LevelSelection", "InApp"}) {
      // Menu has its objects under MainParent and the other two scenes under Canvas. The test is
      // true when only one side matches, so of the six pairs three are skipped and each scene runs
      // once.
      if ((std::string(scene) == "Menu") != (std::string(root) == "MainParent")) continue;
      SCOPED_TRACE(scene);
      fetest::TempDir dir;
      // The coins are set to 40 before the press and read again after OK, so a grant at either
      // step would show. The text check makes sure that it is the no-video message that opened.
      fetest::RunResult r = fetest::play(fmt::format(R"(
@30   check active {0}/NoVideo 0
@30   set int TotalCoins 40
@40   press {0}/FreeCoins
@50   check active {0}/NoVideo 1
@50   check dump {0}/NoVideo/Window/Text "NO VIDEO RIGHT NOW"
@60   press {0}/NoVideo/Window/Ok
@70   check active {0}/NoVideo 0
@70   check int TotalCoins 40
@70   quit
)",
                                                     root),
                                         dir.path, scene);
      EXPECT_EQ(r.code, 0) << r.err << r.log;
    }
  }
}

}  // namespace

namespace {

// A stored level far past the table (or below it) enters the level list's scroll arithmetic
// only once held to the table.
TEST(LevelList, AStoredLevelOutsideTheTableIsHeldToItFirst) {
  // The two ends of the int range are the hardest values: adding to the largest or subtracting
  // from the smallest overflows, which is undefined in C++. Each must be replaced by a valid level
  // before anything is computed from it.
  for (const int stored : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(stored);
    fetest::TempDir dir;
    // The logged message shows that the value was noticed, and the exit code shows that the screen
    // got through its start and reached quit.
    fetest::RunResult r = fetest::play(R"(
@10   expect "not a level of"
@10   quit
)",
                                       dir.path, "LevelSelection", [stored](engine::Engine& e) {
                                         // Written through the setup callback, so the value is in
                                         // the store before the script begins.
                                         e.store().setInt("CurrentLevel", stored);
                                       });
    EXPECT_EQ(r.code, 0) << r.err << r.log;
  }
}

}  // namespace
