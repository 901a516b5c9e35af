// The GL compute backend (Mesa llvmpipe headless) against the CPU one: the same particles after
// 20 steps, compared as sets (the order of appends under atomics is not fixed), and a live
// effect drawn through the data texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "fixture.h"

using namespace CurlNoiseParticleSystem;
using namespace particles_test;
using engine::Vec3;

namespace {

struct Outcome {
  std::vector<Vec3> live;
  engine::gpu::Backend backend;
};

Outcome play(bool gl) {
  engine::Engine engine;
  if (gl) {
    engine.app().setScreenSize(64, 64);
    engine::render::install(engine);
  } else {
    engine::gpu::install(engine).setDevice(engine::gpu::createCpuDevice(4));
  }
  engine::random().setSeed(11);
  auto profile = std::make_shared<CurlParticleProfile>();
  profile->RisingForce = {0, 0.4f, 0};
  CurlParticle* p = makeEffect(2000, quad(), profile);
  p->_randomRange = 0.3f;
  std::vector<ParticleParam> list;
  for (int i = 0; i < 6; ++i) list.push_back({{float(i) * 0.4f - 1, 0.5f, 0.2f}, {1, 1, 1}, 0});
  p->Burst(list, 100);
  p->Emit({{0, 2, 0}, {1, 0, 0}, 0}, 256);
  for (int f = 0; f < 20; ++f) engine.frame(1.0f / 60);
  Outcome r{{}, engine::gpu::device().backend()};
  for (const Particle& q : p->readParticles())
    if (q.active) r.live.push_back(q.position);
  return r;
}

TEST(GlCompute, GivesTheCpuParticlesAfterTwentySteps) {
  Outcome cpu = play(false);
  Outcome gl = play(true);
  if (gl.backend != engine::gpu::Backend::Gl) GTEST_SKIP() << "no GL ES 3.1 context here";
  ASSERT_EQ(cpu.backend, engine::gpu::Backend::Cpu);
  ASSERT_EQ(cpu.live.size(), 856u);
  ASSERT_EQ(gl.live.size(), cpu.live.size());
  // Each CPU particle has a GL one within 1e-4 (greedy matching of nearest neighbours).
  std::vector<bool> used(gl.live.size());
  float worst = 0;
  for (const Vec3& c : cpu.live) {
    size_t best = 0;
    float bd = 1e30f;
    for (size_t j = 0; j < gl.live.size(); ++j) {
      float d = Vec3::distance(c, gl.live[j]);
      if (!used[j] && d < bd) bd = d, best = j;
    }
    used[best] = true;
    worst = std::max(worst, bd);
  }
  EXPECT_LT(worst, 1e-4f);
}

// A burst of orange particles in front of the camera shows on a dark sky in the sun's light, on
// either backend.
TEST(ParticleDrawing, ALiveEffectIsDrawnFromTheParticleBuffer) {
  for (bool cpuCompute : {false, true}) {
    SCOPED_TRACE(cpuCompute ? "CPU compute" : "GL compute");
    engine::Engine engine;
    engine.app().setScreenSize(320, 180);
    auto& rs = engine::render::install(engine);
    if (!rs.available()) GTEST_SKIP() << "no GL ES context here";
    if (cpuCompute) engine::gpu::install(engine).setDevice(engine::gpu::createCpuDevice(2));
    rs.settings.sky = engine::render::SkyMode::Color;
    rs.settings.skyColor = engine::Color(0.05f, 0.05f, 0.1f);
    engine::Object* cam = engine::createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<engine::render::Camera>();
    cam->transform().setPosition({0, 1, -4});
    // Particles take the scene's light: a sun behind the camera.
    engine::Object* sun = engine::createObject("Sun");
    sun->transform().setEulerAngles({30, 10, 0});
    sun->addComponent<engine::render::Light>();
    auto profile = std::make_shared<CurlParticleProfile>();
    profile->ParticleColor = engine::Color(1, 0.5f, 0.1f);
    profile->RisingForce = {0, 0.3f, 0};
    CurlParticle* p = makeEffect(4000, quad(), profile, [](CurlParticle& e) {
      e._baseScale = 0.08f;  // the records take it at creation
      e._randomRange = 0.4f;
      e._minLifeTime = 2;
      e._maxLifeTime = 3;
    });
    std::vector<ParticleParam> list(8, p->DefaultParam());
    for (int i = 0; i < 8; ++i)
      list[size_t(i)].Position = {float(i % 4) * 0.4f - 0.6f, 0.6f + float(i / 4) * 0.5f, 0};
    p->Burst(list, 400);
    for (int f = 0; f < 30; ++f) engine.frame(1.0f / 60);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(rs.readPixels(px, w, h));
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 120 && px[i + 2] < 100;
    EXPECT_GT(lit, 500);  // orange pixels: the particles are there
    // The shared combined mesh holds 16383 copies: only this effect's 4000 are drawn.
    EXPECT_EQ(rs.stats().triangles, 4000 * 2);
    if (const char* dir = std::getenv("DH_SHOT_DIR")) {
      std::string error;
      std::filesystem::create_directories(dir);
      rs.screenshot(std::string(dir) + (cpuCompute ? "/effect_cpu.png" : "/effect_gl.png"), error);
    }
  }
}

}  // namespace
