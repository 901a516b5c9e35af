// States and the player that advances, mixes and applies them. Animation and Animator (in
// animation.h) each own one player; game code meets AnimationState through them.
//
// Sections: AnimationState; AnimationPlayer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/binding.h"
#include "engine/anim/clip.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace engine::anim {

// ---------------------------------------------------------------------------------------------
// AnimationState: one clip as played by a player.
// ---------------------------------------------------------------------------------------------
class AnimationState {
 public:
  const std::string& name() const { return name_; }
  const AnimationClipRef& clip() const { return clip_; }
  // The clip's length [s].
  float length() const;

  // Playback rate [1 = as authored; negative plays backwards].
  float speed = 1.0f;
  // Taken from the clip when the state is made.
  WrapMode wrapMode = WrapMode::Once;

  // Play time [s]; loops keep counting past the length.
  float time() const { return time_; }
  // Moves the play head; events at the new time fire on the next step, none between.
  void setTime(float t);
  float normalizedTime() const { return length() > 0 ? time_ / length() : 0.0f; }
  void setNormalizedTime(float t) { setTime(t * length()); }

  // Mixing weight [>= 0]; values of the playing states are mixed in proportion to their weights.
  float weight() const { return weight_; }
  void setWeight(float w);
  bool enabled() const { return enabled_; }
  bool fading() const { return fading_; }

  // Limits the state to `t` (and its descendants when recursive): it leaves every other object
  // alone. Without mixing transforms a state drives everything its clip binds.
  void addMixingTransform(Transform& t, bool recursive = true);
  void removeMixingTransform(Transform& t);

 private:
  friend class AnimationPlayer;
  struct Mix {
    Ref<Object> object;
    bool recursive;
  };
  bool drives(const Object* target) const;

  std::string name_;
  AnimationClipRef clip_;
  float time_ = 0;
  float weight_ = 0;
  bool enabled_ = false;
  bool fading_ = false;
  bool stopAtZero_ = false;  // a fade out ends the state
  float fadeFrom_ = 0, fadeTarget_ = 0;
  float fadeLength_ = 0, fadeElapsed_ = 0;  // [s]
  bool holdTime_ = false;  // started during this frame: do not advance until the next
  bool holdFade_ = false;
  bool eventsFromStart_ = false;   // the next step fires events at the current time too
  bool ended_ = false;             // a clip played once reached its end in this step
  std::vector<int> channels_;      // per clip curve: index of the player's channel
  std::vector<uint32_t> cursors_;  // per clip curve: the key segment evaluated last
  std::vector<Mix> mixing_;
};

// One event due in a step, in firing order.
struct DueEvent {
  const AnimationEvent* event;
  AnimationClipRef keep;  // keeps `event` alive while it is called (and names the clip)
};

// ---------------------------------------------------------------------------------------------
// AnimationPlayer: states by name, fades, mixing and application under a root object.
// ---------------------------------------------------------------------------------------------
class AnimationPlayer {
 public:
  // Adds a state for `clip` under `name` (replacing one of that name). Returns it.
  AnimationState* add(AnimationClipRef clip, std::string name);
  void remove(std::string_view name);
  AnimationState* find(std::string_view name) const;
  const std::vector<std::unique_ptr<AnimationState>>& states() const { return states_; }

  // Plays `s` alone at full weight; the others stop. A state that is not playing starts from
  // its beginning; one already playing continues.
  void play(AnimationState& s);
  // Starts `s` from `time` [s] (even when it plays), alone at full weight.
  void restart(AnimationState& s, float time);
  // Fades `s` in to full weight and every other playing state out over `fadeLength` [s]; states
  // faded out stop. A state that is not playing starts from its beginning at weight 0.
  void crossFade(AnimationState& s, float fadeLength);
  // Fades `s` alone towards `target` weight over `fadeLength` [s], leaving the others.
  void blend(AnimationState& s, float target, float fadeLength);
  void stop(AnimationState& s);
  void stopAll();
  bool anyPlaying() const;

  // Advances every playing state by dt [s] (times its speed), moves fades, applies the mixed
  // values to the objects under `root` and appends the events passed, in time order. Without
  // `pose` the values are applied only when a clip played once reaches its end (times, fades
  // and events move on as ever).
  void step(Object& root, float dt, std::vector<DueEvent>& due, bool pose = true);
  // Applies the values at the current times without advancing.
  void apply(Object& root);

  // step() in parts, so that many players can be stepped at once (the animation module does):
  // advance() moves times and fades and appends the events passed, and returns true when a clip
  // played once reached its end (its last frame is to be applied); pose() applies; finish()
  // then stops those clips. Main thread unless prepareForWorker() said otherwise.
  bool advance(float dt, std::vector<DueEvent>& due);
  void finish();
  // Resolves every target of the playing states and returns true when they are all transforms
  // of objects found under `root`. Until the next change of states or objects, advance() and
  // poseTransforms() then touch nothing but this player and those transforms: they may run on
  // a worker thread beside players whose roots are not in the same branch. Main thread.
  bool prepareForWorker(Object& root);
  // Applies the transform values of a player prepared for a worker (no setters, no log lines:
  // a non-finite value is skipped and reported by takeRefusedPose() on the main thread).
  void poseTransforms(Object& root);
  bool takeRefusedPose();
  // Whether finish() or takeRefusedPose() has anything to do after this frame's advance.
  bool leftForFinish() const { return anyEnded_ || refusedPose_; }

 private:
  enum Slot {
    kPosX,
    kPosY,
    kPosZ,
    kScaleX,
    kScaleY,
    kScaleZ,
    kEulerX,
    kEulerY,
    kEulerZ,
    kQuatX,
    kQuatY,
    kQuatZ,
    kQuatW,
    kSlotCount,
    kNotTransform = -1
  };
  // Where a path leads under the root (resolved lazily, again once the object is gone). The
  // raw pointer is checked against the handle whenever any object was destroyed since.
  struct Target {
    std::string path;
    Ref<Object> ref;
    Object* object = nullptr;
    bool warned = false;
  };
  struct Channel {
    std::string type, property;
    int slot = kNotTransform;  // transform component, or a registered property
    int group = -1;            // transform channels: their group; others: their own target
    Target target;
    const PropertySetter* setter = nullptr;
    unsigned setterGeneration = ~0u;
    bool warned = false;
  };
  struct TransformGroup {
    Target target;
    uint32_t slots = 0;  // bit per Slot bound
    int channels[kSlotCount];
  };
  int channelFor(const CurveBinding& b);
  Object* resolve(Target& t, Object& root, bool quiet = false);
  void validateTargets();
  void mix(Object& root);
  // Applies the mixed transform values; `quiet` skips what the transform would refuse with a
  // log line and does not look for missing objects.
  void applyGroups(Object& root, bool quiet);
  static float localTime(const AnimationState& s);
  // Enables `s` at time 0, held for the rest of this frame.
  void start(AnimationState& s);
  void fadeTo(AnimationState& s, float target, float length, bool stopAtZero);
  void advance(AnimationState& s, float dt, std::vector<DueEvent>& due);
  void collectEvents(const AnimationState& s, float a, float b, bool fromStart,
                     std::vector<DueEvent>& due);

  std::vector<std::unique_ptr<AnimationState>> states_;
  std::vector<AnimationState*> playing_;  // the enabled states, in the order of states_
  std::vector<Channel> channels_;
  std::vector<int> propertyChannels_;
  // Per channel, the weighted sum of this frame's values and the sum of the weights.
  std::vector<float> sums_, weights_;
  std::vector<TransformGroup> groups_;
  // Channels by path, type and property ('\0' between); transform groups by path.
  std::unordered_map<std::string, int> channelIndex_, groupIndex_;
  uint64_t validatedAt_ = ~uint64_t(0);  // handles::releaseCount() when targets were checked
  struct Hit {
    double t;
    const AnimationEvent* e;
  };
  std::vector<Hit> hits_;  // reused by collectEvents
  bool refusedPose_ = false;
  bool anyEnded_ = false;  // advance() marked states for finish() to stop
  // prepareForWorker() said yes, and nothing that could change the answer happened since (a
  // state started, added or removed; an object destroyed).
  bool workerReady_ = false;
  uint64_t workerReadyAt_ = 0;
};

}  // namespace engine::anim
