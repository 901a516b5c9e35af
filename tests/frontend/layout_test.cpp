// The front end's screens as laid out on a 16:9 and a 19.5:9 screen: every button lies on the
// screen and clear of the others, and so does the warning strip shown while progress cannot be
// saved (the test session's store keeps everything in memory, so the strip is up).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/Settings.h"
#include "game.h"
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

// The shown buttons and warning strips of the screen.
std::vector<Box> boxes() {
  std::vector<Box> out;
  for (const auto& e : engine::ui::system()->layout()) {
    auto* b = e.object->getComponent<engine::ui::Button>();
    // The strip is the object a StoreWarning (on the canvas) switches.
    const auto* parent = e.object->transform().parent();
    const auto* w = parent ? parent->object().getComponent<frontend::StoreWarning>() : nullptr;
    bool strip = w && w->strip.get() == e.object && e.object->activeInHierarchy();
    bool shown = (b && b->isActiveAndEnabled()) || strip;
    if (shown) out.push_back({pathOf(e.object), e.rect});
  }
  return out;
}

TEST(Layout, ButtonsAndTheWarningStripStayOnScreenAndApart) {
  struct Screen {
    const char* scene;
    const char* press;  // a button pressed first ("" none)
  };
  const Screen screens[] = {
      {"Consent", ""},       {"Splash", ""},         {"Menu", ""},
      {"InApp", ""},         {"LevelSelection", ""}, {"Loading", ""},
      {"PanelSplash", ""},   {"MainMenu", ""},       {"MainMenu", "Canvas/MainPanel/Play"},
      {"Gun_Selection", ""},
  };
  for (int width : {1280, 1560}) {
    for (const Screen& s : screens) {
      SCOPED_TRACE(std::string(s.scene) + " " + s.press + " at " + std::to_string(width));
      Session g;
      engine::app().setScreenSize(width, 720);
      g.load(s.scene);
      if (*s.press) {
        ASSERT_TRUE(g.press(s.press));
      }
      g.frames(1);
      std::vector<Box> all = boxes();
      for (size_t i = 0; i < all.size(); ++i) {
        const auto& r = all[i].r;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= float(width) && r.y + r.height <= 720)
            << all[i].name << " leaves the screen";
        for (size_t j = i + 1; j < all.size(); ++j)
          EXPECT_FALSE(overlap(r, all[j].r)) << all[i].name << " overlaps " << all[j].name;
      }
    }
  }
}

}  // namespace
