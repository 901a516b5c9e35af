// The gameplay scene's display: the heads-up display (clock, kill counter, health bar, pause
// and music buttons, minimap, crosshair), the touch controls, the briefing panel, the pause,
// failure and completion dialogs, the rate prompt and the fade overlay with its "FadeScreen"
// animation.
#include <fmt/format.h>

#include "content/frontend_screens.h"
#include "content/frontend_ui.h"
#include "content/mission_content.h"
#include "engine/anim/animation.h"
#include "engine/anim/binding.h"
#include "engine/kits/minimap/minimap.h"
#include "frontend/Links.h"
#include "frontend/MainMenu.h"

namespace content::mission {

using engine::Color;
using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;

// The colour is fixed to white here; a caller that wants another recolours the returned text, as
// buildHud does with the controls hint.
ui::Text* hudLabel(const std::string& name, Object* parent, const fui::Place& p,
                   const std::string& text, float fontSize, ui::TextAnchor align) {
  return fui::label(name, parent, p, text, fontSize, align, Color::white(), true);
}

ui::Button* hudButton(const std::string& name, Object* parent, const fui::Place& p,
                      const std::string& text, Object* target, const std::string& operation,
                      engine::Value argument) {
  // The caption's size follows the button's height, 45 % of it and at most 28: a button 48 high
  // gets 21.6, one 60 high gets 27, and one 70 high is held at 28 instead of 31.5.
  return fui::button(name, parent, p,
                     {.caption = text,
                      .target = target,
                      .operation = operation,
                      .argument = std::move(argument),
                      .color = Color(0.12f, 0.16f, 0.12f, 0.85f),
                      .fontSize = std::min(28.0f, p.size.y * 0.45f),
                      .textColor = Color::white()});
}

namespace {

Object* panel(const std::string& name, Object* parent, Vec2 size,
              Color c = Color(0.05f, 0.08f, 0.05f, 0.88f)) {
  Object* o = fui::rect(name, parent, fui::between({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size));
  fui::image(o, c);
  return o;
}

// Registered once: a second display built in the same run finds the property and leaves it. The
// two names must match those fadeClip gives its curve. An object without an Image is left alone.
void registerFadeProperty() {
  if (!engine::anim::findProperty("Image", "color.a"))
    engine::anim::registerProperty("Image", "color.a", [](Object& o, float v) {
      if (auto* img = o.getComponent<ui::Image>()) img->color.a = v;
    });
}

// Built at the first call and handed out again afterwards, so a rebuilt scene shares the clip; do
// not edit it for one display alone.
engine::anim::AnimationClipRef fadeClip() {
  static engine::anim::AnimationClipRef c = [] {
    auto clip = std::make_shared<engine::anim::AnimationClip>("FadeScreen");
    // Alpha climbs from 0 to 1 by time 0.35, holds to 0.6 and is back at 0 by 1.1, so a change
    // that should stay unseen has to fall between 0.35 and 0.6. Halfway down, at 0.85, alpha is
    // 0.5.
    clip->setCurve(
        "", "Image", "color.a",
        engine::anim::AnimationCurve::polyline({{0, 0}, {0.35f, 1}, {0.6f, 1}, {1.1f, 0}}));
    return clip;
  }();
  return c;
}

// Every button under `o` also clicks through the window's PanelManager.
void clicksThrough(Object* o, Object* panelObj) {
  // The true takes in inactive children as well: the end dialogs are already switched off when
  // this runs on them. The click is added to the button's own bindings, so call this after rebind,
  // which empties the list.
  for (auto* b : o->getComponentsInChildren<ui::Button>(true))
    b->onClick.addBinding(panelObj, "ButtonClickSound");
}

// Points the button `name` of `dialog` at `target`.`operation` instead of what it called.
void rebind(Object* dialog, const char* name, Object* target, const char* operation) {
  // The search goes by name; a dialog without that button is left as it is, which lets one loop
  // serve both end dialogs although the failure one has no Next.
  engine::Transform* t = dialog->transform().find(name);
  auto* b = t ? t->object().getComponent<ui::Button>() : nullptr;
  if (!b) return;
  // The earlier bindings go first, or the button would also run the GameManager operation that
  // buildHud gave it.
  b->onClick.bindings.clear();
  b->onClick.addBinding(target, operation);
}

// After the panel menu the mission's windows are that flow's pop-up panels: the pause is a
// fresh window at each press, under which the game runs at 3 % (one pause dialog: the mission's
// own is not built), and the end dialogs lead home to the panel menu or restart the mission.
void addPanelFlowWindows(Hud& h, const PlayerRig& player, Object* pauseHolder) {
  // What the pause template needs is copied into locals first. Its function runs at a later press,
  // when buildHud has returned and the references h and player are no longer valid, so it must
  // capture these copies and not those two.
  const std::vector<engine::Ref<engine::Behaviour>> holds = {
      player.root->getComponent<engine::fps::FirstPersonController>(),
      player.root->getComponent<engine::fps::WeaponList>()};
  const std::vector<engine::Ref<Object>> closes = {h.msnPanel, h.pnWait2};
  const engine::Ref<Object> settings = h.settingsPanel;
  const engine::TemplateRef click = fui::clickTemplate("SoundClick");
  auto pause = std::make_shared<engine::Template>("PausePanel", [=](Object& root) {
    root.addComponent<ui::RectTransform>()->stretch();
    auto* pm = root.addComponent<PanelManager>();
    pm->panelType = WindowType::Pause;
    pm->homeSceneName = "MainMenu";
    pm->SoundClick = click;
    auto* modal = root.addComponent<ModalDialog>();
    modal->holds = holds;
    modal->closes = closes;
    Object* win = panel("PauseDialog", &root, {520, 400});
    hudLabel("Title", win, fui::between({0, 1}, {1, 1}, {0, -50}, {0, 60}), "PAUSED", 40);
    hudButton("Resume", win, fui::around(0.5f, 0.5f, 0, 45, 260, 60), "RESUME", &root, "Resume")
        ->cancel = true;
    hudButton("Settings", win, fui::around(0.5f, 0.5f, 0, -25, 260, 60), "SETTINGS", settings.get(),
              "Open");
    hudButton("Restart", win, fui::around(0.5f, 0.5f, 0, -95, 260, 60), "RESTART", &root,
              "Restart");
    hudButton("Home", win, fui::around(0.5f, 0.5f, 0, -165, 260, 60), "MENU", &root, "Home");
    clicksThrough(win, &root);
  });
  // The opener uses its own object as parent, so the windows take the holder's place in the
  // canvas: above the display and the briefing, below the end dialogs and the settings window,
  // which are made after it.
  auto* opener = pauseHolder->addComponent<frontend::PanelOpener>();
  opener->panel = pause;
  opener->parent = pauseHolder;
  // The pause button still calls BtnPause from buildHud; that binding is dropped so that a press
  // goes to the opener alone. PauseKey presses this same button, so the key follows the change
  // too.
  h.pauseButton->onClick.bindings.clear();
  h.pauseButton->onClick.addBinding(pauseHolder, "Open");
  h.pausePanels = opener;

  for (auto [dialog, kind] : {std::pair{h.dialLevelComplete, WindowType::LevelUp},
                              std::pair{h.dailGameOver, WindowType::LevelFail}}) {
    // Unlike the pause, the end dialogs are the ones buildHud made; they get a PanelManager of
    // their own and their buttons are turned to it. MORE GAMES is not rebound and still calls the
    // GameManager.
    auto* pm = dialog->addComponent<PanelManager>();
    pm->panelType = kind;
    pm->homeSceneName = "MainMenu";
    pm->SoundClick = click;
    // The panel menu holds the level picker: the next level is chosen there.
    rebind(dialog, "Next", dialog, "Home");
    rebind(dialog, "Home", dialog, "Home");
    rebind(dialog, "Replay", dialog, "Restart");
    clicksThrough(dialog, dialog);
  }
}

}  // namespace

// A message box with one OK button, made hidden for the caller to switch on; the canvas must exist
// already. Without a target the panel gets a PanelSwitch and OK closes the panel itself. With one,
// OK calls the named operation on that target, or Close when the name is empty, so such a target
// must answer to Close.
Object* Hud::objectivePanel(const std::string& name, const std::string& message, Object* target,
                            const std::string& operation) {
  Object* p = fui::rect(name, canvas, fui::around(0.5f, 0.5f, 0, 150, 620, 170));
  p->addComponent<ui::Image>()->color = Color(0.3f, 0.08f, 0.05f, 0.9f);
  hudLabel("Message", p, fui::between({0, 0.35f}, {1, 1}, {0, 0}, {-30, 0}), message, 26);
  if (!target) {
    p->addComponent<PanelSwitch>();
    target = p;
  }
  hudButton("OK", p, fui::around(0.5f, 0, 0, 40, 160, 50), "OK", target,
            operation.empty() ? "Close" : operation);
  p->setActive(false);
  return p;
}

Hud buildHud(Object* gm, const PlayerRig& player) {
  registerFadeProperty();
  Hud h;
  h.canvas = engine::createObject("Canvas");
  h.canvas->addComponent<ui::Canvas>();
  h.canvas->addComponent<ui::RectTransform>()->stretch();

  auto* weapons = player.root->getComponent<engine::fps::WeaponList>();
  // The view through a rifle's scope, under the rest of the display.
  fui::fill("Scope", h.canvas)->addComponent<engine::fps::ScopeOverlay>()->list = weapons;
  // The red of a bite, under everything else on the display.
  fui::fill("DamageFlash", h.canvas)->addComponent<engine::fps::DamageFlash>()->vitals =
      player.root->getComponent<engine::fps::PlayerVitals>();

  // --- heads-up display ---
  h.winMain = fui::fill("WinMain", h.canvas);
  h.winMain->addComponent<PanelSwitch>();  // the pause dialog's resume brings it back
  h.timeImg = fui::rect("Clock", h.winMain, fui::around(0.5f, 1, 0, -40, 170, 56));
  h.ak47Notice = fui::rect("Ak47UnlockTxt", h.winMain, fui::around(0.5f, 1, 0, -110, 520, 50));
  hudLabel("Text", h.ak47Notice, fui::whole(), "AK-47 RIFLE REWARD UNLOCKED!", 30);
  h.ak47Notice->setActive(false);
  h.timeImg->addComponent<ui::Image>()->color = Color(0, 0, 0, 0.55f);
  h.m_text = hudLabel("ClockText", h.timeImg, fui::whole(), "0:00", 34);
  h.killCounter = fui::rect("KillCounter", h.winMain, fui::around(0, 1, 110, -40, 180, 50));
  h.killCounter->addComponent<ui::Image>()->color = Color(0, 0, 0, 0.55f);
  hudLabel("Caption", h.killCounter, fui::between({0, 0}, {0.42f, 1}, {6, 0}, {-6, 0}), "KILLS", 17,
           ui::TextAnchor::MiddleRight);
  h.txtTarget = hudLabel("KillText", h.killCounter,
                         fui::between({0.42f, 0}, {1, 1}, {0, 0}, {0, 0}), "0/0", 30);
  Object* hb = fui::rect("HealthBar", h.winMain, fui::around(0, 1, 170, -92, 300, 26));
  hb->addComponent<ui::Image>()->color = Color(0.15f, 0, 0, 0.7f);
  Object* hf = fui::rect("Health", hb, fui::between({0, 0}, {1, 1}, {0, 0}, {-6, -6}));
  h.health = hf->addComponent<ui::Image>();
  h.health->color = Color(0.85f, 0.12f, 0.1f, 1);
  // A filled image is cut off by its fill amount instead of being resized, so the rim of 3 around
  // it stays even as health drops. buildMain gives this one image to both Player_Health and the
  // GameManager.
  h.health->type = ui::Image::Type::Filled;
  h.health->fillMethod = ui::Image::FillMethod::Horizontal;
  h.pauseButton =
      hudButton("Pause", h.winMain, fui::around(1, 1, -50, -45, 70, 60), "II", gm, "BtnPause");
  auto* music =
      hudButton("Music", h.winMain, fui::around(1, 1, -150, -45, 110, 60), "", gm, "MusicHandler");
  // In play the controller's buttons are the player's: the display's are reached by START
  // (pause) and BACK (the briefing), not by the d-pad.
  h.pauseButton->navigable = music->navigable = false;
  hudLabel("Caption", &music->object(), fui::between({0, 0.58f}, {1, 1}, {0, -2}, {0, 0}), "MUSIC",
           15);
  h.txtMusic = hudLabel("MusicText", &music->object(),
                        fui::between({0, 0}, {1, 0.62f}, {0, 3}, {0, 0}), "ON", 24);
  // The map, with room beneath it for a legend of three rows and the player's.
  Object* map = fui::rect("Minimap", h.winMain, fui::around(1, 1, -110, -207, 190, 190 + 75));
  map->addComponent<engine::minimap::Minimap>()->tracked = player.root;
  fui::rect("Crosshair", h.winMain, fui::around(0.5f, 0.5f, 0, 0, 30, 30))
      ->addComponent<engine::fps::Crosshair>()
      ->list = weapons;
  fui::rect("HitMarker", h.winMain, fui::around(0.5f, 0.5f, 0, 0, 40, 40))
      ->addComponent<engine::fps::HitMarker>()
      ->list = player.root->getComponent<engine::fps::WeaponList>();
  hudLabel("Ammo", h.winMain, fui::around(0.5f, 0, 0, 30, 360, 40), "", 26,
           ui::TextAnchor::MiddleCenter)
      ->object()
      .addComponent<AmmoLabel>()
      ->list = player.root->getComponent<engine::fps::WeaponList>();

  // --- touch controls (shown for touch, or when the settings say so; a mouse drives them too) ---
  h.winControls = fui::fill("WinControls", h.canvas);
  h.winControls->addComponent<engine::fps::TouchControls>();  // only where touch is used
  // The look area covers 45 % to 85 % of the width and 25 % to 80 % of the height: on a canvas
  // 1280 by 720, x 576 to 1088 and y 180 to 576. That reaches under the SCOPE button, so the area
  // is made before the buttons, which then lie above it.
  Object* look = fui::rect("LookArea", h.winControls,
                           fui::between({0.45f, 0.25f}, {0.85f, 0.8f}, {0, 0}, {0, 0}));
  auto* lookArea = look->addComponent<engine::fps::TouchLookArea>();
  Object* stickObj = fui::rect("Stick", h.winControls, fui::around(0, 0, 150, 150, 220, 220));
  stickObj->addComponent<ui::Image>()->color = Color(1, 1, 1, 0.18f);
  auto* stick = stickObj->addComponent<engine::fps::TouchStick>();
  auto touchButton = [&](const std::string& name, const std::string& text, Vec2 pos, Vec2 size) {
    Object* o = fui::rect(name, h.winControls, fui::between({1, 0}, {1, 0}, pos, size));
    o->addComponent<ui::Image>()->color = Color(1, 1, 1, 0.22f);
    hudLabel("Text", o, fui::whole(), text, 22);
    return o->addComponent<engine::fps::TouchButton>();
  };
  auto* fire = touchButton("Fire", "FIRE", {-110, 130}, {150, 150});
  auto* jump = touchButton("Jump", "JUMP", {-260, 80}, {100, 80});
  auto* reload = touchButton("Reload", "R", {-260, 190}, {100, 80});
  auto* run = touchButton("Run", "RUN", {-380, 80}, {100, 80});
  auto* swap = touchButton("Switch", "GUN", {-110, 290}, {120, 70});
  auto* aim = touchButton("Aim", "SCOPE", {-260, 300}, {120, 70});
  auto* fpc = player.root->getComponent<engine::fps::FirstPersonController>();
  fpc->stick = stick;
  fpc->lookArea = lookArea;
  fpc->jumpButton = jump;
  fpc->runButton = run;
  auto* list = player.root->getComponent<engine::fps::WeaponList>();
  list->fireButton = fire;
  list->reloadButton = reload;
  list->switchButton = swap;
  list->aimButton = aim;

  // --- briefing ---
  h.msnPanel = panel("MissionPanel", h.canvas, {720, 330});
  hudLabel("Title", h.msnPanel, fui::between({0, 1}, {1, 1}, {0, -35}, {0, 50}), "MISSION", 34);
  h.missionTxt = hudLabel("MissionText", h.msnPanel,
                          fui::between({0, 0.3f}, {1, 0.85f}, {0, 0}, {-40, 0}), "", 26);
  // This strip takes the lowest part of the mission text's area, 30 % to 38 % of the panel's 330,
  // about 26 high: room for one line at size 20. A briefing that filled its whole area would run
  // into it.
  h.gameMsgs = hudLabel("GameMsgs", h.msnPanel,
                        fui::between({0, 0.3f}, {1, 0.38f}, {0, 0}, {-40, 0}), "", 20);
  // The controls, named for the keyboard and mouse or the controller, whichever was used last.
  auto* hint = hudLabel("Controls", h.msnPanel,
                        fui::between({0, 0.235f}, {1, 0.3f}, {0, 0}, {-40, 0}), "", 16);
  hint->color = Color(0.85f, 0.88f, 0.8f, 1);
  hint->object().addComponent<engine::fps::ControlsHint>()->format =
      "MOVE {Horizontal}  -  LOOK {Look X}  -  FIRE {Fire1}  -  RELOAD {Reload}  -  PAUSE {Pause}";
  auto* start = hudButton("Start", h.msnPanel, fui::around(0.5f, 0, 0, 45, 220, 60), "START", gm,
                          "StartGame");
  // CLOSE lies exactly on START, so no more than one of the two may be active. START is the one at
  // first; BriefingPanel::Recall swaps them when the briefing is called up again.
  auto* close = hudButton("Close", h.msnPanel, fui::around(0.5f, 0, 0, 45, 220, 60), "CLOSE", gm,
                          "HideMsnBriefingNow");
  close->object().setActive(false);
  close->cancel = true;
  auto* briefing = h.msnPanel->addComponent<BriefingPanel>();
  briefing->startButton = &start->object();
  briefing->closeButton = &close->object();
  // MISSION on the display: the briefing once more, for 5 seconds (or until CLOSE).
  auto* recall = hudButton("Mission", h.winMain, fui::around(0, 1, 85, -140, 140, 48), "MISSION",
                           h.msnPanel, "Recall");
  recall->onClick.addBinding(gm, "ShowMsnBriefing");
  recall->navigable = false;
  h.missionButton = &recall->object();

  // --- dialogs ---
  const bool panelFlow = frontend::cameThroughPanelFlow();
  Object* pauseHolder = panelFlow ? fui::fill("PauseWindows", h.canvas) : nullptr;
  // A scene has one of two pauses. Here it is a dialog kept in the scene and bound to the
  // GameManager; after the panel menu h.dailPause and h.resumeButton stay empty and h.pausePanels
  // is set instead, so code that reads them has to allow for both.
  if (!panelFlow) {
    h.dailPause = panel("PauseDialog", h.canvas, {520, 320});
    hudLabel("Title", h.dailPause, fui::between({0, 1}, {1, 1}, {0, -50}, {0, 60}), "PAUSED", 40);
    auto* resume = hudButton("Resume", h.dailPause, fui::around(0.5f, 0.5f, 0, 25, 260, 60),
                             "RESUME", gm, "BtnResume");
    resume->onClick.addBinding(h.winMain, "Show");
    resume->cancel = true;
    h.resumeButton = resume;
    hudButton("Home", h.dailPause, fui::around(0.5f, 0.5f, 0, -125, 260, 60), "MENU", gm,
              "BtnMainMenu");
    h.dailPause->setActive(false);
  }

  // Both end dialogs carry the cross-promotion button.
  const engine::Value otherGame(frontend::LinkSettings::current().crossPromotion);
  h.dailGameOver = panel("GameOverDialog", h.canvas, {560, 420}, Color(0.25f, 0.04f, 0.03f, 0.9f));
  hudLabel("Title", h.dailGameOver, fui::between({0, 1}, {1, 1}, {0, -55}, {0, 60}),
           "MISSION FAILED", 40);
  h.txtLossReason = hudLabel("Reason", h.dailGameOver,
                             fui::between({0, 1}, {1, 1}, {0, -112}, {-40, 44}), "", 26);
  hudButton("Replay", h.dailGameOver, fui::around(0.5f, 0.5f, 0, 25, 260, 64), "REPLAY", gm,
            "BtnReplay");
  hudButton("Home", h.dailGameOver, fui::around(0.5f, 0.5f, 0, -60, 260, 64), "MENU", gm,
            "BtnMainMenu");
  hudButton("MoreGames", h.dailGameOver, fui::around(0.5f, 0.5f, 0, -145, 260, 56), "MORE GAMES",
            gm, "OtherGameAd", otherGame);
  h.dailGameOver->setActive(false);

  h.dialLevelComplete =
      panel("LevelCompleteDialog", h.canvas, {600, 520}, Color(0.05f, 0.2f, 0.08f, 0.9f));
  hudLabel("Title", h.dialLevelComplete, fui::between({0, 1}, {1, 1}, {0, -55}, {0, 60}),
           "MISSION COMPLETE", 40);
  // The shot report: a row of captions over their values.
  Object* report =
      fui::rect("ShotReport", h.dialLevelComplete, fui::around(0.5f, 1, 0, -128, 560, 62));
  // ShotReport fills its values when it is enabled, and it sits inside the dialog, so the numbers
  // are taken afresh each time the dialog comes up.
  auto* shotReport = report->addComponent<ShotReport>();
  shotReport->list = player.root->getComponent<engine::fps::WeaponList>();
  // The order is fixed by ShotReport: values are matched by index with the texts made in its
  // onEnable and with kValueNames. A new column needs an entry in all of them and a change to the
  // 5 here.
  const char* columns[] = {"TIME", "SHOTS", "HITS", "HEAD SHOTS", "ACCURACY"};
  for (int i = 0; i < 5; ++i) {
    // Five equal columns by anchor: i = 2 runs from 0.4 to 0.6, 112 of the report's 560.
    const float x0 = float(i) / 5, x1 = float(i + 1) / 5;
    hudLabel(fmt::format("{}Caption", i), report,
             fui::between({x0, 0.55f}, {x1, 1}, {0, 0}, {0, 0}), columns[i], 15);
    shotReport->values.push_back(hudLabel(ShotReport::kValueNames[i], report,
                                          fui::between({x0, 0}, {x1, 0.6f}, {0, 0}, {0, 0}), "",
                                          26));
  }
  hudLabel("RewardLabel", h.dialLevelComplete, fui::around(0.5f, 0.5f, -70, 50, 140, 40), "COINS",
           24);
  h.txtLevelUp =
      hudLabel("Reward", h.dialLevelComplete, fui::around(0.5f, 0.5f, 70, 50, 160, 50), "0", 36);
  // After the panel menu, addPanelFlowWindows finds Next, Replay and Home by these names and
  // repoints them; a button renamed here alone would quietly keep its call to the GameManager.
  hudButton("Next", h.dialLevelComplete, fui::around(0.5f, 0.5f, 0, -25, 260, 60), "NEXT", gm,
            "NextBtn");
  hudButton("Replay", h.dialLevelComplete, fui::around(0.5f, 0.5f, -140, -105, 240, 60), "REPLAY",
            gm, "BtnReplay");
  hudButton("Home", h.dialLevelComplete, fui::around(0.5f, 0.5f, 140, -105, 240, 60), "MENU", gm,
            "BtnMainMenu");
  hudButton("MoreGames", h.dialLevelComplete, fui::around(0.5f, 0.5f, 0, -190, 300, 56),
            "MORE GAMES", gm, "OtherGameAd", otherGame);
  h.dialLevelComplete->setActive(false);

  h.ratePanel = panel("RatePanel", h.canvas, {560, 300}, Color(0.08f, 0.1f, 0.25f, 0.95f));
  hudLabel("Title", h.ratePanel, fui::between({0, 1}, {1, 1}, {0, -50}, {0, 60}),
           "ENJOYING THE HUNT?", 34);
  hudLabel("Ask", h.ratePanel, fui::between({0, 0.45f}, {1, 0.7f}, {0, 0}, {0, 0}),
           "Rate us on the store", 24);
  hudButton("Rate", h.ratePanel, fui::around(0.5f, 0, -120, 60, 200, 60), "RATE", gm,
            "BtnRateGame");
  hudButton("No", h.ratePanel, fui::around(0.5f, 0, 120, 60, 200, 60), "NO", gm, "RateNo")->cancel =
      true;
  h.ratePanel->setActive(false);

  // --- overlays ---
  // "Get ready" when play begins: a band that leaves the controls beneath it free, with GO.
  h.pnWait2 = fui::fill("Wait2", h.canvas);
  Object* band = fui::rect("Band", h.pnWait2, fui::around(0.5f, 0.7f, 0, 0, 560, 110));
  auto* bandImg = band->addComponent<ui::Image>();
  bandImg->color = Color(0, 0, 0, 0.6f);
  // Otherwise the band would catch presses meant for what lies beneath it; GO is an object of its
  // own and still takes its press.
  bandImg->raycastTarget = false;
  hudLabel("Text", band, fui::between({0, 0}, {0.7f, 1}, {0, 0}, {0, 0}), "GET READY", 40);
  hudButton("Go", band, fui::around(1, 0.5f, -85, 0, 130, 70), "GO", gm, "WaitOver");
  h.pnWait2->setActive(false);
  h.pnWait = fui::fill("Wait", h.canvas);
  auto* fade = h.pnWait->addComponent<ui::Image>();
  fade->color = Color(0, 0, 0, 0);
  // This image covers the whole canvas and stays active even at alpha 0, so it must not be a
  // target for presses, or the buttons under it could not be reached.
  fade->raycastTarget = false;
  // buildMain picks this animator up from h.pnWait as the build's fade, so it has to stay on that
  // object, beside the Image its clip drives.
  auto* animator = h.pnWait->addComponent<engine::anim::Animator>();
  animator->addState("FadeScreen", fadeClip());

  // The store's warning strip: a disk that fills up during the mission says so here too. Under
  // the clock and the reward notice, clear of the touch controls at the bottom.
  content::addStoreWarning(h.canvas, 0, 620, 520);

  // The settings window, over everything, opened from the pause dialog.
  h.settingsPanel = content::addSettingsPanel(h.canvas);
  // Both paths wait until here because they need the settings panel as a target. The ordinary
  // pause dialog gets its SETTINGS button now, in the gap left at -50 between RESUME at 25 and
  // MENU at -125.
  if (panelFlow)
    addPanelFlowWindows(h, player, pauseHolder);
  else
    hudButton("Settings", h.dailPause, fui::around(0.5f, 0.5f, 0, -50, 260, 60), "SETTINGS",
              h.settingsPanel, "Open");
  return h;
}

}  // namespace content::mission
