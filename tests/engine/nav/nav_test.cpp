#include "engine/nav/nav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/subsystem.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine {
namespace {

// A 64 x 64 terrain at (-5, 2, -5) rising by 0.15 per unit along x (about 8.5 degrees).
class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    physics::install(engine);
    nav = &nav::install(engine);
    data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(65);
    data->setSize({64, 30, 64});
    data->setHeights([](float x, float) { return 0.15f * x; });
    terrainObject = createObject("Terrain");
    terrainObject->transform().setPosition({-5, 2, -5});
    terrain = terrainObject->addComponent<Terrain>();
    terrain->terrainData = data;
    terrainObject->addComponent<TerrainCollider>();
  }
  float ground(float x, float z) const { return 2 + terrain->sampleHeight({x, 0, z}); }
  NavAgent* agent(Vec3 at) {
    Object* o = createObject("Walker");
    o->transform().setPosition(at);
    return o->addComponent<NavAgent>();
  }
  // Runs frames until the agent stops having a path (or the limit).
  int walk(NavAgent* a, int limit) {
    int f = 0;
    for (; f < limit; ++f) {
      engine.frame(0.02f);
      const Vec3 p = a->transform().position();
      EXPECT_NEAR(p.y, ground(p.x, p.z) + a->baseOffset, 1e-3f) << "frame " << f;
      EXPECT_LE(a->velocity().length(), a->speed() * 1.05f + 1e-3f);
      if (!a->hasPath() && f > 0) break;
    }
    return f;
  }
  Engine engine;
  nav::NavSystem* nav = nullptr;
  std::shared_ptr<TerrainData> data;
  Object* terrainObject = nullptr;
  Terrain* terrain = nullptr;
};

TEST_F(Navigation, AgentWalksUpASlopeToItsDestination) {
  NavAgent* a = agent({2, 10, 3});
  a->setSpeed(6);
  a->setAcceleration(20);
  a->baseOffset = 0.5f;
  engine.frame(0.02f);  // builds the mesh and places the agent
  ASSERT_TRUE(nav->ready());
  EXPECT_GT(nav->polygonCount(), 0);
  EXPECT_TRUE(a->isOnNavMesh());
  const Vec3 target{45, ground(45, 40), 40};
  ASSERT_TRUE(a->setDestination(target));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathComplete);
  EXPECT_TRUE(a->hasPath());
  EXPECT_GT(a->remainingDistance(), 50);
  // A rebuild half-way (content changed the scene) does not lose the destination.
  int frames = walk(a, 200);
  nav->rebuild();
  EXPECT_TRUE(a->hasPath());
  frames += walk(a, 2000);
  EXPECT_LT(frames, 2000);
  const Vec3 p = a->transform().position();
  EXPECT_NEAR(p.x, target.x, 0.3f);
  EXPECT_NEAR(p.z, target.z, 0.3f);
  EXPECT_NEAR(p.y, ground(p.x, p.z) + 0.5f, 1e-3f);
  // Straight-line distance 57.3 at 6 units/s: a little under 10 s, no faster than allowed.
  EXPECT_GT(frames * 0.02f, 57.3f / 6);
  EXPECT_LT(frames * 0.02f, 14.0f);
  EXPECT_EQ(a->velocity(), Vec3::zero());
  // It faces the way it walked (towards +x and +z).
  const Vec3 fwd = a->transform().forward();
  EXPECT_GT(fwd.x, 0.3f);
  EXPECT_GT(fwd.z, 0.3f);
}

TEST_F(Navigation, StoppingDistanceAndTeleport) {
  NavAgent* a = agent({5, 0, 5});
  a->setStoppingDistance(4);
  engine.frame(0.02f);
  ASSERT_TRUE(a->setDestination({30, ground(30, 5), 5}));
  walk(a, 3000);
  const Vec3 p = a->transform().position();
  EXPECT_NEAR(Vec2::distance({p.x, p.z}, {30, 5}), 4, 0.5f);
  // Moving the object teleports the agent; it walks on from there.
  a->transform().setPosition({40, 0, 40});
  ASSERT_TRUE(a->setDestination({40, ground(40, 30), 30}));
  walk(a, 3000);
  EXPECT_NEAR(a->transform().position().z, 34, 0.5f);
  EXPECT_NEAR(a->transform().position().x, 40, 0.5f);
}

TEST_F(Navigation, InvalidAndPartialPaths) {
  // A tall box on the slope: its top is walkable but cannot be reached.
  Object* tower = createObject("Tower");
  tower->transform().setPosition({40, 12, 20});
  tower->addComponent<BoxCollider>()->setSize({10, 12, 10});
  NavAgent* a = agent({5, 0, 5});
  NavAgent* lost = agent({-50, 0, -50});  // off the mesh
  engine.frame(0.02f);
  ASSERT_TRUE(nav->ready());
  Vec3 onTop;
  ASSERT_TRUE(nav->samplePosition({40, 18.2f, 20}, 1.0f, onTop));
  EXPECT_NEAR(onTop.y, 18, 0.5f);

  LogCapture log;
  EXPECT_FALSE(a->setDestination({300, 0, 300}));  // far off the mesh
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathInvalid);
  EXPECT_FALSE(a->hasPath());
  ASSERT_TRUE(a->setDestination({40, 18, 20}));  // on the unreachable top
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathPartial);
  ASSERT_TRUE(a->setDestination({20, ground(20, 40), 40}));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathComplete);

  EXPECT_FALSE(lost->isOnNavMesh());
  EXPECT_FALSE(lost->setDestination({10, ground(10, 10), 10}));
  EXPECT_EQ(lost->pathStatus(), NavPathStatus::PathInvalid);
  EXPECT_TRUE(log.contains("is not on the nav mesh"));
  for (int i = 0; i < 10; ++i) engine.frame(0.02f);
  EXPECT_EQ(lost->transform().position(), Vec3(-50, 0, -50));
}

TEST_F(Navigation, LargeBuildsRunInTheBackgroundWhileAgentsWait) {
  nav->settings().asyncTriangles = 0;
  NavAgent* a = agent({5, 0, 5});
  EXPECT_TRUE(a->setDestination({20, ground(20, 5), 5}));  // kept until the mesh is there
  EXPECT_TRUE(a->pathPending());
  engine.frame(0.02f);
  nav->waitUntilReady();
  ASSERT_TRUE(nav->ready());
  EXPECT_GT(nav->lastBuildSeconds(), 0.0);
  walk(a, 3000);
  EXPECT_NEAR(a->transform().position().x, 20, 0.3f);
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathComplete);
}

TEST_F(Navigation, LeavingTheSceneDropsARunningBuild) {
  nav->settings().asyncTriangles = 0;
  agent({5, 0, 5});
  engine.frame(0.02f);
  EXPECT_TRUE(nav->building() || nav->ready());
  engine.scenes().registerScene("Empty", [] {});
  ASSERT_TRUE(engine.loadSceneNow("Empty"));
  EXPECT_FALSE(nav->building());
  EXPECT_FALSE(nav->ready());
  EXPECT_EQ(nav->agentCount(), 0);
  engine.frame(0.02f);  // an empty scene: nothing to build, nothing breaks
  EXPECT_FALSE(nav->ready());
}

// Headless runs: however small, a scene's mesh starts building as the scene loads and is taken
// in the second step, never sooner (however fast the build), so runs repeat; an agent walks from
// then on.
TEST_F(Navigation, InTheForegroundASceneTakesItsMeshAtItsSecondStep) {
  nav->settings().asyncTriangles = 0;
  nav->settings().foreground = true;
  engine.scenes().registerScene("Hill", [] {
    auto d = std::make_shared<TerrainData>();
    d->setHeightmapResolution(65);
    d->setSize({64, 30, 64});
    d->setHeights([](float x, float) { return 0.15f * x; });
    Object* t = createObject("Terrain");
    t->addComponent<Terrain>()->terrainData = d;
    t->addComponent<TerrainCollider>();
    createObject("Walker")->transform().setPosition({5, 0, 5});
  });
  ASSERT_TRUE(engine.loadSceneNow("Hill"));
  EXPECT_TRUE(nav->building());
  auto* a = findObject("Walker")->addComponent<NavAgent>();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a build long done
  engine.frame(0.02f);
  EXPECT_FALSE(nav->ready()) << "the first step does not take the mesh";
  EXPECT_FALSE(a->isOnNavMesh());
  engine.frame(0.02f);
  EXPECT_FALSE(nav->building());
  ASSERT_TRUE(nav->ready());
  engine.frame(0.02f);
  EXPECT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(a->setDestination({20, 0, 5}));
  engine.frame(0.02f);  // the crowd takes it
  engine.frame(0.02f);  // and its step is written
  EXPECT_GT(a->transform().position().x, 5.0f);
  // A rebuild asked for during play is not left to a thread either.
  nav->rebuild();
  EXPECT_FALSE(nav->building());
  EXPECT_TRUE(nav->ready());
}

// Between two frames the crowd's step runs on its worker. What the game does meanwhile is
// answered at once, reaches the crowd as the step ends, and wins over the step: a new way, a
// teleport, a destroyed object and a disabled agent.
TEST_F(Navigation, WhatTheGameDoesWhileAStepRunsIsAnsweredAtOnceAndWinsOverTheStep) {
  std::vector<NavAgent*> walkers;
  for (float z : {5.0f, 15.0f, 25.0f, 35.0f}) walkers.push_back(agent({5, 0, z}));
  NavAgent *a = walkers[0], *b = walkers[1], *c = walkers[2], *d = walkers[3];
  engine.frame(0.02f);
  for (NavAgent* w : walkers) {
    const Vec3 p = w->transform().position();
    ASSERT_TRUE(w->setDestination({30, ground(30, p.z), p.z}));
  }
  for (int f = 0; f < 30; ++f) engine.frame(0.02f);
  const Vec3 aWas = a->transform().position(), dWas = d->transform().position();
  ASSERT_GT(aWas.x, 6);
  ASSERT_TRUE(a->setDestination({5, ground(5, 50), 50}));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathComplete);
  EXPECT_TRUE(a->hasPath());
  EXPECT_NEAR(a->remainingDistance(), Vec2::distance({aWas.x, aWas.z}, {5, 50}), 0.1f);
  b->transform().setPosition({40, 0, 45});
  const Ref<NavAgent> cRef = c;
  destroy(&c->object());
  d->setEnabled(false);

  engine.frame(0.02f);
  // The step that ran meanwhile still had a's old way; b stands where it was put.
  EXPECT_GT(a->transform().position().x, aWas.x);
  const Vec3 bAt = b->transform().position();
  EXPECT_NEAR(bAt.x, 40, 1e-3f);
  EXPECT_NEAR(bAt.z, 45, 1e-3f);
  EXPECT_NEAR(bAt.y, ground(40, 45), 1e-3f);
  EXPECT_EQ(d->transform().position(), dWas);
  engine.frame(0.02f);
  EXPECT_FALSE(cRef);
  EXPECT_EQ(nav->agentCount(), 2);  // c went at the end of the frame, d is off

  int f = 0;
  for (; f < 3000 && (a->hasPath() || b->hasPath()); ++f) engine.frame(0.02f);
  EXPECT_LT(f, 3000);
  EXPECT_NEAR(a->transform().position().x, 5, 0.3f);
  EXPECT_NEAR(a->transform().position().z, 50, 0.3f);
  // b walked on to its destination from where it was put.
  EXPECT_NEAR(b->transform().position().x, 30, 0.3f);
  EXPECT_NEAR(b->transform().position().z, 15, 0.3f);
  EXPECT_EQ(d->transform().position(), dWas);
}

TEST_F(Navigation, TerrainChangesRebuildAndBadInputIsRefused) {
  NavAgent* a = agent({5, 0, 5});
  engine.frame(0.02f);
  const int before = nav->polygonCount();
  // Content reshapes the terrain: a steep wall rises across the middle.
  data->setHeights([](float x, float) { return x > 30 && x < 34 ? 25.0f : 0.15f * x; });
  engine.frame(0.02f);
  EXPECT_NE(nav->polygonCount(), before);
  EXPECT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(a->setDestination({50, ground(50, 30), 30}));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::PathPartial);

  LogCapture log;
  a->setSpeed(-1);
  a->setAcceleration(NAN);
  a->setStoppingDistance(-2);
  EXPECT_FALSE(a->setDestination({INFINITY, 0, 0}));
  EXPECT_FLOAT_EQ(a->speed(), 3.5f);
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 4);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Runs in the animation, while the crowd's step started by the previous frame runs.
class MidStep : public Subsystem {
 public:
  const char* name() const override { return "mid step"; }
  int order() const override { return 0; }
  void onAnimate(float) override {
    if (call) call();
  }
  std::function<void()> call;
};

// A crowd of walkers on a flat field; halfway, a call in the animation step sends the first
// one elsewhere. Returns where each ends.
std::vector<Vec3> crowdWalk(bool onWorker) {
  Engine engine;
  physics::install(engine);
  nav::NavSystem& nav = nav::install(engine);
  nav.settings().crowdOnWorker = onWorker;
  auto* mid = engine.addSubsystem(std::make_unique<MidStep>());
  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(65);
  data->setSize({64, 10, 64});
  Object* t = createObject("Terrain");
  t->addComponent<Terrain>()->terrainData = data;
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 24; ++i) {
    Object* o = createObject("Walker");
    o->transform().setPosition({8.0f + float(i % 6) * 1.2f, 0, 8.0f + float(i / 6) * 1.2f});
    agents.push_back(o->addComponent<NavAgent>());
    agents.back()->setSpeed(8);
    agents.back()->setAcceleration(20);
  }
  engine.frame(0.02f);
  for (NavAgent* a : agents) EXPECT_TRUE(a->setDestination({50, 0, 40}));
  int frame = 0;
  mid->call = [&] {
    if (++frame != 60) return;
    EXPECT_TRUE(agents[0]->isOnNavMesh());
    EXPECT_TRUE(agents[0]->setDestination({10, 0, 50}));
    EXPECT_EQ(agents[0]->pathStatus(), NavPathStatus::PathComplete);
  };
  for (int i = 0; i < 400; ++i) engine.frame(0.02f);
  std::vector<Vec3> at;
  for (NavAgent* a : agents) at.push_back(a->transform().position());
  return at;
}

// The crowd steps beside the frame: the same walk, to the bit, as on the calling thread, and
// what is asked of it meanwhile is taken as its step ends.
TEST(NavigationCrowd, StepsBesideTheFrameAsOnTheCallingThread) {
  const std::vector<Vec3> here = crowdWalk(false), beside = crowdWalk(true);
  ASSERT_EQ(here.size(), beside.size());
  for (size_t i = 0; i < here.size(); ++i) {
    EXPECT_EQ(here[i].x, beside[i].x) << i;
    EXPECT_EQ(here[i].z, beside[i].z) << i;
  }
  EXPECT_NEAR(beside[0].x, 10, 0.5f);
  EXPECT_NEAR(beside[0].z, 50, 0.5f);
  EXPECT_GT(beside[1].x, 40);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A herd pressing on one point (its quarry) stands round it, not inside itself.
TEST(NavigationCrowd, AHerdAroundOnePointDoesNotStandInsideItself) {
  Engine engine;
  physics::install(engine);
  nav::install(engine);
  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(129);
  data->setSize({128, 10, 128});
  Object* t = createObject("Terrain");
  t->addComponent<Terrain>()->terrainData = data;
  std::vector<NavAgent*> herd;
  for (int i = 0; i < 200; ++i) {
    const float a = float(i) * 2.4f, r = 25.0f + float(i % 8) * 4.0f;
    Object* o = createObject("Dino");
    o->transform().setPosition({64 + std::cos(a) * r, 0, 64 + std::sin(a) * r});
    herd.push_back(o->addComponent<NavAgent>());
    herd.back()->setSpeed(6);
    herd.back()->setAcceleration(20);
  }
  engine.frame(0.02f);
  // Each one keeps asking for the point, as a hunter does while its quarry stands still.
  for (int f = 0; f < 750; ++f) {
    if (f % 25 == 0)
      for (NavAgent* a : herd) a->setDestination({64, 0, 64});
    engine.frame(0.02f);
  }
  int inside = 0;
  float nearest = 1e9f;
  for (size_t i = 0; i < herd.size(); ++i) {
    const Vec3 p = herd[i]->transform().position();
    nearest = std::min(nearest, Vec2::distance({p.x, p.z}, {64, 64}));
    for (size_t j = i + 1; j < herd.size(); ++j) {
      const Vec3 q = herd[j]->transform().position();
      inside += Vec2::distance({p.x, p.z}, {q.x, q.z}) < 0.5f;  // radii 0.5 + 0.5
    }
  }
  EXPECT_EQ(inside, 0);
  EXPECT_LT(nearest, 1.0f) << "the herd reached the point";
}

}  // namespace
}  // namespace engine
