// The panel flow: the single-scene menu "MainMenu" (main, exit and level panels) and its weapon
// picker "Gun_Selection", which pays from a coin total of its own.
#include <string>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "content/frontend_ui.h"
#include "engine/audio/audio.h"
#include "engine/audio/generate.h"
#include "frontend/Boot.h"
#include "frontend/Common.h"
#include "frontend/InApp.h"
#include "frontend/LevelButtons.h"
#include "frontend/Links.h"
#include "frontend/MainMenu.h"

namespace content {

using namespace fui;
namespace ui = engine::ui;
using engine::Object;

void buildPanelMenu() {
  Object* c = canvas("Canvas");
  backdropImage(c, 3);
  auto* menu = c->addComponent<CanvasMenu>();
  c->addComponent<StartAnimControll>();
  auto* src = c->addComponent<engine::audio::AudioSource>();
  src->playOnAwake = false;
  auto& res = engine::resources();
  if (!res.has<engine::audio::AudioClip>("PanelButton"))
    res.add<engine::audio::AudioClip>(
        "PanelButton", engine::audio::gen::tone("PanelButton", 740, 0.06f,
                                                engine::audio::gen::Waveform::Triangle, 0.35f));
  menu->buttonSound = res.load<engine::audio::AudioClip>("PanelButton");

  // Main panel.
  Object* main = fill("MainPanel", c);
  Object* t = rect("GameTitle", main, centre(0, 200, 900, 130));
  label("Text", t, centre(0, 0, 900, 130), "DINO HUNT", 92, ui::TextAnchor::MiddleCenter,
        colors::kGold, true);
  label("Mode", main, centre(0, 120, 600, 40), "SAFARI MODE", 28, ui::TextAnchor::MiddleCenter,
        colors::kText, true);
  button("Play", main, centre(0, 20, 340, 100),
         {"PLAY", c, "BtnPlay", {}, "", colors::kPrimary, 48});
  // The panel menu's rate operation only clicks, so it has no button here (the main menu's
  // RATE US opens the store page).
  button("MoreGames", main, centre(-120, -110, 210, 60),
         {"MORE GAMES", c, "MoreGames", {}, "", colors::kSecondary, 22});
  button("OtherGame", main, centre(120, -110, 210, 60),
         {"SAFARI RUN", c, "OtherGameAd", frontend::LinkSettings::current().crossPromotion, "",
          Color::rgb8(40, 100, 140), 22});
  cancelButton(button("Exit", main, at(1, 1, -24, -24, 64, 64),
                      {"X", c, "BtnExit", {}, "", colors::kDanger, 32}));
  menu->dailMainMenu = main;

  // Level panel: the picker.
  Object* levels = fill("LevelPanel", c);
  image(levels, Color(0, 0, 0, 0.35f));
  title(levels, "SELECT LEVEL");
  auto* picker = levels->addComponent<LevelSelection>();
  // Cards in the pictures' own shape: the picture over a strip with the level's number.
  constexpr float kPicW = 192, kPicH = kPicW * kLevelPictureHeight / kLevelPictureWidth;
  constexpr float kCardW = kPicW + 8, kCardH = kPicH + 52;
  for (int i = 0; i < kPanelLevelCount; ++i) {
    float x = (float(i % 5) - 2) * (kCardW + 12), y = i < 5 ? 80 : -110;
    ui::Button* b = button(std::to_string(i + 1), levels, centre(x, y, kCardW, kCardH),
                           {"", levels, "PressLevel", i + 1, "", colors::kPanelEdge});
    image(rect("Picture", &b->object(), at(0.5f, 1, 0, -4, kPicW, kPicH)), Color::white(),
          levelPicture(i));
    Object* num = rect("Number", &b->object(), at(0.5f, 0, 0, 4, kPicW, 40));
    image(num, Color(0, 0, 0, 0.6f));
    label("Text", num, centre(0, 0, kPicW, 40), "LEVEL " + std::to_string(i + 1), 26,
          ui::TextAnchor::MiddleCenter, colors::kGold, true);
    Object* lock = fill("_lock", &b->object());
    image(lock, Color(0, 0, 0, 0.62f));
    image(rect("Icon", lock, centre(0, 20, 64, 64)), Color::white(), lockPicture());
    picker->Levels.emplace_back(b);
  }
  cancelButton(button("Back", levels, at(0, 0, 24, 24, 200, 70),
                      {"BACK", c, "LevelBack", {}, "", colors::kSecondary, 28}));
  levels->setActive(false);
  menu->dailLevelSelection = levels;

  // Exit panel.
  Object* exitPanel = shade("ExitPanel", c);
  Object* win = window("Window", exitPanel, centre(0, 0, 560, 280));
  label("Text", win, at(0.5f, 1, 0, -30, 500, 90), "LEAVE THE HUNT?", 40,
        ui::TextAnchor::MiddleCenter, colors::kGold, true);
  button("Yes", win, at(0, 0, 40, 36, 220, 70),
         {"YES", c, "BtnExitYes", {}, "", colors::kDanger, 30});
  cancelButton(button("No", win, at(1, 0, -40, 36, 220, 70),
                      {"NO", c, "BtnExitNo", {}, "", colors::kPrimary, 30}));
  exitPanel->setActive(false);
  menu->dailExit = exitPanel;

  addStoreWarning(c);
}

void buildGunSelection() {
  Object* c = canvas("Canvas");
  // The picker's panel, which gives way to the loading panel once a gun is taken.
  Object* panel = fill("Picker", c);
  Object* display = weaponStage(35, panel);
  Object* ctlObj = engine::createObject("Controller", c);
  auto* picker = ctlObj->addComponent<Gun_Selection>();
  for (size_t i = 0; i < kWeapons.size(); ++i) {
    Object* gun = weaponModel(int(i), display);
    auto* gunStats = gun->addComponent<Guns_Specification>();
    gunStats->bullets = kWeapons[i].bullets;
    gunStats->reloadTime = kWeapons[i].reloadTime;
    gunStats->damage = kWeapons[i].damage;
    gunStats->price = kWeapons[i].price;
    picker->guns.emplace_back(gun);
  }

  title(panel, "SELECT GUN");
  // The shown gun's name, following whichever model is shown.
  for (size_t i = 0; i < kWeapons.size(); ++i) {
    ui::Text* name = label(std::string("Name") + std::to_string(i), panel,
                           at(0, 0.5f, 24, 200, kStatsRight - 24, 50), kWeapons[i].name, 32,
                           ui::TextAnchor::MiddleCenter, colors::kGold, true);
    auto* follow = ctlObj->addComponent<frontend::MirrorActive>();
    follow->source = picker->guns[i];
    follow->target = &name->object();
  }
  picker->total_cash = coinCounter(panel, at(0, 1, 24, -24, 240, 60), "Cash");

  Object* statsBox = window("Stats", panel, at(0, 0.5f, 24, 10, kStatsRight - 24, 300));
  const char* names[] = {"BULLETS", "RELOAD", "DAMAGE", "PRICE"};
  engine::Ref<ui::Text>* fields[] = {&picker->bullet, &picker->reloadTime, &picker->damage,
                                     &picker->price};
  for (int i = 0; i < 4; ++i) {
    float y = -40 - float(i) * 62;
    label(std::string(names[i]) + "Title", statsBox, at(0, 1, 24, y, 170, 50), names[i], 24,
          ui::TextAnchor::MiddleLeft, colors::kMuted, true);
    *fields[i] = label(names[i], statsBox, at(1, 1, -24, y, 190, 50), "", 28,
                       ui::TextAnchor::MiddleRight, i == 3 ? colors::kGold : colors::kText, true);
  }

  button("Left", panel, centre(kStageX - kArrowX, kStageY, kArrowW, 120),
         {"<", ctlObj, "Button_Click", std::string("left"), "", colors::kSecondary, 56});
  button("Right", panel, centre(kStageX + kArrowX, kStageY, kArrowW, 120),
         {">", ctlObj, "Button_Click", std::string("right"), "", colors::kSecondary, 56});
  ui::Button* unlock =
      button("Unlock", panel, centre(kStageX, kUnderStageY, 260, 66),
             {"UNLOCK", ctlObj, "UnLock_Gun", {}, "", Color::rgb8(40, 140, 70), 30});
  picker->nextBtn =
      button("Next", panel, at(1, 0, -24, 24, 290, 84),
             {"NEXT", ctlObj, "Button_Click", std::string("next"), "", colors::kPrimary, 40});
  // Unlock is offered only while the shown gun is still locked (next cannot be pressed).
  auto* offer = ctlObj->addComponent<frontend::ShowWhileNotInteractable>();
  offer->source = picker->nextBtn.get();
  offer->target = &unlock->object();
  // Next swaps the picker for the loading panel as the loading screen is asked for.
  auto* swap = ctlObj->addComponent<PlayerSelection>();
  swap->dailPlayerSelection = panel;
  swap->loading = loadingPanel(c);
  swap->loading->setActive(false);
  picker->nextBtn->onClick.addBinding(ctlObj, "PressPlayer", 0);
  cancelButton(
      button("Back", panel, at(0, 0, 24, 24, 200, 70),
             {"BACK", ctlObj, "Button_Click", std::string("back"), "", colors::kSecondary, 28}));

  Object* noCash = shade("NoCash", c);
  Object* nw = window("Window", noCash, centre(0, 0, 600, 280));
  picker->noCashText = label("Text", nw, at(0.5f, 1, 0, -30, 540, 120), "NOT ENOUGH COINS", 30,
                             ui::TextAnchor::MiddleCenter, colors::kText, true);
  button("Ok", nw, at(0.5f, 0, 0, 36, 240, 74),
         {"OK", ctlObj, "noCashHide", {}, "", colors::kPrimary, 30});
  noCash->setActive(false);
  picker->noCashDialogue = noCash;

  addStoreWarningBetween(c, 224, 314);  // between back and next
}

}  // namespace content
