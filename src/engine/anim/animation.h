// Animation behaviours and the module that steps them.
//
//   engine::anim::install(engine);                         // once, at set-up
//   auto* anim = object->addComponent<engine::anim::Animation>();
//   anim->addClip(idleClip);  anim->addClip(moveClip);
//   anim->crossFade("Move", 0.3f);  anim->state("Move")->speed = 1.5f;
//
//   auto* animator = overlay->addComponent<engine::anim::Animator>();
//   animator->addState("FadeScreen", fadeClip);
//   animator->play("FadeScreen");
//
// Timing: the module steps every enabled animation once a frame in onAnimate (after routines,
// before late updates), by the frame's scaled step: animations stand still at time scale 0
// unless their `unscaledTime` flag is set, which makes them follow real time. A state started
// during a frame is applied at its start time in that frame's step and advances from the next
// frame, so a clip time t is reached t seconds after the call. Events are called after the
// frame's values are applied, in time order, on the animated object's behaviours like messages
// (Object::sendMessage); an event no behaviour offers is logged once per operation.
//
// Threads: animations that move only transforms of objects under their own object (a skeleton,
// say), in a branch no other animation reaches into, are advanced and posed together on the
// worker pool first; then, on this thread and in the order the animations were enabled, every
// other animation is stepped and the events of all are called. So an event that plays, stops or
// switches off another such animation takes effect from the next frame (the one switched off has
// still moved on by this frame; its events are dropped).
//
// Level of detail: an animation with `reduceWhenFar` set poses every 2nd or 4th frame when its
// object is far from the view (AnimationSystem::setViewer), and every 4th when it also has a
// `boundingRadius` and that sphere about its object lies outside the view; its times, fades and
// events move on every frame all the same, a clip played once that ends is posed at its end, and
// one that comes into the view is posed in the frame it does.
//
// Sections: AnimationSystem; AnimationDriver; Animation; Animator; install.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anim/player.h"
#include "engine/core/behaviour.h"
#include "engine/core/subsystem.h"

namespace engine {
class Engine;
}

namespace engine::anim {

class AnimationDriver;

// ---------------------------------------------------------------------------------------------
// AnimationSystem: the engine module.
// ---------------------------------------------------------------------------------------------
class AnimationSystem : public Subsystem {
 public:
  AnimationSystem();
  ~AnimationSystem() override;
  static AnimationSystem* current() { return current_; }

  const char* name() const override { return "anim"; }
  void onAnimate(float dt) override;
  // Enabled animations being stepped, and of them those advanced and posed apart in the last
  // frame (on the pool when there are many).
  size_t driverCount() const { return drivers_.size(); }
  size_t pooledCount() const { return onPool_.size(); }

  // Steps the animations that qualify on the worker pool (see Threads above); false steps every
  // animation in turn on this thread, as the pool does with one thread.
  bool parallel = true;

  // Where the view is and where it looks.
  struct View {
    Vec3 eye;        // [world]
    float zoom = 1;  // tan 30° / tan(half the vertical field of view): 1 at 60°, more zoomed in
    Vec3 forward;    // the way it looks (unit), with a cone about it that holds all it shows:
    float halfAngle = 0;  // the cone's half angle [radians] (0: the view's way is not known)
  };
  // Fills in the view, or returns false (no view: every animation poses every frame). Called
  // once a frame.
  using Viewer = std::function<bool(View& view)>;
  void setViewer(Viewer viewer) { viewer_ = std::move(viewer); }
  // Animations with reduceWhenFar farther than these distances from the eye [world units,
  // divided by the zoom] pose every 2nd and every 4th frame; outside the view, every 4th.
  float halfRateBeyond = 40.0f;
  float quarterRateBeyond = 70.0f;

 private:
  friend class AnimationDriver;
  struct Job {
    Ref<AnimationDriver> ref;
    AnimationDriver* driver;
    float dt;
    bool pose;    // applies the values this frame (else only a clip that ends)
    bool worker;  // advanced and posed on the pool
    bool after;   // its driver has work after a step (hasAfterStep)
    bool done;    // advanced and posed on the pool with nothing left for this thread
  };
  int poseEvery(AnimationDriver& d, const View* view, uint64_t frame) const;
  void keepBranchesApart();
  static AnimationSystem* current_;
  std::vector<Ref<AnimationDriver>> drivers_;
  std::vector<Job> jobs_;
  std::vector<uint32_t> onPool_;
  std::vector<std::pair<const Object*, uint32_t>> roots_;  // object of each job, sorted
  Viewer viewer_;
  uint32_t nextPhase_ = 0;
  float lastZoom_ = 0;  // of the view in the last frame (0: none)
};

// ---------------------------------------------------------------------------------------------
// AnimationDriver: what Animation and Animator share (a player stepped by the module).
// ---------------------------------------------------------------------------------------------
class AnimationDriver : public Behaviour {
 public:
  // Follow real time instead of scaled time (keeps playing at time scale 0).
  bool unscaledTime = false;
  // Pose less often when far from the view or out of it (see Level of detail above).
  bool reduceWhenFar = false;
  // A sphere about the object that holds all it moves in any pose [world units]; 0: it is
  // never taken to be out of the view.
  float boundingRadius = 0;

  void onEnable() override;
  void onDisable() override;

  // Applies the current states' values at once, without advancing (a pose after setTime).
  void sample();
  const AnimationPlayer& player() const { return player_; }

 protected:
  friend class AnimationSystem;
  // Multiplies the frame's step (the Animator's speed).
  virtual float rate() const { return 1.0f; }
  // Called after a step (the Animator moves on to a state's next state here), when
  // `hasAfterStep` says it does anything.
  virtual void afterStep() {}
  virtual bool hasAfterStep() const { return false; }
  AnimationPlayer player_;

 private:
  // One frame on this thread: advance by dt [s], apply (unless `pose` is false), then call
  // the events.
  void step(float dt, bool pose);
  // The rest of a frame whose advance and pose ran on the pool.
  void finishStep();
  void fire(const std::vector<DueEvent>& due);
  // Next to the end of player_ (its flags), which the module reads with these every frame.
  uint32_t phase_ = 0;  // staggers the frames of reduced posing
  uint8_t every_ = 0;   // poses every that many frames (0: to be measured)
  std::set<std::string, std::less<>> warnedEvents_;
  std::vector<DueEvent> due_;  // reused from frame to frame
  bool warnedNoSystem_ = false;
  bool warnedRefusedPose_ = false;
};

// ---------------------------------------------------------------------------------------------
// Animation: clip-based animation (clips by name, play, cross-fade, blend, per-state speed and
// weight, mixing transforms).
// ---------------------------------------------------------------------------------------------
class Animation : public AnimationDriver {
 public:
  // Editor values: the default clip and every clip the component can play (each becomes a
  // state named after its clip when the component is created; the default clip is added too).
  AnimationClipRef clip;
  std::vector<AnimationClipRef> clips;
  // Play the default clip each time the component is enabled.
  bool playAutomatically = true;

  // Adds (or replaces) a state for `c`, named `name` or after the clip. Returns the state.
  AnimationState* addClip(AnimationClipRef c, std::string name = {});
  void removeClip(std::string_view name);
  int clipCount() const;
  // The state of that name, or nullptr.
  AnimationState* state(std::string_view name);

  // Plays the default clip / the named state alone at full weight. A stopped state starts from
  // its beginning, a playing one continues. False (with a log line) for unknown names.
  bool play();
  bool play(std::string_view name);
  // Fades the named state in and every other state out over fadeLength [s]; the others stop
  // when they reach weight 0.
  bool crossFade(std::string_view name, float fadeLength = 0.3f);
  // Fades only the named state towards targetWeight over fadeLength [s].
  bool blend(std::string_view name, float targetWeight = 1.0f, float fadeLength = 0.3f);
  void stop();
  void stop(std::string_view name);
  bool isPlaying() const;
  bool isPlaying(std::string_view name) const;

  void onCreate() override;
  void onEnable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  void buildStates();
  AnimationState* require(std::string_view name);
  bool built_ = false;
};

// ---------------------------------------------------------------------------------------------
// Animator: named states, each a clip with a speed; play a state by name. A state whose clip
// plays once holds its last frame (and stays the current state) unless it names a next state,
// which is then cross-faded to over nextFade seconds.
// Triggers: setTrigger raises a named flag; after the next step, the first transition with that
// trigger whose `from` is the current state (or "" for any state) cross-fades to its `to` and
// consumes the flag. A flag no transition takes stays raised until one can, or resetTrigger.
// ---------------------------------------------------------------------------------------------
class Animator : public AnimationDriver {
 public:
  struct State {
    std::string name;
    AnimationClipRef clip;
    float speed = 1.0f;
    std::string next;       // played when a clip that plays once has ended ("" none)
    float nextFade = 0.0f;  // [s]
  };
  struct Transition {
    std::string from;  // "" any state
    std::string trigger;
    std::string to;
    float fade = 0.1f;  // [s]; 0 plays at once
  };
  // Editor values.
  std::vector<State> states;
  std::vector<Transition> transitions;
  // Played from its start each time the component is enabled ("" none: nothing plays until
  // play() is called).
  std::string defaultState;
  // Multiplies every state's speed.
  float speed = 1.0f;

  void addState(std::string name, AnimationClipRef clip, float stateSpeed = 1.0f,
                std::string next = {}, float nextFade = 0.0f);
  bool hasState(std::string_view name) const;

  // Plays the state from normalizedTime [0 = its start], also when it is the current state
  // (playing a fade again restarts it). False (with a log line) for unknown names.
  bool play(std::string_view stateName, float normalizedTime = 0.0f);
  // Cross-fades to the state over `duration` [s], starting it from normalizedTime.
  bool crossFade(std::string_view stateName, float duration, float normalizedTime = 0.0f);

  void addTransition(std::string from, std::string trigger, std::string to, float fade = 0.1f);
  void setTrigger(std::string_view trigger);
  void resetTrigger(std::string_view trigger);
  bool isTriggerSet(std::string_view trigger) const;

  // The state last played ("" before any).
  const std::string& currentState() const { return current_; }
  bool isInState(std::string_view name) const { return current_ == name; }
  // Play time of the current state over its length: 1 once a clip that plays once has reached
  // its end; loops keep counting (2.5 is half way through the third round).
  float normalizedTime() const;

  void onCreate() override;
  void onEnable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 protected:
  float rate() const override;
  void afterStep() override;
  bool hasAfterStep() const override { return true; }

 private:
  void buildStates();
  AnimationState* require(std::string_view name);
  void takeTriggers();
  bool built_ = false;
  std::string current_;
  std::vector<std::string> triggers_;  // raised, in the order they were set
};

// Adds the animation module to `engine` (once; a second call returns the first).
AnimationSystem* install(Engine& engine);

}  // namespace engine::anim
