// The gameplay scene's effects. One behaviour on the player (MissionEffects) keeps four effects
// from the particle registry, each with a flow and a look of its own: gun smoke, blood, dust and
// fire. Everything else asks it for puffs: the player's weapons (watched after the frame's
// updates: a new shot counts on a weapon means smoke, a new creature hit a spray of blood where
// the aim ray meets), each dinosaur (CreatureEffects), the bomb points (ChargeBlast) and the goal
// flares (FlareFire). An effect's particles all follow one flow, placed where its last puff was
// made (the flow's plume stands there); dust and fire puffs come from many places at once, so
// their flows stay put and only the noise and the rising force move them.
//
// Sizes are in world units and tuned at 1280 x 720 and 2340 x 1080 (the same vertical field of
// view, so a puff covers the same share of the screen's height at both).
//
// Sections: looks; MissionEffects; creatures; charges and flares; installation.
#include "content/mission_effects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/render/components.h"
#include "particles/CurlParticleSystem.h"
#include "particles/Emitters.h"

namespace content {
namespace {

using CurlNoiseParticleSystem::CurlParticle;
using CurlNoiseParticleSystem::CurlParticleProfile;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// Looks
// ---------------------------------------------------------------------------------------------
enum class Fx { Smoke, Blood, Dust, Fire };
constexpr int kFxCount = 4;

// What an effect is given while the scene keeps it (the rest stays as the registry made it).
struct Look {
  std::shared_ptr<CurlParticleProfile> profile;
  float growth;  // size gained over a particle's life
  float opacity;
};

// A flow of three octaves; without a plume its updraft and rings shrink to nothing (the puffs
// then drift with the noise and the rising force only, wherever the flow stands).
std::shared_ptr<CurlParticleProfile> flow(Vec3 rising, float intensity, float speed,
                                          std::vector<float> scales, bool plume) {
  auto p = std::make_shared<CurlParticleProfile>();
  p->RisingForce = rising;
  p->CurlNoiseIntencity = intensity;
  p->SpeedFactor = speed;
  p->NoiseScales = std::move(scales);
  p->Octaves = 3;
  if (!plume) {
    p->RingRadius = 0.01f;
    p->RingMagnitude = 0;
  }
  return p;
}

const Look& look(Fx fx) {
  static const Look looks[kFxCount] = {
      {flow({0, 0.1f, 0}, 0.3f, 1, {0.3f, 0.15f, 0.08f}, false), 2.5f, 0.2f},     // smoke lingers
      {flow({0, -1.6f, 0}, 0.5f, 1, {0.3f, 0.15f, 0.08f}, false), 0.3f, 0.9f},    // blood falls
      {flow({0, 0.35f, 0}, 0.6f, 0.7f, {2.0f, 1.0f, 0.5f}, false), 1.8f, 0.45f},  // dust billows
      {flow({0, 1.6f, 0}, 0.9f, 1, {1.2f, 0.6f, 0.3f}, true), 1.4f, 0.5f},  // fire and smoke rise
  };
  return looks[int(fx)];
}

// One puff: `count` particles of `size` within `spread` of `at`, living `life` seconds (the
// effect's fields are read when an emission is made). Colours above 1 glow (see the particle
// shader).
struct Puff {
  Vec3 at, color;
  int count;
  float size, spread, life[2];
  float delay = 0;
};

int scaledCount(int count, float share) {
  if (!(share > 0)) return 0;
  return std::max(8, int(std::lround(float(count) * std::min(share, 1.0f) / 8.0f)) * 8);
}

// ---------------------------------------------------------------------------------------------
// MissionEffects
// ---------------------------------------------------------------------------------------------
class MissionEffects : public engine::Behaviour {
 public:
  static MissionEffects* current() { return instance().get(); }

  void onCreate() override { instance() = this; }
  void onStart() override {
    for (auto* w : object().getComponentsInChildren<engine::fps::Weapon>(true))
      seen_.push_back({w, w->shotsFired(), w->creatureHits()});
    startRoutine(reserve());
  }
  void onDestroy() override {
    for (int i = 0; i < kFxCount; ++i) giveBack(Fx(i));
    if (instance().get() == this) instance() = nullptr;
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
    const float dt = engine::time().deltaTime;
    for (Smoulder& s : smoulders_) {
      s.left -= dt;
      s.next -= dt;
      if (s.next > 0) continue;
      s.next = 0.4f;
      emit(Fx::Fire, {s.at, {0.42f, 0.41f, 0.4f}, 16, 0.9f, 0.6f, {2.5f, 4.5f}});
    }
    std::erase_if(smoulders_, [](const Smoulder& s) { return s.left <= 0; });
    emitsThisFrame_ = 0;
  }

  // A puff from one of the kept effects (nothing when the registry had none to give). Emissions
  // past a few a frame are dropped: each one waits for the GPU to tell the free particles.
  // The quality setting's effects share scales each puff's particles (whole groups of 8, at
  // least one while the share is above 0).
  void emit(Fx fx, const Puff& p, bool moveFlow = false) {
    CurlParticle* e = fx_[int(fx)].get();
    if (!e || emitsThisFrame_ >= kEmitsPerFrame) return;
    const int count = scaledCount(p.count, engine::render::currentQuality().effects);
    if (count <= 0) return;
    ++emitsThisFrame_;
    if (moveFlow) e->transform().setPosition(p.at);
    e->_baseScale = p.size;
    e->_randomRange = p.spread;
    e->_minLifeTime = p.life[0];
    e->_maxLifeTime = p.life[1];
    e->Emit({p.at, p.color, p.delay}, count);
  }
  // A charge going off: a flash of flame, a ring of dust thrown out and a dark column of smoke
  // that goes on rising from the crater for a while.
  void blast(Vec3 at, float scale) {
    emit(Fx::Fire,
         {at + Vec3{0, 0.8f, 0} * scale,
          {2.0f, 1.0f, 0.3f},
          120,
          1.0f * scale,
          1.4f * scale,
          {0.8f, 1.6f}},
         true);
    emit(Fx::Fire, {at + Vec3{0, 0.9f, 0} * scale,
                    {2.0f, 1.7f, 0.8f},
                    64,
                    0.6f * scale,
                    0.6f * scale,
                    {0.5f, 1.0f}});
    emit(Fx::Fire, {at + Vec3{0, 1.4f, 0} * scale,
                    {0.42f, 0.41f, 0.4f},
                    64,
                    1.4f * scale,
                    1.5f * scale,
                    {3.0f, 5.5f},
                    0.6f});
    emit(Fx::Dust, {at + Vec3{0, 0.4f, 0},
                    {0.5f, 0.45f, 0.37f},
                    96,
                    1.1f * scale,
                    2.5f * scale,
                    {1.5f, 3.0f}});
    smoulders_.push_back({at + Vec3{0, 0.5f, 0}, 9.0f, 0.8f});
  }
  void flame(Vec3 at) {
    emit(Fx::Fire, {at, {2.0f, 1.25f, 0.4f}, 16, 0.35f, 0.15f, {0.3f, 0.7f}}, true);
  }

 private:
  static constexpr int kEmitsPerFrame = 6;
  // The effects (their pools, buffers and compute programs) are made after the mission's first
  // frame, which does not wait for them; no shot can be fired that early.
  engine::Routine reserve() {
    co_await engine::nextFrame();
    for (int i = 0; i < kFxCount; ++i) keep(Fx(i));
  }
  struct Seen {
    engine::Ref<engine::fps::Weapon> weapon;
    int shots, hits;
  };
  struct Saved {
    std::shared_ptr<CurlParticleProfile> profile;
    float growth, opacity, baseScale, randomRange, minLife, maxLife;
  };
  struct Smoulder {
    Vec3 at;
    float left, next;  // [s]
  };

  static engine::Ref<MissionEffects>& instance() {
    static engine::Ref<MissionEffects> r;
    return r;
  }
  void keep(Fx fx) {
    CurlParticle* e = CurlNoiseParticleSystem::Emitter::reserveEffect();
    fx_[int(fx)] = e;
    if (!e) return;
    saved_[int(fx)] = {e->_curlParticleProfile, e->_sizeGrowth,  e->_opacity,    e->_baseScale,
                       e->_randomRange,         e->_minLifeTime, e->_maxLifeTime};
    const Look& l = look(fx);
    e->_curlParticleProfile = l.profile;
    e->_sizeGrowth = l.growth;
    e->_opacity = l.opacity;
  }
  // The registry's effects are shared by every scene: each goes back as it came.
  void giveBack(Fx fx) {
    if (CurlParticle* e = fx_[int(fx)].get()) {
      const Saved& s = saved_[int(fx)];
      e->_curlParticleProfile = s.profile;
      e->_sizeGrowth = s.growth;
      e->_opacity = s.opacity;
      e->_baseScale = s.baseScale;
      e->_randomRange = s.randomRange;
      e->_minLifeTime = s.minLife;
      e->_maxLifeTime = s.maxLife;
    }
    CurlNoiseParticleSystem::Emitter::returnEffect(fx_[int(fx)]);
  }
  void smokeAt(engine::fps::Weapon& w) {
    engine::Object* flash = w.muzzleFlash.get();
    engine::Object* aim = w.aim.get() ? w.aim.get() : &w.object();
    Vec3 at = (flash ? flash->transform().position() : aim->transform().position()) +
              aim->transform().forward() * 0.15f;
    emit(Fx::Smoke, {at, {0.55f, 0.55f, 0.53f}, 32, 0.035f, 0.06f, {0.8f, 2.0f}}, true);
  }
  // At the hit zone the shot struck (hit zones are not colliders: a ray of the physics would
  // pass them and find the ground behind the dinosaur).
  void bloodAt(engine::fps::Weapon& w) {
    if (w.lastHit().empty()) return;
    emit(Fx::Blood,
         {w.lastHitPoint() - w.lastHitDirection() * 0.1f,
          {0.42f, 0.04f, 0.03f},
          96,
          0.07f,
          0.15f,
          {0.5f, 1.2f}},
         true);
  }

  engine::Ref<CurlParticle> fx_[kFxCount];
  Saved saved_[kFxCount]{};
  std::vector<Seen> seen_;
  std::vector<Smoulder> smoulders_;
  int emitsThisFrame_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Creatures
// ---------------------------------------------------------------------------------------------
// Running (faster than kRunSpeed over the ground), a creature kicks up a puff of dust behind it
// every stride; dead, it raises a cloud along its body as it lands (the death clip's fall ends
// about kFallTime after the killing hit).
class CreatureEffects : public engine::Behaviour {
 public:
  float length = 3;  // the body's [world units]

  void onStart() override {
    last_ = transform().position();
    if (auto* dmg = getComponent<engine::fps::CreatureDamage>())
      dmg->onDeath.addListener([self = engine::Ref<CreatureEffects>(this)] {
        if (CreatureEffects* c = self.get()) c->fallIn_ = kFallTime;
      });
  }
  void onUpdate() override {
    const float dt = engine::time().deltaTime;
    if (dt <= 0) return;
    if (fallIn_ > 0 && (fallIn_ -= dt) <= 0)
      if (MissionEffects* fx = MissionEffects::current()) fall(*fx);
    const Vec3 at = transform().position();
    Vec3 step = at - last_;
    step.y = 0;
    last_ = at;
    const float d = step.length();
    if (d > dt * kRunSpeed && d < dt * 40 && fallIn_ <= 0) {  // a jump is a teleport, not a run
      travelled_ += d;
      MissionEffects* fx = travelled_ >= stride() ? MissionEffects::current() : nullptr;
      if (fx) {
        travelled_ = 0;
        kick(*fx, at - transform().forward() * (0.3f * length));
      }
    } else {
      travelled_ = std::min(travelled_, stride() * 0.5f);
    }
  }

 private:
  static constexpr float kRunSpeed = 3.0f;  // [world units/s]
  static constexpr float kFallTime = 0.9f;  // [s]
  float stride() const { return std::max(1.2f, 0.45f * length); }
  float puffSize() const { return std::clamp(0.22f * length, 0.45f, 2.0f); }
  void kick(MissionEffects& fx, Vec3 at) {
    const float s = puffSize();
    fx.emit(Fx::Dust,
            {at + Vec3{0, 0.35f * s, 0}, {0.5f, 0.45f, 0.36f}, 16, s, 0.5f * s, {1.0f, 2.2f}});
  }
  void fall(MissionEffects& fx) {
    const float s = puffSize() * 1.3f;
    const Vec3 at = transform().position(), along = transform().forward() * (0.35f * length);
    for (float k : {-1.0f, 0.0f, 1.0f})
      fx.emit(Fx::Dust, {at + along * k + Vec3{0, 0.3f * s, 0},
                         {0.5f, 0.45f, 0.36f},
                         40,
                         s,
                         0.5f * s,
                         {1.4f, 2.8f}});
  }

  Vec3 last_;
  float travelled_ = 0, fallIn_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Charges and flares
// ---------------------------------------------------------------------------------------------
// The bomb point switches itself off when the player plants its charge, with its map marker
// switched off first; switched off any other way (the stage not reached yet) nothing happens.
class ChargeBlast : public engine::Behaviour {
 public:
  void onDisable() override {
    auto* marker = getComponent<engine::minimap::MapMarker>();
    if (!marker || marker->active) return;
    if (MissionEffects* fx = MissionEffects::current()) fx->blast(transform().position(), 1.0f);
  }
};

// Switched on when the player reaches the goal: its start is the explosion, then it burns.
class FlareFire : public engine::Behaviour {
 public:
  void onStart() override {
    if (MissionEffects* fx = MissionEffects::current()) fx->blast(transform().position(), 0.8f);
  }
  void onUpdate() override {
    if ((next_ -= engine::time().deltaTime) > 0) return;
    next_ = 0.1f;
    if (MissionEffects* fx = MissionEffects::current())
      fx->flame(transform().position() + Vec3{0, 1.0f, 0});
  }

 private:
  float next_ = 0.5f;
};

bool effectsOn() {
  const char* off = std::getenv("DH_NO_EFFECTS");
  return !(off && *off && std::strcmp(off, "0") != 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Installation
// ---------------------------------------------------------------------------------------------
void addMissionEffects(engine::Object& player) {
  if (effectsOn()) player.addComponent<MissionEffects>();
}

void addCreatureEffects(engine::Object& creature, float length) {
  if (effectsOn()) creature.addComponent<CreatureEffects>()->length = length;
}

void addChargeBlast(engine::Object& bombPoint) {
  if (effectsOn()) bombPoint.addComponent<ChargeBlast>();
}

void addFlareFire(engine::Object& flare) {
  if (effectsOn()) flare.addComponent<FlareFire>();
}

}  // namespace content
