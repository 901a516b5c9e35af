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

Object* uiObject(const std::string& name, Object* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pos,
                 Vec2 size) {
  Object* o = engine::createObject(name, parent);
  auto* r = o->addComponent<ui::RectTransform>();
  r->anchorMin = anchorMin;
  r->anchorMax = anchorMax;
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return o;
}

ui::Text* label(const std::string& name, Object* parent, const std::string& text, float fontSize,
                Vec2 anchorMin, Vec2 anchorMax, Vec2 pos, Vec2 size, ui::TextAnchor align) {
  Object* o = uiObject(name, parent, anchorMin, anchorMax, pos, size);
  auto* t = o->addComponent<ui::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->alignment = align;
  t->bold = true;
  return t;
}

ui::Button* button(const std::string& name, Object* parent, const std::string& text, Vec2 anchor,
                   Vec2 pos, Vec2 size, Object* target, const std::string& operation,
                   engine::Value argument) {
  Object* o = uiObject(name, parent, anchor, anchor, pos, size);
  auto* img = o->addComponent<ui::Image>();
  img->color = Color(0.12f, 0.16f, 0.12f, 0.85f);
  auto* b = o->addComponent<ui::Button>();
  if (target) b->onClick.addBinding(target, operation, std::move(argument));
  if (!text.empty())
    label("Text", o, text, std::min(28.0f, size.y * 0.45f), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  return b;
}

namespace {

Object* panel(const std::string& name, Object* parent, Vec2 size,
              Color c = Color(0.05f, 0.08f, 0.05f, 0.88f)) {
  Object* o = uiObject(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
  o->addComponent<ui::Image>()->color = c;
  return o;
}

Object* fullScreen(const std::string& name, Object* parent) {
  Object* o = engine::createObject(name, parent);
  o->addComponent<ui::RectTransform>()->stretch();
  return o;
}

void registerFadeProperty() {
  if (!engine::anim::findProperty("Image", "color.a"))
    engine::anim::registerProperty("Image", "color.a", [](Object& o, float v) {
      if (auto* img = o.getComponent<ui::Image>()) img->color.a = v;
    });
}

engine::anim::AnimationClipRef fadeClip() {
  static engine::anim::AnimationClipRef c = [] {
    auto clip = std::make_shared<engine::anim::AnimationClip>("FadeScreen");
    clip->setCurve(
        "", "Image", "color.a",
        engine::anim::AnimationCurve::polyline({{0, 0}, {0.35f, 1}, {0.6f, 1}, {1.1f, 0}}));
    return clip;
  }();
  return c;
}

// Every button under `o` also clicks through the window's PanelManager.
void clicksThrough(Object* o, Object* panelObj) {
  for (auto* b : o->getComponentsInChildren<ui::Button>(true))
    b->onClick.addBinding(panelObj, "ButtonClickSound");
}

// Points the button `name` of `dialog` at `target`.`operation` instead of what it called.
void rebind(Object* dialog, const char* name, Object* target, const char* operation) {
  engine::Transform* t = dialog->transform().find(name);
  auto* b = t ? t->object().getComponent<ui::Button>() : nullptr;
  if (!b) return;
  b->onClick.bindings.clear();
  b->onClick.addBinding(target, operation);
}

// After the panel menu the mission's windows are that flow's pop-up panels: the pause is a
// fresh window at each press, under which the game runs at 3 % (one pause dialog: the mission's
// own is not built), and the end dialogs lead home to the panel menu or restart the mission.
void addPanelFlowWindows(Hud& h, const PlayerRig& player, Object* pauseHolder) {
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
    label("Title", win, "PAUSED", 40, {0, 1}, {1, 1}, {0, -50}, {0, 60});
    button("Resume", win, "RESUME", {0.5f, 0.5f}, {0, 45}, {260, 60}, &root, "Resume")->cancel =
        true;
    button("Settings", win, "SETTINGS", {0.5f, 0.5f}, {0, -25}, {260, 60}, settings.get(), "Open");
    button("Restart", win, "RESTART", {0.5f, 0.5f}, {0, -95}, {260, 60}, &root, "Restart");
    button("Home", win, "MENU", {0.5f, 0.5f}, {0, -165}, {260, 60}, &root, "Home");
    clicksThrough(win, &root);
  });
  auto* opener = pauseHolder->addComponent<frontend::PanelOpener>();
  opener->panel = pause;
  opener->parent = pauseHolder;
  h.pauseButton->onClick.bindings.clear();
  h.pauseButton->onClick.addBinding(pauseHolder, "Open");
  h.pausePanels = opener;

  for (auto [dialog, kind] : {std::pair{h.dialLevelComplete, WindowType::LevelUp},
                              std::pair{h.dailGameOver, WindowType::LevelFail}}) {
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

Object* Hud::objectivePanel(const std::string& name, const std::string& message, Object* target,
                            const std::string& operation) {
  Object* p = uiObject(name, canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 150}, {620, 170});
  p->addComponent<ui::Image>()->color = Color(0.3f, 0.08f, 0.05f, 0.9f);
  label("Message", p, message, 26, {0, 0.35f}, {1, 1}, {0, 0}, {-30, 0});
  if (!target) {
    p->addComponent<PanelSwitch>();
    target = p;
  }
  button("OK", p, "OK", {0.5f, 0}, {0, 40}, {160, 50}, target,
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
  fullScreen("Scope", h.canvas)->addComponent<engine::fps::ScopeOverlay>()->list = weapons;
  // The red of a bite, under everything else on the display.
  fullScreen("DamageFlash", h.canvas)->addComponent<engine::fps::DamageFlash>()->vitals =
      player.root->getComponent<engine::fps::PlayerVitals>();

  // --- heads-up display ---
  h.winMain = fullScreen("WinMain", h.canvas);
  h.winMain->addComponent<PanelSwitch>();  // the pause dialog's resume brings it back
  h.timeImg = uiObject("Clock", h.winMain, {0.5f, 1}, {0.5f, 1}, {0, -40}, {170, 56});
  h.ak47Notice = uiObject("Ak47UnlockTxt", h.winMain, {0.5f, 1}, {0.5f, 1}, {0, -110}, {520, 50});
  label("Text", h.ak47Notice, "AK-47 RIFLE REWARD UNLOCKED!", 30, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  h.ak47Notice->setActive(false);
  h.timeImg->addComponent<ui::Image>()->color = Color(0, 0, 0, 0.55f);
  h.m_text = label("ClockText", h.timeImg, "0:00", 34, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  h.killCounter = uiObject("KillCounter", h.winMain, {0, 1}, {0, 1}, {110, -40}, {180, 50});
  h.killCounter->addComponent<ui::Image>()->color = Color(0, 0, 0, 0.55f);
  label("Caption", h.killCounter, "KILLS", 17, {0, 0}, {0.42f, 1}, {6, 0}, {-6, 0},
        ui::TextAnchor::MiddleRight);
  h.txtTarget = label("KillText", h.killCounter, "0/0", 30, {0.42f, 0}, {1, 1}, {0, 0}, {0, 0});
  Object* hb = uiObject("HealthBar", h.winMain, {0, 1}, {0, 1}, {170, -92}, {300, 26});
  hb->addComponent<ui::Image>()->color = Color(0.15f, 0, 0, 0.7f);
  Object* hf = uiObject("Health", hb, {0, 0}, {1, 1}, {0, 0}, {-6, -6});
  h.health = hf->addComponent<ui::Image>();
  h.health->color = Color(0.85f, 0.12f, 0.1f, 1);
  h.health->type = ui::Image::Type::Filled;
  h.health->fillMethod = ui::Image::FillMethod::Horizontal;
  h.pauseButton = button("Pause", h.winMain, "II", {1, 1}, {-50, -45}, {70, 60}, gm, "BtnPause");
  auto* music = button("Music", h.winMain, "", {1, 1}, {-150, -45}, {110, 60}, gm, "MusicHandler");
  // In play the controller's buttons are the player's: the display's are reached by START
  // (pause) and BACK (the briefing), not by the d-pad.
  h.pauseButton->navigable = music->navigable = false;
  label("Caption", &music->object(), "MUSIC", 15, {0, 0.58f}, {1, 1}, {0, -2}, {0, 0});
  h.txtMusic = label("MusicText", &music->object(), "ON", 24, {0, 0}, {1, 0.62f}, {0, 3}, {0, 0});
  // The map, with room beneath it for a legend of three rows and the player's.
  Object* map = uiObject("Minimap", h.winMain, {1, 1}, {1, 1}, {-110, -207}, {190, 190 + 75});
  map->addComponent<engine::minimap::Minimap>()->tracked = player.root;
  uiObject("Crosshair", h.winMain, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {30, 30})
      ->addComponent<engine::fps::Crosshair>()
      ->list = weapons;
  uiObject("HitMarker", h.winMain, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40})
      ->addComponent<engine::fps::HitMarker>()
      ->list = player.root->getComponent<engine::fps::WeaponList>();
  label("Ammo", h.winMain, "", 26, {0.5f, 0}, {0.5f, 0}, {0, 30}, {360, 40},
        ui::TextAnchor::MiddleCenter)
      ->object()
      .addComponent<AmmoLabel>()
      ->list = player.root->getComponent<engine::fps::WeaponList>();

  // --- touch controls (shown for touch, or when the settings say so; a mouse drives them too) ---
  h.winControls = fullScreen("WinControls", h.canvas);
  h.winControls->addComponent<engine::fps::TouchControls>();  // only where touch is used
  Object* look = uiObject("LookArea", h.winControls, {0.45f, 0.25f}, {0.85f, 0.8f}, {0, 0}, {0, 0});
  auto* lookArea = look->addComponent<engine::fps::TouchLookArea>();
  Object* stickObj = uiObject("Stick", h.winControls, {0, 0}, {0, 0}, {150, 150}, {220, 220});
  stickObj->addComponent<ui::Image>()->color = Color(1, 1, 1, 0.18f);
  auto* stick = stickObj->addComponent<engine::fps::TouchStick>();
  auto touchButton = [&](const std::string& name, const std::string& text, Vec2 pos, Vec2 size) {
    Object* o = uiObject(name, h.winControls, {1, 0}, {1, 0}, pos, size);
    o->addComponent<ui::Image>()->color = Color(1, 1, 1, 0.22f);
    label("Text", o, text, 22, {0, 0}, {1, 1}, {0, 0}, {0, 0});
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
  label("Title", h.msnPanel, "MISSION", 34, {0, 1}, {1, 1}, {0, -35}, {0, 50});
  h.missionTxt = label("MissionText", h.msnPanel, "", 26, {0, 0.3f}, {1, 0.85f}, {0, 0}, {-40, 0});
  h.gameMsgs = label("GameMsgs", h.msnPanel, "", 20, {0, 0.3f}, {1, 0.38f}, {0, 0}, {-40, 0});
  // The controls, named for the keyboard and mouse or the controller, whichever was used last.
  auto* hint = label("Controls", h.msnPanel, "", 16, {0, 0.235f}, {1, 0.3f}, {0, 0}, {-40, 0});
  hint->color = Color(0.85f, 0.88f, 0.8f, 1);
  hint->object().addComponent<engine::fps::ControlsHint>()->format =
      "MOVE {Horizontal}  -  LOOK {Look X}  -  FIRE {Fire1}  -  RELOAD {Reload}  -  PAUSE {Pause}";
  auto* start =
      button("Start", h.msnPanel, "START", {0.5f, 0}, {0, 45}, {220, 60}, gm, "StartGame");
  auto* close =
      button("Close", h.msnPanel, "CLOSE", {0.5f, 0}, {0, 45}, {220, 60}, gm, "HideMsnBriefingNow");
  close->object().setActive(false);
  close->cancel = true;
  auto* briefing = h.msnPanel->addComponent<BriefingPanel>();
  briefing->startButton = &start->object();
  briefing->closeButton = &close->object();
  // MISSION on the display: the briefing once more, for 5 seconds (or until CLOSE).
  auto* recall =
      button("Mission", h.winMain, "MISSION", {0, 1}, {85, -140}, {140, 48}, h.msnPanel, "Recall");
  recall->onClick.addBinding(gm, "ShowMsnBriefing");
  recall->navigable = false;
  h.missionButton = &recall->object();

  // --- dialogs ---
  const bool panelFlow = frontend::cameThroughPanelFlow();
  Object* pauseHolder = panelFlow ? fullScreen("PauseWindows", h.canvas) : nullptr;
  if (!panelFlow) {
    h.dailPause = panel("PauseDialog", h.canvas, {520, 320});
    label("Title", h.dailPause, "PAUSED", 40, {0, 1}, {1, 1}, {0, -50}, {0, 60});
    auto* resume =
        button("Resume", h.dailPause, "RESUME", {0.5f, 0.5f}, {0, 25}, {260, 60}, gm, "BtnResume");
    resume->onClick.addBinding(h.winMain, "Show");
    resume->cancel = true;
    h.resumeButton = resume;
    button("Home", h.dailPause, "MENU", {0.5f, 0.5f}, {0, -125}, {260, 60}, gm, "BtnMainMenu");
    h.dailPause->setActive(false);
  }

  // Both end dialogs carry the cross-promotion button.
  const engine::Value otherGame(frontend::LinkSettings::current().crossPromotion);
  h.dailGameOver = panel("GameOverDialog", h.canvas, {560, 420}, Color(0.25f, 0.04f, 0.03f, 0.9f));
  label("Title", h.dailGameOver, "MISSION FAILED", 40, {0, 1}, {1, 1}, {0, -55}, {0, 60});
  h.txtLossReason =
      label("Reason", h.dailGameOver, "", 26, {0, 1}, {1, 1}, {0, -112}, {-40, 44});
  button("Replay", h.dailGameOver, "REPLAY", {0.5f, 0.5f}, {0, 25}, {260, 64}, gm, "BtnReplay");
  button("Home", h.dailGameOver, "MENU", {0.5f, 0.5f}, {0, -60}, {260, 64}, gm, "BtnMainMenu");
  button("MoreGames", h.dailGameOver, "MORE GAMES", {0.5f, 0.5f}, {0, -145}, {260, 56}, gm,
         "OtherGameAd", otherGame);
  h.dailGameOver->setActive(false);

  h.dialLevelComplete =
      panel("LevelCompleteDialog", h.canvas, {600, 520}, Color(0.05f, 0.2f, 0.08f, 0.9f));
  label("Title", h.dialLevelComplete, "MISSION COMPLETE", 40, {0, 1}, {1, 1}, {0, -55}, {0, 60});
  // The shot report: a row of captions over their values.
  Object* report = uiObject("ShotReport", h.dialLevelComplete, {0.5f, 1}, {0.5f, 1}, {0, -128},
                            {560, 62});
  auto* shotReport = report->addComponent<ShotReport>();
  shotReport->list = player.root->getComponent<engine::fps::WeaponList>();
  const char* columns[] = {"TIME", "SHOTS", "HITS", "HEAD SHOTS", "ACCURACY"};
  for (int i = 0; i < 5; ++i) {
    const float x0 = float(i) / 5, x1 = float(i + 1) / 5;
    label(fmt::format("{}Caption", i), report, columns[i], 15, {x0, 0.55f}, {x1, 1}, {0, 0},
          {0, 0});
    shotReport->values.push_back(
        label(ShotReport::kValueNames[i], report, "", 26, {x0, 0}, {x1, 0.6f}, {0, 0}, {0, 0}));
  }
  label("RewardLabel", h.dialLevelComplete, "COINS", 24, {0.5f, 0.5f}, {0.5f, 0.5f}, {-70, 50},
        {140, 40});
  h.txtLevelUp = label("Reward", h.dialLevelComplete, "0", 36, {0.5f, 0.5f}, {0.5f, 0.5f}, {70, 50},
                       {160, 50});
  button("Next", h.dialLevelComplete, "NEXT", {0.5f, 0.5f}, {0, -25}, {260, 60}, gm, "NextBtn");
  button("Replay", h.dialLevelComplete, "REPLAY", {0.5f, 0.5f}, {-140, -105}, {240, 60}, gm,
         "BtnReplay");
  button("Home", h.dialLevelComplete, "MENU", {0.5f, 0.5f}, {140, -105}, {240, 60}, gm,
         "BtnMainMenu");
  button("MoreGames", h.dialLevelComplete, "MORE GAMES", {0.5f, 0.5f}, {0, -190}, {300, 56}, gm,
         "OtherGameAd", otherGame);
  h.dialLevelComplete->setActive(false);

  h.ratePanel = panel("RatePanel", h.canvas, {560, 300}, Color(0.08f, 0.1f, 0.25f, 0.95f));
  label("Title", h.ratePanel, "ENJOYING THE HUNT?", 34, {0, 1}, {1, 1}, {0, -50}, {0, 60});
  label("Ask", h.ratePanel, "Rate us on the store", 24, {0, 0.45f}, {1, 0.7f}, {0, 0}, {0, 0});
  button("Rate", h.ratePanel, "RATE", {0.5f, 0}, {-120, 60}, {200, 60}, gm, "BtnRateGame");
  button("No", h.ratePanel, "NO", {0.5f, 0}, {120, 60}, {200, 60}, gm, "RateNo")->cancel = true;
  h.ratePanel->setActive(false);

  // --- overlays ---
  // "Get ready" when play begins: a band that leaves the controls beneath it free, with GO.
  h.pnWait2 = fullScreen("Wait2", h.canvas);
  Object* band = uiObject("Band", h.pnWait2, {0.5f, 0.7f}, {0.5f, 0.7f}, {0, 0}, {560, 110});
  auto* bandImg = band->addComponent<ui::Image>();
  bandImg->color = Color(0, 0, 0, 0.6f);
  bandImg->raycastTarget = false;
  label("Text", band, "GET READY", 40, {0, 0}, {0.7f, 1}, {0, 0}, {0, 0});
  button("Go", band, "GO", {1, 0.5f}, {-85, 0}, {130, 70}, gm, "WaitOver");
  h.pnWait2->setActive(false);
  h.pnWait = fullScreen("Wait", h.canvas);
  auto* fade = h.pnWait->addComponent<ui::Image>();
  fade->color = Color(0, 0, 0, 0);
  fade->raycastTarget = false;
  auto* animator = h.pnWait->addComponent<engine::anim::Animator>();
  animator->addState("FadeScreen", fadeClip());

  // The store's warning strip: a disk that fills up during the mission says so here too. Under
  // the clock and the reward notice, clear of the touch controls at the bottom.
  content::addStoreWarning(h.canvas, 0, 620, 520);

  // The settings window, over everything, opened from the pause dialog.
  h.settingsPanel = content::addSettingsPanel(h.canvas);
  if (panelFlow)
    addPanelFlowWindows(h, player, pauseHolder);
  else
    button("Settings", h.dailPause, "SETTINGS", {0.5f, 0.5f}, {0, -50}, {260, 60}, h.settingsPanel,
           "Open");
  return h;
}

}  // namespace content::mission
