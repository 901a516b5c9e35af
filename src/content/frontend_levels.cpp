// The level screen "LevelSelection": one card per level of the table (picture, number, reward,
// lock) in a row that the scroll bar slides, the coin total, back and a confirmed reset.
#include <string>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "content/frontend_ui.h"
#include "frontend/Common.h"
#include "frontend/LevelButtons.h"
#include "frontend/LevelManager.h"

namespace content {

using namespace fui;
namespace ui = engine::ui;
using engine::Object;

namespace {

constexpr float kCardW = 230, kCardH = 310;

void buildLevelCard(Object& root) {
  auto* rt = root.addComponent<ui::RectTransform>();
  rt->sizeDelta = {kCardW, kCardH};
  image(&root, colors::kPanelEdge);
  auto* btn = root.addComponent<ui::Button>();
  auto* lv = root.addComponent<Level>();
  lv->btn = btn;
  lv->ButtonClick = clickTemplate("ButtonClick");
  btn->onClick.addBinding(&root, "ClickSound");
  btn->onClick.addBinding(&root, "Click");
  image(fill("Body", &root, 3), colors::kPanel);
  lv->levelNo = label("LevelNo", &root, at(0.5f, 1, 0, -8, 214, 44), "LEVEL", 30,
                      ui::TextAnchor::MiddleCenter, colors::kGold, true);
  Object* pic = rect("Picture", &root, at(0.5f, 1, 0, -56, 210, 150));
  lv->levelImage = image(pic, Color::white());
  lv->rewardedText = label("Reward", &root, at(0.5f, 0, 0, 20, 214, 50), "REWARD: 0", 22,
                           ui::TextAnchor::MiddleCenter, colors::kText, true);
  Object* lock = fill("Lock", &root);
  image(lock, Color(0, 0, 0, 0.6f));
  image(rect("Icon", lock, centre(0, 10, 90, 90)), Color::white(), lockPicture());
  label("Text", lock, at(0.5f, 0, 0, 70, 214, 36), "LOCKED", 22, ui::TextAnchor::MiddleCenter,
        colors::kText, true);
  lv->lockImage = lock;
}

}  // namespace

void buildLevelSelection() {
  Object* c = canvas("Canvas");
  image(fill("Backdrop", c), Color::white(), backdrop(1));
  Object* ctlObj = engine::createObject("Controller", c);

  auto& res = engine::resources();
  engine::TemplateRef card = res.has<engine::Template>("LevelButton")
                                 ? res.load<engine::Template>("LevelButton")
                                 : res.addTemplate("LevelButton", buildLevelCard);

  title(c, "SELECT LEVEL");

  Object* barObj = rect("ScrollBar", c, at(0.5f, 0, 0, 118, 900, 26));
  auto* bar = barObj->addComponent<ui::Scrollbar>();
  bar->trackColor = Color::rgb8(0, 0, 0, 150);
  bar->handleColor = colors::kPanelEdge;

  Object* levels = fill("Levels", c);
  levels->getComponent<ui::RectTransform>()->anchoredPosition = {0, 20};
  auto* row = levels->addComponent<frontend::ScrollRow>();
  row->bar = bar;

  // The controller comes after the row: it makes the buttons under it at creation.
  auto* lm = ctlObj->addComponent<Game::LevelManager>();
  for (int i = 0; i < kLevelCount; ++i)
    lm->level.push_back({kLevelNames[size_t(i)], levelPicture(i), kLevelRewards[size_t(i)]});
  lm->btnPrefab = card;
  lm->parentObj = levels;
  lm->levelScrollView = bar;
  lm->txtScore = coinCounter(c, at(0, 1, 24, -24, 240, 60));
  lm->levelManagerMusic = music("LevelMusic", c, 2);
  lm->SoundClick = clickTemplate("SoundClick");
  lm->ButtonClick = clickTemplate("ButtonClick");
  lm->SelectClick = clickTemplate("SelectClick");
  lm->swapClick = clickTemplate("SwapClick");

  button("Back", c, at(0, 0, 24, 24, 200, 70),
         {"BACK", ctlObj, "Home", {}, "ButtonClickSimpleSound", colors::kSecondary, 28});
  button("FreeCoins", c, at(1, 1, -24, -24, 220, 60),
         {"FREE COINS",
          ctlObj,
          "FreeCash",
          {},
          "ButtonClickSimpleSound",
          Color::rgb8(150, 110, 20),
          22});

  // Reset, behind a confirmation.
  Object* confirm = shade("ResetConfirm", c);
  confirm->addComponent<frontend::ActiveSwitch>();
  button("ResetProgress", c, at(1, 0, -24, 24, 260, 70),
         {"RESET PROGRESS", confirm, "Show", {}, "", colors::kDanger, 24});
  confirm->transform().setAsLastSibling();
  Object* win = window("Window", confirm, centre(0, 0, 620, 300));
  label("Text", win, at(0.5f, 1, 0, -30, 560, 120),
        "RESET PROGRESS?\nOnly level 1 stays open. Coins and weapons are kept.", 28,
        ui::TextAnchor::MiddleCenter, colors::kText, true);
  button("Yes", win, at(0, 0, 40, 36, 240, 74),
         {"RESET", ctlObj, "Reset", {}, "ButtonClickSimpleSound", colors::kDanger, 30});
  button("No", win, at(1, 0, -40, 36, 240, 74),
         {"KEEP", confirm, "Hide", {}, "", colors::kPrimary, 30});
  confirm->setActive(false);

  addStoreWarning(c);
}

}  // namespace content
