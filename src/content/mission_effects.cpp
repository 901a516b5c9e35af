// ShotEffects: gun smoke at the muzzle of every shot and a spray of blood where a shot strikes a
// dinosaur, from two effects kept from the particle registry (given back when the player goes).
// It watches the player's weapons after the frame's updates: a new shot counts on a weapon
// mean smoke, a new creature hit means a spray at the point the aim ray meets.
#include "content/mission_effects.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/physics/physics.h"
#include "particles/CurlParticleSystem.h"
#include "particles/Emitters.h"

namespace content {
namespace {

using CurlNoiseParticleSystem::CurlParticle;
using engine::Vec3;

class ShotEffects : public engine::Behaviour {
 public:
  void onStart() override {
    for (auto* w : object().getComponentsInChildren<engine::fps::Weapon>(true))
      seen_.push_back({w, w->shotsFired(), w->creatureHits()});
    startRoutine(reserve());
  }
  void onDestroy() override {
    CurlNoiseParticleSystem::Emitter::returnEffect(smoke_);
    CurlNoiseParticleSystem::Emitter::returnEffect(blood_);
  }
  void onLateUpdate() override {
    for (Seen& s : seen_) {
      engine::fps::Weapon* w = s.weapon.get();
      if (!w) continue;
      if (w->shotsFired() > s.shots) smokeAt(*w);
      if (w->creatureHits() > s.hits) bloodAt(*w);
      s.shots = w->shotsFired();
      s.hits = w->creatureHits();
    }
  }

 private:
  // The effects (their pools, buffers and compute programs) are made after the mission's first
  // frame, which does not wait for them; no shot can be fired that early.
  engine::Routine reserve() {
    co_await engine::nextFrame();
    smoke_ = CurlNoiseParticleSystem::Emitter::reserveEffect();
    blood_ = CurlNoiseParticleSystem::Emitter::reserveEffect();
  }
  struct Seen {
    engine::Ref<engine::fps::Weapon> weapon;
    int shots, hits;
  };
  // Particles of `size` within `spread` of `at` (each emission takes the effect's size and
  // jitter as they are when it is made).
  static void puff(CurlParticle* p, Vec3 at, Vec3 color, int count, float size, float spread) {
    if (!p) return;
    p->transform().setPosition(at);  // the flow's plume stands where the effect plays
    p->_baseScale = size;
    p->_randomRange = spread;
    p->Emit({at, color, 0}, count);
  }
  void smokeAt(engine::fps::Weapon& w) {
    engine::Object* flash = w.muzzleFlash.get();
    engine::Object* aim = w.aim.get() ? w.aim.get() : &w.object();
    Vec3 at = (flash ? flash->transform().position() : aim->transform().position()) +
              aim->transform().forward() * 0.15f;
    puff(smoke_.get(), at, {0.72f, 0.71f, 0.68f}, 32, 0.012f, 0.02f);
  }
  void bloodAt(engine::fps::Weapon& w) {
    engine::Object* aim = w.aim.get() ? w.aim.get() : &w.object();
    engine::RaycastHit hit;
    if (!engine::physics::raycast(aim->transform().position(), aim->transform().forward(), hit,
                                  w.range, w.hitMask, engine::physics::QueryTriggers::Ignore))
      return;
    puff(blood_.get(), hit.point + hit.normal * 0.1f, {0.42f, 0.04f, 0.03f}, 96, 0.05f, 0.15f);
  }
  engine::Ref<CurlParticle> smoke_, blood_;
  std::vector<Seen> seen_;
};

}  // namespace

void addShotEffects(engine::Object& player) {
  // DH_NO_EFFECTS=1 leaves them out (to measure what they cost).
  const char* off = std::getenv("DH_NO_EFFECTS");
  if (off && *off && std::strcmp(off, "0") != 0) return;
  player.addComponent<ShotEffects>();
}

}  // namespace content
