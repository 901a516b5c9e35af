// The minimap: where markers land around the tracked player (turning with the player's
// heading), and which markers are drawn.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/kits/minimap/minimap.h"

namespace engine::minimap {
namespace {

TEST(Minimap, MarkersLandAroundThePlayerTurnedSoThatForwardIsUp) {
  Engine engine;
  Object* player = createObject("Player");
  player->transform().setPosition({10, 0, 10});
  auto* map = createObject("Map")->addComponent<Minimap>();
  map->tracked = player;
  map->range = 100;
  struct Case {
    float heading;  // degrees about +Y
    Vec3 world;
    Vec2 expected;
  } cases[] = {
      {0, {10, 5, 60}, {0, 0.5f}},    // ahead
      {0, {60, 0, 10}, {0.5f, 0}},    // to the right
      {90, {60, 0, 10}, {0, 0.5f}},   // facing +X: that point is ahead
      {90, {10, 0, 60}, {-0.5f, 0}},  // and +Z is to the left
      {180, {10, 0, -90}, {0, 1}},    // behind the start, ahead after the turn, on the rim
  };
  for (const auto& c : cases) {
    player->transform().setEulerAngles({0, c.heading, 0});
    Vec2 p;
    ASSERT_TRUE(map->mapPoint(c.world, p));
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.heading;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.heading;
  }
  map->tracked = nullptr;
  Vec2 p;
  EXPECT_FALSE(map->mapPoint({0, 0, 0}, p));
}

TEST(Minimap, OnlyActiveMarkersWithinRangeAreDrawn) {
  Engine engine;
  Object* player = createObject("Player");
  auto* map = createObject("Map")->addComponent<Minimap>();
  map->tracked = player;
  map->range = 50;
  auto marker = [](const char* name, Vec3 pos) {
    Object* o = createObject(name);
    o->transform().setPosition(pos);
    return o->addComponent<MapMarker>();
  };
  auto* a = marker("A", {10, 0, 0});
  auto* b = marker("B", {0, 0, 20});
  marker("Far", {0, 0, 80});
  auto* hidden = marker("Hidden", {5, 0, 5});
  hidden->object().setActive(false);
  gui::DrawList list;
  map->draw(list, {0, 0, 200, 200}, 1);
  EXPECT_EQ(map->markersDrawn(), 2);
  a->active = false;  // switched off by a script
  destroy(&b->object());
  engine.frame(0.02f);
  map->draw(list, {0, 0, 200, 200}, 1);
  EXPECT_EQ(map->markersDrawn(), 0);
  hidden->object().setActive(true);
  map->draw(list, {0, 0, 200, 200}, 1);
  EXPECT_EQ(map->markersDrawn(), 1);
}

// The legend beneath the map: the player's row, then one row per kind of marker shown (also
// one out of range, since it is still on the map's side of things), as many as fit.
TEST(Minimap, TheLegendNamesThePlayerAndEachKindOfMarkShownAndFitsItsRectangle) {
  Engine engine;
  Object* player = createObject("Player");
  auto* map = createObject("Map")->addComponent<Minimap>();
  map->tracked = player;
  map->range = 50;
  auto marker = [](const char* legend, Vec3 pos) {
    Object* o = createObject(legend);
    o->transform().setPosition(pos);
    auto* m = o->addComponent<MapMarker>();
    m->legend = legend;
    return m;
  };
  auto* raptor = marker("DINOSAUR", {10, 0, 0});
  auto* tyrant = marker("DINOSAUR", {0, 0, 20});
  auto* goal = marker("GOAL", {0, 0, 300});
  marker("", {5, 0, 5});  // a mark with nothing to say
  gui::DrawList list;
  using Rows = std::vector<std::string>;
  map->draw(list, {0, 0, 190, 260}, 1);
  EXPECT_EQ(map->legendDrawn(), (Rows{"YOU", "DINOSAUR", "GOAL"}));
  EXPECT_EQ(map->markersDrawn(), 3);
  map->draw(list, {0, 0, 190, 190 + 2 * 13 * 1.4f + 2}, 1);  // room for two rows
  EXPECT_EQ(map->legendDrawn(), (Rows{"YOU", "DINOSAUR"}));
  map->draw(list, {0, 0, 190, 190}, 1);  // a square: the map alone
  EXPECT_TRUE(map->legendDrawn().empty());
  // The last dinosaur's mark gone: its row goes too.
  raptor->active = false;
  map->draw(list, {0, 0, 190, 260}, 1);
  EXPECT_EQ(map->legendDrawn(), (Rows{"YOU", "DINOSAUR", "GOAL"}));
  tyrant->active = false;
  goal->active = false;
  map->draw(list, {0, 0, 190, 260}, 1);
  EXPECT_EQ(map->legendDrawn(), (Rows{"YOU"}));
}

}  // namespace
}  // namespace engine::minimap
