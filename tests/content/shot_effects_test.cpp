// The gameplay scene's shot effects: a shot makes gun smoke (seen in the particle registry).
#include <gtest/gtest.h>

#include "particles/CurlParticleSystem.h"
#include "scenario.h"

namespace {

using CurlNoiseParticleSystem::CurlParticle;
using CurlNoiseParticleSystem::CurlParticleSystem;

// Live particles of the registry's effects that are running.
int liveParticles() {
  CurlParticleSystem* r = CurlParticleSystem::Existing();
  if (!r || !r->_pool) return -1;
  int n = 0;
  for (auto& slot : r->_pool->_pool)
    if (CurlParticle* p = slot.get(); p && p->isActive())
      for (const auto& q : p->readParticles()) n += q.active;
  return n;
}

TEST(ShotEffects, AShotInMainMakesSmoke) {
  scenario::Session s;
  int before = -2, after = -2;
  auto r = s.play("@210 invoke Player/Head/Gun_Pistol Fire\n", {},
                  {{200, [&](engine::Engine&) { before = liveParticles(); }},
                   {230, [&](engine::Engine&) { after = liveParticles(); }}},
                  5);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(before, 0);  // two effects kept for the player, nothing running yet
  EXPECT_EQ(after, 32);  // one shot's smoke
}

}  // namespace
