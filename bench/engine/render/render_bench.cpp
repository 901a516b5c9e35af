// Frame time of drawing headless (offscreen EGL on Mesa) at 1280x720: a 513 x 513 terrain,
// 300 meshes, a full screen of UI, and all three together; counters give the draw calls per
// frame. With DH_BENCH_SHOT_DIR set, the full scene is also written as PNG at 1280x720 and at
// a 19.5:9 phone size (2340x1080).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

// Builds a scene from optional terrain, meshes and UI, and times whole frames of it, waiting for
// the renderer after each one. Scene's constructor installs the renderer and UI, sets up fog,
// camera and light, then calls the add functions; these take no engine, so one has to exist before
// they run. run() draws warm-up frames, times the loop and copies the renderer's statistics into
// counters, while the BM_ functions choose the parts. BM_All can also save screenshots.
std::shared_ptr<render::Texture> noiseTexture(Color a, Color b, uint32_t seed) {
  auto t = std::make_shared<render::Texture>(64, 64);
  uint32_t s = seed;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // A linear congruential generator that relies on unsigned wrap-around, so a given seed
      // repeats the same texture. The shift drops the weaker low bits, and the remaining 24
      // divided by 2^24 give n from 0 to just below 1.
      s = s * 1664525u + 1013904223u;
      float n = float(s >> 8) / float(1u << 24);
      t->setPixel(x, y, Color::lerp(a, b, n));
    }
  t->apply();
  return t;
}

void addTerrain() {
  auto grid = std::make_shared<render::TerrainGrid>();
  int res = 513;
  grid->resolution = res;
  grid->terrainSize = {500, 60, 500};
  grid->heights.resize(size_t(res) * size_t(res));
  // Stored row by row with x running fastest. The waves keep heights between 0.08 and 0.42, the
  // span over which the layer weights below change.
  for (int z = 0; z < res; ++z)
    for (int x = 0; x < res; ++x)
      grid->heights[size_t(z) * size_t(res) + size_t(x)] =
          0.25f + 0.12f * std::sin(float(x) * 0.031f) * std::cos(float(z) * 0.027f) +
          0.05f * std::sin(float(x + 2 * z) * 0.11f);
  // The order matters: layer l is blended by w[l] in the weight loop below.
  grid->layers = {
      {noiseTexture(Color::rgb8(70, 120, 40), Color::rgb8(100, 150, 60), 1), {8, 8}},
      {noiseTexture(Color::rgb8(120, 110, 100), Color::rgb8(150, 140, 130), 2), {12, 12}},
      {noiseTexture(Color::rgb8(190, 170, 120), Color::rgb8(210, 195, 150), 3), {6, 6}},
      {noiseTexture(Color::rgb8(90, 70, 50), Color::rgb8(110, 85, 60), 4), {10, 10}}};
  grid->alphaWidth = grid->alphaHeight = 256;
  grid->alphas.resize(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Doubling maps 0..255 to grid points 0..510, which stays inside the 513 samples.
      float h = grid->heightAt(x * 2, y * 2);
      // Weights by height, not normalised: h = 0.25 gives 1, 0, 0, 0.15 and h = 0.40 gives 0, 0.8,
      // 0, 0.15. The constant last weight keeps the sum above zero everywhere.
      float w[4] = {std::max(0.0f, 1 - std::fabs(h - 0.25f) * 8), std::max(0.0f, (h - 0.32f) * 10),
                    std::max(0.0f, (0.18f - h) * 10), 0.15f};
      for (int l = 0; l < 4; ++l)
        grid->alphas[(size_t(y) * 256 + size_t(x)) * 4 + size_t(l)] = w[l];
    }
  Object* t = createObject("Terrain");
  t->transform().setPosition({-250, -15, -100});
  t->addComponent<render::TerrainRenderer>()->surface = grid;
}

void addMeshes(int count) {
  // Two meshes and six materials are shared by all the objects. Since six is even, even indices
  // pair spheres with materials 0, 2, 4 and odd ones pair cubes with 1, 3, 5, so there are six
  // combinations.
  auto cube = render::Mesh::cube(1), sphere = render::Mesh::sphere(0.5f, 12);
  std::vector<render::MaterialRef> mats;
  for (int i = 0; i < 6; ++i)
    mats.push_back(std::make_shared<render::Material>(
        "Standard",
        Color(0.3f + 0.12f * float(i), 0.8f - 0.1f * float(i), 0.3f + 0.05f * float(i))));
  for (int i = 0; i < count; ++i) {
    Object* o = createObject("Mesh" + std::to_string(i));
    // The angle advances 0.37 radians an object while the radius cycles from 8 to 71.8 every 30.
    // For i = 45 the radius is 8 + 15 * 2.2 = 41, and the integer division i / 10 below pushes it
    // 4 further along z.
    float a = float(i) * 0.37f, r = 8.0f + float(i % 30) * 2.2f;
    o->transform().setPosition(
        {std::sin(a) * r, 1.0f + float(i % 5), 10 + std::cos(a) * r * 0.5f + float(i / 10)});
    o->transform().setEulerAngles({0, float(i * 17 % 360), 0});
    auto* mr = o->addComponent<render::MeshRenderer>();
    mr->mesh = i % 2 ? cube : sphere;
    mr->setMaterial(mats[size_t(i) % mats.size()]);
  }
}

// Puts an immediate-mode GUI pass into the UI scene beside the retained canvas, so the UI timing
// covers both. The button's result is ignored.
struct Hud : Behaviour {
  void onGui() override {
    gui::label({20, 16, 400, 40}, "GUI pass: 12 raptors", {.fontSize = 26, .bold = true});
    gui::button({20, 60, 180, 44}, "Pause");
  }
};

void addUi() {
  Object* c = createObject("Canvas");
  c->addComponent<ui::Canvas>();
  // The pivot is the midpoint of the anchors, so an element pinned to a corner is placed by its
  // own matching corner: Reload, with anchors and pivot {1, 0}, lies 30 in from both edges.
  // Anchors from {0, 0} to {1, 1} give a centred pivot.
  auto make = [&](const char* name, Object* parent, Vec2 amin, Vec2 amax, Vec2 pos, Vec2 size) {
    Object* o = createObject(name, parent);
    auto* rt = o->addComponent<ui::RectTransform>();
    rt->anchorMin = amin;
    rt->anchorMax = amax;
    rt->pivot = {(amin.x + amax.x) / 2, (amin.y + amax.y) / 2};
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
  };
  // A menu panel in the middle with a title, buttons and a slider.
  Object* panel = make("Panel", c, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 420});
  panel->addComponent<ui::Image>()->color = Color(0.05f, 0.07f, 0.1f, 0.85f);
  Object* title = make("Title", panel, {0.5f, 1}, {0.5f, 1}, {0, -20}, {520, 60});
  auto* tt = title->addComponent<ui::Text>();
  tt->text = "DINO HUNT";
  tt->fontSize = 44;
  tt->bold = true;
  tt->alignment = ui::TextAnchor::MiddleCenter;
  const char* labels[3] = {"Play", "Settings", "Quit"};
  for (int i = 0; i < 3; ++i) {
    Object* b =
        make(labels[i], panel, {0.5f, 1}, {0.5f, 1}, {0, -100 - 70.0f * float(i)}, {300, 56});
    b->addComponent<ui::Image>()->color = Color(0.85f, 0.45f, 0.1f);
    // Only the middle button, Settings, is not interactable, so the frame holds both states.
    b->addComponent<ui::Button>()->interactable = i != 1;
    // Anchors spanning the parent with a zero size delta make the label fill its button.
    Object* l = make("Label", b, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* lt = l->addComponent<ui::Text>();
    lt->text = labels[i];
    lt->fontSize = 26;
    lt->alignment = ui::TextAnchor::MiddleCenter;
  }
  Object* s = make("Volume", panel, {0.5f, 0}, {0.5f, 0}, {0, 40}, {400, 30});
  s->addComponent<ui::Slider>()->setValue(0.6f);
  // The HUD around it: health and ammo bars, a score line, a column of small labels.
  Object* hp = make("Health", c, {0, 0}, {0, 0}, {30, 30}, {360, 28});
  auto* hpi = hp->addComponent<ui::Image>();
  hpi->color = Color(0.8f, 0.1f, 0.1f);
  hpi->type = ui::Image::Type::Filled;
  hpi->setFillAmount(0.7f);
  Object* rl = make("Reload", c, {1, 0}, {1, 0}, {-30, 30}, {90, 90});
  auto* rli = rl->addComponent<ui::Image>();
  rli->color = Color(1, 1, 1, 0.8f);
  rli->type = ui::Image::Type::Filled;
  // Radial here, whereas the health bar keeps the default fill method.
  rli->fillMethod = ui::Image::FillMethod::Radial360;
  rli->setFillAmount(0.65f);
  Object* score = make("Score", c, {1, 1}, {1, 1}, {-20, -20}, {420, 50});
  auto* st = score->addComponent<ui::Text>();
  st->text = "Score 12 450   Time 1:29";
  st->fontSize = 30;
  st->alignment = ui::TextAnchor::UpperRight;
  for (int i = 0; i < 12; ++i) {
    Object* l = make("Line", c, {0, 1}, {0, 1}, {20, -130 - 34.0f * float(i)}, {330, 30});
    auto* lt = l->addComponent<ui::Text>();
    lt->text =
        "Raptor #" + std::to_string(i + 1) + " spotted at " + std::to_string(120 + i * 7) + " m";
    lt->fontSize = 20;
  }
  Object* sb = make("Scroll", c, {1, 0.5f}, {1, 0.5f}, {-20, 0}, {24, 300});
  auto* sbar = sb->addComponent<ui::Scrollbar>();
  sbar->direction = ui::Direction::BottomToTop;
  sbar->setSize(0.3f);
  sbar->setValue(0.4f);
  Object* f = make("Name", c, {0.5f, 0}, {0.5f, 0}, {0, 60}, {360, 44});
  auto* in = f->addComponent<ui::InputField>();
  in->placeholder = "Enter your name...";
  in->fontSize = 20;
  // Sits outside the canvas because it draws through onGui, not through a RectTransform.
  createObject("Hud")->addComponent<Hud>();
}

struct Scene {
  Engine engine;
  // Not owned; it points at the system that install returns for engine.
  render::RenderSystem* rs;
  Scene(bool terrain, int meshes, bool uiOn, int w = 1280, int h = 720) {
    // Set before the installs, so they already see the requested size.
    engine.app().setScreenSize(w, h);
    rs = &render::install(engine);
    ui::install(engine);
    auto& s = rs->settings;
    s.fog = true;
    s.fogColor = Color(0.62f, 0.72f, 0.82f);
    s.fogStartDistance = 40;
    s.fogEndDistance = 420;
    // Sky and fog share a colour, so geometry fades into the background towards the fog's end
    // distance.
    s.skyColor = s.fogColor;
    Object* cam = createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<render::Camera>();
    cam->transform().setPosition({0, 12, -25});
    cam->transform().setEulerAngles({12, 0, 0});
    Object* sun = createObject("Sun");
    sun->addComponent<render::Light>();
    sun->transform().setEulerAngles({50, -30, 0});
    if (terrain) addTerrain();
    if (meshes) addMeshes(meshes);
    if (uiOn) addUi();
  }
};

void run(benchmark::State& state, bool terrain, int meshes, bool uiOn) {
  Scene s(terrain, meshes, uiOn);
  // Checked before any frame is drawn; the benchmark is reported as skipped with this message.
  if (!s.rs->available()) {
    state.SkipWithError("no GL ES context");
    return;
  }
  for (int i = 0; i < 3; ++i) s.engine.frame(1.0f / 60);  // uploads
  // Waits for the warm-up work, which would otherwise be charged to the first timed frame.
  s.rs->finish();
  for (auto _ : state) {
    s.engine.frame(1.0f / 60);
    // Inside the timed loop so that the drawing itself is measured and not just the submission of
    // commands.
    s.rs->finish();
  }
  // Read once after the loop, so these describe the latest frame and are not averages.
  state.counters["draw_calls"] = s.rs->stats().drawCalls;
  state.counters["triangles"] = double(s.rs->stats().triangles);
  state.counters["culled"] = s.rs->stats().meshesCulled;
}

void BM_Terrain513(benchmark::State& st) {
  run(st, true, 0, false);
}
void BM_Meshes300(benchmark::State& st) {
  run(st, false, 300, false);
}
void BM_UiFullScreen(benchmark::State& st) {
  run(st, false, 0, true);
}
void BM_All(benchmark::State& st) {
  run(st, true, 300, true);
  // Unset means no pictures. This runs after the timed loop, when run() has already destroyed its
  // own scene, and the files are written again if the library calls the benchmark more than once.
  if (const char* dir = std::getenv("DH_BENCH_SHOT_DIR")) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{2340, 1080}}) {
      // A new scene for each size, because the screen size is set in the constructor.
      Scene s(true, 300, true, w, h);
      for (int i = 0; i < 2; ++i) s.engine.frame(1.0f / 60);
      std::string err;
      s.rs->screenshot(
          std::string(dir) + "/scene_" + std::to_string(w) + "x" + std::to_string(h) + ".png", err);
    }
  }
}
BENCHMARK(BM_Terrain513)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Meshes300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiFullScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_All)->Unit(benchmark::kMillisecond);

}  // namespace
