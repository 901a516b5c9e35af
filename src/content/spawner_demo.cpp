// The spawner's demonstration scene "VireonDemo": the gameplay scene's valley with wandering
// dinosaurs kept around a walking observer by a pooled, node-spawning spawner; the physics
// player body with stamina, smoothed mouse look, the cursor held (Escape lets it go), the
// spawn-by-ID menu (Y) and a tip card (H).
//
// Sections: the tip card; the demo's dinosaurs; the scene.
#include <array>
#include <string>

#include "content/frontend_ui.h"
#include "content/mission_content.h"
#include "content/scene_table.h"
#include "content/spawner_content.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/nav/nav.h"
#include "engine/render/components.h"
#include "spawner/SimpleAI.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// The tip card: a dark panel with the demo's keys, drawn with a 5 x 7 pixel font.
// ---------------------------------------------------------------------------------------------
const char* glyph(char c) {
  // Seven rows of five columns each, '#' set.
  switch (c) {
    // The 35 characters run row by row from the top with no separators, so 'A' is " ### ", "#
    // #", "#   #", "#####" and so on. Row r, column c is at index r * 5 + c, and a new glyph has
    // to fill all 35 places because tipCard() reads every one.
    case 'A':
      return " ### #   ##   #######   ##   ##   #";
    case 'B':
      return "#### #   ##   ##### #   ##   ##### ";
    case 'C':
      return " ### #   ##    #    #    #   # ### ";
    case 'D':
      return "#### #   ##   ##   ##   ##   ##### ";
    case 'E':
      return "######    #    #### #    #    #####";
    case 'F':
      return "######    #    #### #    #    #    ";
    case 'G':
      return " ### #   ##    # ####   ##   # ####";
    case 'H':
      return "#   ##   ##   #######   ##   ##   #";
    case 'I':
      return " ###   #    #    #    #    #   ### ";
    case 'J':
      return "  ###   #    #    #    # #  #  ##  ";
    case 'K':
      return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L':
      return "#    #    #    #    #    #    #####";
    case 'M':
      return "#   ### ### # ##   ##   ##   ##   #";
    case 'N':
      return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O':
      return " ### #   ##   ##   ##   ##   # ### ";
    case 'P':
      return "#### #   ##   ##### #    #    #    ";
    case 'Q':
      return " ### #   ##   ##   ## # ##  #  ## #";
    case 'R':
      return "#### #   ##   ##### # #  #  # #   #";
    case 'S':
      return " #####    #     ###     #    ##### ";
    case 'T':
      return "#####  #    #    #    #    #    #  ";
    case 'U':
      return "#   ##   ##   ##   ##   ##   # ### ";
    case 'V':
      return "#   ##   ##   ##   ##   # # #   #  ";
    case 'W':
      return "#   ##   ##   ## # ## # ### ###   #";
    case 'X':
      return "#   ##   # # #   #   # # #   ##   #";
    case 'Y':
      return "#   ##   # # #   #    #    #    #  ";
    case 'Z':
      return "#####    #   #   #   #   #    #####";
    case '-':
      return "               #####               ";
    // Space, digits and lower case end up here. The text drawing skips the character but still
    // moves on by one cell, which is what makes the gaps between words.
    default:
      return nullptr;
  }
}

// Paints the card pixel by pixel on the first call and keeps it in the engine's resources under
// "VireonTip"; later calls, such as when the scene is loaded again, return that same texture.
engine::render::TextureRef tipCard() {
  auto& res = engine::resources();
  if (res.has<engine::render::Texture>("VireonTip"))
    return res.load<engine::render::Texture>("VireonTip");
  const int w = 320, h = 282;
  auto t = std::make_shared<engine::render::Texture>(w, h, Color::rgb8(16, 26, 20, 225));
  t->name = "VireonTip";
  // Rows count from the bottom of the texture; the card is laid out from its top.
  auto set = [&](int x, int y, Color c) { t->setPixel(x, h - 1 - y, c); };
  const Color edge = Color::rgb8(232, 176, 58), ink = Color::rgb8(246, 240, 222);
  // The border is three pixels thick: this loop fills rows 0 to 2 and 279 to 281, the next one
  // columns 0 to 2 and 317 to 319.
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < 3; ++k) {
      set(x, k, edge);
      set(x, h - 1 - k, edge);
    }
  for (int y = 0; y < h; ++y)
    for (int k = 0; k < 3; ++k) {
      set(k, y, edge);
      set(w - 1 - k, y, edge);
    }
  // Draws one line with its top left corner at (x0, y0), measured from the card's top. A character
  // cell is 6 * scale wide, five columns and a blank one, so at scale 2 letters start 12 pixels
  // apart. Nothing wraps or clips: from x = 110 at that scale, 17 characters fit before the right
  // border.
  auto text = [&](int x0, int y0, const std::string& s, int scale, Color c) {
    for (size_t i = 0; i < s.size(); ++i) {
      const char* g = glyph(s[i]);
      if (!g) continue;
      for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col) {
          if (g[r * 5 + col] != '#') continue;
          // Each set dot becomes a scale by scale block. In the title, the 'I' (i = 1) has its
          // first dot in column 1 of row 0, which covers x 41 to 43 (20 + 18 + 3 onwards) and y 18
          // to 20.
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              set(x0 + int(i) * 6 * scale + col * scale + dx, y0 + r * scale + dy, c);
        }
    }
  };
  text(20, 18, "VIREON DEMO", 3, edge);
  // Keep the size equal to the number of rows: with fewer rows the leftover pairs would hold null
  // pointers, which cannot be turned into the std::string that text() takes. Use capitals, since
  // glyph() has no lower case.
  const std::array<std::pair<const char*, const char*>, 7> rows{{{"WASD", "WALK"},
                                                                 {"SHIFT", "RUN"},
                                                                 {"SPACE", "JUMP"},
                                                                 {"MOUSE", "LOOK"},
                                                                 {"Y", "SPAWN BY ID"},
                                                                 {"H", "HIDE THIS TIP"},
                                                                 {"ESC", "FREE THE CURSOR"}}};
  for (size_t i = 0; i < rows.size(); ++i) {
    // Lines are 14 pixels high and 30 apart. The seventh starts at 62 + 6 * 30 = 242 and ends at
    // 255; an eighth would start at 272 and run past the card's 282 rows, so h has to grow with
    // the list.
    const int y = 62 + int(i) * 30;
    text(20, y, rows[i].first, 2, edge);
    text(110, y, rows[i].second, 2, ink);
  }
  res.add<engine::render::Texture>("VireonTip", t);
  return t;
}

// ---------------------------------------------------------------------------------------------
// The demo's dinosaurs: the gameplay scene's dinosaurs, calm, wandering with SimpleAI.
// ---------------------------------------------------------------------------------------------
void registerDemoTemplates() {
  auto& res = engine::resources();
  using mission::Kind;
  for (Kind k : {Kind::Raptor, Kind::Rex, Kind::Trike}) {
    // The prefix keeps these apart from the mission's templates, which are registered under the
    // bare kind names. buildVireonDemo() repeats the full names as literals, so both places must
    // change together.
    const std::string name = std::string("Wandering ") + mission::kindName(k);
    if (res.has<engine::Template>(name)) continue;
    res.addTemplate(name, [k](Object& root) {
      // Has to come first, as it supplies the Creature component that is switched off next.
      mission::dressDino(root, k);
      // They do not hunt the observer here: no chase, they graze and wander.
      if (auto* hunter = root.getComponent<engine::fps::Creature>()) hunter->setEnabled(false);
      auto* agent = root.addComponent<engine::NavAgent>();
      agent->setSpeed(k == Kind::Raptor ? 4.5f : 2.5f);
      agent->setRadius(k == Kind::Raptor ? 0.6f : 1.2f);
      root.addComponent<SimpleAI>()->wanderRange = 30;
    });
  }
}

// ---------------------------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------------------------
void buildVireonDemo() {
  // Both registrations must precede the addSpawnEntry() calls below, which look each template up
  // by name at once and store the result.
  registerSpawnerResources();
  registerDemoTemplates();
  mission::World world = mission::buildWorld();

  // The observer: a physics body with the demo controller, the camera with mouse look.
  Object* player = engine::createObject("Player");
  player->setTag("Player");
  player->transform().setPosition(world.onGround(-150, 40, 1.2f));
  auto* col = player->addComponent<engine::CapsuleCollider>();
  col->setRadius(0.4f);
  col->setHeight(1.8f);
  auto* rb = player->addComponent<engine::Rigidbody>();
  rb->setMass(70);
  auto* steps = player->addComponent<engine::audio::AudioSource>();
  steps->playOnAwake = false;
  auto* body = player->addComponent<VireonCharacterController>();
  body->footStepSound = mission::worldSound("Footstep");
  body->walkFootStepSeconds = 0.5f;
  body->runFootStepSeconds = 0.3f;
  Object* head = engine::createObject("Head", player);
  head->setTag("MainCamera");
  // The capsule's half height is 0.9, so 0.75 keeps the camera just below its top as long as the
  // capsule stays centred on the player.
  head->transform().setLocalPosition({0, 0.75f, 0});
  auto* cam = head->addComponent<engine::render::Camera>();
  cam->nearClipPlane = 0.1f;
  cam->farClipPlane = 600;
  cam->fieldOfView = 62;
  head->addComponent<engine::audio::AudioListener>();
  auto* look = head->addComponent<VireonMouseLook>();
  look->characterBody = player;
  look->clampInDegrees = {360, 160};

  // The display: the stamina bar, the tip card, the cursor.
  Object* canvas = fui::canvas("Canvas");
  body->staminaBar = fui::statBar("StaminaBar", canvas, fui::at(0, 1, 24, -24, 420, 40), "STAMINA");
  Object* system = engine::createObject("VireonDemo");
  system->addComponent<VireonHideMouse>();
  system->addComponent<ShowTip>()->tip = tipCard();
  system->addComponent<test>();

  // The spawner: pooled clones on spawn nodes, over the valley's grass, tracks and sand.
  Object* spawnerObject = engine::createObject("Vireon");
  auto* v = spawnerObject->addComponent<Vireon>();
  v->_PlayerObject = player;
  v->ViewObject = head;
  v->FairPlacement = true;
  v->UseObjectPooling = 1;
  v->SpawnType = 1;
  v->SpawnIDsEnabled = true;
  // Keep these radii in rising order. A creature appears at most 90 away and goes beyond 135, so
  // one placed at the outer edge has 45 units to spare before it is removed.
  v->_MinRadius = 35;
  v->_MaxRadius = 90;
  v->_DespawnRadius = 135;
  v->SpawnNodeDeactivateDistance = 90;
  // The caps of the entries below add up to 21 (8 + 6 + 1 + 6), so they are a tighter limit than
  // this one.
  v->_MaxObjectsToSpawn = 24;
  v->StartingAIAmount = 10;
  v->maxSteepness = 30;
  VireonClass grass = wildlifeBiome("Grassland", {"Grass"});
  const char *trike = "Wandering Trike", *raptor = "Wandering Raptor", *rex = "Wandering Rex";
  // The third string is the ID for the spawn menu. The numbers are smallest group, largest group,
  // cap and scatter: two to four trikes at a time, at most 8 alive, spread over 12 units. The
  // rex's largest group of 1 makes addSpawnEntry() mark it as not grouped.
  addSpawnEntry(grass, 0, {trike, trike, "trike", RarityEnum::Common, 2, 4, 8, 12});
  addSpawnEntry(grass, 0, {raptor, raptor, "raptor", RarityEnum::Uncommon, 2, 3, 6, 8});
  addSpawnEntry(grass, 0, {rex, rex, "rex", RarityEnum::Rare, 1, 1, 1, 0});
  VireonClass dirt = wildlifeBiome("Dirt tracks", {"Dirt"});
  // The same raptor template as on grass, but with its own ID and its own cap of 6.
  addSpawnEntry(dirt, 0, {raptor, raptor, "track-raptor", RarityEnum::Common, 2, 4, 6, 8});
  // Assigned last because the list copies both biomes: an entry added to grass or dirt after this
  // would not reach the spawner.
  v->Biome = {grass, dirt};
}

}  // namespace

// Only stores the function; the valley is built when the scene loads. The key must match the
// spelling in kBuildOrder, or installScenes() registers the empty substitute scene under that name
// instead.
void registerSpawnerScenes(SceneBuilders& builders) {
  builders["VireonDemo"] = buildVireonDemo;
}

}  // namespace content
