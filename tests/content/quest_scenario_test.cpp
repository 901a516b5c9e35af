// The river quest played headless from "Level1", as the executable runs it: the hero walks
// through the gate stones to "Level2", talks to the ranger through both pages, waits while she
// lowers the bridge, fells the far bank's raptors (their remains pay experience and bring them
// back at the spawn points), summons the companion, walks over the bridge, climbs the ledge and
// goes home, then out again: one hero and one camera all the way, its level and the quest's
// variables kept. A new adventure from the menu starts with a fresh hero and the quest undone.
#include "scenario.h"

#include "combat/GlobalConditionC.h"
#include "combat/HealthBarC.h"
#include "content/rpg_content.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/render/components.h"

namespace {

using engine::Object;
using engine::Vec3;
namespace kit = engine::rpg;
namespace rpg = content::rpg;

// Looked up by tag at every call and not kept, because a new adventure replaces the hero and an
// old pointer would then dangle.
Object* hero() {
  return engine::findWithTag("Player");
}
kit::CharacterStatus* heroStatus() {
  return hero()->getComponent<kit::CharacterStatus>();
}
// Without a rotation given, the hero is turned to face +z and does not keep its former heading;
// the bridge walk relies on this.
void place(Vec3 at, engine::Quat rot = engine::Quat::identity()) {
  hero()->transform().setPosition(at);
  hero()->transform().setRotation(rot);
}
// Into the gate stones of this map.
void intoPortal() {
  place(engine::findObject("Portal")->transform().position() + Vec3{0, 0.2f, 0});
}
int count(std::string_view tag) {
  return int(engine::findAllWithTag(tag).size());
}
// The fallen keep the Enemy tag while their objects remain, so the tag alone would count them too.
// Each tagged object must carry a CharacterStatus, as it is used without a null check.
std::vector<Object*> liveRaptors() {
  std::vector<Object*> out;
  for (Object* o : engine::findAllWithTag("Enemy"))
    if (!o->getComponent<kit::CharacterStatus>()->dead()) out.push_back(o);
  return out;
}

// Filled by the hooks during the run and checked after it, so one wrong value does not cut the
// journey short. Many fields start at values a good run does not give, such as -1 for counts or
// -1e9 for heights, so a hook that was not reached shows up as a failure.
struct Seen {
  std::string scene1, scene2, scene3, scene4;
  int heroes1 = -1, cameras1 = -1, heroes2 = -1, cameras2 = -1, heroes3 = -1, cameras3 = -1;
  bool sameHero = false, keptCameraIsMain = false, atSpawn = false, atHomeSpawn = false;
  bool barsOnHero = false;
  std::string sceneOnArrival;
  float cameraOnArrival = -1;  // from the hero, in the new map's first frames
  // The dialogue.
  std::string speaker, page1, page1Full, page2;
  bool typing = false, frozen = false, released = false, walking = false;
  // The bridge.
  int bridgeVar = -1;
  bool bridgeDown = false, raisedGone = false, portcullisUp = false, chest = false;
  bool rangerRetired = false;
  // Experience.
  int levelBefore = -1, levelAfter = -1, respawned = -1;
  // This one starts true because the hook narrows it with &=. With no raptors back it would stay
  // true, which is why the number respawned is checked beside it.
  bool banner = false, respawnsOnPoints = true;
  // Across, up and home.
  float crossedZ = -1e9f, crossedY = -1e9f, climbedY = -1e9f, ledgeFoot = 0;
  bool petFollows = false;
  int petAtk = -1;
  int levelHome = -1, varHome = -1, chestsAgain = -1;
  bool bridgeDownAgain = false;
  // A new adventure from the menu.
  std::string scene4Menu;
  int heroes4 = -1, cameras4 = -1, var4 = -1, level4 = -1;
  bool newHero = false;
};

TEST(Quest, TheRiverQuestPlaysThroughAndTheHeroTravelsWhole) {
  scenario::Session s;
  s.scene = "Level1";
  Seen seen;
  // A reference that turns null when its object is destroyed. It proves both that the same hero
  // lives through the map changes and, at the end, that the old one is really gone.
  engine::Ref<Object> first;
  std::vector<Vec3> points;
  std::vector<scenario::Hook> hooks;
  auto at = [&](int64_t frame, std::function<void(engine::Engine&)> f) {
    hooks.push_back({frame, std::move(f)});
  };
  auto cameras = [](engine::Engine& e) {
    return int(e.findAllOfType<engine::render::Camera>(true).size());
  };
  at(10, [&](engine::Engine& e) {
    first = hero();
    for (auto* bars : e.findAllOfType<HealthBarC>()) seen.barsOnHero = bars->player.get() == hero();
    intoPortal();
    // Puts the camera at its place behind the hero at once, without easing, so both leave the old
    // map together.
    kit::AttackController::mainCamera->getComponent<kit::FollowCamera>()->snap();  // seen there
  });
  at(14, [&](engine::Engine& e) {
    seen.sceneOnArrival = e.scenes().activeSceneName();
    // Taken four frames after the hero entered the portal. A camera left at its old-map place, or
    // still gliding over, would be far off; under 10 is expected.
    seen.cameraOnArrival =
        (kit::AttackController::mainCamera->transform().position() - hero()->transform().position())
            .length();
  });
  at(40, [&](engine::Engine& e) {
    seen.scene1 = e.scenes().activeSceneName();
    seen.heroes1 = count("Player");
    seen.cameras1 = cameras(e);
    seen.sameHero = first && first.get() == hero();
    Object* cam = kit::AttackController::mainCamera.get();
    // The kept camera must also be the one that renders: a second camera in the new map could take
    // over as main while this one still existed.
    seen.keptCameraIsMain =
        cam && engine::render::Camera::main() && &engine::render::Camera::main()->object() == cam;
    const Vec3 spawn = engine::findObject(rpg::kSpawnPointName)->transform().position();
    seen.atSpawn = (hero()->transform().position() - spawn).length() < 0.5f;
  });
  // Face the ranger from a step away and press e.
  at(60, [&](engine::Engine&) {
    Object* r = engine::findObject(rpg::kRangerName);
    const Vec3 rp = r->transform().position(), fwd = r->transform().forward();
    // 1.7 units in front of the ranger, on the side she faces. The direction back to her has its
    // height set to 0, so the hero turns without tilting.
    const Vec3 from = rp + fwd * 1.7f;
    place(from, engine::Quat::lookRotation(Vec3{rp.x - from.x, 0, rp.z - from.z}));
  });
  auto panel = [] { return engine::findFirstOfType<kit::DialoguePanel>(); };
  at(80, [&](engine::Engine&) {
    seen.speaker = panel()->visible ? panel()->speaker : "";
    // The e key is tapped at frame 62, so by 80 some of the page is out but fewer than 40
    // characters. This needs the first page to be longer than that.
    seen.typing = !panel()->text.empty() && panel()->text.size() < 40;
    seen.frozen = GlobalConditionC::freezeAll;
  });
  at(86, [&](engine::Engine&) { seen.page1Full = panel()->text; });
  at(96, [&](engine::Engine&) {
    // The page is read from the ranger's own dialogue to compare with what the panel showed after
    // the first Return. Page index 1 after the second Return means that press turned the page.
    auto* talk = engine::findObject(rpg::kRangerName)->getComponent<kit::DialogueStep>();
    seen.page1 = talk->pages[0].joined();
    seen.page2 = talk->page() == 1 ? talk->pages[1].joined() : "";
  });
  at(130, [&](engine::Engine&) {
    // The last two Returns have completed and closed page two. The freeze must be lifted here, or
    // the ranger could not set off for the winch.
    seen.released = !panel()->visible && !GlobalConditionC::freezeAll;
    auto* mover = engine::findObject(rpg::kRangerName)->getComponent<kit::EventMover>();
    seen.walking = mover && mover->onMoving;
  });
  // The bridge comes down; the raptors over the river fall to the hero's sword.
  at(900, [&](engine::Engine&) {
    seen.bridgeVar = GlobalConditionC::eventVar[rpg::kBridgeEvent];
    Object* bridge = engine::findByPath("Valley/Crossing/Bridge");
    seen.bridgeDown = bridge && bridge->activeSelf();
    seen.raisedGone = engine::findObject("RaisedBridge") == nullptr;
    Object* bars = engine::findObject("Portcullis");
    seen.portcullisUp = bars && bars->transform().localPosition().y > 3;
    seen.chest = engine::findObject("Chest(Clone)") != nullptr;
    seen.rangerRetired = engine::findObject(rpg::kRangerName)->compareTag("Untagged");
    seen.levelBefore = heroStatus()->level;
    // Kept by value for the respawn check at frame 1300, before the raptors die.
    for (Object* p : engine::findAllWithTag("SpawnPoint"))
      points.push_back(p->transform().position());
    // Death is called directly, so no fight has to be won on cue. What the dead leave behind still
    // has to pay the experience by itself, and the level is read ten frames later.
    for (Object* m : liveRaptors()) m->getComponent<kit::CharacterStatus>()->Death();
  });
  at(910, [&](engine::Engine& e) {
    seen.levelAfter = heroStatus()->level;
    for (auto* h : e.findAllOfType<rpg::AdventureHud>()) seen.banner = h->showingLevelUp();
  });
  // Over the bridge on foot, the camera looking north.
  at(920, [&](engine::Engine&) {
    const Object* gate = engine::findObject("Gate");
    // Starts the hero 2.5 units south of the gate, a little above the ground. With the camera's
    // yaw at 0 the w key means north; the script holds it from frame 921 to 1150, and the place
    // reached is read at 1170.
    place({0, gate->transform().position().y + 0.2f, gate->transform().position().z - 2.5f});
    kit::AttackController::mainCamera->getComponent<kit::FollowCamera>()->yaw = 0;
  });
  at(1170, [&](engine::Engine&) {
    seen.crossedZ = hero()->transform().position().z;
    seen.crossedY = hero()->transform().position().y;
  });
  at(1230, [&](engine::Engine&) {
    Object* pet = hero()->getComponent<kit::AttackController>()->currentPet.get();
    // With no companion summoned by key 4 at frame 1180, petAtk stays -1 and the check after the
    // run reports it.
    if (!pet) return;
    seen.petAtk = pet->getComponent<kit::CharacterStatus>()->status.atk;
    auto* ai = pet->getComponent<kit::PetAI>();
    seen.petFollows = ai && ai->master.get() == hero();
  });
  // The fallen came back at the spawn points, on the positive side.
  at(1300, [&](engine::Engine&) {
    const auto back = liveRaptors();
    seen.respawned = int(back.size());
    for (Object* m : back) {
      const Vec3 p = m->transform().position();
      bool onOne = false;
      // A raptor returns 0 to 5 units beyond a point on both x and z, and half a unit of slack is
      // allowed on either side: a point at x 10 accepts 9.5 to 15.5. Matching any one point is
      // enough.
      for (const Vec3& q : points)
        onOne |= p.x >= q.x - 0.5f && p.x <= q.x + 5.5f && p.z >= q.z - 0.5f && p.z <= q.z + 5.5f;
      seen.respawnsOnPoints &= onOne && m->name() == "Raptor";
    }
  });
  // Up the ledge: its foot wakes the hand-holds, which lift the hero over the lip.
  at(1320, [&](engine::Engine&) {
    // The foot has to come first, as it is what wakes the hand-holds. Ten frames later the hero is
    // put 1.1 below them, and 90 frames after that the height reached is read.
    const Vec3 foot = engine::findObject("Ledge")->transform().position() + Vec3{0, 0.1f, -1.5f};
    seen.ledgeFoot = foot.y;
    place(foot);
  });
  at(1330, [&](engine::Engine&) {
    place(engine::findObject("HandHolds")->transform().position() - Vec3{0, 1.1f, 0});
  });
  at(1420, [&](engine::Engine&) {
    seen.climbedY = hero()->transform().position().y;
    intoPortal();
  });
  at(1460, [&](engine::Engine& e) {
    seen.scene2 = e.scenes().activeSceneName();
    seen.heroes2 = count("Player");
    seen.cameras2 = cameras(e);
    // Combined with &=, so a hero swapped at an earlier crossing cannot be hidden by a later
    // match.
    seen.sameHero &= first.get() == hero();
    seen.levelHome = heroStatus()->level;
    seen.varHome = GlobalConditionC::eventVar[rpg::kBridgeEvent];
    const Vec3 spawn = engine::findObject(rpg::kSpawnPointName)->transform().position();
    seen.atHomeSpawn = (hero()->transform().position() - spawn).length() < 0.5f;
  });
  at(1470, [&](engine::Engine&) { intoPortal(); });
  at(1510, [&](engine::Engine& e) {
    seen.scene3 = e.scenes().activeSceneName();
    seen.heroes3 = count("Player");
    seen.cameras3 = cameras(e);
    Object* bridge = engine::findByPath("Valley/Crossing/Bridge");
    seen.bridgeDownAgain = bridge && bridge->activeSelf();
    int chests = 0;
    // Counts the chests among the scene's root objects. The lowered bridge is restored on the
    // second visit, and this shows that the reward is not laid out twice.
    for (Object* o : e.roots()) chests += o->name() == "Chest(Clone)";
    seen.chestsAgain = chests;
    seen.sameHero &= first.get() == hero();
  });
  // Out to the menu and ADVENTURE again: a fresh hero, the quest from the start.
  at(1520, [&](engine::Engine& e) {
    // Leaves through the hud's own menu call; the menu's link then starts the adventure 20 frames
    // later, once the menu scene is up.
    for (auto* h : e.findAllOfType<rpg::AdventureHud>()) h->BackToMenu();
  });
  at(1540, [&](engine::Engine& e) {
    seen.scene4Menu = e.scenes().activeSceneName();
    for (auto* link : e.findAllOfType<rpg::AdventureLink>()) link->Adventure();
  });
  at(1570, [&](engine::Engine& e) {
    seen.heroes4 = count("Player");
    seen.cameras4 = cameras(e);
    seen.var4 = GlobalConditionC::eventVar[rpg::kBridgeEvent];
    seen.level4 = heroStatus()->level;
    // True when the old hero has been destroyed and another one is found, not the same one with
    // its level reset.
    seen.newHero = !first && hero();
  });

  // The keys that fit between the hooks. The four Returns show all of page one, turn to page two,
  // show all of it and close the panel. The run quits two frames after the last hook, so new hooks
  // have to come before frame 1572 or the quit has to move.
  const std::string script =
      "@62 key tap e\n@85 key tap return\n@95 key tap return\n@105 key tap return\n"
      "@115 key tap return\n@921 key down w\n@1150 key up w\n@1180 key tap 4\n"
      "@1572 reject \"Exception\"\n@1572 reject \"[error]\"\n@1572 quit\n";
  scenario::Result r = s.play(script, {}, hooks, 60);
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;

  EXPECT_EQ(seen.scene1, rpg::kLevel2Name);
  EXPECT_TRUE(seen.atSpawn) << "the carried-over hero enters at PlayerSpawn1";
  EXPECT_EQ(seen.heroes1, 1);
  EXPECT_EQ(seen.cameras1, 1);
  EXPECT_TRUE(seen.keptCameraIsMain);
  EXPECT_EQ(seen.sceneOnArrival, rpg::kLevel2Name);
  EXPECT_LT(seen.cameraOnArrival, 10) << "the camera starts behind the hero in the new map";
  EXPECT_TRUE(seen.barsOnHero) << "the bars show the hero a fresh start made";

  EXPECT_EQ(seen.speaker, "Ranger Mira");
  EXPECT_TRUE(seen.typing) << "the page types out";
  EXPECT_TRUE(seen.frozen);
  EXPECT_EQ(seen.page1Full, seen.page1) << "Return shows the whole page";
  EXPECT_FALSE(seen.page2.empty()) << "the second page follows";
  EXPECT_TRUE(seen.released);
  EXPECT_TRUE(seen.walking) << "the ranger walks to the winch";

  EXPECT_EQ(seen.bridgeVar, 1);
  EXPECT_TRUE(seen.bridgeDown);
  EXPECT_TRUE(seen.raisedGone);
  EXPECT_TRUE(seen.portcullisUp);
  EXPECT_TRUE(seen.chest);
  EXPECT_TRUE(seen.rangerRetired);

  EXPECT_EQ(seen.levelAfter, seen.levelBefore + 1) << "three raptors' remains pay a level";
  EXPECT_TRUE(seen.banner) << "LEVEL UP shows";
  EXPECT_EQ(seen.respawned, 3);
  EXPECT_TRUE(seen.respawnsOnPoints);
  // The attack grows in a straight line from 9 at level 1 to 120 at level 30. At level 2 that is
  // 8.69 + 4.14 = 12.83, which is cut to 12, not rounded.
  EXPECT_EQ(seen.petAtk, 12) << "level 2 of 30: 28*9/29 + 120*1/29";
  EXPECT_TRUE(seen.petFollows);

  EXPECT_GT(seen.crossedZ, 22) << "over the river";
  EXPECT_GT(seen.crossedY, 9) << "on the deck, not in the gorge";
  // Measured from the foot of the ledge, so the check holds wherever the ledge stands in the
  // valley.
  EXPECT_GT(seen.climbedY, seen.ledgeFoot + 2.5f) << "up on the ledge";

  EXPECT_EQ(seen.scene2, rpg::kSceneName);
  EXPECT_TRUE(seen.atHomeSpawn);
  EXPECT_EQ(seen.heroes2, 1);
  EXPECT_EQ(seen.cameras2, 1);
  EXPECT_EQ(seen.levelHome, seen.levelAfter);
  EXPECT_EQ(seen.varHome, 1);
  EXPECT_EQ(seen.scene3, rpg::kLevel2Name);
  EXPECT_EQ(seen.heroes3, 1);
  EXPECT_EQ(seen.cameras3, 1);
  EXPECT_TRUE(seen.bridgeDownAgain) << "the bridge stays down on the next visit";
  EXPECT_EQ(seen.chestsAgain, 1);
  EXPECT_TRUE(seen.sameHero);
  EXPECT_EQ(seen.scene4Menu, "Menu");
  EXPECT_EQ(seen.heroes4, 1);
  EXPECT_EQ(seen.cameras4, 1);
  // The quest's variables outlive map changes, so a new adventure has to clear them; a 1 here
  // would start it with the bridge already down.
  EXPECT_EQ(seen.var4, 0);
  EXPECT_EQ(seen.level4, 1);
  EXPECT_TRUE(seen.newHero) << "the old hero went with the menu";
}

}  // namespace
