// effect_shots: pictures of the gameplay effects for looking at them, headless.
//
//   effect_shots --out DIR [--width 1280 --height 720] [--high]
//
// Loads the first mission's valley and stages each effect in front of the game's camera: three-
// horns and raptors running past (dust), a three-horn brought down (the cloud of its fall), a
// charge planted at a bomb point (the blast, then its smoke), a goal's flare lit (the explosion,
// then its flames) and a pistol shot at a raptor (gun smoke and blood).
// Files: DIR/<effect>_<moment>_<width>x<height>.png.

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "content/game_setup.h"
#include "content/mission_content.h"
#include "content/mission_effects.h"
#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "shot_stage.h"

namespace {

using engine::Vec3;
namespace mission = content::mission;

struct Shots {
  engine::Engine& e;
  engine::render::RenderSystem& rs;
  std::string out;
  int width, height, failures = 0;

  void take(const std::string& name) {
    e.frame(0.0f);
    std::string error;
    const std::string file = fmt::format("{}/{}_{}x{}.png", out, name, width, height);
    if (!rs.screenshot(file, error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      ++failures;
    }
  }
  // Plays `seconds` of frames, calling `each` with the time into them before every frame.
  void play(float seconds, const std::function<void(float)>& each = {}) {
    for (float t = 0; t < seconds; t += 1.0f / 60) {
      if (each) each(t);
      e.frame(1.0f / 60);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Pictures of the gameplay effects"};
  shots::Options opt;
  shots::addOptions(cli, opt);
  CLI11_PARSE(cli, argc, argv);
  engine::Engine e;
  engine::render::RenderSystem* rs = shots::openValley(e, opt);
  if (!rs) return 1;
  // Only the valley and what is staged: a player that stands where it is put (its effects
  // stay on).
  engine::Object* player = engine::findObject("Player");
  if (auto* fpc = player->getComponent<engine::fps::FirstPersonController>())
    fpc->setEnabled(false);
  engine::Object* head = engine::findByPath("Player/Head");
  Shots shots{e, *rs, opt.out, opt.width, opt.height};

  mission::World w;
  auto* t = engine::Terrain::activeTerrain();
  w.terrain = t->terrainData;
  w.origin = t->position();
  const Vec3 at{0, 0, -110};
  auto look = [&](Vec3 eye, Vec3 target) {
    player->transform().setPosition(w.onGround(eye.x, eye.z));
    eye.y = w.groundAt(eye.x, eye.z) + 1.65f + eye.y;
    head->transform().setPosition(eye);
    head->transform().setRotation(engine::Quat::lookRotation(target - eye));
  };
  auto still = [&](engine::Object* d) {
    d->getComponent<engine::fps::Creature>()->setEnabled(false);
  };

  {  // A pistol shot at a raptor 12 m ahead.
    engine::Object* d = mission::spawnDino(w, mission::Kind::Raptor, at.x, at.z, 90, nullptr);
    e.frame(1.0f / 60);
    still(d);
    for (auto* wpn : e.findAllOfType<engine::fps::Weapon>(true))
      if (wpn->object().name() == "Gun_Pistol") wpn->object().setActive(true);
    look({at.x, 0, at.z - 12}, d->transform().position() + Vec3{0, 1.0f, 0});
    shots.play(1.0f);
    if (engine::Object* gun = engine::findByPath("Player/Head/Gun_Pistol"))
      if (auto* wpn = gun->getComponent<engine::fps::Weapon>()) wpn->fire();
    shots.play(0.3f);
    shots.take("shot");

    engine::destroy(d);
    shots.play(2.5f);
  }
  {  // Dust: a three-horn and two raptors run across the view, 25 m away.
    std::vector<engine::Object*> runners;
    const struct {
      mission::Kind kind;
      float lane, speed;
    } lanes[] = {{mission::Kind::Trike, 0, 7},
                 {mission::Kind::Raptor, -6, 9},
                 {mission::Kind::Raptor, 5, 8.5f}};
    for (const auto& l : lanes) {
      engine::Object* d = mission::spawnDino(w, l.kind, at.x - 30, at.z + l.lane, 90, nullptr);
      runners.push_back(d);
    }
    e.frame(1.0f / 60);
    for (auto* d : runners) {
      still(d);
      d->getComponent<engine::anim::Animation>()->play("Run");
    }
    look({at.x + 4, 0.3f, at.z - 26}, w.onGround(at.x + 4, at.z, 1.5f));
    shots.play(4.2f, [&](float s) {
      for (size_t i = 0; i < runners.size(); ++i) {
        const float x = at.x - 30 + s * lanes[i].speed;
        runners[i]->transform().setPosition(w.onGround(x, at.z + lanes[i].lane));
      }
    });
    shots.take("dust_herd");
    for (auto* d : runners) engine::destroy(d);
    shots.play(2.5f);
  }
  {  // A three-horn falls.
    engine::Object* d = mission::spawnDino(w, mission::Kind::Trike, at.x, at.z, 70, nullptr);
    e.frame(1.0f / 60);
    still(d);
    look({at.x - 3, 0.2f, at.z - 15}, w.onGround(at.x, at.z, 1.2f));
    d->getComponent<engine::fps::CreatureDamage>()->applyDamage(1e6f);
    d->getComponent<engine::anim::Animation>()->play("Die");
    shots.play(1.2f);
    shots.take("fall_land");
    shots.play(0.8f);
    shots.take("fall_after");
    engine::destroy(d);
    shots.play(3);
  }
  {  // A charge planted at a bomb point.
    engine::Object* point = engine::createObject("BombPoint");
    point->transform().setPosition(w.onGround(at.x, at.z, 1.5f));
    point->addComponent<engine::minimap::MapMarker>();
    content::addChargeBlast(*point);
    look({at.x + 6, 0.5f, at.z - 22}, w.onGround(at.x, at.z, 2.5f));
    e.frame(1.0f / 60);
    point->getComponent<engine::minimap::MapMarker>()->active = false;
    point->setActive(false);
    shots.play(0.35f);
    shots.take("blast_flash");
    shots.play(2.0f);
    shots.take("blast_smoke");
    shots.play(12);
  }
  {  // A goal's flare lit.
    engine::Object* flare = mission::flareProp(w, nullptr, "Flare", at.x, at.z);
    flare->setActive(false);
    look({at.x - 5, 0.5f, at.z - 18}, w.onGround(at.x, at.z, 2.0f));
    shots.play(0.2f);
    flare->setActive(true);
    shots.play(0.45f);
    shots.take("flare_explosion");
    shots.play(4.0f);
    shots.take("flare_burning");
    engine::destroy(flare);
    shots.play(1);
  }
  return shots.failures ? 1 : 0;
}
