// Frame cost of animated transforms: many objects each with its own Animation, and one
// Animation whose clip drives many children.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"

namespace anim = engine::anim;

namespace {

// Each call adds three curves on one path, running from time 0 to 1. x goes out and back and the
// turn ends at 360 degrees, so both loop without a visible jump, while y drops from 2 to 0.
void bindWalk(anim::AnimationClip& c, const std::string& path) {
  c.setCurve(path, "Transform", "localPosition.x",
             anim::AnimationCurve::smooth({{0, 0}, {0.5f, 1}, {1, 0}}));
  c.setCurve(path, "Transform", "localPosition.y", anim::AnimationCurve::linear(0, 0, 1, 2));
  c.setCurve(path, "Transform", "localEulerAngles.y", anim::AnimationCurve::linear(0, 0, 1, 360));
}

void BM_ObjectsEachWithAnAnimation(benchmark::State& state) {
  engine::Engine e;
  anim::install(e);
  // Both clips are built once, before the timed loop, and every Animation is given the same two.
  auto walk = std::make_shared<anim::AnimationClip>("Walk", anim::WrapMode::Loop);
  bindWalk(*walk, "");
  auto idle = std::make_shared<anim::AnimationClip>("Idle", anim::WrapMode::Loop);
  idle->setCurve("", "Transform", "localPosition.x", anim::AnimationCurve::constant(0, 1, 0));
  for (int i = 0; i < state.range(0); ++i) {
    auto* a = engine::createObject("Creature")->addComponent<anim::Animation>();
    a->addClip(walk);
    a->addClip(idle);
    a->play("Walk");
    // Odd objects only, so 500 of 1000; at 1/60 s a frame, a fade of 1000 s lasts 60,000 frames.
    if (i % 2) a->crossFade("Idle", 1000.0f);  // half of them mix two states all along
  }
  for (auto _ : state) e.frame(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectsEachWithAnAnimation)->Arg(1000);

void BM_OneClipDrivingManyChildren(benchmark::State& state) {
  engine::Engine e;
  anim::install(e);
  engine::Object* root = engine::createObject("Rig");
  auto clip = std::make_shared<anim::AnimationClip>("Wave", anim::WrapMode::Loop);
  for (int i = 0; i < state.range(0); ++i) {
    // The name is also the path of the child's curves, so it must be unique; 1000 children put
    // 3000 curves in the clip.
    std::string name = "Bone" + std::to_string(i);
    engine::createObject(name, root);
    bindWalk(*clip, name);
  }
  auto* a = root->addComponent<anim::Animation>();
  a->addClip(clip);
  a->play("Wave");
  for (auto _ : state) e.frame(1.0f / 60.0f);
  // One item is one child in one frame.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OneClipDrivingManyChildren)->Arg(1000);

}  // namespace
