// How the module steps many animations: on the worker pool or in turn, and less often far away.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/thread_pool.h"

namespace anim = engine::anim;
using anim::AnimationClip;
using anim::AnimationCurve;
using anim::WrapMode;

namespace {

// Records (frame, object, argument) of the events it receives; "Kill" destroys the object named
// by its argument.
struct Log {
  std::vector<std::tuple<int64_t, std::string, int>> events;
};
struct Listener : engine::Behaviour {
  Log* log = nullptr;
  void Step(int id) { log->events.emplace_back(engine::time().frameCount, object().name(), id); }
  void Kill(const std::string& name) {
    log->events.emplace_back(engine::time().frameCount, object().name(), -1);
    engine::destroy(engine::findObject(name));
  }
  const engine::OperationTable* operations() const override {
    static const auto t = engine::OperationTable::of<Listener>(
        {{"Step", &Listener::Step}, {"Kill", &Listener::Kill}});
    return &t;
  }
};

// A clip over the chain Hips/Spine/Head: smooth rotations of every bone, the hips moving.
std::shared_ptr<AnimationClip> chainClip(const std::string& name, WrapMode wrap, float length,
                                         float amount) {
  auto c = std::make_shared<AnimationClip>(name, wrap);
  const char* bones[] = {"Hips", "Hips/Spine", "Hips/Spine/Head"};
  for (int b = 0; b < 3; ++b) {
    std::vector<std::pair<float, float>> x, y, w;
    for (int k = 0; k <= 8; ++k) {
      const float t = length * float(k) / 8, a = amount * float((k * (b + 2)) % 5) / 5;
      x.push_back({t, a});
      y.push_back({t, 0.5f * a - 0.1f});
      w.push_back({t, 1.0f});
    }
    c->setCurve(bones[b], "Transform", "localRotation.x", AnimationCurve::smooth(x));
    c->setCurve(bones[b], "Transform", "localRotation.y", AnimationCurve::smooth(y));
    c->setCurve(bones[b], "Transform", "localRotation.w", AnimationCurve::smooth(w));
  }
  c->setCurve("Hips", "Transform", "localPosition.y",
              AnimationCurve::smooth({{0, 1}, {length / 2, 1 + amount}, {length, 1}}));
  c->length = length;
  return c;
}

engine::Object* creature(const std::string& name, engine::Object* parent, Log& log) {
  engine::Object* root = engine::createObject(name, parent);
  engine::Object* hips = engine::createObject("Hips", root);
  engine::createObject("Head", engine::createObject("Spine", hips));
  root->addComponent<Listener>()->log = &log;
  return root;
}

struct Trace {
  Log log;
  std::vector<float> poses;  // every bone of every creature after every frame
};

// A herd of 160 on different speeds and times, fading between a loop with steps and a bite played
// once; among them an animation inside another's branch, one that also drives a property, and
// an event that destroys another creature.
Trace herd(bool parallel) {
  Trace out;
  engine::Engine e;
  anim::install(e)->parallel = parallel;
  auto walk = chainClip("Walk", WrapMode::Loop, 0.8f, 0.3f);
  walk->addEvent(0.1f, "Step", 1).addEvent(0.5f, "Step", 2);
  auto bite = chainClip("Bite", WrapMode::Once, 0.3f, 0.6f);
  bite->addEvent(0.2f, "Step", 3);
  auto killer = chainClip("Walk", WrapMode::Loop, 0.8f, 0.3f);
  killer->addEvent(0.3f, "Kill", std::string("Dino5"));
  auto blink = std::make_shared<AnimationClip>("Blink", WrapMode::Loop);
  blink->setCurve("Hips/Spine/Head", "Object", "active",
                  AnimationCurve::polyline({{0, 1}, {0.2f, 0}, {0.4f, 1}}, anim::Interp::Constant));
  auto nod = std::make_shared<AnimationClip>("Nod", WrapMode::PingPong);
  nod->setCurve("Spine/Head", "Transform", "localEulerAngles.x",
                AnimationCurve::smooth({{0, 0}, {0.25f, 20}, {0.5f, -10}}));

  engine::Object* group = engine::createObject("Herd");
  std::vector<engine::Ref<engine::Object>> bones;
  std::vector<anim::Animation*> anims;
  for (int i = 0; i < 160; ++i) {  // enough for the pool
    engine::Object* root = creature("Dino" + std::to_string(i), group, out.log);
    auto* a = root->addComponent<anim::Animation>();
    a->addClip(i == 1 ? killer : walk);
    a->addClip(bite);
    if (i == 9) a->addClip(blink);
    a->play("Walk");
    a->state("Walk")->speed = 0.6f + 0.01f * float(i);
    a->state("Walk")->setTime(0.013f * float(i));
    if (i == 9) a->blend("Blink", 1.0f, 0.0f);
    anims.push_back(a);
    for (const char* b : {"Hips", "Hips/Spine", "Hips/Spine/Head"})
      bones.emplace_back(&root->transform().find(b)->object());
  }
  // Every 10th nods its head from an animation inside its own branch, enabled last (so far
  // from its parent in the order): the two are stepped in turn, the nod last.
  for (size_t i = 2; i < anims.size(); i += 10) {
    auto* inner = anims[i]->transform().find("Hips")->object().addComponent<anim::Animation>();
    inner->addClip(nod);
    inner->play("Nod");
  }
  for (int f = 0; f < 60; ++f) {
    if (f == 10 || f == 35)
      for (size_t i = 0; i < anims.size(); i += 2)
        if (engine::Ref<anim::Animation>(anims[i])) anims[i]->crossFade("Bite", 0.1f);
    if (f == 25)
      for (size_t i = 0; i < anims.size(); i += 2)
        if (engine::Ref<anim::Animation>(anims[i])) anims[i]->crossFade("Walk", 0.2f);
    e.frame(f % 3 ? 1.0f / 60 : 1.0f / 24);
    for (const auto& b : bones) {
      engine::Object* o = b.get();
      const engine::Quat q = o ? o->transform().localRotation() : engine::Quat{};
      const engine::Vec3 p = o ? o->transform().localPosition() : engine::Vec3{};
      out.poses.insert(out.poses.end(),
                       {q.x, q.y, q.z, q.w, p.y, o && o->activeSelf() ? 1.f : 0.f});
    }
  }
  return out;
}

TEST(AnimationStepping, AHerdOnTheWorkerPoolPosesAndCallsEventsExactlyAsInTurn) {
  const Trace inTurn = herd(false);
  const Trace pooled = herd(true);
  EXPECT_GT(engine::ThreadPool::main().threads(), 1)
      << "this machine tests the pool with one thread";
  ASSERT_GT(inTurn.log.events.size(), 100u);
  EXPECT_EQ(pooled.log.events, inTurn.log.events);
  // Exactly the same floats: the same code mixes and applies on either thread.
  ASSERT_EQ(pooled.poses.size(), inTurn.poses.size());
  EXPECT_TRUE(pooled.poses == inTurn.poses);
  // The creature destroyed by an event stops being posed and calling events.
  int killed = 0, after = 0;
  int64_t at = -1;
  for (const auto& [frame, name, id] : inTurn.log.events) {
    if (id == -1 && at < 0) at = frame, ++killed;
    if (name == "Dino5" && at >= 0 && frame > at) ++after;
  }
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(after, 0);
}

TEST(AnimationStepping, FarAnimationsPoseLessOftenButKeepExactTimesAndEvents) {
  engine::Engine e;
  auto* sys = anim::install(e);
  float zoom = 1;
  sys->setViewer([&](anim::AnimationSystem::View& v) {
    v.zoom = zoom;
    return true;
  });
  Log log;
  auto walk = chainClip("Walk", WrapMode::Loop, 0.8f, 0.3f);
  walk->addEvent(0.1f, "Step", 1).addEvent(0.5f, "Step", 2);
  auto bite = chainClip("Bite", WrapMode::Once, 0.3f, 0.6f);
  bite->addEvent(0.3f, "Step", 3);
  // The same animation far away with and without reduced posing, and near with it.
  struct Dino {
    engine::Object* root;
    anim::Animation* a;
    engine::Transform* head;
  };
  auto make = [&](const char* name, float x, bool reduce) {
    engine::Object* root = creature(name, nullptr, log);
    root->transform().setPosition({x, 0, 0});
    auto* a = root->addComponent<anim::Animation>();
    a->addClip(walk);
    a->addClip(bite);
    a->reduceWhenFar = reduce;
    a->play("Walk");
    return Dino{root, a, root->transform().find("Hips/Spine/Head")};
  };
  const Dino far = make("Far", 100, true), exact = make("Exact", 100, false),
             near = make("Near", 10, true);
  auto rot = [](const Dino& d) {  // exactly (Quat's == allows a small angle)
    const engine::Quat q = d.head->localRotation();
    return std::array<float, 4>{q.x, q.y, q.z, q.w};
  };
  auto eventsOf = [&](const std::string& name) {
    std::vector<std::pair<int64_t, int>> out;
    for (const auto& [frame, who, id] : log.events)
      if (who == name) out.push_back({frame, id});
    return out;
  };
  // Checks one frame; returns whether the far one was posed in it.
  std::array<float, 4> last = rot(far);
  auto frame = [&] {
    e.frame(1.0f / 60);
    EXPECT_EQ(far.a->state("Walk")->time(), exact.a->state("Walk")->time());
    EXPECT_EQ(far.a->state("Bite")->time(), exact.a->state("Bite")->time());
    EXPECT_EQ(rot(near), rot(exact)) << "near: posed every frame";
    const bool posed = rot(far) == rot(exact);
    EXPECT_TRUE(posed || rot(far) == last) << "either posed now or holding its last pose";
    last = rot(far);
    return posed;
  };
  int posed = 0;
  for (int i = 0; i < 48; ++i) posed += frame();
  EXPECT_EQ(posed, 12) << "beyond the quarter rate distance: every 4th frame";
  zoom = 4;  // zoomed in, 100 m look like 25
  posed = 0;
  for (int i = 0; i < 8; ++i) posed += frame();
  EXPECT_EQ(posed, 8);
  zoom = 1;
  // A clip played once that ends is posed at its end, whichever frame that is.
  for (int delay = 0; delay < 4; ++delay) {
    for (int i = 0; i < delay; ++i) frame();
    for (const Dino* d : {&far, &exact, &near}) d->a->play("Bite");
    while (exact.a->isPlaying()) frame();
    EXPECT_FALSE(far.a->isPlaying());
    EXPECT_EQ(rot(far), rot(exact)) << "delay " << delay;
    for (const Dino* d : {&far, &exact, &near}) d->a->play("Walk");
  }
  EXPECT_EQ(eventsOf("Far"), eventsOf("Exact")) << "each event once, in the same frame";
  EXPECT_GE(eventsOf("Far").size(), 6u);
}

// Out of the view's cone a creature with a bounding radius poses every 4th frame; in it, near
// enough to reach into it, or without a radius, every frame; and one the view turns to is
// posed in that very frame.
TEST(AnimationStepping, AnimationsOutOfTheViewPoseLessOftenAndAtOnceWhenSeen) {
  engine::Engine e;
  auto* sys = anim::install(e);
  engine::Vec3 forward{0, 0, 1};
  sys->setViewer([&](anim::AnimationSystem::View& v) {
    v.forward = forward;
    v.halfAngle = 0.6f;  // about 34°
    return true;
  });
  Log log;
  auto walk = chainClip("Walk", WrapMode::Loop, 0.8f, 0.3f);
  struct Case {
    const char* name;
    engine::Vec3 at;
    float radius;
    bool reduced;  // posed every 4th frame while the view looks along +z
  };
  const Case cases[] = {
      {"Ahead", {0, 0, 20}, 2, false},
      {"Behind", {0, 0, -20}, 2, true},
      {"Aside", {20, 0, 0}, 2, true},
      {"BodyReachesIn", {15, 0, 20}, 5, false},  // centre at 37°, the sphere reaches 12° more
      {"AroundTheEye", {0, 0, -3}, 4, false},
      {"NoRadius", {0, 0, -20}, 0, false},
  };
  struct Dino {
    anim::Animation* a;
    engine::Transform* head;
  };
  auto make = [&](const char* name, engine::Vec3 at, float radius, bool reduce) {
    engine::Object* root = creature(name, nullptr, log);
    root->transform().setPosition(at);
    auto* a = root->addComponent<anim::Animation>();
    a->addClip(walk);
    a->reduceWhenFar = reduce;
    a->boundingRadius = radius;
    a->play("Walk");
    return Dino{a, root->transform().find("Hips/Spine/Head")};
  };
  std::vector<std::pair<Dino, Dino>> dinos;  // each with its twin posed every frame
  for (const Case& c : cases)
    dinos.push_back({make(c.name, c.at, c.radius, true), make(c.name, c.at, c.radius, false)});
  auto posedNow = [](const std::pair<Dino, Dino>& d) {
    return d.first.head->localRotation() == d.second.head->localRotation() &&
           d.first.a->state("Walk")->time() == d.second.a->state("Walk")->time();
  };
  std::vector<int> posed(std::size(cases));
  for (int f = 0; f < 40; ++f) {
    e.frame(1.0f / 60);
    for (size_t i = 0; i < dinos.size(); ++i) posed[i] += posedNow(dinos[i]);
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(posed[i], cases[i].reduced ? 10 : 40) << cases[i].name;
  forward = {0, 0, -1};  // the view turns round: "Behind" is seen at once, "Ahead" no longer
  e.frame(1.0f / 60);
  EXPECT_TRUE(posedNow(dinos[1])) << "posed in the frame it came into the view";
}

}  // namespace
