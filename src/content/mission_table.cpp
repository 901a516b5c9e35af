// The mission table and the hooks of its special missions.
//
//   level  name                mechanisms
//   1      Raptor Valley       kill 5, 90 s clock
//   2      The Camp            intro glide, goal zone
//   3      The Tyrant          cut-scene with skip, kill 2, fall-out zones (hook: rifle reward)
//   4      Stampede            kill 4 (hook: the fence line's creature zone)
//   5      Demolition          goal after a stage (hook: 4 kills reveal two charge points)
//   6      Against the Clock   120 s clock, kill 6 (hook: the panel flow's sniper set-up and
//                              the final shot)
//   7      Cliff Path          fall-out zones, goal zone across the bridge
//   8      Panel Hunt          kill 4 (hook: the panel flow's start points and look)
//   9      Twin Tyrants        intro glide, kill 3
//   10     Last Stand          cut-scene, 180 s clock, goal zone
//   11     Free Hunt           kill 8 of any kind (hook: the spawner's free roam)
//   12     The Rare One        kill the tyrant among the herds (hook: the spawner's rare hunt)
//   13     Jeep Run            50 s clock, goal zone beyond reach on foot (hook: the jeep)
//
// Adding a mission: append a row to kMissions below, after the last one, together with the
// level's row in content/level_table.h (same place in both). A row is built in this order: the
// start point, the glide's target, the cut-scene, the goal, the ravine's fall-out zones, the
// dinosaurs, then the hook. A mission that needs objects or scripts of its own gets a hook: a
// function below taking the MissionBuild (the mission's root, its entry, its row's dinosaurs
// and the scene's parts), named in the row's `hook`.
//
// Sections: hooks; the table.
#include "content/mission_table.h"

#include <cmath>

#include <fmt/format.h>

#include "content/mission_finalshot.h"

#include "ads/RewardScripts.h"
#include "content/level_table.h"
#include "content/mission_build.h"
#include "content/mission_effects.h"
#include "content/mission_vehicle.h"
#include "content/spawner_content.h"
#include "engine/kits/minimap/minimap.h"
#include "mission/Objectives.h"

namespace content::mission {

using engine::Color;
using engine::Object;

int MissionRow::countedDinos() const {
  int n = 0;
  for (const auto& d : dinos) n += d.counts ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------
namespace {

// Felling the first tyrant announces the rifle reward.
void rifleReward(MissionBuild& b) {
  b.dinos.front()->addComponent<Give_Reward_Ak47>()->ak47_Unlock_Txt = b.hud.ak47Notice;
}

// Crossing the fence line sets the herd off: the calm beacon goes out, the alarm lights, a
// panel tells the player.
void fenceLine(MissionBuild& b) {
  Object* z = zone(b.mission, "FenceLine", b.world.onGround(-110, 0, 3), {8, 10, 90});
  auto* te = z->addComponent<triggerEnemy>();
  te->fadeAnim = b.fade;
  te->scene1 = signalBeacon(b.world, b.mission, "Calm", -120, 30, Color(0.2f, 0.9f, 0.3f, 1));
  te->scene2 = signalBeacon(b.world, b.mission, "Alarm", -120, -30, Color(1, 0.15f, 0.1f, 1));
  te->missionPanel =
      b.hud.objectivePanel("StampedePanel", "The herd broke through the fence! Stop them!");
}

// The row's raptors guard a nest: when the last is down, two charge points show; charges
// planted at both open the extraction camp, the mission's goal.
void bombStage(MissionBuild& b) {
  Object* stage = engine::createObject("BombStage", b.mission);
  auto* pb = stage->addComponent<Place_Bomb>();
  for (Object* d : b.dinos)
    d->getComponent<engine::fps::CreatureDamage>()->onDeath.addBinding(stage, "OnDieLastEnemy");
  Object* extraction = goalZone(b, b.mission, "Extraction", -190, -235);
  extraction->setActive(false);
  const float bombs[2][2] = {{-80, -120}, {-135, -95}};
  for (int k = 0; k < 2; ++k) {
    Object* point = zone(b.mission, fmt::format("BombPoint{}", k + 1),
                         b.world.onGround(bombs[k][0], bombs[k][1], 1.5f), {4, 4, 4});
    point->addComponent<Trigger_BommPlace>()->safePoint = extraction;
    auto* mk = point->addComponent<engine::minimap::MapMarker>();
    mk->color = Color(1, 0.9f, 0.1f, 1);
    mk->size = 10;
    mk->legend = "CHARGE";
    addChargeBlast(*point);
    box(point, "Crate", b.world.onGround(bombs[k][0], bombs[k][1], 0.6f), {1.2f, 1.2f, 1.2f},
        crateMaterial());
    pb->bombPlacerObjects.push_back(point);
  }
  pb->missionPanel = b.hud.objectivePanel(
      "BombPanel", "Nest cleared. Plant charges at the marked points!", stage, "hideMissionPanel");
}

// The panel flow's sniper levels: every weapon but the sniper rifle is put away.
void sniperSetup(MissionBuild& b) {
  auto* s = b.mission->addComponent<Set_SniperMissions>();
  const auto& guns = b.player.guns;
  for (size_t g = 0; g + 1 < guns.size(); ++g) s->guns.push_back(guns[g]);
  s->sniper = guns.back();
  addFinalShot(b);
}

// The panel flow's start points (ten round the row's start), briefings and the valley's other
// look (autumn trees, dark rock, sand, paved roads).
void panelHunt(MissionBuild& b) {
  auto* sp = b.mission->addComponent<Set_Player>();
  sp->fpsPlayer = b.player.root;
  sp->missionTxt = b.hud.missionTxt;
  const Spot at = b.row->start;
  for (int k = 0; k < 10; ++k) {
    const float a = float(k) * 36 * engine::mathf::kDeg2Rad;
    Object* p =
        startPoint(b, b.mission, at.x + std::cos(a) * 25, at.z + std::sin(a) * 25, float(k) * 36);
    p->setName(fmt::format("PanelStart{}", k + 1));
    sp->fpsPlayerPos.push_back(p);
    sp->missionsStatment.push_back(fmt::format("Panel level {}: hunt the horned beasts.", k + 1));
  }
  auto* env = b.mission->addComponent<Set_Env_Texture>();
  env->trees = b.world.broadleaves;
  env->cliffs = b.world.rocks;
  env->grounds = b.world.grounds;
  env->roads1 = b.world.roads1;
  env->roads2 = b.world.roads2;
  env->roads3 = b.world.roads3;
  env->tree = material("AutumnTree", Color::rgb8(200, 120, 50), "Leaves");
  env->cliff = material("DarkRock", Color::rgb8(90, 80, 80), "Rock");
  env->ground = material("SandGround", Color::white(), "Sand");
  env->road = material("PavedRoad", Color::rgb8(90, 90, 95), "Rock");
}

// The spawner keeps the valley's dinosaurs coming; every kill counts.
void freeHunt(MissionBuild& b) {
  freeRoamSpawner(b.mission, b.player.root, b.player.head, b.killCounter, Hunt::Free);
}

// Only the tyrant counts; it is the grassland's rare find.
void rareHunt(MissionBuild& b) {
  freeRoamSpawner(b.mission, b.player.root, b.player.head, b.killCounter, Hunt::Rare);
}

// The jeep by the start, the walk/drive switch and the driving display.
void jeepRun(MissionBuild& b) {
  buildJeepRun(b);
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------
const std::vector<MissionRow> kMissions = {
    {.name = "Raptor Valley",
     .briefing = "Raptors raid the valley. Hunt down 5 of them before the clock runs out.",
     .start = {0, -150, 0},
     .clock = 90,
     // Up the valley one behind the other (64 to 105 from the start), so they come in turn.
     .dinos = {{Kind::Raptor, -15, -88, 180},
               {Kind::Raptor, 20, -80, 180},
               {Kind::Raptor, -35, -72, 180},
               {Kind::Raptor, 30, -60, 180},
               {Kind::Raptor, 0, -45, 180}},
     .killTarget = 5},
    {.name = "The Camp",
     .briefing = "Reach the camp to the north. Raptors roam the way.",
     .start = {-60, -60, 30},
     .glide = true,
     .goal = {"Goal", 0, 60},
     .dinos = {{Kind::Raptor, -20, 5, 200, false}, {Kind::Raptor, 30, 25, 220, false}}},
    {.name = "The Tyrant",
     .briefing = "Two tyrants stalk the ravine's edge. Bring both down. Mind the drop.",
     .start = {60, -40, 0},
     .cutScene = {"CutScene_Tyrant", 55, 50, "Two tyrants hunt along the ravine..."},
     .ravineFalls = true,
     .dinos = {{Kind::Rex, 70, 40, 180}, {Kind::Rex, 40, 60, 180}},
     .killTarget = 2,
     .hook = rifleReward},
    {.name = "Stampede",
     .briefing = "A herd grazes to the east. Watch the fence line.",
     .start = {-170, 0, 90},
     // Grazing beyond the distance they notice the hunter at (171 to 196 from the start), one
     // behind the other along the herd's way, so they come one after another.
     .dinos = {{Kind::Trike, 0, -20, 270, true, 160},
               {Kind::Trike, 8, 15, 270, true, 160},
               {Kind::Trike, 16, -5, 270, true, 160},
               {Kind::Trike, 24, 25, 270, true, 160}},
     .killTarget = 4,
     .hook = fenceLine},
    {.name = "Demolition",
     .briefing = "Clear the nest: kill 4 raptors, then plant charges and get to the extraction.",
     .start = {-160, -200, 45},
     .dinos = {{Kind::Raptor, -120, -150, 225},
               {Kind::Raptor, -100, -160, 225},
               {Kind::Raptor, -135, -125, 225},
               {Kind::Raptor, -90, -140, 225}},
     // The kills open the stage; they must not end the mission.
     .killTarget = kNoKillGoal,
     .hook = bombStage},
    {.name = "Against the Clock",
     .briefing = "Six raptors, two minutes.",
     .start = {170, -160, 0},
     .clock = 120,
     // Fanned out ahead, 65 to 104 from the start.
     .dinos = {{Kind::Raptor, 148, -99, 180},
               {Kind::Raptor, 200, -95, 180},
               {Kind::Raptor, 163, -80, 180},
               {Kind::Raptor, 220, -88, 180},
               {Kind::Raptor, 187, -65, 180},
               {Kind::Raptor, 143, -60, 180}},
     .killTarget = 6,
     .hook = sniperSetup},
    {.name = "Cliff Path",
     .briefing = "Cross the ravine by the stone bridge and reach the far camp.",
     .start = {60, 153, 90},
     .goal = {"FarCamp", 185, 153},
     .ravineFalls = true,
     .dinos = {{Kind::Raptor, 170, 175, 270, false}}},
    {.name = "Panel Hunt",
     .briefing = "Four horned beasts graze in the hills. Hunt them all.",
     .start = {-150, 150, 90},
     .dinos = {{Kind::Trike, -85, 170, 270},
               {Kind::Trike, -78, 125, 270},
               {Kind::Trike, -70, 170, 270},
               {Kind::Trike, -62, 140, 270}},
     .killTarget = 4,
     .hook = panelHunt},
    {.name = "Twin Tyrants",
     .briefing = "A tyrant and its pack. Take down all three.",
     .start = {200, -20, 0},
     .glide = true,
     .dinos = {{Kind::Rex, 200, 60, 180},
               {Kind::Raptor, 180, 45, 180},
               {Kind::Raptor, 225, 55, 180}},
     .killTarget = 3},
    {.name = "Last Stand",
     .briefing = "The herd is coming. Reach the signal fire before dark.",
     .start = {0, 100, 0},
     .clock = 180,
     .cutScene = {"CutScene_LastStand", 0, 170, "The signal fire burns on the ridge..."},
     .goal = {"SignalFire", 0, 215},
     .dinos = {{Kind::Trike, -40, 170, 120, false},
               {Kind::Raptor, 30, 160, 200, false},
               {Kind::Raptor, 20, 190, 200, false}}},
    {.name = "Free Hunt",
     .briefing = "Dinosaurs roam the whole valley. Hunt down 8 of any kind.",
     .start = {-170, 40, 60},
     .killTarget = 8,
     .hook = freeHunt},
    {.name = "The Rare One",
     .briefing = "Somewhere among the herds walks a lone tyrant. Find it and bring it down.",
     .start = {-150, -40, 0},
     .killTarget = 1,
     .hook = rareHunt},
    {.name = "Jeep Run",
     .briefing = "The far camp lies up the valley road, too far to run before the clock ends. "
                 "Take the jeep (I gets in and out, C changes the view), then reach the camp "
                 "on foot.",
     .start = {kJeepRunStart.x, kJeepRunStart.y, 0},
     .clock = kJeepRunSeconds,
     .goal = {"FarCamp", kJeepRunGoal.x, kJeepRunGoal.y},
     // Raptors by the road for one who walks; the jeep outruns them.
     .dinos = {{Kind::Raptor, -28, -60, 180, false},
               {Kind::Raptor, 30, -35, 180, false},
               {Kind::Raptor, -20, 10, 180, false}},
     .hook = jeepRun},
};

}  // namespace

std::span<const MissionRow> missionTable() {
  return kMissions;
}

}  // namespace content::mission
