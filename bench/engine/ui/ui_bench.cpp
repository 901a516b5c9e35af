// One frame of a screen of the retained UI: a level list (a scroll view of a laid-out column of
// buttons with labels) beside a row of menu buttons, with nothing pressed, with presses, and with
// wheel steps. The UI lays the screen out for the frame; the frame's presses and wheel steps hit
// test that layout.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine;
using namespace engine::ui;

struct Screen {
  Screen() {
    engine.app().setScreenSize(1280, 720);
    install(engine);
    log::setStderrEnabled(false);
    Object* canvas = createObject("Canvas");
    canvas->addComponent<Canvas>();
    Object* view = widget("View", canvas, {-200, 0}, {600, 600});
    auto* scroll = view->addComponent<ScrollRect>();
    Object* content = widget("Content", view, {0, 0}, {600, 0});
    auto* rt = content->getComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 1};
    auto* column = content->addComponent<LayoutGroup>();
    column->cellSize = {560, 60};
    column->spacing = {0, 8};
    column->fitContent = true;
    scroll->content = Ref<RectTransform>(rt);
    for (int i = 0; i < 200; ++i) {
      Object* b = widget(("Level" + std::to_string(i)).c_str(), content, {0, 0}, {1, 1});
      b->addComponent<Image>();
      b->addComponent<Button>()->onClick.addListener([this] { ++clicks; });
      widget("Label", b, {0, 0}, {0, 0})->addComponent<Text>()->text = "LEVEL";
    }
    for (int i = 0; i < 8; ++i) {
      Object* b = widget("Menu", canvas, {400, 250 - 70.0f * float(i)}, {300, 60});
      b->addComponent<Image>();
      b->addComponent<Button>();
      widget("Label", b, {0, 0}, {0, 0})->addComponent<Text>()->text = "MENU";
    }
    engine.frame(1.0f / 60);
  }
  Object* widget(const char* name, Object* parent, Vec2 pos, Vec2 size) {
    Object* o = createObject(name, parent);
    auto* rt = o->addComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
  }
  Engine engine;
  int clicks = 0;
};

// A frame with `presses` taps on the list (down and up within the frame) and `wheel` steps.
void BM_UiFrame(benchmark::State& state) {
  Screen s;
  const int presses = int(state.range(0)), wheel = int(state.range(1));
  for (auto _ : state) {
    for (int i = 0; i < presses; ++i) {
      s.engine.input().queue({InputEvent::Kind::PointerDown, {}, {440, 400}});
      s.engine.input().queue({InputEvent::Kind::PointerUp, {}, {440, 400}});
    }
    for (int i = 0; i < wheel; ++i) {
      InputEvent e{InputEvent::Kind::Scroll};
      e.delta = {0, (i % 2) != 0 ? 1.0f : -1.0f};
      s.engine.input().queue(e);
    }
    s.engine.frame(1.0f / 60);
  }
  state.counters["clicks"] =
      benchmark::Counter(double(s.clicks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UiFrame)
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({0, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
