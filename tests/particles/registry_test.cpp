// The registry of pooled effects and the emitters that take effects from it.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "fixture.h"
#include "particles/CurlParticleSystem.h"
#include "particles/Emitters.h"

using namespace CurlNoiseParticleSystem;
using namespace CurlNoiseParticleSystem::Emitter;
using engine::Vec3;

namespace {

// Effects of 64 still particles (no flow, no jitter), so emissions stay where they were made.
engine::TemplateRef stillTemplate() {
  // The mesh is a quad and both lifetimes are 0.5 s, so all particles of one emission end
  // together, 30 frames of 1/60 s after they start. The tests that wait for an effect to run out,
  // or need its particles still alive, count on that.
  return std::make_shared<engine::Template>("Still", [](engine::Object& root) {
    auto* e = root.addComponent<CurlParticle>();
    e->_particleNumLimit = 64;
    e->_mesh = particles_test::quad();
    e->_randomRange = 0;
    e->_minLifeTime = e->_maxLifeTime = 0.5f;
    e->_curlParticleProfile = std::make_shared<CurlParticleProfile>();
    e->_curlParticleProfile->CurlNoiseIntencity = 0;
    e->_curlParticleProfile->RisingForce = {};
  });
}

// The object is inactive while its fields are set, so the registry's creation call already sees
// the limit and the template. The default argument is evaluated on each call, which gives each
// registry its own template.
CurlParticleSystem* makeRegistry(int limit = 5, engine::TemplateRef t = stillTemplate()) {
  engine::Object* o = engine::createObject("Registry");
  o->setActive(false);
  auto* r = o->addComponent<CurlParticleSystem>();
  r->_limit = limit;
  r->_curlParticleTemplate = std::move(t);
  o->setActive(true);
  return r;
}

// gtest builds a new fixture for each test, so each one gets its own engine and makes the registry
// it needs.
class RegistryTest : public ::testing::Test {
 protected:
  engine::Engine engine;
};

TEST_F(RegistryTest, GetHandsOutTheLastSlotFirstThenNothing) {
  CurlParticleSystem* r = makeRegistry();
  ASSERT_EQ(r, CurlParticleSystem::Instance());
  // Free slots come off the end of a stack, so a limit of 5 gives 4 first and 0 last.
  for (int slot : {4, 3, 2, 1, 0}) {
    CurlParticle* p = r->Get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Index, slot);
    EXPECT_EQ(p->object().name(), "Still:" + std::to_string(slot));
    EXPECT_TRUE(p->object().activeSelf());
  }
  EXPECT_EQ(r->Get(), nullptr);
}

TEST_F(RegistryTest, ReturningTwiceLeavesOneEntry) {
  CurlParticleSystem* r = makeRegistry();
  CurlParticle* p = r->Get();
  r->Release(p);
  r->Release(p);
  // Get leaves 4 entries and the first Release brings back 5; a repeated push would make 6, and
  // two later callers could then be given the same effect.
  EXPECT_EQ(r->_pool->_freeIndexStack.size(), 5u);
  EXPECT_EQ(r->available(), 5);
}

TEST_F(RegistryTest, AnEffectThatRunsOutComesBackIdleWithoutTheHandler) {
  CurlParticleSystem* r = makeRegistry();
  CurlParticle* p = r->Get();
  engine::Object* elsewhere = engine::createObject("Elsewhere");
  // Moved under another object so that the checks below can tell a real return to the registry's
  // transform from an effect that never left it.
  p->transform().setParent(&elsewhere->transform());
  EXPECT_EQ(p->OnStop.size(), 1u);
  p->Emit(p->DefaultParam(), 16);
  // 40 frames leave a margin over the 30 of a lifetime, and the bound makes an effect that never
  // stops fail the next check instead of hanging.
  for (int f = 0; f < 40 && p->object().activeSelf(); ++f) engine.frame(1.0f / 60);
  EXPECT_FALSE(p->object().activeSelf());
  EXPECT_EQ(p->transform().parent(), &r->transform());
  EXPECT_EQ(p->transform().localPosition(), Vec3{});
  EXPECT_EQ(p->OnStop.size(), 0u);
  EXPECT_EQ(r->available(), 5);
}

TEST_F(RegistryTest, ASecondRegistryWarnsAndGoes) {
  CurlParticleSystem* first = makeRegistry();
  engine::LogCapture log;
  CurlParticleSystem* second = makeRegistry();
  EXPECT_TRUE(
      log.contains("This instance will be deleted. Because this class is singleton "
                   "behaviour. Registry (CurlNoiseParticleSystem.CurlParticleSystem)"));
  // Taken while the second registry still exists: the raw pointer can't be used after the frame
  // that destroys it, but the Ref then reads null.
  engine::Ref<CurlParticleSystem> gone(second);
  engine.frame(1.0f / 60);
  EXPECT_EQ(gone.get(), nullptr);
  EXPECT_EQ(CurlParticleSystem::Instance(), first);
}

TEST_F(RegistryTest, AnOnDemandRegistryUsesTheDefaultTemplateOrSaysItHasNone) {
  {
    engine::LogCapture log;
    CurlParticleSystem* r = CurlParticleSystem::Instance();
    EXPECT_EQ(r->object().name(), "CurlNoiseParticleSystem.CurlParticleSystem");
    EXPECT_EQ(r->Get(), nullptr);
    EXPECT_TRUE(log.contains("no \"CurlParticle\" resource"));
    // Destruction takes effect in the next frame. Without both lines Instance() would find this
    // registry again, not make one that can use the template registered below.
    engine::destroy(&r->object());
    engine.frame(1.0f / 60);
  }
  registerDefaultTemplate(engine.resources());
  CurlParticleSystem* r = CurlParticleSystem::Instance();
  CurlParticle* p = r->Get();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isInitialized());
  EXPECT_EQ(r->available(), 4);
}

// A DistanceEmitter at x = 1, then x = 3 (a jump) and steps of 0.09: the starting points of the
// particles it emits (8 a point, the effect's particles do not move).
TEST_F(RegistryTest, TheTrailFillsOneThresholdFromThePreviousPosition) {
  makeRegistry();
  engine::Object* o = engine::createObject("Trail");
  o->transform().setPosition({1, 0, 0});
  auto* d = o->addComponent<DistanceEmitter>();
  d->_particleCount = 8;
  d->Play();
  // The distinct x values of live particles, in ascending order. Particles emitted at one point
  // stay exactly there, so comparing floats for equality is enough to merge them.
  auto points = [&] {
    std::vector<float> xs;
    for (const Particle& q : d->_particle.get()->readParticles())
      if (q.active && std::find(xs.begin(), xs.end(), q.position.x) == xs.end())
        xs.push_back(q.position.x);
    std::sort(xs.begin(), xs.end());
    return xs;
  };
  engine.frame(1.0f / 60);  // starts, records x = 1
  ASSERT_NE(d->_particle.get(), nullptr);
  EXPECT_FALSE(d->_particle.get()->AutoRelease());
  EXPECT_TRUE(points().empty());
  o->transform().setPosition({3, 0, 0});
  engine.frame(1.0f / 60);
  // The jump is 2 long, yet the points cover just 1 to 1.1: the fill stops one threshold after the
  // old position and does not reach for the new one.
  auto jump = points();
  ASSERT_EQ(jump.size(), 3u);
  EXPECT_FLOAT_EQ(jump[0], 1);
  EXPECT_FLOAT_EQ(jump[1], 1.05f);
  EXPECT_FLOAT_EQ(jump[2], 1.1f);
  o->transform().setPosition({3.09f, 0, 0});
  engine.frame(1.0f / 60);
  EXPECT_EQ(points().size(), 3u);  // below the threshold: nothing, the place is kept
  // Measured from the kept x = 3, 3.18 is 0.18 away and passes the threshold, though each move was
  // only 0.09. The new points are 3, 3.05 and 3.1; the three older ones are still alive, and 6
  // points of 8 particles fit the limit of 64.
  o->transform().setPosition({3.18f, 0, 0});
  engine.frame(1.0f / 60);
  auto step = points();
  ASSERT_EQ(step.size(), 6u);
  EXPECT_FLOAT_EQ(step[3], 3);
  EXPECT_FLOAT_EQ(step[5], 3.1f);
}

TEST_F(RegistryTest, EmittersKeepTheirEffectsAndAReloadGivesThemBack) {
  engine.scenes().registerScene("Emitters", [] {
    for (int i = 0; i < 3; ++i) {
      engine::Object* o = engine::createObject("Emitter");
      if (i == 0) o->addComponent<CurlParticleEmitter>();
      if (i == 1) o->addComponent<DistanceEmitter>();
      if (i == 2) o->addComponent<ShapeEmitter>();
    }
  });
  engine.scenes().registerScene("Empty", [] {});
  CurlParticleSystem* r = makeRegistry();
  // The registry has to outlive the scene loads, or the counts would be those of a new one.
  engine::dontDestroyOnLoad(&r->object());
  // Repeated because a single round could hide a leak: with 3 of 5 slots lost in the first, the
  // second could not serve its emitters.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(engine.loadSceneNow("Emitters"));
    engine.frame(1.0f / 60);
    EXPECT_EQ(r->available(), 2);  // three reserved, two left for bursts
    CurlParticle* a = r->Get();
    CurlParticle* b = r->Get();
    EXPECT_TRUE(a && b);
    EXPECT_EQ(r->Get(), nullptr);
    r->Release(a);
    r->Release(b);
    ASSERT_TRUE(engine.loadSceneNow("Empty"));
    engine.frame(1.0f / 60);
    EXPECT_EQ(r->available(), 5);  // the emitters went and gave their effects back
  }
}

TEST_F(RegistryTest, AShapeEmitterWithoutAMeshReturnsItsBurstAndSaysSoOnce) {
  CurlParticleSystem* r = makeRegistry();
  engine::Object* o = engine::createObject("Shape");
  auto* s = o->addComponent<ShapeEmitter>();
  engine.frame(1.0f / 60);
  engine::LogCapture log;
  s->Emit();
  s->Emit();
  EXPECT_EQ(log.count("no mesh to burst from"), 1);
  // The emitter itself holds one slot, so 4 means that both failed bursts gave theirs back.
  EXPECT_EQ(r->available(), 4);

  engine::Object* m = engine::createObject("Mesh");
  auto* mr = m->addComponent<engine::render::MeshRenderer>();
  mr->mesh = particles_test::meshWithVertices(24);
  m->transform().setPosition({10, 0, 0});
  s->_filter = mr;
  s->Emit();
  EXPECT_EQ(r->available(), 3);
  // The emitter reserved slot 4 in its first frame, so the burst got the next one down, 3.
  CurlParticle* burst = r->_pool->_pool[3].get();
  ASSERT_TRUE(burst);
  // Read before another frame runs, so the particles are as the burst wrote them.
  auto ps = burst->readParticles();
  int live = 0;
  for (size_t i = 0; i < ps.size(); ++i) live += ps[i].active;
  EXPECT_EQ(live, 24);  // one particle a vertex
  // Vertex 0 of the mesh is at its origin, so the renderer's transform alone puts it at x = 10.
  EXPECT_NEAR(ps[0].position.x, 10, 1e-4);
  EXPECT_EQ(ps[0].delay, 0.5f);
}

}  // namespace
