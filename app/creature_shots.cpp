// creature_shots: pictures of the game's dinosaurs for looking at them closely, headless.
//
//   creature_shots --out DIR [--width 1280 --height 720] [--high]
//
// Loads the first mission's valley, puts each kind of dinosaur on open ground away from the
// others and writes, per kind, views close up (side, front, three-quarter at the peak of a
// bite, mid-stride, lying dead) and from 40 m (front and side), with the game's camera lens;
// then a goal's camp with its flare and a signal beacon, close and far.
// Files: DIR/<kind>_<view>_<width>x<height>.png, DIR/camp_<view>_<width>x<height>.png.

#include <cmath>
#include <filesystem>
#include <string>

#include "content/game_setup.h"
#include "content/mission_content.h"
#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "shot_stage.h"

namespace {

using engine::Vec3;
namespace mission = content::mission;

struct View {
  const char* name;
  const char* clip;
  float time;        // into the clip [s]; negative: its end
  float yaw;         // of the camera around the creature [degrees, 0 = in front of it]
  float distance;    // [creature lengths; negative: metres]
  float height = 0;  // of the camera over the creature's middle [creature heights]
};

const View kViews[] = {
    {"close_side", "Idle", 0.6f, 90, 1.25f, 0.15f},   {"close_front", "Idle", 0.6f, 0, 1.1f, 0.1f},
    {"close_attack", "Attack", 0.3f, 40, 1.2f, 0.1f}, {"close_run", "Run", 0.25f, 100, 1.3f, 0.05f},
    {"close_dead", "Die", -1, 60, 1.3f, 0.6f},        {"far_front", "Idle", 0.6f, 0, -40, 0},
    {"far_side", "Run", 0.25f, 90, -40, 0},
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Pictures of the game's dinosaurs"};
  shots::Options opt;
  shots::addOptions(cli, opt);
  CLI11_PARSE(cli, argc, argv);
  const std::string& out = opt.out;
  const int width = opt.width, height = opt.height;
  engine::Engine e;
  engine::render::RenderSystem* renderer = shots::openValley(e, opt);
  if (!renderer) return 1;
  auto& rs = *renderer;
  // Only the creature and the valley: a still player.
  engine::Object* player = engine::findObject("Player");
  for (auto* b : player->getComponents<engine::Behaviour>()) b->setEnabled(false);
  engine::Object* head = engine::findByPath("Player/Head");
  if (engine::Object* g = engine::findByPath("Player/Head/Gun_Pistol")) g->setActive(false);
  for (auto* w : e.findAllOfType<engine::fps::Weapon>()) w->object().setActive(false);

  mission::World w;
  auto* t = engine::Terrain::activeTerrain();
  w.terrain = t->terrainData;
  w.origin = t->position();
  const struct {
    mission::Kind kind;
    const char* name;
    float length, height;
  } kinds[] = {{mission::Kind::Raptor, "raptor", 3.0f, 1.4f},
               {mission::Kind::Rex, "tyrant", 11.0f, 4.2f},
               {mission::Kind::Trike, "threehorn", 8.5f, 3.0f}};
  const Vec3 at{0, 0, -110};
  int failures = 0;
  for (const auto& k : kinds) {
    engine::Object* d = mission::spawnDino(w, k.kind, at.x, at.z, 0, nullptr, k.name);
    e.frame(1.0f / 60);
    d->getComponent<engine::fps::Creature>()->setEnabled(false);
    auto* a = d->getComponent<engine::anim::Animation>();
    const Vec3 base = d->transform().position();
    for (const View& v : kViews) {
      const char* clip = a->state(v.clip) ? v.clip : (a->state("Move") ? "Move" : "Idle");
      a->stop();
      a->play(clip);
      auto* s = a->state(clip);
      s->setTime(v.time < 0 ? s->length() : v.time);
      a->sample();
      const float dist = v.distance < 0 ? -v.distance : v.distance * k.length;
      const float yaw = v.yaw * engine::mathf::kDeg2Rad;
      const Vec3 middle = base + Vec3{0, k.height * 0.55f, 0};
      Vec3 eye = middle + Vec3{std::sin(yaw) * dist, 0, std::cos(yaw) * dist};
      eye.y = std::max(w.groundAt(eye.x, eye.z) + 1.65f, middle.y + v.height * k.height);
      if (v.distance < 0) eye.y = w.groundAt(eye.x, eye.z) + 1.65f;
      head->transform().setPosition(eye);
      head->transform().setRotation(engine::Quat::lookRotation(middle - eye));
      e.frame(0.0f);
      std::string file = fmt::format("{}/{}_{}_{}x{}.png", out, k.name, v.name, width, height);
      std::string error;
      if (!rs.screenshot(file, error)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
        ++failures;
      }
    }
    d->setActive(false);
    engine::destroy(d);
    e.frame(1.0f / 60);
  }
  // The props at goals: a camp with its flare lit, and a signal beacon beside it.
  engine::Object* props = engine::createObject("Props");
  mission::campProps(w, props, at.x, at.z);
  mission::flareProp(w, props, "Flare", at.x + 3, at.z + 5);
  mission::signalBeacon(w, props, "Beacon", at.x - 9, at.z + 3, engine::Color(0.2f, 0.9f, 0.3f, 1));
  const struct {
    const char* name;
    float distance, height;
  } propViews[] = {{"camp_close", 14, 3}, {"camp_far", 60, 0}};
  for (const auto& v : propViews) {
    const Vec3 target = w.onGround(at.x, at.z, 1.5f);
    Vec3 eye{at.x + v.distance * 0.5f, 0, at.z - v.distance * 0.87f};
    eye.y = w.groundAt(eye.x, eye.z) + 1.65f + v.height;
    head->transform().setPosition(eye);
    head->transform().setRotation(engine::Quat::lookRotation(target - eye));
    e.frame(0.0f);
    std::string error;
    const std::string file = fmt::format("{}/{}_{}x{}.png", out, v.name, width, height);
    if (!rs.screenshot(file, error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
