// "Level1": a walled courtyard in a volcanic basin at dusk. The hero enters at "PlayerSpawn1";
// raptors come in through the four gates; lava pools burn, ember orbs throw the hero back,
// coins spin over the flagstones. The display: the bars, the skill bar, coins, and a pause
// window whose MENU button leads back to "Menu".
//
// Sections: the display; the arena and the hero's equipment; the scene.
#include <cmath>

#include <fmt/format.h>

#include "combat/GlobalConditionC.h"
#include "combat/HealthBarC.h"
#include "combat/Projectiles.h"
#include "combat/Records.h"
#include "combat/SmallBehaviours.h"
#include "content/rpg_content.h"
#include "content/rpg_looks.h"
#include "content/scene_table.h"
#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain_surface.h"
#include "engine/terrain/terrain.h"

namespace content::rpg {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec3;
namespace render = engine::render;
namespace gui = engine::gui;
namespace kit = engine::rpg;

namespace {

// kHeight is both the vertical size of the terrain and the upper limit of arenaHeight.
constexpr float kSize = 160, kHeight = 40;
// Minus half of kSize on x and z, which puts the middle of the terrain at the world's origin. The
// height and wall formulas count on that, so change it together with kSize.
const Vec3 kOrigin{-80, 0, -80};
constexpr float kYard = 30;  // the courtyard runs from -kYard to kYard on x and z

// ---------------------------------------------------------------------------------------------
// The display
// ---------------------------------------------------------------------------------------------
render::TextureRef hudTexture(const std::string& name, int w, int h,
                              Color (*paint)(int x, int y, int w, int h)) {
  // Painted on the first request and found by name afterwards, which matters because onGui asks
  // for the icons on every draw. A later call with another size or painter still gets the first
  // texture.
  auto& res = engine::resources();
  if (res.has<render::Texture>(name)) return res.load<render::Texture>(name);
  auto t = std::make_shared<render::Texture>(w, h);
  t->name = name;
  t->wrapMode = render::WrapMode::Clamp;
  // The painters count y from the top while the texture's rows count from the bottom, hence the
  // flip: y = 0 lands in row h - 1.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->setPixel(x, h - 1 - y, paint(x, y, w, h));  // y from the top
  res.add<render::Texture>(name, t);
  return t;
}

// The frame behind the bars: a dark panel with a gold rim, troughs under the bars and a round
// medallion for the level.
Color framePixel(int x, int y, int w, int h) {
  // True inside a rectangle given by corner and size; the right and lower edges are left out, so
  // stacked rectangles don't overlap.
  auto inside = [&](int x0, int y0, int rw, int rh) {
    return x >= x0 && x < x0 + rw && y >= y0 && y < y0 + rh;
  };
  // The medallion is tested before the panel, so it covers the panel's edge and corner. Its place
  // and that of the troughs are fixed pixels for the 310 x 115 texture addBars asks for; the
  // outline alone follows w and h.
  const float dx = float(x) - 29, dy = float(y) - 91, r = std::sqrt(dx * dx + dy * dy);
  if (r < 27) return r > 24 ? Color::rgb8(212, 168, 72) : Color::rgb8(40, 28, 22, 240);
  const int cr = 12;  // rounded corners
  // The pixel is compared with the nearest point of a rectangle set 12 pixels in. At (0, 0) that
  // point is (12, 12) and the distance about 17, so the corner is cut away; at (0, 50) it is
  // exactly 12, which is rim.
  const int cx = std::clamp(x, cr, w - 1 - cr), cy = std::clamp(y, cr, h - 1 - cr);
  const float d = std::sqrt(float((x - cx) * (x - cx) + (y - cy) * (y - cy)));
  if (d > float(cr)) return Color::clear();
  if (d > float(cr) - 2 || x < 2 || y < 2 || x > w - 3 || y > h - 3)
    return Color::rgb8(180, 140, 60, 230);
  if (inside(130, 26, 164, 23) || inside(130, 49, 164, 23) || inside(130, 72, 164, 12))
    return Color::rgb8(12, 10, 10, 235);
  return Color::rgb8(26, 22, 20, 190);
}
Color hpPixel(int, int y, int, int h) {
  // Colour depends on y alone, bright at the top and dark below, so a strip 4 pixels wide can be
  // stretched to any bar length.
  return Color::lerp(Color::rgb8(230, 70, 56), Color::rgb8(130, 20, 24), float(y) / float(h));
}
Color mpPixel(int, int y, int, int h) {
  return Color::lerp(Color::rgb8(90, 150, 235), Color::rgb8(30, 60, 140), float(y) / float(h));
}
Color expPixel(int, int y, int, int h) {
  return Color::lerp(Color::rgb8(250, 214, 110), Color::rgb8(170, 120, 40), float(y) / float(h));
}

// Skill icons, 64 x 64: a glyph of light over a dark round ground.
float segDist(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  // Projects the point on the line and clamps it to the segment's ends. For a segment from (0, 0)
  // to (10, 0), the point (13, 4) clamps to the far end and is 5 away. The two ends must differ,
  // or this divides by zero.
  const float t = engine::mathf::clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  const float px = ax + dx * t - x, py = ay + dy * t - y;
  return std::sqrt(px * px + py * py);
}
Color iconGround(int x, int y) {
  // 45 is about the distance from the centre of the icon to its corner, so the shade runs over the
  // whole square.
  const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32))) / 45.0f;
  return Color::lerp(Color::rgb8(58, 44, 36), Color::rgb8(18, 14, 12), d);
}
Color glowOver(Color base, Color glow, float d, float core, float halo) {
  // Full glow within `core`, then a halo that starts at 0.8 strength and reaches nothing after
  // `halo` pixels. With core 2.5 and halo 3, a distance of 4 gives 0.4.
  if (d < core) return glow;
  return Color::lerp(base, glow, engine::mathf::clamp01(1 - (d - core) / halo) * 0.8f);
}
Color slashIcon(int x, int y, int, int) {
  Color c = iconGround(x, y);
  // A thin ring around the lower left, clipped by x and y to an arc, is the sweep behind the
  // sword.
  const float r = std::sqrt(float((x - 10) * (x - 10) + (y - 54) * (y - 54)));
  if (r > 44 && r < 50 && x > 14 && y < 50) c = Color::lerp(c, Color::rgb8(255, 240, 210), 0.6f);
  c = glowOver(c, Color::rgb8(225, 230, 238), segDist(float(x), float(y), 18, 46, 54, 10), 2.5f, 3);
  // The guard is centred on the lower end of the blade, at (18, 46), and painted last so that it
  // lies over it.
  c = glowOver(c, Color::rgb8(212, 168, 72), segDist(float(x), float(y), 10, 38, 26, 54), 2.5f, 1);
  return c;
}
Color fireIcon(int x, int y, int, int) {
  const float dx = float(x - 32), dy = float(y - 38);
  // Above the centre the vertical distance counts half, because its square is quartered. The solid
  // part therefore reaches 20 pixels up but 10 down and sideways, which makes a flame.
  const float d = std::sqrt(dx * dx + (dy > 0 ? dy * dy : dy * dy * 0.25f) * 1.0f);
  Color c = glowOver(iconGround(x, y), Color::rgb8(255, 140, 40), d, 10, 10);
  return d < 6 ? Color::rgb8(255, 236, 170) : c;
}
Color boltIcon(int x, int y, int, int) {
  // Three segments joined end to end. Taking the smallest distance gives them one common glow,
  // with no brighter spots at the bends.
  const float pts[][2] = {{40, 6}, {24, 30}, {36, 32}, {22, 58}};
  float d = 1e9f;
  for (int i = 0; i < 3; ++i)
    d = std::min(d,
                 segDist(float(x), float(y), pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]));
  return glowOver(iconGround(x, y), Color::rgb8(255, 246, 210), d, 2.5f, 7);
}
Color meteorIcon(int x, int y, int, int) {
  const float d = std::sqrt(float((x - 40) * (x - 40) + (y - 42) * (y - 42)));
  Color c = glowOver(iconGround(x, y), Color::rgb8(255, 120, 30),
                     segDist(float(x), float(y), 40, 42, 10, 8), 3, 8);
  // Painted over the near end of the trail, from a bright middle to a dark edge at 11 pixels.
  if (d < 11) c = Color::lerp(Color::rgb8(255, 200, 90), Color::rgb8(120, 50, 26), d / 11);
  return c;
}

void addBars(Object* hud) {
  auto* bars = hud->addComponent<HealthBarC>();
  bars->maxHpBar = hudTexture("RpgBarFrame", 310, 115, framePixel);
  bars->hpBar = hudTexture("RpgBarHp", 4, 16, hpPixel);
  bars->mpBar = hudTexture("RpgBarMp", 4, 16, mpPixel);
  bars->expBar = hudTexture("RpgBarExp", 4, 16, expPixel);
  bars->textStyle = {.fontSize = 26,
                     .textColor = Color::rgb8(250, 220, 140),
                     .alignment = gui::TextAnchor::MiddleCenter,
                     .bold = true};
  bars->hpTextStyle = {.fontSize = 14,
                       .textColor = Color::rgb8(245, 240, 230),
                       .alignment = gui::TextAnchor::MiddleCenter,
                       .bold = true};
}

gui::GuiStyle textStyle(float size, Color c, gui::TextAnchor a = gui::TextAnchor::MiddleCenter,
                        bool bold = true) {
  return {.fontSize = size, .textColor = c, .alignment = a, .bold = bold};
}

void box(const gui::Rect& r, Color c) {
  // The white texture tinted with `c` gives a flat rectangle; alpha in `c` lets what was drawn
  // earlier show through.
  gui::drawTexture(r, render::Texture::whiteTexture(), c);
}

}  // namespace

void AdventureHud::Pause(bool on) {
  // A time scale of zero stops whatever advances by deltaTime, while the display goes on drawing
  // and taking clicks, so the cursor is freed for its buttons. Pause(false) also serves to take
  // the cursor back when the game was not paused.
  paused_ = on;
  engine::time().setTimeScale(on ? 0.0f : 1.0f);
  engine::app().cursorLocked = !on;
  engine::app().cursorVisible = on;
}

void AdventureHud::BackToMenu() {
  paused_ = false;
  // Time scale and cursor belong to the engine and not to the scene, so a menu reached from the
  // pause window would stand still without this.
  engine::time().setTimeScale(1);
  engine::app().cursorLocked = false;
  engine::app().cursorVisible = true;
  GlobalConditionC::releaseFlags();
  // Whatever was marked to outlive the arena goes with it.
  if (Object* cam = kit::AttackController::mainCamera.get(); cam && cam->dontDestroyOnLoad())
    engine::destroy(cam);
  // Dropped so that the shared reference doesn't go on naming a camera that is being destroyed;
  // buildLevel1 sets it again.
  kit::AttackController::mainCamera.reset();
  // Objects marked this way survive a scene load, so the hero and unparented objects must be
  // destroyed before it. Kept objects that have neither the "Player" tag nor an Unparent are left
  // alone.
  for (Object* o : engine::engineRef().roots())
    if (o->dontDestroyOnLoad() && (o->compareTag("Player") || o->getComponent<Unparent>()))
      engine::destroy(o);
  engine::scenes().load("Menu");
}

void AdventureHud::onUpdate() {
  const engine::Input& in = engine::input();
  if (in.getKeyDown("escape")) Pause(!paused_);
  // A click on the view takes the cursor again.
  if (!paused_ && !engine::app().cursorLocked && in.getMouseButtonDown(0)) Pause(false);
}

void AdventureHud::onGui() {
  const float w = float(engine::app().screenWidth()), h = float(engine::app().screenHeight());
  // Looked up on each draw, so a hero that was replaced is found again. Without one, both pointers
  // stay null; the bars' labels and the coins still appear, and the skill bar is left out.
  Object* hero = engine::findObject(kHeroName);
  auto* status = hero ? hero->getComponent<kit::CharacterStatus>() : nullptr;
  auto* attack = hero ? hero->getComponent<kit::AttackController>() : nullptr;

  // Labels beside the bars and the name over them.
  const Color soft = Color::rgb8(230, 220, 200);
  // These labels use fixed pixels from the top left and must be moved along with the bars that
  // HealthBarC draws; what follows is placed from the screen's width and height.
  gui::label({112, 48, 36, 19}, "HP", textStyle(13, soft, gui::TextAnchor::MiddleRight));
  gui::label({112, 71, 36, 19}, "MP", textStyle(13, soft, gui::TextAnchor::MiddleRight));
  gui::label({112, 90, 36, 16}, "EXP", textStyle(11, soft, gui::TextAnchor::MiddleRight));
  gui::label({152, 24, 160, 20}, status ? status->characterName : "",
             textStyle(16, Color::rgb8(250, 220, 140), gui::TextAnchor::MiddleLeft));
  gui::label({24, 62, 50, 22}, "LV", textStyle(12, soft));

  // Coins and the arena's tally, top right.
  box({w - 230, 20, 210, 44}, Color(0.1f, 0.08f, 0.07f, 0.7f));
  gui::label({w - 222, 20, 200, 44}, fmt::format("COINS  {}", CoinPickup::collected),
             textStyle(20, Color::rgb8(250, 214, 110), gui::TextAnchor::MiddleLeft));

  // The skill bar.
  if (attack) {
    // Four slots and three gaps make 342 pixels. On a 1920 x 1080 screen the bar starts at x = 789
    // and y = 980.
    const float slot = 78, gap = 10, total = 4 * slot + 3 * gap;
    const float x0 = (w - total) * 0.5f, y0 = h - slot - 22;
    const char* keys[] = {"LMB", "1", "2", "3"};
    Color (*icons[])(int, int, int, int) = {slashIcon, fireIcon, boltIcon, meteorIcon};
    for (int i = 0; i < 4; ++i) {
      const float x = x0 + float(i) * (slot + gap);
      // Slot 0 is the basic attack, and slots 1 to 3 are skills 0 to 2. The index is not checked,
      // so a hero with an AttackController must have at least three skills, as equipHero gives it.
      const kit::AttackMove& m = i == 0 ? attack->basicAttack : attack->skills[size_t(i - 1)];
      box({x - 2, y0 - 2, slot + 4, slot + 4}, Color::rgb8(180, 140, 60, 220));
      box({x, y0, slot, slot}, Color(0.09f, 0.07f, 0.06f, 0.85f));
      gui::drawTexture({x + 16, y0 + 6, slot - 32, slot - 32},
                       hudTexture(fmt::format("RpgIcon{}", i), 64, 64, icons[i]));
      gui::label({x, y0 + slot - 30, slot, 16}, kMoveNames[i], textStyle(11, soft));
      gui::label({x + 4, y0 + 2, 30, 14}, keys[i],
                 textStyle(11, Color::rgb8(250, 220, 140), gui::TextAnchor::UpperLeft));
      if (m.manaCost > 0) {
        // Without a status the price keeps its normal colour; otherwise it turns red when the hero
        // has less mana than the move costs.
        const bool short_ = status && status->mana < m.manaCost;
        gui::label({x, y0 + slot - 15, slot, 14}, fmt::format("{} MP", m.manaCost),
                   textStyle(11, short_ ? Color::rgb8(240, 90, 80) : Color::rgb8(140, 180, 250)));
      }
      // The basic attack shows no cool-down, and the skill index is again one less than the slot.
      const float cd = i == 0 ? 0 : attack->coolDownLeft(i - 1);
      if (cd > 0) {
        // Drawn after the icon and its labels so that it darkens them, with the seconds left on
        // top.
        box({x, y0, slot, slot}, Color(0, 0, 0, 0.6f));
        gui::label({x, y0, slot, slot - 20}, fmt::format("{:.1f}", cd),
                   textStyle(22, Color::white()));
      }
    }
  }
  if (status && status->dead())
    gui::label({0, h * 0.35f, w, 80}, "YOU HAVE FALLEN", textStyle(56, Color::rgb8(220, 60, 50)));
  // Ends the drawing here while the game runs; all that follows belongs to the pause window.
  if (!paused_) {
    gui::label({w - 330, h - 34, 310, 24}, "ESC  PAUSE / MENU",
               textStyle(13, Color(1, 1, 1, 0.7f), gui::TextAnchor::MiddleRight));
    return;
  }
  // The pause window.
  box({0, 0, w, h}, Color(0, 0, 0, 0.45f));
  const gui::Rect win{w * 0.5f - 210, h * 0.5f - 150, 420, 300};
  // A box 3 pixels larger on each side, drawn first, shows as a gold rim round the window.
  box({win.x - 3, win.y - 3, win.width + 6, win.height + 6}, Color::rgb8(180, 140, 60));
  box(win, Color::rgb8(30, 24, 20, 245));
  gui::label({win.x, win.y + 20, win.width, 60}, "PAUSED",
             textStyle(40, Color::rgb8(250, 214, 110)));
  gui::label({win.x, win.y + 80, win.width, 30}, "WASD move  SHIFT run  SPACE jump  MOUSE look",
             textStyle(13, soft, gui::TextAnchor::MiddleCenter, false));
  // A button is drawn and tested in the same call. RESUME changes `paused_` at once, yet the rest
  // of the window is still drawn this time. MENU stands last because it destroys objects and asks
  // for another scene.
  if (gui::button({win.x + 60, win.y + 130, 300, 60}, "RESUME")) Pause(false);
  if (gui::button({win.x + 60, win.y + 210, 300, 60}, "MENU")) BackToMenu();
}

const engine::OperationTable* AdventureHud::operations() const {
  // Built on the first call and kept for the program's life, so the returned pointer stays valid.
  static const auto table =
      engine::OperationTable::of<AdventureHud>({{"BackToMenu", &AdventureHud::BackToMenu}});
  return &table;
}

// ---------------------------------------------------------------------------------------------
// The arena and the hero's equipment
// ---------------------------------------------------------------------------------------------
namespace {

// Rises from 0 at e0 to 1 at e1 and is level at both ends, so slopes begin without a crease; a
// quarter of the way gives about 0.16. e0 and e1 must differ.
float smooth(float e0, float e1, float x) {
  const float t = engine::mathf::clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// A flat courtyard at 4, the basin's floor rolling round it, and slopes rising to a rim.
float arenaHeight(float x, float z) {
  const float r = std::sqrt(x * x + z * z);
  float h = 4 + 0.6f * std::sin(x * 0.21f) * std::cos(z * 0.17f);
  // Uses the larger of |x| and |z|, so the level area is a square like the courtyard. Up to 28 the
  // ground stays at 4, at 32 half of the rolling shows, and from 36 on all of it.
  h = engine::mathf::lerpUnclamped(
      4.0f, h, smooth(kYard - 2, kYard + 6, std::max(std::fabs(x), std::fabs(z))));
  // The rim uses the round distance instead and climbs between 48 and 78. The sine of five times
  // the angle makes five higher stretches, so the slope adds between 18 and 30 at its top.
  h += 30 * smooth(48, 78, r) * (0.8f + 0.2f * std::sin(std::atan2(z, x) * 5));
  return engine::mathf::clamp(h, 0.0f, kHeight);
}

std::shared_ptr<engine::TerrainData> arenaTerrain() {
  auto d = std::make_shared<engine::TerrainData>();
  // 129 samples make 128 cells over 160 units, one every 1.25.
  d->setHeightmapResolution(129);
  d->setSize({kSize, kHeight, kSize});
  // The callback gets positions from the terrain's corner; adding kOrigin turns them into the
  // world positions arenaHeight expects.
  d->setHeights([](float lx, float lz) { return arenaHeight(lx + kOrigin.x, lz + kOrigin.z); });
  d->setAlphamapResolution(128, 128);
  // The order here gives the indices of the weights below: 0 is ash, 1 basalt, 2 scorched and 4
  // the flagstones.
  d->setLayers({{"RpgAsh", {8, 8}},
                {"RpgBasalt", {12, 12}},
                {"RpgScorched", {9, 9}},
                {"RpgMoss", {10, 10}},
                {"RpgFlags", {6, 6}}});
  // Has to follow setHeights, since steepness is read from the finished heights. nx and nz run
  // from 0 to 1 and are scaled back to world positions.
  d->setAlphamaps([d](float nx, float nz, std::span<float> w) {
    const float x = nx * kSize + kOrigin.x, z = nz * kSize + kOrigin.z;
    const float steep = d->steepness(nx, nz);
    const bool yard = std::fabs(x) < kYard && std::fabs(z) < kYard;
    const float patch = 0.5f + 0.5f * std::sin(x * 0.11f + std::sin(z * 0.09f) * 2.2f);
    // Steepness is tested first, so steep ground is basalt wherever it lies. One layer gets the
    // full weight at each point, so the borders are as sharp as the weight map allows.
    if (steep > 22)
      w[1] = 1;
    else if (yard)
      (patch > 0.85f ? w[0] : w[4]) = 1;  // paving, worn through to ash here and there
    else
      (patch > 0.6f ? w[2] : w[0]) = 1;
  });
  return d;
}

float groundAt(float x, float z) {
  // The formula itself and not the sampled terrain, so on rolling ground the result can differ
  // slightly from the surface between two samples; inside the level courtyard both are 4.
  return arenaHeight(x, z);
}

// A wall segment from a to b (on the ground), `height` tall: stone, with a cap.
void wallSegment(Object* parent, Vec3 a, Vec3 b, float height, float thick = 1.2f) {
  const Vec3 mid = (a + b) * 0.5f;
  Vec3 d = b - a;
  // Heights passed in `a` and `b` don't matter: the ground under the middle sets the wall's
  // height. The two points must lie apart on x or z to give a direction.
  d.y = 0;
  const float len = d.length();
  Object* w = engine::createObject("Wall", parent);
  w->setTag("Wall");
  // The foot sits 0.4 below the ground, so a wall 3.6 tall stands 3.2 above it.
  w->transform().setPosition({mid.x, groundAt(mid.x, mid.z) - 0.4f + height * 0.5f, mid.z});
  // Looking across the wall puts local x along it and local z through its thickness, which is how
  // `size` is laid out. A wall along x looks down +z.
  w->transform().setRotation(Quat::lookRotation(Vec3::cross(d.normalized(), Vec3::up())));
  const Vec3 size{len, height, thick};
  auto* r = w->addComponent<render::MeshRenderer>();
  r->mesh = blockMesh(size, 0.35f);
  r->setMaterial(lookMaterial("RpgWall", Color::rgb8(196, 186, 172), "RpgStone"));
  w->addComponent<engine::BoxCollider>()->setSize(size);
  Object* cap = engine::createObject("Cap", w);
  // Half of the cap's 0.24 is added to the wall's half height, so the cap rests exactly on top.
  cap->transform().setLocalPosition({0, height * 0.5f + 0.12f, 0});
  auto* cr = cap->addComponent<render::MeshRenderer>();
  cr->mesh = blockMesh({len + 0.2f, 0.24f, thick + 0.3f}, 0.5f);
  cr->setMaterial(lookMaterial("RpgWallCap", Color::rgb8(120, 112, 104), "RpgBasalt"));
}

// A round tower at a corner or beside a gate.
void tower(Object* parent, float x, float z, float height) {
  Object* t = engine::createObject("Wall", parent);
  t->setTag("Wall");
  t->transform().setPosition({x, groundAt(x, z) - 0.3f, z});
  const auto stone = lookMaterial("RpgTower", Color::rgb8(196, 186, 172), "RpgStone");
  part(t, "Drum", {0, 0, 0}, {4.2f, height, 4.2f}, stone, columnMesh());
  part(t, "Parapet", {0, height, 0}, {4.9f, 0.6f, 4.9f},
       lookMaterial("RpgWallCap", Color::rgb8(120, 112, 104), "RpgBasalt"), columnMesh());
  part(t, "Roof", {0, height + 0.6f, 0}, {5.0f, 3.2f, 5.0f},
       lookMaterial("RpgRoof", Color::rgb8(110, 52, 38), "RpgScorched"), coneMesh());
  // The capsule runs one unit past the drum at both ends: for a height of 5.5 it spans -1 to 6.5.
  // That buries part of its rounded end, so it narrows little at the foot.
  auto* c = t->addComponent<engine::CapsuleCollider>();
  c->setRadius(2.1f);
  c->setHeight(height + 2);
  c->setCenter({0, height * 0.5f, 0});
}

void lavaPool(Object* parent, float x, float z, int nx, int nz) {
  Object* pool = engine::createObject("LavaPool", parent);
  const float tile = 2.0f;
  const float gy = groundAt(x, z);
  pool->transform().setPosition({x, gy, z});
  const auto hot = lookMaterial("RpgLavaTile", Color::white(), "RpgLava", Color::rgb8(190, 80, 20));
  const auto rim = lookMaterial("RpgLavaRim", Color::rgb8(70, 60, 56), "RpgBasalt");
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      // Centres the grid on the pool for odd and even counts: three tiles lie at -2, 0 and 2, two
      // at -1 and 1. The single height taken at the middle suits level ground.
      const Vec3 at{(float(i) - float(nx - 1) * 0.5f) * tile, 0.05f,
                    (float(k) - float(nz - 1) * 0.5f) * tile};
      Object* t = part(pool, "LavaTile", at, {1, 1, 1}, hot,
                       blockMesh({tile * 0.96f, 0.1f, tile * 0.96f}, 0.5f));
      t->addComponent<UpDownObjectC>()->moveY = 0.02f;  // the surface breathes
    }
  // Its top is at 0.04 and the tiles reach 0.1, so the basalt shows round the pool and in the
  // narrow gaps left by the 0.96 factor.
  part(pool, "Rim", {0, 0.0f, 0}, {1, 1, 1}, rim,
       blockMesh({float(nx) * tile + 0.8f, 0.08f, float(nz) * tile + 0.8f}, 0.5f));
  // One zone over the pool: it burns the hero each time it steps in.
  auto* zone = pool->addComponent<engine::BoxCollider>();
  // A zone for each tile would report a new entry at every seam. This one starts at the pool's
  // base and is 1.2 high, so it catches whoever stands in the lava.
  zone->setSize({float(nx) * tile, 1.2f, float(nz) * tile});
  zone->setCenter({0, 0.6f, 0});
  zone->setIsTrigger(true);
  pool->addComponent<DamageAreaC>()->damage = 35;
}

void orb(Object* parent, float x, float z) {
  Object* o = engine::createObject("EmberOrb", parent);
  o->transform().setPosition({x, groundAt(x, z) + 1.2f, z});
  part(o, "Core", {}, {0.6f, 0.6f, 0.6f},
       lookMaterial("RpgOrbCore", Color::rgb8(255, 190, 90), {}, Color::rgb8(255, 150, 50)));
  Object* shell = part(o, "Shell", {}, {1.1f, 1.1f, 1.1f},
                       lookMaterial("RpgOrbShell", Color::rgb8(220, 90, 30), "RpgLava",
                                    Color::rgb8(140, 50, 10), 0.5f));
  shell->addComponent<RotateObjectC>()->rotateY = 90;
  auto* bob = o->addComponent<UpDownObjectC>();
  bob->moveY = 0.5f;
  bob->duration = 1.2f;
  auto* c = o->addComponent<engine::SphereCollider>();
  c->setRadius(0.7f);
  c->setIsTrigger(true);
  // Damage and push are two components that answer to the same trigger, so both belong on the
  // object that carries the collider.
  o->addComponent<DamageAreaC>()->damage = 10;
  o->addComponent<KnockBackOrb>();
}

void coin(Object* parent, float x, float z) {
  Object* c = engine::createObject("Coin", parent);
  c->transform().setPosition({x, groundAt(x, z) + 0.8f, z});
  Object* disc =
      part(c, "Disc", {}, {0.55f, 0.55f, 0.1f},
           lookMaterial("RpgCoin", Color::rgb8(240, 190, 70), {}, Color::rgb8(90, 60, 10)));
  // A child of the disc, so the scales multiply: about 0.6 wide and 0.06 thick, which is wider and
  // thinner than the disc and leaves a darker edge.
  part(disc, "Rim", {}, {1.1f, 1.1f, 0.6f}, lookMaterial("RpgCoinRim", Color::rgb8(200, 150, 50)));
  c->addComponent<Rotate>()->speed = 3;
  auto* bob = c->addComponent<UpDownObjectC>();
  bob->moveY = 0.35f;
  bob->duration = 0.9f;
  auto* col = c->addComponent<engine::SphereCollider>();
  // Wider than the visible coin, so passing close by is enough to pick it up.
  col->setRadius(0.6f);
  col->setIsTrigger(true);
  c->addComponent<CoinPickup>();
}

void rock(Object* parent, float x, float z, float s, float yaw) {
  // Sunk in proportion to its size, so large rocks on a slope don't show a gap beneath.
  Object* r = part(parent, "Rock", {x, groundAt(x, z) - 0.2f * s, z}, {s * 1.4f, s * 0.8f, s},
                   lookMaterial("RpgRock", Color::rgb8(150, 140, 132), "RpgBasalt"));
  r->transform().setEulerAngles({0, yaw, 8});
}

// The hero's weapon and spells as records, turned into its attack moves.
void equipHero(Object* hero) {
  // Fills the records first and then converts them with attackMoveOf, so changes to the sword or
  // the skills belong above the conversion.
  auto* items = hero->addComponent<ItemDataC>();
  ItemDataC::Equip& sword = items->equipment[0];
  sword.itemName = "Ember Sword";
  sword.attack = 6;
  sword.attackTemplate = moveTemplate(kMoveNames[0]);
  sword.attackSpeed = 0.12f;
  sword.attackDelay = 0.22f;
  auto* skills = hero->addComponent<SkillDataC>();
  // The arrays run side by side: entry i belongs to kMoveNames[i + 1]. For i = 2 that is the
  // Meteor, with 40 mana, 0.45 seconds to cast, 0.5 to recover and a cool-down of 8.
  const int mana[] = {15, 20, 40};
  const float cast[] = {0.25f, 0.2f, 0.45f}, recover[] = {0.25f, 0.3f, 0.5f};
  const int cool[] = {1, 3, 8};
  for (int i = 0; i < 3; ++i) {
    SkillSetting& s = skills->skill[size_t(i)];
    s.skillName = kMoveNames[i + 1];
    s.skillTemplate = moveTemplate(kMoveNames[i + 1]);
    s.manaCost = mana[i];
    s.castTime = cast[i];
    s.skillDelay = recover[i];
    s.coolDown = cool[i];
  }
  // Both components must already be on the hero, because they are used below without a check.
  auto* attack = hero->getComponent<kit::AttackController>();
  auto* status = hero->getComponent<kit::CharacterStatus>();
  status->equipStatus.atk = sword.attack;
  attack->basicAttack = attackMoveOf(sword);
  // Emptied first so that the three skills land at 0 to 2, the places the skill bar reads.
  attack->skills.clear();
  for (const SkillSetting& s : skills->skill) attack->skills.push_back(attackMoveOf(s));
  // Must come after the loop, which creates the entry. It relies on the Meteor being the third
  // skill.
  attack->skills[2].offset = {0, 11, 2};  // the meteor falls from high in front
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------------------------
void buildLevel1() {
  // Time scale, freeze flags and the coin count are not part of the scene, so what an earlier run
  // left behind has to be cleared here.
  engine::time().setTimeScale(1);
  GlobalConditionC::releaseFlags();
  CoinPickup::collected = 0;
  Object* world = engine::createObject("Arena");

  // Dusk over the volcano: a low warm sun, haze, a dim red sky.
  Object* sun = engine::createObject("Sun", world);
  sun->transform().setEulerAngles({32, -35, 0});
  auto* light = sun->addComponent<render::Light>();
  light->color = Color(1.0f, 0.86f, 0.7f);
  light->intensity = 1.2f;
  // These settings are shared by the whole renderer, not owned by the arena. The linear fog is
  // half thick at a distance of 125.
  auto& rs = render::settings();
  rs.ambientLight = Color(0.42f, 0.36f, 0.34f);
  rs.fog = true;
  rs.fogMode = render::FogMode::Linear;
  rs.fogStartDistance = 50;
  rs.fogEndDistance = 200;
  rs.fogColor = Color::rgb8(168, 120, 96);
  rs.skyColor = Color::rgb8(214, 140, 96);
  rs.skyTop = Color::rgb8(72, 70, 110);
  rs.skyBottom = Color::rgb8(120, 80, 70);
  rs.cloudCover = 0.4f;
  rs.cloudColor = Color::rgb8(250, 200, 170);

  // The ground: projectiles stop on it as on walls.
  auto data = arenaTerrain();
  Object* t = engine::createObject("Terrain", world);
  t->setTag("Wall");
  t->transform().setPosition(kOrigin);
  auto* terrain = t->addComponent<engine::Terrain>();
  terrain->terrainData = data;
  t->addComponent<engine::TerrainCollider>()->setTerrainData(data);
  // The result is dropped: the call is there to look up the layers' textures by name before the
  // terrain is drawn.
  for (const auto& l : data->layers()) lookTexture(l.texture);
  render::drawTerrain(*terrain);

  // The courtyard's walls with a gate in each side, towers at the corners and the gates.
  Object* walls = engine::createObject("Walls", world);
  const float gate = 4;
  // `at` turns one side's plan into the others: u runs along the wall and v is the distance
  // outward. On side 1, (-30, 30) becomes x = 30, z = -30.
  for (int side = 0; side < 4; ++side) {
    auto at = [&](float u, float v) {
      return side == 0   ? Vec3{u, 0, v}
             : side == 1 ? Vec3{v, 0, u}
             : side == 2 ? Vec3{u, 0, -v}
                         : Vec3{-v, 0, u};
    };
    wallSegment(walls, at(-kYard, kYard), at(-gate, kYard), 3.6f);
    wallSegment(walls, at(gate, kYard), at(kYard, kYard), 3.6f);
    // The gate towers stand 5.2 from the middle with a collider radius of 2.1, so about 6.2 of the
    // 8 units between the wall ends stay open.
    const Vec3 g1 = at(-gate - 1.2f, kYard), g2 = at(gate + 1.2f, kYard);
    tower(walls, g1.x, g1.z, 5.5f);
    tower(walls, g2.x, g2.z, 5.5f);
  }
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) tower(walls, sx * kYard, sz * kYard, 7);
  // Ruins inside: low broken walls to fight round.
  wallSegment(walls, {-14, 0, 8}, {-6, 0, 8}, 1.6f, 0.9f);
  wallSegment(walls, {7, 0, -10}, {7, 0, -3}, 2.2f, 0.9f);
  wallSegment(walls, {10, 0, 14}, {16, 0, 16}, 1.2f, 0.9f);

  // Lava, orbs, coins, rocks.
  Object* props = engine::createObject("Props", world);
  lavaPool(props, -16, -14, 3, 2);
  lavaPool(props, 18, 4, 2, 3);
  lavaPool(props, -3, 18, 3, 2);
  orb(props, -12, -9);
  orb(props, 14, 9);
  orb(props, 2, 13);
  orb(props, -20, 12);
  // A ring of radius 9 round (0, -2), one coin every 30 degrees, starting at (9, -2).
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) * engine::mathf::kPi * 2 / 12;
    coin(props, std::cos(a) * 9, std::sin(a) * 9 - 2);
  }
  // A fixed seed gives the same sequence on each load. The first raptors' facings come from this
  // generator as well, so changing the number of rocks turns the raptors too.
  engine::Random rnd(17);
  for (int i = 0; i < 40; ++i) {
    const float a = rnd.range(0.0f, 6.2832f), r = rnd.range(36.0f, 70.0f);
    rock(props, std::cos(a) * r, std::sin(a) * r, rnd.range(1.0f, 3.5f), rnd.range(0.0f, 360.0f));
  }

  // Where the hero enters, and where raptors come from (outside the gates).
  Object* spawn = engine::createObject(kSpawnPointName, world);
  spawn->transform().setPosition({0, groundAt(0, -18), -18});
  // Each point lies 8 units outside the wall, in line with the middle of a gate, and faces the
  // courtyard. The four share one name and are told apart from other objects by their tag.
  for (Vec3 p : {Vec3{0, 0, 38}, Vec3{38, 0, 0}, Vec3{0, 0, -38}, Vec3{-38, 0, 0}}) {
    Object* s = engine::createObject("MonsterGate", world);
    s->setTag("SpawnPoint");
    s->transform().setPosition({p.x, groundAt(p.x, p.z), p.z});
    s->transform().setRotation(Quat::lookRotation(Vec3{-p.x, 0, -p.z}));
  }

  // The hero and the camera that follows it.
  Object* hero = spawnHero(spawn->transform().position(), 0);
  equipHero(hero);
  Object* camObj = engine::createObject("Main Camera");
  camObj->setTag("MainCamera");
  auto* cam = camObj->addComponent<render::Camera>();
  cam->fieldOfView = 55;
  cam->farClipPlane = 400;
  auto* follow = camObj->addComponent<kit::FollowCamera>();
  follow->target = hero;
  follow->distance = 7.5f;
  follow->pitch = 18;
  // Shared references that code outside this function goes by; BackToMenu reads the camera from
  // here when leaving.
  kit::AttackController::mainCamera = camObj;
  GlobalConditionC::mainPlayer = hero;

  // Raptors: a first pack in the courtyard, more through the gates as they fall.
  Object* pack = engine::createObject("Monsters", world);
  const Vec3 first[] = {{-10, 0, 6},  {12, 0, 2},   {4, 0, 20},
                        {-18, 0, 20}, {20, 0, -18}, {-22, 0, -4}};
  for (const Vec3& p : first) {
    Object* m = spawnMonster(p, rnd.range(0.0f, 360.0f));
    m->transform().setParent(&pack->transform(), true);
  }
  // Matches the six raptors placed above; when the first pack changes, this number should change
  // with it.
  pack->addComponent<MonsterWaves>()->count = 6;

  Object* hud = engine::createObject("HUD");
  addBars(hud);
  hud->addComponent<AdventureHud>();
}

void AdventureLink::Adventure() {
  // Loads by name, so the scene must have been registered, which registerRpgScenes does under the
  // same constant.
  engine::scenes().load(kSceneName);
}

const engine::OperationTable* AdventureLink::operations() const {
  static const auto table =
      engine::OperationTable::of<AdventureLink>({{"Adventure", &AdventureLink::Adventure}});
  return &table;
}

}  // namespace content::rpg

namespace content {
void registerRpgScenes(SceneBuilders& builders) {
  // Stores the function without calling it, so the arena is built when the scene is loaded and not
  // at registration.
  builders[rpg::kSceneName] = rpg::buildLevel1;
}
}  // namespace content
