// Every mission played to its end by a bot that has only what a desktop player has: mouse
// movement, the left mouse button, the keyboard and presses on the buttons it sees. It looks
// at the nearest dinosaur, fires when the sights are on it and walks to the mission's places,
// at an ordinary player's pace: a reaction time, a turning speed and a hand that wanders off
// the point aimed at, on a phone's 20 frames a second. Each mission is played with a few seeds
// (the game's random source and the bot's hand): the bot must win each with the weapon meant
// for it more often than not, as an ordinary player would. A bot that never shoots must be
// killed, or the missions hold no threat.
#include "scenario.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "content/level_table.h"
#include "engine/kits/fps/fps.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle.h"
#include "engine/ui/ui.h"
#include "mission/ChangeController.h"
#include "state/GlobalValue.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using scenario::Result;
using scenario::Session;

enum class Outcome { None, Won, Lost };

// What the bot saw at the end, kept past the run's engine.
struct Verdict {
  Outcome outcome = Outcome::None;
  int coins = 0;
  float seconds = 0;  // of play when the end dialog showed
  float health = 0;   // the player's hit points then
  int shots = 0, kills = 0;
};

struct Plan {
  int level;                      // the bot takes the weapon the level table means for it
  std::vector<Vec2> places;       // world x/z the bot walks through in order
  bool placesAfterKills = false;  // the places open only once every dinosaur is down
  float fireRange = 60;           // fires at what is closer than this [world units]
  bool shoots = true;
  // Takes the jeep by the start (I, once the get-in button lights), drives it to the last
  // place, stops short of it and walks the rest.
  bool drives = false;
};

float wrapDegrees(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

class Bot : public engine::Subsystem {
 public:
  Bot(Plan plan, uint64_t seed, std::shared_ptr<Verdict> verdict)
      : plan_(std::move(plan)), hand_(seed), verdict_(std::move(verdict)) {}
  const char* name() const override { return "test bot"; }
  int order() const override { return -890; }

  void onInput() override {
    engine::Engine& e = *engine::Engine::current();
    engine::Input& in = e.input();
    if (pendingRelease_) {
      in.queue({engine::InputEvent::Kind::PointerUp, {}, *pendingRelease_});
      pendingRelease_.reset();
      return;
    }
    if (verdict_->outcome == Outcome::None) {
      if (activeAt("Canvas/LevelCompleteDialog")) verdict_->outcome = Outcome::Won;
      if (activeAt("Canvas/GameOverDialog")) verdict_->outcome = Outcome::Lost;
      if (verdict_->outcome != Outcome::None) {
        verdict_->coins = GlobalValue::TotalScore();
        verdict_->seconds = e.time().time;
        for (auto* v : e.findAllOfType<engine::fps::PlayerVitals>())
          verdict_->health = v->hitPoints;
        for (auto* w : e.findAllOfType<engine::fps::Weapon>(true))
          verdict_->shots += w->shotsFired();
        for (auto* d : e.findAllOfType<engine::fps::CreatureDamage>(true))
          verdict_->kills += d->dead() ? 1 : 0;
      }
    }
    if (verdict_->outcome != Outcome::None) {
      hold(in, "w", false);
      hold(in, "left ctrl", false);
      e.app().quit();
      return;
    }
    // Whatever stands between the bot and play: the briefing's start, a cut-scene's skip, an
    // objective panel's OK.
    for (const char* path : {"Canvas/MissionPanel/Start", "CutSceneCanvas/Skip"})
      if (press(in, path)) return;
    for (auto* b : e.findAllOfType<engine::ui::Button>())
      if (b->object().name() == "OK" && b->isActiveAndEnabled() && press(in, b->object())) return;

    if (plan_.drives && drive(in)) return;
    engine::Object* player = engine::findObject("Player");
    engine::Object* head = engine::findByPath("Player/Head");
    if (!player || !head || !player->activeInHierarchy()) return;
    const Vec3 eye = head->transform().position();

    // The nearest dinosaur still standing, and how far it is.
    engine::fps::CreatureDamage* target = nullptr;
    float best = 1e9f;
    int alive = 0;
    for (auto* d : e.findAllOfType<engine::fps::CreatureDamage>()) {
      if (!d->isActiveAndEnabled() || d->dead()) continue;
      ++alive;
      float dist = (d->transform().position() - eye).length();
      if (dist < best) best = dist, target = d;
    }
    const bool placesOpen = !plan_.placesAfterKills || alive == 0;
    while (placesOpen && next_ < plan_.places.size() && planar(eye, plan_.places[next_]) < 1.5f)
      ++next_;

    // A new target takes a moment to react to; the hand wanders a little off the point aimed
    // at, a new wander every few tenths of a second.
    if (target != lastTarget_) {
      lastTarget_ = target;
      reactLeft_ = kReaction;
    }
    reactLeft_ -= e.time().deltaTime;
    wanderLeft_ -= e.time().deltaTime;
    if (wanderLeft_ <= 0) {
      wanderLeft_ = 0.35f;
      wander_ = {hand_.range(-kWander, kWander), hand_.range(-kWander, kWander)};
    }

    std::optional<Vec3> look;
    bool walk = false, inSight = false;
    if (target && (best < kEngage || !placesOpen || next_ >= plan_.places.size())) {
      look = aimPoint(*target);
      inSight = inView(eye, *look, *target);
      // Closes in on one that has not noticed the bot, or that a hill or a tree hides.
      walk = best >= kEngage || !inSight;
    } else if (placesOpen && next_ < plan_.places.size()) {
      Vec2 p = plan_.places[next_];
      look = Vec3{p.x, eye.y, p.y};
      walk = true;
    }
    bool onTarget = false;
    if (look) onTarget = turnTowards(in, *player, *head, eye, *look, target ? wander_ : Vec2{});
    // A player does not shoot at what they cannot see.
    const bool fire =
        plan_.shoots && target && inSight && onTarget && reactLeft_ <= 0 && best <= plan_.fireRange;
    hold(in, "w", walk);
    hold(in, "left ctrl", fire);
  }

 private:
  // The jeep's part of the plan; true while it has the bot's hands (walking up to the jeep,
  // driving, getting out).
  bool drive(engine::Input& in) {
    if (tapped_) {  // the I key goes up the frame after it went down
      hold(in, "i", false);
      tapped_ = false;
      return true;
    }
    auto sw = engine::findAllOfType<ChangeController>();
    ChangeController* cc = sw.empty() ? nullptr : sw.front();
    engine::Object* jeep = engine::findObject("Jeep");
    engine::Object* player = engine::findObject("Player");
    if (!cc || !jeep || plan_.places.empty() || droveThere_) return false;
    const Vec2 goal = plan_.places.back();
    if (cc->isFpsControll) {
      if (!player) return false;  // not in play yet (the walker is found while active only)
      // Up to the jeep's door; in once the button lights.
      auto* button = cc->changeControllBtn.get();
      if (button && button->interactable) {
        hold(in, "w", false);
        tapDown(in);
        return true;
      }
      engine::Object* head = engine::findByPath("Player/Head");
      engine::Transform* zoneT = jeep->transform().find("SwitchZone");
      engine::Object* zone = zoneT ? &zoneT->object() : nullptr;
      if (!head || !zone) return false;
      const Vec3 eye = head->transform().position();
      const Vec3 door = zone->transform().position();
      turnTowards(in, *player, *head, eye, {door.x, eye.y, door.z}, {});
      hold(in, "w", true);
      return true;
    }
    // At the wheel: steer for the goal, brake short of it, out once nearly still.
    auto* car = jeep->getComponent<engine::RaycastVehicle>();
    const Vec3 at = jeep->transform().position();
    const float left = planar(at, goal);
    const float yaw = jeep->transform().eulerAngles().y;
    const float want = std::atan2(goal.x - at.x, goal.y - at.z) * engine::mathf::kRad2Deg;
    const float err = wrapDegrees(want - yaw);
    const float speed = car ? car->forwardSpeed() : 0;
    // Room to stop at a gentle 4 units/s^2, and the turn already under way.
    const bool close = left < kStopShort + speed * std::fabs(speed) / 8;
    auto* body = jeep->getComponent<engine::Rigidbody>();
    const float turning = body ? body->angularVelocity().y * engine::mathf::kRad2Deg : 0;
    const float lead = err - turning * 0.35f;
    hold(in, "d", !close && lead > 2);
    hold(in, "a", !close && lead < -2);
    hold(in, "w", !close);
    hold(in, "s", close && speed > 0.8f);
    if (close && std::fabs(speed) <= 0.8f) {
      hold(in, "s", false);
      tapDown(in);
      droveThere_ = true;
    }
    return true;
  }
  void tapDown(engine::Input& in) {
    hold(in, "i", true);
    tapped_ = true;
  }

  static constexpr float kStopShort = 14;    // the jeep stops this far from the goal
  static constexpr float kEngage = 30;       // stands and fights what comes closer [world units]
  static constexpr float kTurnSpeed = 240;   // an ordinary quick turn [degrees/s]
  static constexpr float kReaction = 0.45f;  // [s]
  static constexpr float kWander = 1.2f;     // [degrees]
  static constexpr float kOnTarget = 1.0f;   // fires within this of the point [degrees]

  static bool activeAt(const char* path) {
    engine::Object* o = engine::findByPath(path);
    return o && o->activeInHierarchy();
  }
  static float planar(Vec3 a, Vec2 b) { return std::hypot(a.x - b.x, a.z - b.y); }

  // Whether nothing but the creature itself stands between the eye and `point` on it.
  static bool inView(Vec3 eye, Vec3 point, const engine::fps::CreatureDamage& d) {
    const Vec3 to = point - eye;
    const float dist = to.length();
    if (dist < 1e-3f) return true;
    const int playerLayer = engine::physics::nameToLayer("Player");
    const uint32_t mask = playerLayer >= 0 ? ~(1u << playerLayer) : ~0u;
    engine::RaycastHit hit;
    if (!engine::physics::raycast(eye, to / dist, hit, dist, mask,
                                  engine::physics::QueryTriggers::Ignore))
      return true;
    engine::Object* o = hit.object();
    return hit.distance >= dist - 0.5f ||
           (o && o->getComponentInParent<engine::fps::CreatureDamage>() == &d);
  }

  static Vec3 aimPoint(engine::fps::CreatureDamage& d) {
    if (auto* c = d.getComponent<engine::CapsuleCollider>())
      return d.transform().transformPoint(c->center());
    return d.transform().position();
  }

  // Moves the mouse towards `point` (off by `wander` degrees of yaw and pitch); true when the
  // sights are on that.
  bool turnTowards(engine::Input& in, engine::Object& player, engine::Object& head, Vec3 eye,
                   Vec3 point, Vec2 wander) {
    Vec3 d = point - eye;
    float wantYaw = std::atan2(d.x, d.z) * engine::mathf::kRad2Deg;
    float wantPitch = -std::atan2(d.y, std::hypot(d.x, d.z)) * engine::mathf::kRad2Deg;
    float yawErr = wrapDegrees(wantYaw + wander.x - player.transform().eulerAngles().y);
    float pitchErr =
        wrapDegrees(wantPitch + wander.y) - wrapDegrees(head.transform().localEulerAngles().x);
    auto* fpc = player.getComponent<engine::fps::FirstPersonController>();
    const float perPixel = (fpc ? fpc->lookSpeed : 1.0f) * in.lookSensitivity;
    // Last frame's movement is still on its way (input reaches the game a frame later).
    yawErr -= pendingYaw_;
    pitchErr -= pendingPitch_;
    const float turn = kTurnSpeed * engine::time().unscaledDeltaTime;
    float yaw = std::clamp(yawErr, -turn, turn);
    float pitch = std::clamp(pitchErr, -turn, turn);
    pendingYaw_ = yaw;
    pendingPitch_ = pitch;
    engine::InputEvent m{engine::InputEvent::Kind::MouseDelta};
    m.delta = {yaw / perPixel, -pitch / perPixel};
    in.queue(m);
    return std::abs(yawErr) < kOnTarget && std::abs(pitchErr) < kOnTarget;
  }

  void hold(engine::Input& in, const std::string& key, bool down) {
    bool& held = held_[key];
    if (held == down) return;
    held = down;
    in.queue({down ? engine::InputEvent::Kind::KeyDown : engine::InputEvent::Kind::KeyUp, key});
  }

  bool press(engine::Input& in, const char* path) {
    engine::Object* o = engine::findByPath(path);
    return o && o->activeInHierarchy() && press(in, *o);
  }
  bool press(engine::Input& in, engine::Object& o) {
    for (auto& loc : engine::pointLocators())
      if (auto at = loc(o)) {
        Vec2 p{at->x, float(engine::Engine::current()->app().screenHeight()) - at->y};
        in.queue({engine::InputEvent::Kind::PointerDown, {}, p});
        pendingRelease_ = p;
        return true;
      }
    return false;
  }

  Plan plan_;
  size_t next_ = 0;
  engine::fps::CreatureDamage* lastTarget_ = nullptr;  // compared only, never followed
  float reactLeft_ = 0, wanderLeft_ = 0;
  Vec2 wander_;
  engine::Random hand_;  // its own, so the game's random draws stay as they are
  float pendingYaw_ = 0, pendingPitch_ = 0;
  std::shared_ptr<Verdict> verdict_;
  std::optional<Vec2> pendingRelease_;
  std::map<std::string, bool> held_;
  bool tapped_ = false, droveThere_ = false;
};

// One play of `plan` at 20 frames a second, the game's random source and the bot's hand seeded
// with `seed`.
Verdict play(const Plan& plan, uint64_t seed, Result* result = nullptr) {
  Session s;
  s.preset["GameRated"] = 1;  // no rate prompt between the win and the completion dialog
  const int weapon = content::kLevels[size_t(plan.level - 1)].weapon;
  s.preset["PlayerIndex"] = weapon;
  if (weapon > 0) s.preset[fmt::format("gun{}", weapon)] = 1;
  auto verdict = std::make_shared<Verdict>();
  Result r = s.play(
      "@2 reject \"Exception\"\n",
      {"--level", std::to_string(plan.level), "--step", "0.05", "--seed", std::to_string(seed)},
      {{1, [verdict, plan, seed](
               engine::Engine& e) { e.addSubsystem(std::make_unique<Bot>(plan, seed, verdict)); }}},
      240);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  if (result) *result = std::move(r);
  return *verdict;
}

const char* outcomeName(Outcome o) {
  return o == Outcome::Won ? "won" : o == Outcome::Lost ? "lost" : "unfinished";
}

const Plan kPlans[] = {
    {1, {}},
    {2, {{0, 62}}},
    {3, {}, false, 20},
    {4, {}, false, 20},
    {5, {{-80, -120}, {-135, -95}, {-190, -235}}, true},
    {6, {}},
    {7, {{100, 153}, {185, 153}}},
    {8, {}},
    {9, {}},
    {10, {{0, 217}}},
    // The free-roam hunts have no hand-placed dinosaurs: everything the bot meets came from the
    // spawner, and the spawner's deaths reach the kill counter.
    {11, {}},
    {12, {}},
    // The goal is out of reach on foot before the clock ends: won by driving.
    {13, {{0, 205}}, false, 60, true, true},
};
constexpr uint64_t kSeeds[] = {1, 2, 3};

class EveryMission : public testing::TestWithParam<Plan> {};

TEST_P(EveryMission, IsWonMoreOftenThanNotWithTheWeaponMeantForIt) {
  const Plan& plan = GetParam();
  int wins = 0;
  std::string logs;
  for (uint64_t seed : kSeeds) {
    Result r;
    Verdict v = play(plan, seed, &r);
    std::printf(
        "level %d seed %d: %s after %.1f s, %.0f hit points left, %d coins, %d shots, "
        "%d kills\n",
        plan.level, int(seed), outcomeName(v.outcome), double(v.seconds), double(v.health), v.coins,
        v.shots, v.kills);
    EXPECT_EQ(r.count("Vireon"), 0) << r.log;  // no complaint from the spawner
    if (v.outcome == Outcome::Won)
      ++wins;
    else
      logs += fmt::format("--- seed {} ---\n{}", seed, r.log);
  }
  EXPECT_GT(2 * wins, int(std::size(kSeeds))) << "level " << plan.level << "\n" << logs;
}

INSTANTIATE_TEST_SUITE_P(Autoplay, EveryMission, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<Plan>& p) {
                           return fmt::format("Level{}", p.param.level);
                         });

// The drive's clock is too short to reach the camp on foot.
TEST(Autoplay, JeepRunOnFootRunsOutOfTime) {
  Result r;
  Verdict v = play(Plan{13, {{0, 205}}}, 1, &r);
  EXPECT_EQ(v.outcome, Outcome::Lost) << r.log;
  EXPECT_EQ(r.count("Event: LevelFailed:13"), 1) << r.log;
}

TEST(Autoplay, APlayerWhoNeverShootsIsHuntedDownAndFails) {
  Plan idle{1, {}};
  idle.shoots = false;
  Result r;
  Verdict v = play(idle, 1, &r);
  EXPECT_EQ(v.outcome, Outcome::Lost) << r.log;
  EXPECT_EQ(v.health, 0);
  EXPECT_EQ(v.coins, 0);
  EXPECT_EQ(r.count("Event: LevelFailed:1"), 1);
}

}  // namespace
