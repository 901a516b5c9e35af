// "CurlNoiseDemo": the particle effects on their own, at dusk on a dark ground. A puff emitter
// (E or "Normal Emit"), a trail emitter circling the middle (T or the trail button), a burst
// from a sphere's vertices ("Shape Emit") and a meteor pushed across the view with a trail.
#include "content/scene_table.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "particles/CurlParticleSystem.h"
#include "particles/Demos.h"

namespace content {
namespace {

using namespace CurlNoiseParticleSystem;
using engine::Color;
using engine::Object;
using engine::Vec3;
namespace render = engine::render;

std::shared_ptr<render::Material> lit(Color c) {
  return std::make_shared<render::Material>("Standard", c);
}

void buildCurlNoiseDemo() {
  auto& rs = render::settings();
  rs.sky = render::SkyMode::Gradient;
  rs.skyTop = Color::rgb8(20, 28, 60);
  rs.skyColor = Color::rgb8(70, 60, 90);
  rs.skyBottom = Color::rgb8(30, 30, 35);
  rs.ambientLight = Color(0.3f, 0.3f, 0.38f);

  Object* cam = engine::createObject("Main Camera");
  cam->setTag("MainCamera");
  cam->addComponent<render::Camera>();
  cam->transform().setPosition({0, 2.2f, -6.5f});
  cam->transform().setEulerAngles({12, 0, 0});
  Object* sun = engine::createObject("Light");
  sun->transform().setEulerAngles({40, -30, 0});
  sun->addComponent<render::Light>()->intensity = 0.6f;
  Object* ground = engine::createObject("Ground");
  auto* gr = ground->addComponent<render::MeshRenderer>();
  gr->mesh = render::Mesh::plane(300, 8);
  gr->setMaterial(lit(Color::rgb8(40, 44, 40)));

  // The registry, kept across scenes; its effects come from the "CurlParticle" template.
  CurlParticleSystem::Instance();

  Object* puff = engine::createObject("Puff");
  puff->transform().setPosition({-1.8f, 0.6f, 0});
  auto* pe = puff->addComponent<Emitter::CurlParticleEmitter>();
  pe->_particleColor = Color(1.0f, 0.62f, 0.25f);
  puff->addComponent<Demo::CurlParticleEmitterDemo>();

  Object* trail = engine::createObject("Trail");
  trail->transform().setPosition({0, 1.0f, 0.5f});
  auto* de = trail->addComponent<Emitter::DistanceEmitter>();
  de->_particleColor = Color(0.45f, 0.8f, 1.0f);
  de->_particleCount = 24;
  auto* rot = trail->addComponent<Demo::Rotater>();
  rot->_raduis = 1.2f;
  rot->_speed = 0.04f;
  trail->addComponent<Demo::DistanceEmitterDemo>();

  Object* shape = engine::createObject("Shape");
  shape->transform().setPosition({1.9f, 0.8f, 0});
  auto* mr = shape->addComponent<render::MeshRenderer>();
  mr->mesh = render::Mesh::sphere(0.45f, 10);
  mr->setMaterial(lit(Color::rgb8(120, 110, 150)));
  auto* se = shape->addComponent<Emitter::ShapeEmitter>();
  se->_filter = mr;
  se->_countPerParticle = 8;
  shape->addComponent<Demo::ShapeEmitterDemo>();

  Object* meteor = engine::createObject("Meteor");
  meteor->transform().setPosition({-3.5f, 2.8f, 2});
  auto* body = meteor->addComponent<engine::Rigidbody>();
  body->setUseGravity(false);
  auto* me = meteor->addComponent<Emitter::DistanceEmitter>();
  me->_particleColor = Color(1.0f, 0.85f, 0.5f);
  me->_particleCount = 16;
  me->Play();
  auto* push = meteor->addComponent<FairyMeteorAddForceDemo>();
  push->direction = {1, -0.1f, 0};
  push->strength = 60;
}

}  // namespace

void registerCurlNoiseDemoScene(SceneBuilders& builders) {
  builders["CurlNoiseDemo"] = buildCurlNoiseDemo;
}

}  // namespace content
