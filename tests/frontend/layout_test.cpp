// The front end's screens as laid out on a 16:9, a 19.5:9 and a 4:3 screen: every button lies on
// the screen and clear of the others, and so do the warning strip shown while progress cannot be
// saved (the test session's store keeps everything in memory, so the strip is up), the weapon
// screen's price box and the rectangle a 3D display draws into.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/components.h"
#include "frontend/Common.h"
#include "frontend/Settings.h"
#include "game.h"
#include "state/GlobalValue.h"
#include "state/LevelFile.h"

namespace {

using fetest::Session;

struct Box {
  std::string name;
  engine::ui::Rect r;
};

std::string pathOf(const engine::Object* o) {
  std::string p = o->name();
  for (const engine::Transform* t = o->transform().parent(); t; t = t->parent())
    p = t->object().name() + "/" + p;
  return p;
}

bool overlap(const engine::ui::Rect& a, const engine::ui::Rect& b) {
  const float slack = 1;  // [pixels] edges that touch do not count
  return a.x + a.width - slack > b.x && b.x + b.width - slack > a.x &&
         a.y + a.height - slack > b.y && b.y + b.height - slack > a.y;
}

// The shown buttons, warning strips and 3D display rectangles of the screen, above the top-most
// window that covers the screen (what lies under a modal window cannot be pressed).
std::vector<Box> boxes() {
  std::vector<const engine::Object*> stages;
  for (auto* v : engine::findAllOfType<frontend::StageViewport>())
    if (v->area) stages.push_back(&v->area->object());
  std::vector<Box> out;
  for (const auto& e : engine::ui::system()->layout()) {
    const std::string name = e.object->name();
    if (name == "WinBuy" || name == "WinNotEnough" || name == "NoCash" || name == "ExitPanel" ||
        name == "SettingsPanel" || name == "ResetConfirm" || name == "NoVideo")
      out.clear();
    auto* b = e.object->getComponent<engine::ui::Button>();
    // The weapon screen's price box (or OWNED badge) under the stage counts as a control here.
    bool priceBox = name == "Price" && e.object->transform().parent() &&
                    e.object->transform().parent()->object().getComponent<engine::ui::Canvas>();
    // The strip is the object a StoreWarning (on the canvas) switches.
    const auto* parent = e.object->transform().parent();
    const auto* w = parent ? parent->object().getComponent<frontend::StoreWarning>() : nullptr;
    bool strip = w && w->strip.get() == e.object && e.object->activeInHierarchy();
    bool shown = (b && b->isActiveAndEnabled()) || priceBox || strip ||
                 std::find(stages.begin(), stages.end(), e.object) != stages.end();
    if (shown) out.push_back({pathOf(e.object), e.rect});
  }
  return out;
}

// Backdrops and level pictures keep their shape; a backdrop covers the whole screen.
void expectPicturesKeepTheirShape(int width, int height) {
  for (const auto& e : engine::ui::system()->layout()) {
    auto* img = e.object->getComponent<engine::ui::Image>();
    if (!img || !img->texture) continue;
    const std::string& tex = img->texture->name;
    bool backdrop = tex.rfind("Backdrop", 0) == 0;
    if (!backdrop && tex.rfind("LevelPicture", 0) != 0) continue;
    SCOPED_TRACE(pathOf(e.object));
    EXPECT_NEAR(e.rect.width / e.rect.height,
                float(img->texture->width()) / float(img->texture->height()), 0.01f);
    if (backdrop) {
      EXPECT_TRUE(e.rect.x <= 0.5f && e.rect.y <= 0.5f && e.rect.x + e.rect.width >= width - 0.5f &&
                  e.rect.y + e.rect.height >= height - 0.5f);
    }
  }
}

// Each 3D display draws into its rectangle and nowhere else.
void expectStagesDrawInTheirRectangles() {
  for (auto* v : engine::findAllOfType<frontend::StageViewport>()) {
    auto r = v->area->screenRect();
    ASSERT_TRUE(r);
    engine::Vec4 px = v->camera->pixelRect();  // from the bottom-left
    float h = float(engine::app().screenHeight());
    EXPECT_NEAR(px.x, r->x, 1);
    EXPECT_NEAR(h - px.y - px.w, r->y, 1);
    EXPECT_NEAR(px.z, r->width, 1);
    EXPECT_NEAR(px.w, r->height, 1);
  }
}

TEST(Layout, ControlsStayOnScreenAndApartAndPicturesKeepTheirShape) {
  struct Screen {
    const char* scene;
    const char* press;  // a button pressed first ("" none)
    int coins = 0;
  };
  const Screen screens[] = {
      {"Consent", ""},
      {"Splash", ""},
      {"Menu", ""},
      {"Menu", "MainParent/Settings"},
      {"Menu", "MainParent/Exit"},
      {"InApp", ""},
      {"InApp", "Canvas/Right"},
      {"InApp", "Canvas/Buy", 1000},
      {"InApp", "Canvas/Buy"},
      {"LevelSelection", ""},
      {"LevelSelection", "Canvas/ResetProgress"},
      {"LevelSelection", "Canvas/FreeCoins"},
      {"Loading", ""},
      {"PanelSplash", ""},
      {"MainMenu", ""},
      {"MainMenu", "Canvas/MainPanel/Play"},
      {"MainMenu", "Canvas/MainPanel/Exit"},
      {"Gun_Selection", ""},
      {"Gun_Selection", "Canvas/Picker/Unlock"},
  };
  struct Size {
    int width, height;
  };
  for (Size size : {Size{1280, 720}, Size{2340, 1080}, Size{800, 600}}) {
    for (const Screen& s : screens) {
      SCOPED_TRACE(std::string(s.scene) + " " + s.press + " at " + std::to_string(size.width) +
                   "x" + std::to_string(size.height));
      Session g;
      engine::app().setScreenSize(size.width, size.height);
      GlobalValue::TotalScore(s.coins);
      g.load(s.scene);
      if (std::string(s.press) == "Canvas/Buy") g.press("Canvas/Right");  // a weapon not owned yet
      if (std::string(s.press) == "Canvas/Picker/Unlock") g.press("Canvas/Picker/Right");
      if (*s.press) {
        ASSERT_TRUE(g.press(s.press));
      }
      g.frames(1);
      expectStagesDrawInTheirRectangles();
      expectPicturesKeepTheirShape(size.width, size.height);
      std::vector<Box> all = boxes();
      for (size_t i = 0; i < all.size(); ++i) {
        const auto& r = all[i].r;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= float(size.width) &&
                    r.y + r.height <= float(size.height))
            << all[i].name << " leaves the screen";
        for (size_t j = i + 1; j < all.size(); ++j)
          EXPECT_FALSE(overlap(r, all[j].r)) << all[i].name << " overlaps " << all[j].name;
      }
    }
  }
}

}  // namespace
