// The effect's counts, emission, bursts, pool and failures, on the CPU backend (the reference).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "fixture.h"
#include "particles/CurlParticleUtility.h"

using namespace CurlNoiseParticleSystem;
using namespace particles_test;
using engine::Vec3;

namespace {

class CurlParticleTest : public ::testing::Test {
 protected:
  engine::Engine engine;
};

TEST_F(CurlParticleTest, CombinedMeshCopiesDrawsAndGroups) {
  struct Case {
    int vertices, limit, perMesh, draws, groups;
  } cases[] = {
      {4, 10000, 16383, 1, 1250},
      {24, 10000, 2730, 4, 1250},
      {4, 10004, 16383, 1, 1250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.limit << " particles");
    CurlParticle* p = makeEffect(c.limit, c.vertices == 4 ? quad() : meshWithVertices(c.vertices));
    ASSERT_TRUE(p->isInitialized());
    EXPECT_EQ(p->particleNumPerMesh(), c.perMesh);
    EXPECT_EQ(p->meshNum(), c.draws);
    EXPECT_EQ(p->groupCount(), c.groups);
    ASSERT_EQ(int(p->propertyBlocks().size()), c.draws);
    for (int k = 0; k < c.draws; ++k)
      EXPECT_EQ(p->propertyBlocks()[size_t(k)].getFloat("_IdOffset", -1), float(k * c.perMesh));
    const auto& m = *p->combinedMesh();
    EXPECT_EQ(int(m.vertices().size()), c.perMesh * c.vertices);
    EXPECT_LE(m.vertices().size(), 65534u);
    // The last copy carries its number in channel 1; bounds never cull it.
    EXPECT_EQ(m.uv(1).back().x, float(c.perMesh - 1));
    EXPECT_EQ(m.bounds().max().x, 100.0f);
    // The pool holds every particle the kernels run over (the last limit mod 8 are never).
    EXPECT_EQ(p->poolCount(), c.groups * 8);
  }
}

TEST_F(CurlParticleTest, CombinedMeshIsSharedByEffectsOfOneMeshAndCount) {
  auto mesh = quad();
  CurlParticle* a = makeEffect(1000, mesh);
  CurlParticle* b = makeEffect(5000, mesh);
  CurlParticle* c = makeEffect(1000, meshWithVertices(24));
  EXPECT_EQ(a->combinedMesh(), b->combinedMesh());
  EXPECT_NE(a->combinedMesh(), c->combinedMesh());
}

TEST_F(CurlParticleTest, EmitStartsWholeGroupsWhileThePoolHasThem) {
  struct Case {
    int count, started;
    bool active;
  } cases[] = {
      {100, 96, true},     // 100 rounds down to 12 groups
      {5, 0, true},        // below a group: nothing starts, the lifetime still counts
      {0, 0, false},       // nothing at all
      {-800, 0, false},    // a negative count is no huge dispatch
      {5000, 1000, true},  // no more than the pool holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    CurlParticle* p = makeEffect(1000);
    int before = p->poolCount();
    p->Emit(p->DefaultParam(), c.count);
    EXPECT_EQ(before - p->poolCount(), c.started);
    EXPECT_EQ(p->isActive(), c.active);
  }
}

TEST_F(CurlParticleTest, EmitWithSevenFreeStartsNoneAndKeepsTheLifetime) {
  CurlParticle* p = makeEffect(1001);  // 125 groups: 1000 in the pool
  p->Emit(p->DefaultParam(), 993);     // 124 groups
  ASSERT_EQ(p->poolCount(), 8);
  p->Emit(p->DefaultParam(), 8);
  ASSERT_EQ(p->poolCount(), 0);
  float life = p->lifeTime();
  p->_maxLifeTime = 50;
  p->Emit(p->DefaultParam(), 100);
  EXPECT_EQ(p->poolCount(), 0);
  EXPECT_EQ(p->lifeTime(), life);
}

TEST_F(CurlParticleTest, EmittedParticlesStartAroundThePointWithLifetimesInRange) {
  CurlParticle* p = makeEffect(1000);
  p->_randomRange = 0.05f;
  p->Emit({{3, 4, 5}, {1, 0, 0}, 0.25f}, 64);
  int live = 0;
  for (const Particle& q : p->readParticles()) {
    if (!q.active) continue;
    ++live;
    EXPECT_NEAR(q.position.x, 3, 0.1f + 1e-6f);  // the call's jitter plus the particle's
    EXPECT_NEAR(q.position.z, 5, 0.1f + 1e-6f);
    EXPECT_GE(q.liefTime, p->_minLifeTime);
    EXPECT_LE(q.liefTime, p->_maxLifeTime);
    EXPECT_EQ(q.delay, 0.25f);
    EXPECT_EQ(q.color.x, 1);
  }
  EXPECT_EQ(live, 64);
  EXPECT_FLOAT_EQ(p->lifeTime(), 5.25f);
}

TEST_F(CurlParticleTest, BurstAssignsParticlesToEntriesAndAnEmptyOneEndsTheEffect) {
  CurlParticle* p = makeEffect(40);
  p->_randomRange = 0;
  std::vector<ParticleParam> list = {
      {{1, 0, 0}, {1, 1, 1}, 0}, {{2, 0, 0}, {1, 1, 1}, 0}, {{3, 0, 0}, {1, 1, 1}, 0.5f}};
  p->Burst(list, 4);
  auto ps = p->readParticles();
  for (size_t i = 0; i < ps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ps[i].active, i < 12 ? 1 : 0);
    if (i < 12) {
      EXPECT_EQ(ps[i].position.x, float(1 + i / 4));
    }
    EXPECT_EQ(ps[i].id, int(i));
  }
  EXPECT_EQ(ps[8].delay, 0.5f);
  EXPECT_GT(p->lifeTime(), 1.0f);

  int released = 0;
  p->OnStop.add([&](CurlParticle*) { ++released; });
  p->Burst({}, 4);
  EXPECT_TRUE(p->isActive());
  engine.frame(1.0f / 60);
  EXPECT_FALSE(p->isActive());
  EXPECT_EQ(released, 1);

  p->Burst(list, 0);  // no particles per entry: nothing happens
  EXPECT_FALSE(p->isActive());
}

// The pool holds exactly the dead particles: after a burst, after they all die, after an
// emission; its counter never passes the limit. (Without rebuilding the pool a burst leaves
// the pool full while its particles live, and each death appends once more.)
TEST_F(CurlParticleTest, PoolMatchesTheDeadParticlesThroughBurstDeathAndEmit) {
  auto profile = std::make_shared<CurlParticleProfile>();
  profile->Seed = 120331;
  CurlParticle* p = makeEffect(800, quad(), profile);
  p->_minLifeTime = 0.1f;
  p->_maxLifeTime = 0.2f;
  p->Emit(p->DefaultParam(), 200);  // some live before the burst
  std::vector<ParticleParam> list(5, p->DefaultParam());
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    int pool = p->poolCount();
    EXPECT_LE(pool, 800);
    EXPECT_EQ(pool, inactiveCount(p->readParticles(), 800));
  };
  p->Burst(list, 20);
  check("after the burst");
  for (int f = 0; f < 30; ++f) engine.frame(1.0f / 60);
  check("after the effect ran out");
  EXPECT_GT(p->poolCount(), 700);
  p->Emit(p->DefaultParam(), 400);
  check("after the emission");
  p->Stop();
  check("after Stop");
}

TEST_F(CurlParticleTest, BadMeshesAreRefusedAndLimitsClamped) {
  engine::LogCapture log;
  CurlParticle* none = makeEffect(100, meshWithVertices(0));
  CurlParticle* big = makeEffect(100, meshWithVertices(65535));
  EXPECT_FALSE(none->isInitialized());
  EXPECT_FALSE(big->isInitialized());
  none->Emit(none->DefaultParam(), 100);
  none->Burst(std::vector<ParticleParam>(2, none->DefaultParam()), 4);
  EXPECT_FALSE(none->isActive());
  EXPECT_EQ(log.count("the effect does nothing"), 2);  // once each

  CurlParticle* huge = makeEffect(600000);
  EXPECT_TRUE(huge->isInitialized());
  EXPECT_EQ(huge->_particleNumLimit, 524280);
  EXPECT_EQ(log.count("using 524280"), 1);
}

TEST_F(CurlParticleTest, ProfileValuesAreClampedAsSent) {
  auto profile = std::make_shared<CurlParticleProfile>();
  profile->Frequency = 0;
  profile->Octaves = 20;
  profile->Seed = -5;
  CurlParticle* p = makeEffect(64, quad(), profile);
  EXPECT_EQ(p->grid(), Utility::CurlParticleUtility::CreateGrid(0));
  p->Emit(p->DefaultParam(), 8);
  engine.frame(1.0f / 60);
  auto* cs = p->computeShader();
  EXPECT_EQ(std::get<float>(cs->value(engine::gpu::propertyToId("_Frequency"))), 0.1f);
  EXPECT_EQ(std::get<int>(cs->value(engine::gpu::propertyToId("_Octaves"))), 16);
}

TEST(CurlParticleUtility, GridRepeatsItsDrawsAndCanHold256) {
  auto g = Utility::CurlParticleUtility::CreateGrid(120331);
  EXPECT_EQ(g[194], 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(g[size_t(i)], g[size_t(i + 256)]);
  EXPECT_NE(Utility::CurlParticleUtility::CreateGrid(1), g);
}

}  // namespace
