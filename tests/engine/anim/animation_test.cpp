/*
 * Steps a real engine by frames of fixed length and checks what playing clips do to transforms,
 * registered properties and event receivers. The fixture sets up the engine, the animation system
 * and a small object tree; a test builds clips, hands them to an Animation or Animator, plays one
 * and advances frames. The first frame after a play shows clip time 0 and later frames add their
 * step, so n frames reach (n - 1) * kStep. Expected numbers throughout rest on that count, so an
 * extra frame before or after a play shifts them.
 */
#include "engine/anim/animation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace anim = engine::anim;
using anim::AnimationClip;
using anim::AnimationCurve;
using anim::WrapMode;

namespace {

// 1/8 s is exact in binary, so the times below are exact.
constexpr float kStep = 0.125f;

// Records the animation events it receives: (argument, frame).
struct Recorder : engine::Behaviour {
  // Kept in the order of the calls, which the event tests compare as well as the contents.
  std::vector<std::pair<int, int64_t>> hits;
  void Hit(int id) { hits.push_back({id, engine::time().frameCount}); }
  void Off() { object().setActive(false); }
  int count(int id) const {
    int n = 0;
    for (auto& h : hits) n += h.first == id;
    return n;
  }
  // The names in this table are the ones clips give to addEvent. The table is static, so it is
  // built once and the returned pointer stays valid for all recorders.
  const engine::OperationTable* operations() const override {
    static const auto t =
        engine::OperationTable::of<Recorder>({{"Hit", &Recorder::Hit}, {"Off", &Recorder::Off}});
    return &t;
  }
};

// A behaviour with a value other modules would animate (as ui does for an image's alpha).
struct Fader : engine::Behaviour {
  // Starts outside the 0 to 1 range of the fade curve, so a value nobody has written can be told
  // from an animated one.
  float alpha = -1;
};

// Members are initialised in the order declared: the engine has to come first, then the system
// installed in it, then the objects. Reordering them would run the later initialisers without an
// engine.
struct AnimTest : ::testing::Test {
  engine::Engine e;
  anim::AnimationSystem* sys = anim::install(e);
  engine::Object* root = engine::createObject("Rex");
  engine::Object* arm = engine::createObject("Arm", root);
  Recorder* rec = root->addComponent<Recorder>();

  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame(kStep);
  }
  static std::shared_ptr<AnimationClip> clip(std::string name, WrapMode wrap = WrapMode::Once) {
    return std::make_shared<AnimationClip>(std::move(name), wrap);
  }
  // Adds a further component to root on each call, so a test that calls it in a loop destroys the
  // previous one first.
  anim::Animation* animation(std::vector<anim::AnimationClipRef> clips) {
    auto* a = root->addComponent<anim::Animation>();
    for (auto& c : clips) a->addClip(c);
    return a;
  }
  float x(engine::Object* o) const { return o->transform().localPosition().x; }
};

TEST_F(AnimTest, ClipDrivesTransformsOfTheRootAndChildren) {
  auto c = clip("Swing");
  c->setCurve("", "Transform", "localPosition.x", AnimationCurve::linear(0, 0, 1, 10));
  c->setCurve("Arm", "Transform", "localEulerAngles.y", AnimationCurve::linear(0, 0, 1, 90));
  c->setCurve("Arm", "Transform", "localScale.z", AnimationCurve::constant(0, 1, 3));
  // The clip has a curve for x alone; y gets a value of its own here to show that posing x does
  // not reset it.
  root->transform().setLocalPosition({0, 7, 0});
  auto* a = animation({c});
  ASSERT_TRUE(a->play("Swing"));
  // The first frame shows the start; each later frame moves on by the frame's step.
  const float expectX[] = {0, 1.25f, 2.5f, 3.75f, 5, 6.25f, 7.5f, 8.75f, 10};
  for (float want : expectX) {
    frames(1);
    EXPECT_NEAR(x(root), want, 1e-4f);
    // Both curves are linear over the same second, so the angle is 90 / 10 = 9 times the position:
    // 1.25 goes with 11.25 degrees.
    EXPECT_NEAR(arm->transform().localEulerAngles().y, want * 9, 1e-2f);
  }
  EXPECT_EQ(root->transform().localPosition().y, 7.0f) << "unbound components are left alone";
  EXPECT_EQ(arm->transform().localScale(), (engine::Vec3{1, 1, 3}));
  // The ninth frame reaches t = 1, and the clip has already stopped within that same frame.
  EXPECT_FALSE(a->isPlaying()) << "a clip played once stops at its end";
  frames(3);
  EXPECT_NEAR(x(root), 10.0f, 1e-4f) << "its last frame stays applied";
}

TEST_F(AnimTest, CrossFadeWeightsOverTime) {
  auto idle = clip("Idle", WrapMode::Loop);
  idle->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 0));
  auto move = clip("Move", WrapMode::Loop);
  move->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 8));
  auto* a = animation({idle, move});
  a->play("Idle");
  // Lets Idle settle at full weight, so the fade starts from 1 and 0.
  frames(3);
  // A fade of 0.5 s takes four steps of 0.125 s, so each frame shifts 0.25 of the weight.
  ASSERT_TRUE(a->crossFade("Move", 0.5f));
  struct Row {
    float idle, move;
    bool idlePlaying;
  };
  // One row per frame after the call: the fade starts with the next frame's step.
  const Row table[] = {{1, 0, true},         {0.75f, 0.25f, true}, {0.5f, 0.5f, true},
                       {0.25f, 0.75f, true}, {0, 1, false},        {0, 1, false}};
  int frame = 0;
  for (const Row& r : table) {
    frames(1);
    SCOPED_TRACE(frame++);
    EXPECT_NEAR(a->state("Idle")->weight(), r.idle, 1e-5f);
    EXPECT_NEAR(a->state("Move")->weight(), r.move, 1e-5f);
    // The outgoing state stops in the frame its weight reaches 0 (the fifth row), although its
    // clip loops.
    EXPECT_EQ(a->isPlaying("Idle"), r.idlePlaying);
    EXPECT_TRUE(a->isPlaying("Move"));
    // Mixed by normalised weights.
    EXPECT_NEAR(x(root), 8 * r.move, 1e-4f);
  }
  // Half way through a fade back, a new fade starts from the weights reached.
  a->crossFade("Idle", 0.5f);
  // The first of these frames still shows the old weights; the other two move 0.25 each, which
  // leaves both states at 0.5.
  frames(3);
  EXPECT_NEAR(a->state("Idle")->weight(), 0.5f, 1e-5f);
  a->crossFade("Move", 0.25f);
  // One step is half of the 0.25 s fade, so Move covers half of its way from 0.5 to 1 and gets
  // 0.75. Starting over from 0 would give 0.5.
  frames(2);
  EXPECT_NEAR(a->state("Move")->weight(), 0.75f, 1e-5f);
  EXPECT_NEAR(a->state("Idle")->weight(), 0.25f, 1e-5f);
}

TEST_F(AnimTest, EventsFireOnceAtTheirTimesAlsoWhenAFrameStepsOverThem) {
  auto c = clip("Attack");
  c->addEvent(0.0f, "Hit", 0).addEvent(0.3f, "Hit", 1).addEvent(0.5f, "Hit", 2);
  // Id 3 is added after id 2 but lies earlier, at the same time as id 1. It has to fire between
  // them: events go by time, and equal times by the order of adding.
  c->addEvent(0.3f, "Hit", 3).addEvent(1.0f, "Hit", 4);
  auto* a = animation({c});
  // Moves the frame counter away from 0, so that the recorded frames differ from the frames
  // counted since the play.
  frames(2);  // frames 0, 1
  a->play("Attack");
  // Nine frames reach the end at 1 s; the rest would expose an event fired again after the clip
  // has stopped.
  frames(12);
  // Played before frame 2: clip time t is reached in frame 2 + t / step (rounded up).
  const std::vector<std::pair<int, int64_t>> expected = {{0, 2}, {1, 5}, {3, 5}, {2, 6}, {4, 10}};
  EXPECT_EQ(rec->hits, expected);

  // Restarting fires them again; one long frame passes several at once, in order.
  rec->hits.clear();
  a->play("Attack");
  // The first frame after a play adds none of its own step, whatever its length.
  e.frame(0.01f);  // t = 0
  e.frame(0.25f);  // t = 0.25
  e.frame(0.3f);   // t = 0.55
  // Ids 1, 3 and 2 all lie between 0.25 and 0.55 and come in the last frame; id 4 at 1.0 is not
  // reached.
  ASSERT_EQ(rec->hits.size(), 4u);
  EXPECT_EQ(rec->hits[0].first, 0);
  EXPECT_EQ(rec->hits[1].first, 1);
  EXPECT_EQ(rec->hits[2].first, 3);
  EXPECT_EQ(rec->hits[3].first, 2);
  EXPECT_EQ(rec->hits[1].second, rec->hits[3].second);
}

TEST_F(AnimTest, LoopingAndPingPongEvents) {
  struct Case {
    WrapMode wrap;
    float length, at, step;
    // Includes the first frame at time 0, so a case covers (frames - 1) * step seconds: 17 frames
    // of 0.125 s make 2 s.
    int frames;
    int expected;
  };
  // The ends of a clip are the delicate cases. An event at the end of a 0.5 s loop fires at 0.5,
  // 1, 1.5 and 2, without one at the start. The turning point of a ping-pong belongs to both
  // directions but counts once, and a clamped clip does not repeat its end event while it holds
  // there.
  const Case cases[] = {
      // 0.5 s loop, 2 s: the event at 0.25 four times, the one at 0 five times (0, .5, 1, 1.5, 2)
      {WrapMode::Loop, 0.5f, 0.25f, kStep, 17, 4},
      {WrapMode::Loop, 0.5f, 0.0f, kStep, 17, 5},
      {WrapMode::Loop, 0.5f, 0.5f, kStep, 17, 4},
      // A step of 0.3 s over a 0.1 s loop passes the event three times each frame.
      {WrapMode::Loop, 0.1f, 0.05f, 0.3f, 4, 9},
      // Ping-pong over 1 s: 0.25 on the way out, 0.75 - on the way back at 1.75.
      {WrapMode::PingPong, 1.0f, 0.25f, kStep, 17, 2},
      {WrapMode::PingPong, 1.0f, 1.0f, kStep, 17, 1},
      {WrapMode::ClampForever, 1.0f, 1.0f, kStep, 30, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i++);
    auto cl = clip("L", c.wrap);
    // Set by hand because the clip has no curves, and an event at 0.25 does not tell that the loop
    // lasts 0.5 s.
    cl->length = c.length;
    cl->addEvent(c.at, "Hit", 7);
    auto* a = animation({cl});
    // The recorder is shared by all cases, so hits of the previous one must go.
    rec->hits.clear();
    a->play("L");
    for (int f = 0; f < c.frames; ++f) e.frame(c.step);
    EXPECT_EQ(rec->count(7), c.expected);
    engine::destroy(a);
    // Destruction takes effect at the end of a frame. An empty frame completes it without moving
    // time, so the old animation cannot add hits to the next case.
    e.frame(0);
  }
}

TEST_F(AnimTest, EventsWithoutReceiversAndEventsThatSwitchTheObjectOff) {
  engine::LogCapture log;
  auto c = clip("L", WrapMode::Loop);
  c->length = 0.25f;
  c->addEvent(0.1f, "Nobody");
  auto* a = animation({c});
  a->play("L");
  // Nine steps are 1.125 s, in which the 0.25 s loop passes the event five times (0.1, 0.35, 0.6,
  // 0.85, 1.1). Only one line may be logged for them.
  frames(10);
  EXPECT_EQ(log.count("\"Nobody\""), 1) << log.text();

  auto off = clip("Off");
  // Both events have the same time, so the order of adding decides: the object is switched off
  // before Hit would be called.
  off->addEvent(0.25f, "Off").addEvent(0.25f, "Hit", 1);
  a->addClip(off);
  a->play("Off");
  frames(4);
  EXPECT_FALSE(root->activeSelf());
  EXPECT_EQ(rec->count(1), 0) << "events after the one that switched the object off are dropped";
}

TEST_F(AnimTest, BoundPropertiesOfOtherModulesAndObjectActivation) {
  // The setter finds its component itself and skips objects that lack one, so the animation code
  // needs no knowledge of Fader.
  anim::registerProperty("Fader", "alpha", [](engine::Object& o, float v) {
    if (auto* f = o.getComponent<Fader>()) f->alpha = v;
  });
  engine::Object* overlay = engine::createObject("pnWait");
  auto* fader = overlay->addComponent<Fader>();
  engine::Object* label = engine::createObject("Label", overlay);

  // A fade: alpha 0 -> 1 -> 0 over 1 s, the label shown only in the middle.
  auto fade = clip("FadeScreen");
  fade->setCurve("", "Fader", "alpha", AnimationCurve::polyline({{0, 0}, {0.5f, 1}, {1, 0}}));
  fade->setCurve(
      "Label", "Object", "active",
      AnimationCurve::polyline({{0, 0}, {0.25f, 1}, {0.75f, 0}}, anim::Interp::Constant));
  auto* animator = overlay->addComponent<anim::Animator>();
  animator->addState("FadeScreen", fade);
  // Gives the animator a frame in which it could start by itself, before play is called.
  frames(1);
  EXPECT_EQ(fader->alpha, -1.0f) << "no default state: nothing plays by itself";

  ASSERT_TRUE(animator->play("FadeScreen"));
  const float alpha[] = {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0};
  // Entry i belongs to time i * 0.125. The constant keys switch exactly at their times: on at 0.25
  // (entry 2), off at 0.75 (entry 6).
  const bool shown[] = {false, false, true, true, true, true, false, false, false, false};
  for (int i = 0; i < 10; ++i) {
    frames(1);
    EXPECT_NEAR(fader->alpha, alpha[i], 1e-5f) << i;
    EXPECT_EQ(label->activeSelf(), shown[i]) << i;
  }
  EXPECT_TRUE(animator->isInState("FadeScreen"));
  // Ten frames are 1.125 s, yet the time is held at the end of the 1 s clip, and the finished
  // state stays the current one.
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.0f);

  // Playing it again (five seconds later, say) runs the whole fade again.
  animator->play("FadeScreen");
  // Five frames reach t = 0.5, the peak of the fade.
  frames(5);
  EXPECT_NEAR(fader->alpha, 1.0f, 1e-5f);

  // Unknown names are refused with a log line; unregistered properties are logged once.
  engine::LogCapture log;
  EXPECT_FALSE(animator->play("NoSuchState"));
  EXPECT_TRUE(log.contains("no state named \"NoSuchState\""));
  anim::unregisterProperty("Fader", "alpha");
  // The fade runs on from 0.5 to 0.875, so its alpha curve is still due in each of these frames,
  // but the missing property is reported once.
  frames(3);
  EXPECT_EQ(log.count("Fader.alpha"), 1) << log.text();
}

TEST_F(AnimTest, TimeScaleSpeedAndUnscaledTime) {
  auto c = clip("Walk", WrapMode::Loop);
  // The value equals the clip time in seconds, so x below reads directly as the time reached.
  c->setCurve("", "Transform", "localPosition.x", AnimationCurve::linear(0, 0, 4, 4));
  auto* a = animation({c});
  a->play("Walk");
  frames(3);
  EXPECT_FLOAT_EQ(x(root), 0.25f);
  e.time().setTimeScale(0.0f);
  frames(4);
  EXPECT_FLOAT_EQ(x(root), 0.25f) << "scaled time stands still";
  a->unscaledTime = true;
  // Four steps of 0.125 s count in spite of the time scale of 0, taking x from 0.25 to 0.75.
  frames(4);
  EXPECT_FLOAT_EQ(x(root), 0.75f);
  a->state("Walk")->speed = 2.0f;
  // Two steps at double speed add 0.5.
  frames(2);
  EXPECT_FLOAT_EQ(x(root), 1.25f);
  a->state("Walk")->setTime(3.0f);
  // Poses at the time just set without running a frame, so no step is added to it.
  a->sample();
  EXPECT_FLOAT_EQ(x(root), 3.0f);
}

TEST_F(AnimTest, WrapModesMapPlayTimeToClipTime) {
  struct Case {
    WrapMode wrap;
    float at[3];  // values at play times 0.5, 1.25, 1.75 of a 1 s ramp from 0 to 1
  };
  // Past the end, a loop subtracts the length (1.25 gives 0.25) while a ping-pong runs back from 2
  // (1.25 gives 0.75, 1.75 gives 0.25).
  const Case cases[] = {{WrapMode::Once, {0.5f, 1, 1}},
                        {WrapMode::ClampForever, {0.5f, 1, 1}},
                        {WrapMode::Loop, {0.5f, 0.25f, 0.75f}},
                        {WrapMode::PingPong, {0.5f, 0.75f, 0.25f}}};
  const float times[] = {0.5f, 1.25f, 1.75f};
  for (const Case& c : cases) {
    auto cl = clip("Ramp", c.wrap);
    cl->setCurve("", "Transform", "localPosition.x", AnimationCurve::linear(0, 0, 1, 1));
    auto* a = animation({cl});
    a->play("Ramp");
    for (int i = 0; i < 3; ++i) {
      a->state("Ramp")->setTime(times[i]);
      a->sample();
      EXPECT_FLOAT_EQ(x(root), c.at[i]) << int(c.wrap) << " at " << times[i];
    }
    engine::destroy(a);
    e.frame(0);
  }
}

TEST_F(AnimTest, ATargetDestroyedIsLeftAndOneMadeAgainAtItsPathIsFound) {
  auto c = clip("Wave", WrapMode::Loop);
  c->setCurve("Arm", "Transform", "localPosition.x", AnimationCurve::linear(0, 0, 1, 8));
  auto* a = animation({c});
  a->play("Wave");
  frames(3);
  EXPECT_FLOAT_EQ(x(arm), 2.0f);
  engine::destroy(arm);
  frames(2);  // destroyed at the end of the first: nothing to pose in the second
  // The clip kept running while it had no target: five steps have passed by now, so the new arm
  // joins at 0.625 s, x = 5, and not at the start.
  engine::Object* again = engine::createObject("Arm", root);
  frames(1);
  EXPECT_FLOAT_EQ(x(again), 5.0f);
  // An object destroyed elsewhere (any other) does not lose targets that still live.
  engine::destroy(engine::createObject("Spark"));
  frames(2);
  EXPECT_FLOAT_EQ(x(again), 7.0f);
}

TEST_F(AnimTest, CurvesBoundAfterTheStateWasMadeAreLeftOut) {
  auto c = clip("Wave", WrapMode::Loop);
  c->setCurve("Arm", "Transform", "localPosition.x", AnimationCurve::linear(0, 0, 1, 8));
  auto* a = animation({c});
  a->play("Wave");
  // The animation shares this clip, but its state holds the bindings made when the clip was added,
  // so the new curve has no effect yet.
  c->setCurve("", "Transform", "localPosition.y", AnimationCurve::constant(0, 1, 5));
  frames(3);
  EXPECT_FLOAT_EQ(x(arm), 2.0f);
  EXPECT_EQ(root->transform().localPosition().y, 0.0f) << "known when the clip is added again";
  // Adding the same clip again binds its curves afresh, which is what brings in the y curve.
  a->addClip(c);
  a->play("Wave");
  frames(1);
  EXPECT_EQ(root->transform().localPosition().y, 5.0f);
}

TEST_F(AnimTest, MixingTransformsLimitAState) {
  auto walk = clip("Walk", WrapMode::Loop);
  walk->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 10));
  walk->setCurve("Arm", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 1));
  auto attack = clip("Attack", WrapMode::Loop);
  attack->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 20));
  attack->setCurve("Arm", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 3));
  auto* a = animation({walk, attack});
  // Limits Attack to the arm, so its curve for the root, with the value 20, must not count.
  a->state("Attack")->addMixingTransform(arm->transform());
  a->play("Walk");
  // A fade time of 0 gives the full weight at once, beside Walk, which keeps its own.
  a->blend("Attack", 1.0f, 0.0f);
  frames(1);
  EXPECT_FLOAT_EQ(x(root), 10.0f) << "the body follows the walk only";
  EXPECT_FLOAT_EQ(x(arm), 2.0f) << "the arm mixes both by weight";
  // Weights are normalised per target: the arm gets (1 * 1 + 3 * 3) / 4 = 2.5, while the root
  // would still have Walk alone.
  a->state("Attack")->setWeight(3.0f);
  frames(1);
  EXPECT_FLOAT_EQ(x(arm), 2.5f);
}

TEST_F(AnimTest, AnimatorMovesOnToTheNextStateAndPlaysAutomatically) {
  auto intro = clip("Intro");
  intro->setCurve("", "Transform", "localPosition.x", AnimationCurve::linear(0, 0, 0.25f, 1));
  auto idle = clip("Idle", WrapMode::Loop);
  idle->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 5));
  engine::Object* o = engine::createObject("Door");
  // Switched off while it is set up: the default state starts on activation, so the states and
  // defaultState must be there before that.
  o->setActive(false);
  auto* animator = o->addComponent<anim::Animator>();
  // The last argument names the state to go to when this one ends.
  animator->addState("Intro", intro, 1.0f, "Idle");
  animator->addState("Idle", idle);
  animator->defaultState = "Intro";
  o->setActive(true);
  EXPECT_TRUE(animator->isInState("Intro"));
  // The third frame reaches the end of Intro at 0.25 s, and the change to Idle happens in that
  // frame.
  frames(3);
  EXPECT_TRUE(animator->isInState("Idle"));
  frames(1);
  EXPECT_FLOAT_EQ(x(o), 5.0f);
  animator->speed = 0.0f;
  animator->play("Intro");
  frames(4);
  EXPECT_FLOAT_EQ(x(o), 0.0f) << "speed 0 holds the state at its start";
}

TEST_F(AnimTest, AnimatorTriggersFireTheirTransitionOnceFromTheRightState) {
  auto idle = clip("Idle", WrapMode::Loop);
  // Each clip holds x at a value of its own, so the position tells which state is posing the
  // object.
  idle->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 1));
  auto swing = clip("Swing", WrapMode::Loop);
  swing->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 2));
  auto cast = clip("Cast", WrapMode::Loop);
  cast->setCurve("", "Transform", "localPosition.x", AnimationCurve::constant(0, 1, 3));
  engine::Object* o = engine::createObject("Hero");
  auto* animator = o->addComponent<anim::Animator>();
  animator->addState("Idle", idle);
  animator->addState("Swing", swing);
  animator->addState("Cast", cast);
  animator->addTransition("Idle", "Attack", "Swing", 0);
  // An empty source name makes the transition leave from any state.
  animator->addTransition("", "Skill", "Cast", 0);
  animator->play("Idle");
  frames(1);

  animator->setTrigger("Attack");
  animator->setTrigger("Attack");  // raising twice is one flag
  frames(1);
  EXPECT_TRUE(animator->isInState("Swing"));
  EXPECT_FALSE(animator->isTriggerSet("Attack")) << "the transition consumed it";

  animator->setTrigger("Attack");  // no transition leaves Swing on Attack: it waits
  frames(2);
  EXPECT_TRUE(animator->isInState("Swing"));
  EXPECT_TRUE(animator->isTriggerSet("Attack"));
  // Lowered by hand, because the waiting flag would otherwise fire as soon as Idle is entered
  // again below.
  animator->resetTrigger("Attack");
  animator->setTrigger("Skill");  // any state
  frames(1);
  EXPECT_TRUE(animator->isInState("Cast"));
  frames(1);
  EXPECT_FLOAT_EQ(x(o), 3.0f);
  animator->play("Idle");
  // Idle has a transition on Attack, so a flag left over would have led to Swing within these
  // frames.
  frames(2);
  EXPECT_TRUE(animator->isInState("Idle")) << "the reset flag does not fire later";
}

// Uses no fixture, since AnimTest installs the system whose absence is tested here.
TEST(AnimModule, AnimationsWithoutTheModuleWarnOnce) {
  engine::Engine e;
  engine::LogCapture log;
  engine::Object* o = engine::createObject("Rex");
  auto* a = o->addComponent<anim::Animation>();
  o->setActive(false);
  // Enabling the component again is a second occasion to warn, and the count must stay at 1.
  o->setActive(true);
  EXPECT_EQ(log.count("no animation system is installed"), 1);
  EXPECT_FALSE(a->play("Idle"));
}

}  // namespace
