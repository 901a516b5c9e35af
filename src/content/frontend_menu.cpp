// The main menu "Menu": its root "MainParent" is rebuilt from a template at every visit.
#include <string>

#include "content/frontend_screens.h"
#include "content/frontend_ui.h"
#include "content/rpg_content.h"
#include "frontend/Boot.h"
#include "frontend/Common.h"
#include "frontend/Links.h"
#include "frontend/MainMenu.h"

namespace content {

using namespace fui;
namespace ui = engine::ui;
using engine::Object;

namespace {

// A switch button: its title on the left, the "ON" / "OFF" label on the right; returns the label.
ui::Text* switchButton(const std::string& name, Object* parent, const Place& p,
                       const std::string& titleText, Object* target, const std::string& op) {
  ui::Button* b = button(name, parent, p, {"", target, op, {}, "SelectClickSound"});
  label("Title", &b->object(), at(0, 0.5f, 18, 0, p.size.x * 0.6f, p.size.y), titleText, 24,
        ui::TextAnchor::MiddleLeft, colors::kText, true);
  return label("Text", &b->object(), at(1, 0.5f, -18, 0, p.size.x * 0.35f, p.size.y), "ON", 26,
               ui::TextAnchor::MiddleRight, colors::kGold, true);
}

void buildMenuRoot(Object& root) {
  auto* cv = root.addComponent<ui::Canvas>();
  cv->referenceResolution = {1280, 720};
  root.addComponent<ui::RectTransform>()->stretch();
  root.addComponent<frontend::FreeCursor>();
  Object* c = &root;
  backdropImage(c, 0);

  Object* ctlObj = engine::createObject("Controller", c);
  auto* menu = ctlObj->addComponent<Game::MainMenu>();
  auto* modes = ctlObj->addComponent<ModeHandler>();
  menu->SoundClick = modes->SoundClick = clickTemplate("SoundClick");
  menu->ButtonClick = modes->ButtonClick = clickTemplate("ButtonClick");
  menu->SelectClick = modes->SelectClick = clickTemplate("SelectClick");
  modes->swapClick = clickTemplate("SwapClick");
  menu->menuMusic = music("MenuMusic", c, 0);

  // Title and coins.
  Object* t = rect("GameTitle", c, centre(0, 215, 900, 130));
  label("Shadow", t, centre(4, -4, 900, 130), "DINO HUNT", 96, ui::TextAnchor::MiddleCenter,
        Color(0, 0, 0, 0.7f), true);
  label("Text", t, centre(0, 0, 900, 130), "DINO HUNT", 96, ui::TextAnchor::MiddleCenter,
        colors::kGold, true);
  menu->txtScore = coinCounter(c, at(0, 1, 24, -24, 240, 60));
  cancelButton(button("Exit", c, at(1, 1, -24, -24, 64, 64),
                      {"X", ctlObj, "Exit", {}, "ButtonClickSimpleSound", colors::kDanger, 32}));

  // Play and the switches.
  button("Play", c, centre(0, 44, 360, 104),
         {"PLAY", ctlObj, "Play", {}, "ButtonClickSound", colors::kPrimary, 52});
  // The action-RPG arena, beside the hunt.
  ctlObj->addComponent<rpg::AdventureLink>();
  button("Adventure", c, centre(-345, 44, 250, 80),
         {"ADVENTURE", ctlObj, "Adventure", {}, "ButtonClickSound", Color::rgb8(150, 60, 30), 30});
  menu->soundText =
      switchButton("Sound", c, centre(-280, -95, 250, 66), "SOUND", ctlObj, "SoundHandler");
  menu->musicText =
      switchButton("Music", c, centre(0, -95, 250, 66), "MUSIC", ctlObj, "MusicHandler");

  // The mode shown ("ChNo"): the season the hunt is set in, a caption under the title (nothing
  // picks another, so it is not drawn as a control).
  Object* modeRow = rect("Modes", c, centre(0, 128, 700, 36));
  auto* items = modeRow->addComponent<SetModeItems>();
  const char* seasons[] = {"SEASON 1: JURASSIC VALLEY", "SEASON 2: CRETACEOUS COAST"};
  for (int i = 0; i < 2; ++i) {
    Object* item = rect("Mode" + std::to_string(i), modeRow, centre(0, 0, 700, 36));
    label("Shadow", item, centre(2, -2, 700, 36), seasons[i], 26, ui::TextAnchor::MiddleCenter,
          Color(0, 0, 0, 0.7f), true);
    label("Text", item, centre(0, 0, 700, 36), seasons[i], 26, ui::TextAnchor::MiddleCenter,
          colors::kText, true);
    items->modes.emplace_back(item);
  }

  // Cross-promotion and the banner switches on the right.
  button("OtherGame", c, at(1, 0.5f, -24, 80, 250, 120),
         {"NEW GAME!\nSAFARI RUN", ctlObj, "OtherGameAd",
          frontend::LinkSettings::current().crossPromotion, "ButtonClickSimpleSound",
          Color::rgb8(40, 100, 140), 24});
  button("ShowBanner", c, at(1, 0.5f, -154, -20, 120, 46),
         {"SHOW\nBANNER",
          ctlObj,
          "ShowBannerAD",
          {},
          "ButtonClickSimpleSound",
          colors::kSecondary,
          16});
  button("HideBanner", c, at(1, 0.5f, -24, -20, 120, 46),
         {"HIDE\nBANNER",
          ctlObj,
          "HideBannerAD",
          {},
          "ButtonClickSimpleSound",
          colors::kSecondary,
          16});

  // The links and free coins along the bottom.
  struct Link {
    const char* name;
    const char* text;
    const char* op;
  };
  const Link links[] = {{"About", "ABOUT", "AdoutUs"},
                        {"Privacy", "PRIVACY", "PrivacyPolicy"},
                        {"Rate", "RATE US", "RateNow"},
                        {"MoreGames", "MORE GAMES", "MoreGames"},
                        {"FreeCoins", "FREE COINS", "FreeCash"}};
  for (int i = 0; i < 5; ++i) {
    float x = (float(i) - 2) * 215;
    button(links[i].name, c, at(0.5f, 0, x, 70, 200, 58),
           {links[i].text,
            ctlObj,
            links[i].op,
            {},
            "ButtonClickSimpleSound",
            i == 4 ? Color::rgb8(150, 110, 20) : colors::kSecondary,
            22});
  }

  addStoreWarning(c);

  // Settings (over everything but the exit window).
  Object* settings = addSettingsPanel(c);
  button("Settings", c, centre(280, -95, 250, 66),
         {"SETTINGS", settings, "Open", {}, "", colors::kSecondary, 24});
  settings->transform().setAsLastSibling();

  // Exit confirmation.
  Object* exitPanel = shade("ExitPanel", c);
  exitPanel->addComponent<frontend::ActiveSwitch>();
  Object* win = window("Window", exitPanel, centre(0, 0, 560, 280));
  label("Text", win, at(0.5f, 1, 0, -30, 500, 90), "LEAVE THE HUNT?", 40,
        ui::TextAnchor::MiddleCenter, colors::kGold, true);
  button("Yes", win, at(0, 0, 40, 36, 220, 70),
         {"YES", ctlObj, "YesExit", {}, "ButtonClickSimpleSound", colors::kDanger, 30});
  cancelButton(button("No", win, at(1, 0, -40, 36, 220, 70),
                      {"NO", exitPanel, "Hide", {}, "", colors::kPrimary, 30}));
  exitPanel->setActive(false);
  menu->exitPanel = exitPanel;
  offerNoVideo(c);
}

}  // namespace

void buildMenu() {
  auto& res = engine::resources();
  engine::TemplateRef root = res.has<engine::Template>("MainParent")
                                 ? res.load<engine::Template>("MainParent")
                                 : res.addTemplate("MainParent", buildMenuRoot);
  Object* init = engine::createObject("Initializer");
  init->addComponent<Initializer>()->mainParent = root;
}

}  // namespace content
