// The gameplay scene's effects, seen in the particle registry: a shot makes gun smoke (as much
// as the quality setting allows), blood
// sprays at the struck dinosaur, a running dinosaur leaves dust and a standing one none, a
// fallen one raises a cloud, and the registry gets its effects back as they came.
#include <gtest/gtest.h>

#include "content/mission_content.h"
#include "engine/kits/fps/fps.h"
#include "engine/render/render_system.h"
#include "particles/CurlParticleSystem.h"
#include "scenario.h"

namespace {

using CurlNoiseParticleSystem::CurlParticle;
using CurlNoiseParticleSystem::CurlParticleSystem;
using engine::Vec3;

// Live particles of the registry's running effects, of any colour or of one (within 0.01).
std::vector<CurlNoiseParticleSystem::Particle> live(const Vec3* color = nullptr) {
  std::vector<CurlNoiseParticleSystem::Particle> out;
  CurlParticleSystem* r = CurlParticleSystem::Existing();
  if (!r || !r->_pool) return out;
  for (auto& slot : r->_pool->_pool)
    if (CurlParticle* p = slot.get(); p && p->isActive())
      for (const auto& q : p->readParticles())
        if (q.active && (!color || (q.color - *color).length() < 0.01f)) out.push_back(q);
  return out;
}

int liveParticles() {
  return CurlParticleSystem::Existing() ? int(live().size()) : -1;
}

// Particles of `color` within `radius` of `at`.
int near(Vec3 color, Vec3 at, float radius) {
  int n = 0;
  for (const auto& q : live(&color)) n += (q.position - at).length() < radius;
  return n;
}

// One shot's smoke at each quality: the low setting's effects share halves it.
TEST(ShotEffects, AShotInMainMakesSmokeScaledByTheQuality) {
  const struct {
    engine::render::Quality quality;
    int smoke;
  } cases[] = {{engine::render::Quality::High, 32}, {engine::render::Quality::Low, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.quality));
    scenario::Session s;
    int before = -2, after = -2;
    auto r = s.play("@210 invoke Player/Head/Gun_Pistol Fire\n", {},
                    {{200,
                      [&](engine::Engine&) {
                        engine::render::settings().quality = c.quality;
                        before = liveParticles();
                      }},
                     {230, [&](engine::Engine&) { after = liveParticles(); }}},
                    5);
    engine::render::settings().quality = engine::render::Quality::High;
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(before, 0);  // the effects kept for the player, nothing running yet
    EXPECT_EQ(after, c.smoke);
  }
}

// Two raptors 12 m in front of the player on open ground, the mission's own dinosaurs gone: one
// stands, the other runs across the view; then the standing one is shot and killed.
TEST(MissionEffects, DustBloodAndFallAtTheirDinosaurs) {
  const Vec3 kBlood{0.42f, 0.04f, 0.03f}, kDust{0.5f, 0.45f, 0.36f};
  scenario::Session s;
  engine::Ref<engine::Object> stander, runner;
  Vec3 runFrom, runTo;
  content::mission::World w;
  std::vector<scenario::Hook> hooks;
  hooks.push_back({200, [&](engine::Engine& e) {
                     for (auto* c : e.findAllOfType<engine::fps::Creature>())
                       c->object().setActive(false);
                     auto* t = engine::Terrain::activeTerrain();
                     w.terrain = t->terrainData;
                     w.origin = t->position();
                     engine::Object* head = engine::findByPath("Player/Head");
                     const Vec3 eye = head->transform().position();
                     Vec3 fwd = head->transform().forward();
                     fwd.y = 0;
                     fwd = fwd.normalized();
                     const Vec3 side{fwd.z, 0, -fwd.x};
                     const Vec3 a = eye + fwd * 12, b = eye + fwd * 30 - side * 15;
                     stander = content::mission::spawnDino(w, content::mission::Kind::Raptor, a.x,
                                                           a.z, 0, nullptr, "Stander");
                     runner = content::mission::spawnDino(w, content::mission::Kind::Raptor, b.x,
                                                          b.z, 0, nullptr, "Runner");
                     runFrom = runner->transform().position();
                     runTo = runFrom + side * 30;
                   }});
  hooks.push_back({201, [&](engine::Engine&) {
                     for (auto* o : {stander.get(), runner.get()})
                       o->getComponent<engine::fps::Creature>()->setEnabled(false);
                   }});
  for (int f = 202; f <= 262; ++f)  // 8 m/s for a second
    hooks.push_back({f, [&, f](engine::Engine&) {
                       const Vec3 p = runFrom + (runTo - runFrom) * (float(f - 202) / 225.0f);
                       runner->transform().setPosition(w.onGround(p.x, p.z));
                     }});
  int dustOnRun = -1, dustAtStander = -1, bloodAtStander = -1, fallDust = -1;
  auto standerBody = [&] { return stander->transform().position() + Vec3{0, 0.9f, 0}; };
  hooks.push_back(
      {263, [&](engine::Engine&) {
         const Vec3 mid = (runFrom + runner->transform().position()) * 0.5f;
         dustOnRun = near(kDust, mid, 6);
         dustAtStander = near(kDust, standerBody(), 4);
         engine::Object* head = engine::findByPath("Player/Head");
         head->transform().setRotation(
             engine::Quat::lookRotation(standerBody() - head->transform().position()));
         auto* gun =
             engine::findByPath("Player/Head/Gun_Pistol")->getComponent<engine::fps::Weapon>();
         gun->spread = 0;
         gun->fire();
       }});
  hooks.push_back({268, [&](engine::Engine&) {
                     bloodAtStander = near(kBlood, standerBody(), 1.5f);
                     stander->getComponent<engine::fps::CreatureDamage>()->applyDamage(1e6f);
                   }});
  hooks.push_back({268 + scenario::at(1.2), [&](engine::Engine&) {
                     fallDust = near(kDust, stander->transform().position(), 4);
                   }});
  auto r = s.play("", {}, hooks, 6);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(dustOnRun, 0);
  EXPECT_EQ(dustAtStander, 0);
  EXPECT_GT(bloodAtStander, 40);  // the spray, at the hit zone (not on the ground behind)
  EXPECT_GT(fallDust, 60);
}

// The effects the player kept go back to the registry with the template's values when the
// scene goes, so the next scene's emitters get effects that look as the template made them.
TEST(MissionEffects, EffectsGoBackAsTheyCame) {
  scenario::Session s;
  int available = -1;
  bool asMade = false;
  auto r = s.play("@200 invoke Player/Head/Gun_Pistol Fire\n", {},
                  {{260, [&](engine::Engine&) { engine::scenes().load("Menu"); }},
                   {270,
                    [&](engine::Engine&) {
                      CurlParticleSystem* reg = CurlParticleSystem::Existing();
                      available = reg ? reg->available() : -1;
                      asMade = reg != nullptr;
                      auto tmpl = engine::resources().findTemplate("CurlParticle");
                      engine::Object* made = tmpl ? engine::instantiate(tmpl) : nullptr;
                      auto* ref = made ? made->getComponent<CurlParticle>() : nullptr;
                      ASSERT_NE(ref, nullptr);
                      for (auto& slot : reg->_pool->_pool) {
                        CurlParticle* p = slot.get();
                        asMade = asMade && p && p->_sizeGrowth == ref->_sizeGrowth &&
                                 p->_opacity == ref->_opacity && p->_baseScale == ref->_baseScale &&
                                 p->_minLifeTime == ref->_minLifeTime &&
                                 p->_curlParticleProfile == ref->_curlParticleProfile;
                      }
                      engine::destroy(made);
                    }}},
                  6);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(available, 5);
  EXPECT_TRUE(asMade);
}

}  // namespace
