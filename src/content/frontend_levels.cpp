// The level screen "LevelSelection": one card per level of the table (picture, number, reward,
// lock), shown one at a time between two arrows that page through them, a dot per level under
// the card, the coin total, back and a confirmed reset.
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

constexpr float kCardW = 440, kCardH = 380;
constexpr float kTitleH = 64;  // the card's "LEVEL n" strip, which the lock leaves uncovered
constexpr float kRowY = 24;    // the card's centre above the screen's [canvas units]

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
  image(fill("Body", &root, 4), colors::kPanel);
  lv->levelNo = label("LevelNo", &root, at(0.5f, 1, 0, -6, kCardW - 20, kTitleH - 8), "LEVEL", 40,
                      ui::TextAnchor::MiddleCenter, colors::kGold, true);
  constexpr float kPicH = 212, kPicW = kPicH * kLevelPictureWidth / kLevelPictureHeight;
  Object* pic = rect("Picture", &root, at(0.5f, 1, 0, -kTitleH, kPicW, kPicH));
  lv->levelImage = image(pic, Color::white());
  // The whole card is the button; the strip says so.
  Object* play = rect("PlayHint", &root, at(0.5f, 0, 0, 12, 200, 40));
  image(play, colors::kPrimary)->raycastTarget = false;
  label("Text", play, centre(0, 0, 200, 40), "PLAY", 26, ui::TextAnchor::MiddleCenter,
        colors::kText, true);
  // The lock darkens all but the title strip, so a locked card still says which level it is,
  // and puts "LOCKED" where the play strip is.
  Object* lock = fill("Lock", &root);
  auto* lrt = lock->getComponent<ui::RectTransform>();
  lrt->sizeDelta = {0, -kTitleH};
  lrt->anchoredPosition = {0, -kTitleH / 2};
  image(lock, Color(0, 0, 0, 0.62f));
  image(rect("Icon", lock, centre(0, 34, 100, 100)), Color::white(), lockPicture());
  Object* strip = rect("Strip", lock, at(0.5f, 0, 0, 12, 200, 40));
  image(strip, Color::rgb8(60, 60, 58));
  label("Text", strip, centre(0, 0, 200, 40), "LOCKED", 26, ui::TextAnchor::MiddleCenter,
        colors::kText, true);
  lv->lockImage = lock;
  // The reward stays readable on a locked card too.
  lv->rewardedText = label("Reward", &root, at(0.5f, 0, 0, 56, kCardW - 20, 40), "REWARD: 0", 26,
                           ui::TextAnchor::MiddleCenter, colors::kText, true);
}

}  // namespace

void buildLevelSelection() {
  Object* c = canvas("Canvas");
  backdropImage(c, 1);
  Object* ctlObj = engine::createObject("Controller", c);

  auto& res = engine::resources();
  engine::TemplateRef card = res.has<engine::Template>("LevelButton")
                                 ? res.load<engine::Template>("LevelButton")
                                 : res.addTemplate("LevelButton", buildLevelCard);

  title(c, "SELECT LEVEL");

  // The controller keeps the list's scroll position in a scroll bar; one card shows at a time
  // and the dots under it say where the player is, so the bar itself stays out of view.
  Object* barObj = rect("ScrollBar", c, at(0.5f, 0, 0, 104, 900, 22));
  auto* bar = barObj->addComponent<ui::Scrollbar>();
  barObj->setActive(false);

  Object* levels = fill("Levels", c);
  levels->getComponent<ui::RectTransform>()->anchoredPosition = {0, kRowY};
  levels->addComponent<frontend::ScrollRow>()->centreWhenFits = true;

  // The controller comes after the row: it makes the buttons under it at creation.
  auto* lm = ctlObj->addComponent<Game::LevelManager>();
  for (int i = 0; i < kLevelCount; ++i)
    lm->level.push_back({kLevels[size_t(i)].name, levelPicture(i), kLevels[size_t(i)].reward});
  lm->btnPrefab = card;
  lm->parentObj = levels;
  lm->levelScrollView = bar;
  lm->txtScore = coinCounter(c, at(0, 1, 24, -24, 240, 60));
  lm->levelManagerMusic = music("LevelMusic", c, 2);
  lm->SoundClick = clickTemplate("SoundClick");
  lm->ButtonClick = clickTemplate("ButtonClick");
  lm->SelectClick = clickTemplate("SelectClick");
  lm->swapClick = clickTemplate("SwapClick");

  // Paging: an arrow either side of the card, and a dot per level under it.
  auto* pager = ctlObj->addComponent<frontend::LevelCarousel>();
  pager->manager = lm;
  constexpr float kArrowX = kCardW / 2 + 80;
  pager->leftArrow =
      button("Left", c, centre(-kArrowX, kRowY, 100, 150),
             {"<", ctlObj, "OnLeftLevelBtn", {}, "SwapClickSound", colors::kSecondary, 64});
  pager->rightArrow =
      button("Right", c, centre(kArrowX, kRowY, 100, 150),
             {">", ctlObj, "OnRightLevelBtn", {}, "SwapClickSound", colors::kSecondary, 64});
  constexpr float kDotStep = 30;
  Object* dots =
      rect("Dots", c, centre(0, kRowY - kCardH / 2 - 28, kDotStep * float(kLevelCount), 26));
  for (int i = 0; i < kLevelCount; ++i) {
    Object* dot = rect("Dot" + std::to_string(i + 1), dots,
                       centre((float(i) - float(kLevelCount - 1) / 2) * kDotStep, 0, 14, 14));
    pager->dots.emplace_back(image(dot, Color::white(), dotPicture()));
    pager->dots.back()->raycastTarget = false;
  }

  cancelButton(
      button("Back", c, at(0, 0, 24, 24, 200, 70),
             {"BACK", ctlObj, "Home", {}, "ButtonClickSimpleSound", colors::kSecondary, 28}));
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
  cancelButton(button("No", win, at(1, 0, -40, 36, 240, 74),
                      {"KEEP", confirm, "Hide", {}, "", colors::kPrimary, 30}));
  confirm->setActive(false);

  addStoreWarningBetween(c, 224, 284);  // between back and reset
  offerNoVideo(c);
}

}  // namespace content
