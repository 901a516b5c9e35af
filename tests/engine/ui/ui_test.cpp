// Layout, hit tests, presses and value clamps of the retained UI (no drawing needed), and the
// widgets drawn headless where a GL ES context exists.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::ui;

namespace {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.app().setScreenSize(1280, 720);
    ui = &install(engine);
    canvasObj = createObject("Canvas");
    canvas = canvasObj->addComponent<Canvas>();
  }
  // A widget object under `parent` with its rectangle.
  Object* widget(const char* name, Object* parent, Vec2 pos, Vec2 size) {
    Object* o = createObject(name, parent);
    auto* rt = o->addComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
  }
  Button* button(const char* name, Vec2 pos, Vec2 size = {200, 100}) {
    Object* o = widget(name, canvasObj, pos, size);
    o->addComponent<Image>();
    return o->addComponent<Button>();
  }
  // A press and release at a pixel (origin top-left), over two frames.
  void click(Vec2 p, Vec2 releaseAt = {-1, -1}) {
    if (releaseAt.x < 0) releaseAt = p;
    float h = float(engine.app().screenHeight());
    engine.input().queue({InputEvent::Kind::PointerDown, {}, {p.x, h - p.y}});
    engine.frame(1.0f / 60);
    engine.input().queue({InputEvent::Kind::PointerUp, {}, {releaseAt.x, h - releaseAt.y}});
    engine.frame(1.0f / 60);
  }

  Engine engine;
  UiSystem* ui = nullptr;
  Object* canvasObj = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiTest, AnchoringScalesFromTheReferenceResolution) {
  struct Case {
    int w, h;
  };
  // 16:9 desktop, a 19.5:9 phone at its native size, and the same shape smaller.
  for (Case c : {Case{1280, 720}, Case{2340, 1080}, Case{1560, 720}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    engine.app().setScreenSize(c.w, c.h);
    float scale = std::sqrt(float(c.w) / 1280.0f * float(c.h) / 720.0f);  // match 0.5
    EXPECT_NEAR(canvas->scaleFactor(), scale, 1e-4);

    // Top-right corner, 20 units in from both edges.
    Object* corner = widget("Corner", canvasObj, {-20, -20}, {200, 100});
    auto* rt = corner->getComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
    auto r = rt->screenRect();
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->x, float(c.w) - 220 * scale, 0.01);
    EXPECT_NEAR(r->y, 20 * scale, 0.01);
    EXPECT_NEAR(r->width, 200 * scale, 0.01);
    EXPECT_NEAR(r->height, 100 * scale, 0.01);

    // Stretched with margins, and a child centred in it.
    Object* bar = widget("Bar", canvasObj, {0, 0}, {-40, -40});
    auto* brt = bar->getComponent<RectTransform>();
    brt->anchorMin = {0, 0};
    brt->anchorMax = {1, 1};
    auto br = brt->screenRect();
    EXPECT_NEAR(br->x, 20 * scale, 0.01);
    EXPECT_NEAR(br->width, float(c.w) - 40 * scale, 0.01);
    EXPECT_NEAR(br->height, float(c.h) - 40 * scale, 0.01);
    Object* mid = widget("Mid", bar, {0, 0}, {50, 50});
    auto mr = mid->getComponent<RectTransform>()->screenRect();
    EXPECT_NEAR(mr->center().x, float(c.w) / 2, 0.01);
    EXPECT_NEAR(mr->center().y, float(c.h) / 2, 0.01);
    destroy(corner);
    destroy(bar);
    engine.frame(1.0f / 60);
  }
}

TEST_F(UiTest, PressesReachTheTopMostActiveInteractableButton) {
  Button* below = button("Below", {0, 0});
  Button* above = button("Above", {50, 0});  // later sibling: drawn over Below
  Vec2 overlap{640 + 10, 360};
  EXPECT_EQ(ui->hitTest(overlap), above);
  above->interactable = false;
  EXPECT_EQ(ui->hitTest(overlap), below) << "a non-interactable button is passed over";
  above->interactable = true;
  above->object().setActive(false);
  EXPECT_EQ(ui->hitTest(overlap), below) << "an inactive button is passed over";
  above->object().setActive(true);
  above->setEnabled(false);
  EXPECT_EQ(ui->hitTest(overlap), nullptr) << "a disabled button component: its image still blocks";
  above->setEnabled(true);

  // A label over the button lets presses through; a panel over it blocks them.
  Object* label = widget("Label", canvasObj, {50, 0}, {400, 400});
  label->addComponent<Text>()->text = "over";
  EXPECT_EQ(ui->hitTest(overlap), above);
  Object* panel = widget("Panel", canvasObj, {0, 0}, {1000, 600});
  panel->addComponent<Panel>();
  EXPECT_EQ(ui->hitTest(overlap), nullptr);
  panel->setActive(false);
  EXPECT_EQ(ui->hitTest(overlap), above);

  // A canvas sorted later is on top of this one.
  Object* c2 = createObject("Top");
  c2->addComponent<Canvas>()->sortingOrder = 5;
  Object* o = widget("TopButton", c2, {0, 0}, {100, 100});
  o->addComponent<Image>();
  auto* top = o->addComponent<Button>();
  EXPECT_EQ(ui->hitTest(overlap), top);
  canvas->sortingOrder = 10;
  EXPECT_EQ(ui->hitTest(overlap), above);
  EXPECT_EQ(ui->hitTest({5, 5}), nullptr) << "nothing there";
  // Equal sorting orders go by scene order, whichever canvas was enabled last; a canvas
  // switched off and on again is back in its place.
  canvas->sortingOrder = 5;
  canvas->setEnabled(false);
  EXPECT_EQ(ui->hitTest(overlap), top);
  canvas->setEnabled(true);
  EXPECT_EQ(ui->hitTest(overlap), top) << "the later root is on top";
  c2->setActive(false);
  EXPECT_EQ(ui->hitTest(overlap), above);
  c2->setActive(true);
  EXPECT_EQ(ui->hitTest(overlap), top);
}

struct Target : Behaviour {
  int plays = 0;
  float volume = -1;
  void Play() { ++plays; }
  void SetVolume(float v) { volume = v; }
  const OperationTable* operations() const override {
    static const auto t =
        OperationTable::of<Target>({{"Play", &Target::Play}, {"SetVolume", &Target::SetVolume}});
    return &t;
  }
};

TEST_F(UiTest, ButtonsFireOnReleaseOverThemThroughBindingsAndCallbacks) {
  Button* b = button("Play", {0, 0});
  auto* target = createObject("Controller")->addComponent<Target>();
  b->onClick.addBinding(&target->object(), "Play");
  int callbacks = 0;
  b->onClick.addListener([&] { ++callbacks; });

  click({640, 360});
  EXPECT_EQ(target->plays, 1);
  EXPECT_EQ(callbacks, 1);
  click({640, 360}, {10, 10});  // released elsewhere
  EXPECT_EQ(target->plays, 1);
  click({10, 10}, {640, 360});  // began elsewhere
  EXPECT_EQ(target->plays, 1);
  b->interactable = false;
  click({640, 360});
  EXPECT_EQ(target->plays, 1);
  b->interactable = true;
  engine.input().pointerCaptured = true;  // a full-screen ad covers the button
  click({640, 360});
  EXPECT_EQ(target->plays, 1);
  engine.input().pointerCaptured = false;

  // A touch works as the mouse does.
  float h = 720;
  engine.input().queue({InputEvent::Kind::PointerDown, {}, {640, h - 360}, {}, 3});
  engine.frame(1.0f / 60);
  EXPECT_TRUE(b->pressed());
  engine.input().queue({InputEvent::Kind::PointerUp, {}, {640, h - 360}, {}, 3});
  engine.frame(1.0f / 60);
  EXPECT_EQ(target->plays, 2);

  // A binding to a destroyed object is logged, not a crash.
  LogCapture log;
  destroy(&target->object());
  engine.frame(1.0f / 60);
  click({640, 360});
  EXPECT_TRUE(log.contains("has no target"));
  EXPECT_EQ(callbacks, 3);
}

// The screen is laid out once a frame, when it is drawn, and the next frame's presses hit that
// layout; a press that loads a scene leaves later presses of the frame to the new scene.
TEST_F(UiTest, PressesOfAFrameShareOneLayout) {
  int opened = 0, gone = 0;
  Button* open = button("Open", {0, 0});
  open->onClick.addListener([&] {
    ++opened;
    engine.loadSceneNow("Next");
  });
  engine.scenes().registerScene("Next", [&] {
    Object* c = createObject("Canvas");
    c->addComponent<Canvas>();
    Object* o = widget("Go", c, {0, 0}, {200, 100});
    o->addComponent<Image>();
    o->addComponent<Button>()->onClick.addListener([&] { ++gone; });
  });
  for (int i = 0; i < 4; ++i)
    button(("Other" + std::to_string(i)).c_str(), {-400, 250 - 120.0f * float(i)});
  engine.frame(1.0f / 60);

  const float h = 720;
  const int64_t before = ui->layoutCount();
  for (Vec2 p : {Vec2{240, 110}, Vec2{240, 230}, Vec2{240, 350}}) {  // three of the others
    engine.input().queue({InputEvent::Kind::PointerDown, {}, {p.x, h - p.y}});
    engine.input().queue({InputEvent::Kind::PointerUp, {}, {p.x, h - p.y}});
  }
  InputEvent wheel{InputEvent::Kind::Scroll};
  wheel.delta = {0, 1};
  engine.input().queue(wheel);
  engine.frame(1.0f / 60);
  EXPECT_EQ(ui->layoutCount() - before, 1);

  for (int i = 0; i < 2; ++i) {
    engine.input().queue({InputEvent::Kind::PointerDown, {}, {640, h - 360}});
    engine.input().queue({InputEvent::Kind::PointerUp, {}, {640, h - 360}});
  }
  engine.frame(1.0f / 60);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(gone, 1) << "the second press reaches the new scene's button";
}

TEST_F(UiTest, ValuesAreHeldInRange) {
  auto* img = widget("Bar", canvasObj, {0, 0}, {100, 10})->addComponent<Image>();
  struct Fill {
    float in, out;
  };
  for (Fill f : {Fill{-1, 0}, Fill{0.25f, 0.25f}, Fill{7, 1}, Fill{NAN, 0}, Fill{INFINITY, 1}}) {
    img->setFillAmount(f.in);
    EXPECT_EQ(img->fillAmount(), f.out) << f.in;
  }

  auto* s = widget("Slider", canvasObj, {0, 0}, {400, 40})->addComponent<Slider>();
  s->minValue = 10;
  s->maxValue = 20;
  std::vector<float> seen;
  s->onValueChanged.addListener([&](float v) { seen.push_back(v); });
  auto* volume = createObject("Mixer")->addComponent<Target>();
  s->onValueChanged.addBinding(&volume->object(), "SetVolume");
  s->setValue(25);
  EXPECT_EQ(s->value(), 20);
  s->setValue(25);  // no change, no event
  s->setValue(-3);
  EXPECT_EQ(s->value(), 10);
  s->wholeNumbers = true;
  s->setValue(12.6f);
  EXPECT_EQ(s->value(), 13);
  EXPECT_EQ(seen, (std::vector<float>{20, 10, 13}));
  EXPECT_EQ(volume->volume, 13) << "the event's value reaches the bound operation";
  s->setNormalizedValue(2);
  EXPECT_EQ(s->value(), 20);

  auto* sb = widget("Scroll", canvasObj, {0, 0}, {400, 40})->addComponent<Scrollbar>();
  sb->setValue(1.5f);
  EXPECT_EQ(sb->value(), 1);
  sb->setValue(-0.5f);
  EXPECT_EQ(sb->value(), 0);
  sb->numberOfSteps = 5;
  sb->setValue(0.3f);
  EXPECT_EQ(sb->value(), 0.25f);
  sb->setSize(3);
  EXPECT_EQ(sb->size(), 1);
}

TEST_F(UiTest, DraggingMovesSlidersAndScrollbars) {
  auto* s = widget("Slider", canvasObj, {0, 0}, {400, 40})->addComponent<Slider>();
  s->maxValue = 100;
  // The slider spans x 440..840 on a 1280x720 screen.
  float h = 720;
  engine.input().queue({InputEvent::Kind::PointerDown, {}, {540, h - 360}});
  engine.frame(1.0f / 60);
  EXPECT_NEAR(s->value(), 25, 1e-3);
  engine.input().queue({InputEvent::Kind::PointerMove, {}, {2000, h - 300}});
  engine.frame(1.0f / 60);
  EXPECT_NEAR(s->value(), 100, 1e-3) << "dragged past the end: held at the maximum";
  engine.input().queue({InputEvent::Kind::PointerUp, {}, {2000, h - 300}});
  engine.frame(1.0f / 60);

  auto* sb = widget("Scroll", canvasObj, {0, -200}, {40, 400})->addComponent<Scrollbar>();
  sb->direction = Direction::BottomToTop;
  sb->setSize(0.5f);
  // Spans y 360..760 from the top (its bottom is off screen); the handle covers the lower half.
  // A press above it (y 460, three quarters up) centres the handle there: value 1.
  engine.input().queue({InputEvent::Kind::PointerDown, {}, {640, h - 460}});
  engine.frame(1.0f / 60);
  EXPECT_NEAR(sb->value(), 1.0f, 1e-3);
  // Dragged down by a quarter of the track: the grabbed point follows, value 0.5.
  engine.input().queue({InputEvent::Kind::PointerMove, {}, {640, h - 560}});
  engine.frame(1.0f / 60);
  EXPECT_NEAR(sb->value(), 0.5f, 1e-3);
}

TEST_F(UiTest, InputFieldsTakeTypedTextWhileFocused) {
  auto* f = widget("Name", canvasObj, {0, 0}, {300, 50})->addComponent<InputField>();
  f->characterLimit = 4;
  f->contentType = InputField::ContentType::IntegerNumber;
  std::string ended;
  f->onEndEdit.addListener([&](std::string s) { ended = s; });
  engine.input().queue({InputEvent::Kind::Text, "12"});
  engine.frame(1.0f / 60);
  EXPECT_EQ(f->text, "") << "not focused yet";
  click({640, 360});
  EXPECT_TRUE(f->isFocused());
  engine.input().queue({InputEvent::Kind::Text, "1a2-345"});
  engine.frame(1.0f / 60);
  EXPECT_EQ(f->text, "1234");
  engine.input().queue({InputEvent::Kind::KeyDown, "backspace"});
  engine.frame(1.0f / 60);
  EXPECT_EQ(f->text, "123");
  engine.input().queue({InputEvent::Kind::KeyUp, "backspace"});
  engine.input().queue({InputEvent::Kind::KeyDown, "return"});
  engine.frame(1.0f / 60);
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(ended, "123");
}

TEST_F(UiTest, AScrollViewShowsPartOfALaidOutList) {
  // A level list: ten 100-unit buttons in a row, seen through a 400-unit viewport.
  Object* view = widget("View", canvasObj, {0, 0}, {400, 100});
  auto* sr = view->addComponent<ScrollRect>();
  sr->horizontal = true;
  sr->vertical = false;
  Object* content = widget("Content", view, {0, 0}, {0, 100});
  auto* row = content->addComponent<LayoutGroup>();
  row->kind = LayoutGroup::Kind::Horizontal;
  row->cellSize = {100, 100};
  row->fitContent = true;
  sr->content = Ref<RectTransform>(content->getComponent<RectTransform>());
  std::vector<Button*> buttons;
  for (int i = 1; i <= 10; ++i) {
    Object* b = createObject(std::to_string(i), content);
    b->addComponent<RectTransform>();
    b->addComponent<Image>();
    buttons.push_back(b->addComponent<Button>());
  }
  auto* bar = widget("Bar", canvasObj, {0, -80}, {400, 20})->addComponent<Scrollbar>();
  sr->horizontalScrollbar = Ref<Scrollbar>(bar);
  ui->layout();
  // The viewport spans x 440..840, y 310..410 on screen.
  EXPECT_NEAR(bar->size(), 0.4f, 1e-4);
  auto r1 = buttons[0]->getComponent<RectTransform>()->screenRect();
  EXPECT_NEAR(r1->x, 440, 1e-3);
  EXPECT_EQ(ui->hitTest({450, 360}), buttons[0]);
  EXPECT_EQ(ui->hitTest({900, 360}), nullptr) << "button 5 lies outside the viewport: clipped";
  bar->setValue(1);
  ui->layout();
  EXPECT_NEAR(buttons[9]->getComponent<RectTransform>()->screenRect()->x, 740, 1e-3);
  EXPECT_EQ(ui->hitTest({830, 360}), buttons[9]);
  EXPECT_EQ(ui->hitTest({450, 360}), buttons[6]);
  // The wheel scrolls it back (30 units a step over 600 units of travel).
  engine.input().queue({InputEvent::Kind::PointerMove, {}, {640, 360}});
  InputEvent wheel{InputEvent::Kind::Scroll};
  wheel.delta = {-10, 0};
  engine.input().queue(wheel);
  engine.frame(1.0f / 60);
  EXPECT_NEAR(bar->value(), 0.5f, 1e-4);

  // A grid fills rows of the given column count.
  auto* grid = widget("Grid", canvasObj, {0, 0}, {500, 500})->addComponent<LayoutGroup>();
  grid->kind = LayoutGroup::Kind::Grid;
  grid->cellSize = {80, 40};
  grid->spacing = {10, 5};
  grid->constraintCount = 3;
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i)
    cells.push_back(widget("Cell", &grid->object(), {0, 0}, {1, 1})->getComponent<RectTransform>());
  ui->layout();
  auto g0 = grid->getComponent<RectTransform>()->screenRect();
  auto c4 = cells[4]->screenRect();  // row 1, column 1
  EXPECT_NEAR(c4->x - g0->x, 90, 1e-3);
  EXPECT_NEAR(c4->y - g0->y, 45, 1e-3);
  EXPECT_NEAR(c4->width, 80, 1e-3);
}

TEST_F(UiTest, WidgetsAreDrawnOverTheView) {
  auto& rs = render::install(engine);
  if (!rs.available()) GTEST_SKIP() << "no GL ES context here";
  engine.app().setScreenSize(640, 360);
  Object* cam = createObject("Camera");
  cam->addComponent<render::Camera>()->clearFlags = render::Camera::ClearFlags::SolidColor;
  cam->getComponent<render::Camera>()->backgroundColor = Color(0, 0, 0);
  auto* bar = widget("Health", canvasObj, {0, 0}, {400, 40})->addComponent<Image>();
  bar->color = Color(1, 0.5f, 0);
  bar->type = Image::Type::Filled;
  bar->setFillAmount(0.5f);
  auto* label = widget("Label", canvasObj, {0, 100}, {400, 60})->addComponent<Text>();
  label->text = "HELLO";
  label->fontSize = 40;
  label->alignment = TextAnchor::MiddleCenter;
  engine.frame(1.0f / 60);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(rs.readPixels(px, w, h));
  auto at = [&](float x, float y) {
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Scale 0.5: the bar spans x 220..420, y 170..190; filled from the left to x 320.
  EXPECT_EQ(at(250, 180), (std::array<int, 3>{255, 128, 0}));
  EXPECT_EQ(at(400, 180), (std::array<int, 3>{0, 0, 0})) << "the unfilled half";
  // The label (y 105..135 at scale 0.5) has light text pixels on black.
  int bright = 0;
  for (int y = 105; y < 135; ++y)
    for (int x = 220; x < 420; ++x) bright += at(float(x), float(y))[0] > 200;
  EXPECT_GT(bright, 50);
}

}  // namespace

namespace {

// The controller's focus over a small menu: three buttons in a row, one below, a slider, and a
// dialog that covers them all with its own two buttons (one of them the dialog's cancel).
TEST_F(UiTest, TheControllersFocusMovesOverWhatCanBeReachedAndPresses) {
  std::vector<std::string> pressed;
  auto make = [&](const char* name, Vec2 pos, Vec2 size = {200, 80}) {
    Button* b = button(name, pos, size);
    b->onClick.addListener([&pressed, name] { pressed.push_back(name); });
    return b;
  };
  make("Left", {-300, 100});
  Button* middle = make("Middle", {0, 100});
  make("Right", {300, 100});
  make("Below", {40, -60});
  Button* hidden = make("Far", {600, 300}, {60, 60});
  hidden->navigable = false;  // an in-play button: the d-pad does not reach it
  Object* sliderObj = widget("Volume", canvasObj, {0, -220}, {400, 40});
  auto* slider = sliderObj->addComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  slider->setValue(0.5f);

  Input& in = engine.input();
  auto pad = [&](const char* button) {
    InputEvent down{InputEvent::Kind::PadButtonDown, button};
    down.pointerId = 1;
    in.queue(down);
    engine.frame(1.0f / 60);
    InputEvent up{InputEvent::Kind::PadButtonUp, button};
    up.pointerId = 1;
    in.queue(up);
    engine.frame(1.0f / 60);
  };
  auto focusName = [&] { return ui->focused() ? ui->focused()->object().name() : ""; };
  in.queue({InputEvent::Kind::PadAdded, "pad", {}, {}, 1});
  engine.frame(1.0f / 60);
  EXPECT_EQ(focusName(), "") << "no focus before the controller is used";

  struct Step {
    const char* button;
    const char* focus;
  } steps[] = {
      {"dpup", "Below"},  // the first use shows the focus on the one nearest the middle
      {"dpup", "Middle"},    {"dpleft", "Left"},   {"dpleft", "Left"},    // nothing further
      {"dpright", "Middle"}, {"dpright", "Right"}, {"dpright", "Right"},  // "Far" is not reached
      {"dpleft", "Middle"},  {"dpdown", "Below"},  {"dpdown", "Volume"}, {"dpup", "Below"},
  };
  for (const Step& s : steps) {
    pad(s.button);
    EXPECT_EQ(focusName(), s.focus) << "after " << s.button;
  }
  pad("a");
  EXPECT_EQ(pressed, std::vector<std::string>{"Below"});
  // Left and right change a focused slider.
  pad("dpdown");
  pad("dpright");
  EXPECT_NEAR(slider->value(), 0.55f, 1e-5f);
  pad("dpleft");
  pad("dpleft");
  EXPECT_NEAR(slider->value(), 0.45f, 1e-5f);
  EXPECT_EQ(focusName(), "Volume");

  // A dialog over everything: only its buttons are reached; B presses its cancel button.
  Object* shade = widget("Shade", canvasObj, {0, 0}, {1280, 720});
  shade->addComponent<Image>();
  Object* dialogButton = createObject("Yes", shade);
  auto* yrt = dialogButton->addComponent<RectTransform>();
  yrt->anchoredPosition = {-120, 0};
  yrt->sizeDelta = {200, 80};
  dialogButton->addComponent<Image>();
  dialogButton->addComponent<Button>()->onClick.addListener([&] { pressed.push_back("Yes"); });
  Object* noObj = createObject("No", shade);
  auto* nrt = noObj->addComponent<RectTransform>();
  nrt->anchoredPosition = {120, 0};
  nrt->sizeDelta = {200, 80};
  noObj->addComponent<Image>();
  auto* no = noObj->addComponent<Button>();
  no->cancel = true;
  no->onClick.addListener([&] { pressed.push_back("No"); });
  middle->cancel = true;  // covered: B does not reach it
  pad("dpup");
  EXPECT_TRUE(focusName() == "Yes" || focusName() == "No") << focusName();
  pad("b");
  EXPECT_EQ(pressed.back(), "No");
  shade->setActive(false);
  pad("b");
  EXPECT_EQ(pressed.back(), "Middle");
  // The mouse taken up again: no focus is shown or used.
  in.queue({InputEvent::Kind::MouseDelta, {}, {}, {40, 0}});
  engine.frame(1.0f / 60);
  EXPECT_EQ(ui->focused(), nullptr);
  const size_t before = pressed.size();
  InputEvent a{InputEvent::Kind::PadButtonDown, "a"};
  a.pointerId = 1;
  in.queue(a);
  in.queue({InputEvent::Kind::MouseDelta, {}, {}, {40, 0}});  // the same frame: the mouse wins
  engine.frame(1.0f / 60);
  EXPECT_EQ(pressed.size(), before);
}

}  // namespace
