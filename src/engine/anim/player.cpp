/*
 * Plays clips on an object tree and blends those that run together. Adding a clip maps its curves
 * to channels, shared by all states that animate the same property. A step then advances clocks
 * and fades and collects due events, mixes weighted sums per channel, writes the averages to
 * transforms and registered setters, and last stops the clips that ended. Transforms can also be
 * posed alone, by prepareForWorker and then poseTransforms. playing_ holds raw pointers to the
 * enabled states owned by states_, in the same order.
 */
#include "engine/anim/player.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/math.h"

namespace engine::anim {

// ---------------------------------------------------------------------------------------------
// AnimationState
// ---------------------------------------------------------------------------------------------
float AnimationState::length() const {
  return clip_ ? std::max(0.0f, clip_->length) : 0.0f;
}

void AnimationState::setTime(float t) {
  if (!std::isfinite(t)) return;
  time_ = t;
  // The next advance collects from the new time, including an event exactly there; events that
  // were jumped over do not fire.
  eventsFromStart_ = true;
}

void AnimationState::setWeight(float w) {
  if (!std::isfinite(w)) return;
  weight_ = std::max(0.0f, w);
  // An explicit weight ends a running fade, which would otherwise overwrite it on the next
  // advance.
  fading_ = false;
}

void AnimationState::addMixingTransform(Transform& t, bool recursive) {
  for (Mix& m : mixing_)
    if (m.object.get() == &t.object()) {
      m.recursive = recursive;
      return;
    }
  mixing_.push_back({Ref<Object>(&t.object()), recursive});
}

void AnimationState::removeMixingTransform(Transform& t) {
  std::erase_if(mixing_, [&](const Mix& m) { return m.object.get() == &t.object(); });
}

// With an empty list the state drives everything. Once objects are listed, only they and, for
// recursive entries, their descendants are driven; if all the listed objects are gone, the state
// drives nothing.
bool AnimationState::drives(const Object* target) const {
  if (mixing_.empty()) return true;
  if (!target) return false;
  for (const Mix& m : mixing_) {
    const Object* o = m.object.get();
    if (!o) continue;
    if (o == target) return true;
    if (m.recursive && target->transform().isChildOf(o->transform())) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// AnimationPlayer: states
// ---------------------------------------------------------------------------------------------
namespace {

// The x, y, z (and w) slots of one property are consecutive, because applyGroups addresses them as
// first, first + 1, and so on, and as bit masks.
int transformSlot(std::string_view p) {
  static const std::pair<std::string_view, int> table[] = {
      {"localPosition.x", 0},    {"localPosition.y", 1},    {"localPosition.z", 2},
      {"localScale.x", 3},       {"localScale.y", 4},       {"localScale.z", 5},
      {"localEulerAngles.x", 6}, {"localEulerAngles.y", 7}, {"localEulerAngles.z", 8},
      {"localRotation.x", 9},    {"localRotation.y", 10},   {"localRotation.z", 11},
      {"localRotation.w", 12}};
  for (auto [name, slot] : table)
    if (name == p) return slot;
  return -1;
}

}  // namespace

int AnimationPlayer::channelFor(const CurveBinding& b) {
  // Looked up by name: a skeleton's clips bind hundreds of curves, each to find its channel.
  std::string key;
  // The '\0' separators keep the three names apart, so "ab" + "c" and "a" + "bc" make different
  // keys.
  key.reserve(b.path.size() + b.type.size() + b.property.size() + 2);
  key.append(b.path).push_back('\0');
  key.append(b.type).push_back('\0');
  key.append(b.property);
  // The index stored here is the one the new channel gets from push_back below, so nothing may add
  // to channels_ in between.
  auto [known, added] = channelIndex_.try_emplace(std::move(key), int(channels_.size()));
  if (!added) return known->second;
  Channel c;
  c.type = b.type;
  c.property = b.property;
  if (b.type == "Transform") {
    c.slot = transformSlot(b.property);
    if (c.slot < 0) {
      log::warn("Animation: \"{}\" is not an animatable Transform property", b.property);
      c.slot = kNotTransform;
      c.warned = true;  // falls through to the registry, which will not know it either
    }
  }
  // Transform channels are grouped by object path, so that position, scale and rotation are each
  // written as a whole. Other channels stand alone and go through the registry.
  if (c.slot >= 0) {
    auto [group, newGroup] = groupIndex_.try_emplace(b.path, int(groups_.size()));
    if (newGroup) {
      TransformGroup ng;
      ng.target.path = b.path;
      std::fill(std::begin(ng.channels), std::end(ng.channels), -1);
      groups_.push_back(std::move(ng));
    }
    c.group = group->second;
    groups_[size_t(c.group)].channels[c.slot] = int(channels_.size());
    groups_[size_t(c.group)].slots |= 1u << c.slot;
  } else {
    c.target.path = b.path;
    propertyChannels_.push_back(int(channels_.size()));
  }
  channels_.push_back(std::move(c));
  // sums_ and weights_ run parallel to channels_, with one entry for each channel.
  sums_.push_back(0);
  weights_.push_back(0);
  return int(channels_.size()) - 1;
}

AnimationState* AnimationPlayer::add(AnimationClipRef clip, std::string name) {
  if (!clip) return nullptr;
  // A state that already has this name is destroyed here, so pointers to it become invalid.
  remove(name);
  auto s = std::make_unique<AnimationState>();
  s->name_ = std::move(name);
  s->wrapMode = clip->wrapMode;
  // channels_ and cursors_ of the state follow the order of the clip's curves; mix() pairs them by
  // index.
  for (const CurveBinding& b : clip->curves) s->channels_.push_back(channelFor(b));
  s->cursors_.assign(s->channels_.size(), 0);
  workerReady_ = false;
  s->clip_ = std::move(clip);
  states_.push_back(std::move(s));
  return states_.back().get();
}

void AnimationPlayer::remove(std::string_view name) {
  workerReady_ = false;
  // The raw pointers in playing_ must go first, while the states they point to still exist.
  // Channels made for the state stay in place, since other states may share them.
  std::erase_if(playing_, [&](const AnimationState* s) { return s->name_ == name; });
  std::erase_if(states_, [&](const auto& s) { return s->name_ == name; });
}

AnimationState* AnimationPlayer::find(std::string_view name) const {
  for (const auto& s : states_)
    if (s->name_ == name) return s.get();
  return nullptr;
}

void AnimationPlayer::start(AnimationState& s) {
  workerReady_ = false;
  if (!s.enabled_) {
    // In the order of the states, as they are stepped and mixed.
    s.enabled_ = true;
    playing_.clear();
    for (const auto& o : states_)
      if (o->enabled_) playing_.push_back(o.get());
  }
  // The first advance after a start leaves the time as it is, so the first frame shown is the
  // starting one. The event flag makes events exactly at that time fire too.
  s.time_ = 0;
  s.holdTime_ = true;
  s.eventsFromStart_ = true;
}

// A state that is already running keeps its time and only gets full weight; restart() is the one
// that rewinds.
void AnimationPlayer::play(AnimationState& s) {
  for (const auto& o : states_)
    if (o.get() != &s && o->enabled_) stop(*o);
  if (!s.enabled_) start(s);
  s.weight_ = 1.0f;
  s.fading_ = false;
}

void AnimationPlayer::restart(AnimationState& s, float time) {
  for (const auto& o : states_)
    if (o.get() != &s && o->enabled_) stop(*o);
  start(s);
  // Must come after start(), which sets the time to 0.
  if (std::isfinite(time)) s.time_ = time;
  s.weight_ = 1.0f;
  s.fading_ = false;
}

// crossFade and blend pass only a finite length above zero, which advance() divides by. The fade
// starts from the current weight, so interrupting another fade causes no jump.
void AnimationPlayer::fadeTo(AnimationState& s, float target, float length, bool stopAtZero) {
  s.fading_ = true;
  s.fadeFrom_ = s.weight_;
  s.fadeTarget_ = target;
  s.fadeLength_ = length;
  s.fadeElapsed_ = 0;
  s.holdFade_ = true;
  s.stopAtZero_ = stopAtZero;
}

void AnimationPlayer::crossFade(AnimationState& s, float fadeLength) {
  if (!(fadeLength > 0.0f) || !std::isfinite(fadeLength)) {
    play(s);
    return;
  }
  if (!s.enabled_) {
    start(s);
    s.weight_ = 0.0f;
  }
  // Passing false also cancels a pending stop if this state was itself being faded out.
  fadeTo(s, 1.0f, fadeLength, false);
  for (const auto& o : states_)
    if (o.get() != &s && o->enabled_) fadeTo(*o, 0.0f, fadeLength, true);
}

// Unlike crossFade, this leaves the other states alone, and a fade to 0 keeps the state enabled.
void AnimationPlayer::blend(AnimationState& s, float target, float fadeLength) {
  if (!std::isfinite(target)) return;
  target = std::max(0.0f, target);
  if (!s.enabled_) {
    start(s);
    s.weight_ = 0.0f;
  }
  if (!(fadeLength > 0.0f) || !std::isfinite(fadeLength)) {
    s.weight_ = target;
    s.fading_ = false;
  } else {
    fadeTo(s, target, fadeLength, false);
  }
}

// Removes the state from playing_, so a loop over playing_ that calls this must not advance its
// index afterwards.
void AnimationPlayer::stop(AnimationState& s) {
  if (s.enabled_) std::erase(playing_, &s);
  s.enabled_ = false;
  s.time_ = 0;
  s.weight_ = 0;
  s.fading_ = false;
  s.holdTime_ = s.holdFade_ = s.eventsFromStart_ = false;
}

void AnimationPlayer::stopAll() {
  for (const auto& s : states_) stop(*s);
}

bool AnimationPlayer::anyPlaying() const {
  return !playing_.empty();
}

// ---------------------------------------------------------------------------------------------
// AnimationPlayer: time and events
// ---------------------------------------------------------------------------------------------
float AnimationPlayer::localTime(const AnimationState& s) {
  const float len = s.length();
  switch (s.wrapMode) {
    case WrapMode::Once:
    case WrapMode::ClampForever:
      return std::clamp(s.time_, 0.0f, len);
    case WrapMode::Loop:
      return len > 0 ? mathf::repeat(s.time_, len) : 0.0f;
    case WrapMode::PingPong:
      return len > 0 ? mathf::pingPong(s.time_, len) : 0.0f;
  }
  return 0.0f;
}

// Appends the events of `s` whose occurrences lie between times a and b (in play direction:
// (a, b] forwards, [b, a) backwards; a itself too when `fromStart`).
void AnimationPlayer::collectEvents(const AnimationState& s, float a, float b, bool fromStart,
                                    std::vector<DueEvent>& due) {
  const AnimationClip& clip = *s.clip();
  if (clip.events.empty()) return;
  const bool forward = b >= a;
  const double lo = std::min(a, b), hi = std::max(a, b);
  auto inside = [&](double t) {
    // The start point was covered by the step before, so it counts only after a start or a jump.
    // This also keeps an event at the end of a clamped clip from firing again while the time
    // stands still.
    if (t == double(a)) return fromStart;
    return t >= lo && t <= hi;
  };
  std::vector<Hit>& hits = hits_;
  hits.clear();
  const double len = s.length();
  const bool cyclic = (s.wrapMode == WrapMode::Loop || s.wrapMode == WrapMode::PingPong) && len > 0;
  if (!cyclic) {
    for (const AnimationEvent& e : clip.events)
      if (inside(e.time)) hits.push_back({e.time, &e});
  } else {
    const bool ping = s.wrapMode == WrapMode::PingPong;
    const double period = ping ? 2 * len : len;
    // A step spanning more than this many cycles fires the events of its last cycles only.
    constexpr double kMaxCycles = 1000;
    // Each cycle the step touches is tried. With a loop of length 2 and an event at 0.5, a step
    // from 1.5 to 2.75 covers cycles 0 and 1 and finds the event at 2.5.
    double k0 = std::floor(lo / period), k1 = std::floor(hi / period);
    if (k1 - k0 > kMaxCycles) {
      if (forward)
        k0 = k1 - kMaxCycles;
      else
        k1 = k0 + kMaxCycles;
    }
    for (double k = k0; k <= k1; ++k) {
      for (const AnimationEvent& e : clip.events) {
        double t1 = k * period + e.time;
        if (inside(t1)) hits.push_back({t1, &e});
        // In ping-pong an event is passed again on the way back: with length 2 and an event at
        // 0.5, at 0.5 and at 4 - 0.5 = 3.5. Events at 0 or at the length lie on the turning points
        // and are passed once per period.
        if (ping && e.time > 0 && e.time < len) {
          double t2 = k * period + period - e.time;
          if (inside(t2)) hits.push_back({t2, &e});
        }
      }
    }
  }
  // Stable, so events at the same time keep the clip's order in both directions.
  std::stable_sort(hits.begin(), hits.end(),
                   [&](const Hit& x, const Hit& y) { return forward ? x.t < y.t : x.t > y.t; });
  for (const Hit& h : hits) due.push_back({h.e, s.clip()});
}

void AnimationPlayer::advance(AnimationState& s, float dt, std::vector<DueEvent>& due) {
  const float prev = s.time_;
  float cur = prev;
  // The frame that starts a state does not move it; a non-finite speed also leaves the time
  // unchanged.
  if (s.holdTime_) {
    s.holdTime_ = false;
  } else if (std::isfinite(s.speed)) {
    cur = prev + dt * s.speed;
  }
  const float len = s.length();
  if (s.wrapMode == WrapMode::Once || s.wrapMode == WrapMode::ClampForever)
    cur = std::clamp(cur, 0.0f, len);
  collectEvents(s, prev, cur, s.eventsFromStart_, due);
  s.eventsFromStart_ = false;
  s.time_ = cur;

  if (s.fading_) {
    if (s.holdFade_) {
      s.holdFade_ = false;
    } else {
      s.fadeElapsed_ += dt;
      // A fade from 0 to 1 over 0.5 s stands at 0.2 once 0.1 s has elapsed. The min makes the last
      // step land on the target instead of passing it.
      float u = std::min(1.0f, s.fadeElapsed_ / s.fadeLength_);
      s.weight_ = s.fadeFrom_ + (s.fadeTarget_ - s.fadeFrom_) * u;
      if (u >= 1.0f) s.fading_ = false;
    }
  }
}

bool AnimationPlayer::advance(float dt, std::vector<DueEvent>& due) {
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  bool anyEnded = false;
  for (size_t i = 0; i < playing_.size();) {
    AnimationState& s = *playing_[i];
    s.ended_ = false;
    advance(s, dt, due);
    // A finished fade-out ends the state here, before mixing, as it has no weight left to
    // contribute.
    if (!s.fading_ && s.stopAtZero_ && s.weight_ <= 0.0f) {
      stop(s);  // leaves playing_
      continue;
    }
    const float len = s.length();
    // Only marked here; finish() stops the state after its last values are applied. With negative
    // speed, time 0 is the end, so backward play has to begin from a later time.
    if (s.wrapMode == WrapMode::Once &&
        ((s.speed >= 0 && s.time_ >= len) || (s.speed < 0 && s.time_ <= 0)))
      anyEnded = s.ended_ = true;
    ++i;
  }
  anyEnded_ = anyEnded;
  return anyEnded;
}

// Stopping clears the weight and leaves playing_, so doing it before mix() would lose the last
// frame.
void AnimationPlayer::finish() {
  // A clip played once stops after its last frame has been applied.
  if (!std::exchange(anyEnded_, false)) return;
  for (size_t i = 0; i < playing_.size();) {
    AnimationState& s = *playing_[i];
    if (!s.ended_) {
      ++i;
      continue;
    }
    s.ended_ = false;
    stop(s);  // leaves playing_
  }
}

void AnimationPlayer::step(Object& root, float dt, std::vector<DueEvent>& due, bool pose) {
  const bool ended = advance(dt, due);
  // A frame on which a clip ends is applied even when no pose was asked for, since its final
  // values are to stay.
  if (pose || ended) apply(root);
  finish();
}

// ---------------------------------------------------------------------------------------------
// AnimationPlayer: mixing and applying
// ---------------------------------------------------------------------------------------------
void AnimationPlayer::validateTargets() {
  const uint64_t released = handles::releaseCount();
  if (validatedAt_ == released) return;
  validatedAt_ = released;
  auto check = [](Target& t) {
    if (t.object && t.ref.get() != t.object) t.object = nullptr;
  };
  for (TransformGroup& g : groups_) check(g.target);
  for (int ci : propertyChannels_) check(channels_[size_t(ci)].target);
}

Object* AnimationPlayer::resolve(Target& t, Object& root, bool quiet) {
  // Quiet mode uses the cached pointer only: it neither searches the tree nor logs. Otherwise a
  // missing object is searched for on each call but reported once.
  if (t.object || quiet) return t.object;
  Object* o = nullptr;
  if (t.path.empty()) {
    o = &root;
  } else if (Transform* tr = root.transform().find(t.path)) {
    o = &tr->object();
  }
  if (!o && !t.warned) {
    t.warned = true;
    log::warn("Animation on \"{}\": no object at path \"{}\"", root.name(), t.path);
  }
  t.ref = o;
  t.object = o;
  return o;
}

bool AnimationPlayer::prepareForWorker(Object& root) {
  validateTargets();
  // The answer is reused until a start, add or remove clears it or the targets are checked again.
  // Stopping a state need not clear it, as the remaining states were already covered.
  if (workerReady_ && workerReadyAt_ == validatedAt_) return true;
  for (const AnimationState* sp : playing_) {
    for (int ci : sp->channels_) {
      Channel& c = channels_[size_t(ci)];
      // One channel outside Transform, or one target not found, rules out the worker path for the
      // whole player.
      if (c.group < 0 || !resolve(groups_[size_t(c.group)].target, root)) return false;
    }
  }
  workerReady_ = true;
  workerReadyAt_ = validatedAt_;
  return true;
}

void AnimationPlayer::mix(Object& root) {
  std::fill(sums_.begin(), sums_.end(), 0.0f);
  std::fill(weights_.begin(), weights_.end(), 0.0f);
  for (AnimationState* sp : playing_) {
    AnimationState& s = *sp;
    if (!(s.weight_ > 0.0f)) continue;
    const float t = localTime(s);
    const float w = s.weight_;
    const auto& curves = s.clip_->curves;
    // Curves added to the clip after add() have no channel and are not played.
    const size_t n = std::min(curves.size(), s.channels_.size());
    if (s.cursors_.size() < n) s.cursors_.resize(n, 0);
    const bool limited = !s.mixing_.empty();
    for (size_t i = 0; i < n; ++i) {
      const size_t ci = size_t(s.channels_[i]);
      if (limited) {
        // Which objects a state drives: resolve missing targets first (main thread only;
        // players on workers have theirs resolved).
        Channel& c = channels_[ci];
        Object* o =
            c.group >= 0 ? resolve(groups_[size_t(c.group)].target, root) : resolve(c.target, root);
        if (!s.drives(o)) continue;
      }
      // Dividing the sum by the weights later gives the average: 10 at weight 1 and 20 at weight 3
      // make 70 / 4 = 17.5. A state alone on a channel shows its full value at any positive
      // weight.
      sums_[ci] += w * curves[i].curve.evaluate(t, s.cursors_[i]);
      weights_[ci] += w;
    }
  }
}

void AnimationPlayer::applyGroups(Object& root, bool quiet) {
  for (TransformGroup& g : groups_) {
    float v[kSlotCount];
    uint32_t have = 0;
    // Visits the set bits from the lowest up; m &= m - 1 clears the one just handled. Slots
    // without weight this frame stay out of `have`, and their v entry is never picked.
    for (uint32_t m = g.slots; m; m &= m - 1) {
      const int k = std::countr_zero(m);
      const size_t ci = size_t(g.channels[k]);
      if (!(weights_[ci] > 0.0f)) continue;
      v[k] = sums_[ci] / weights_[ci];
      have |= 1u << k;
    }
    if (!have) continue;
    Object* o = resolve(g.target, root, quiet);
    if (!o) continue;
    Transform& tr = o->transform();
    auto pick = [&](int k, float current) { return have & (1u << k) ? v[k] : current; };
    constexpr uint32_t kEuler = 7u << kEulerX, kQuat = 15u << kQuatX;
    // Three position or scale channels from `first` on; those without a curve keep their value.
    auto apply3 = [&](int first, Vec3 (Transform::*get)() const, void (Transform::*set)(Vec3)) {
      const uint32_t all = 7u << first;
      if (!(have & all)) return;
      Vec3 p{v[first], v[first + 1], v[first + 2]};
      if ((have & all) != all) {
        const Vec3 c = (tr.*get)();
        p = {pick(first, c.x), pick(first + 1, c.y), pick(first + 2, c.z)};
      }
      // In quiet mode a pose that is not finite is held back and noted in refusedPose_ for
      // takeRefusedPose(), instead of being passed to the transform.
      if (!quiet || p.isFinite())
        (tr.*set)(p);
      else
        refusedPose_ = true;
    };
    apply3(kPosX, &Transform::localPosition, &Transform::setLocalPosition);
    apply3(kScaleX, &Transform::localScale, &Transform::setLocalScale);
    if (have & kQuat) {
      // Quaternion curves win over Euler curves on the same object. The transform normalises.
      Quat n{v[kQuatX], v[kQuatY], v[kQuatZ], v[kQuatW]};
      if ((have & kQuat) != kQuat) {
        const Quat q = tr.localRotation();
        n = {pick(kQuatX, q.x), pick(kQuatY, q.y), pick(kQuatZ, q.z), pick(kQuatW, q.w)};
      }
      // A quaternion of almost no length cannot be normalised, so the rotation stays as it was.
      // Mixing q and -q at equal weights gives such a sum.
      if (Quat::dot(n, n) > 1e-12f) {
        if (!quiet || n.isFinite())
          tr.setLocalRotation(n);
        else
          refusedPose_ = true;
      }
    } else if (have & kEuler) {
      // Reading the current angles back costs trigonometry: only when some are not animated.
      const Vec3 e = (have & kEuler) == kEuler ? Vec3{} : tr.localEulerAngles();
      const Vec3 deg{pick(kEulerX, e.x), pick(kEulerY, e.y), pick(kEulerZ, e.z)};
      if (!quiet || deg.isFinite())
        tr.setLocalEulerAngles(deg);
      else
        refusedPose_ = true;
    }
  }
}

// Expects prepareForWorker() to have returned true, because quiet mode skips targets that are not
// resolved yet. Property channels are not written here.
void AnimationPlayer::poseTransforms(Object& root) {
  mix(root);
  applyGroups(root, true);
}

// Reading the flag clears it, so each refusal is reported once.
bool AnimationPlayer::takeRefusedPose() {
  return std::exchange(refusedPose_, false);
}

void AnimationPlayer::apply(Object& root) {
  validateTargets();
  mix(root);
  applyGroups(root, false);
  // Setters run arbitrary code and may destroy the root, which this handle detects after each
  // call.
  Ref<Object> rootRef(&root);
  for (int ci : propertyChannels_) {
    Channel& c = channels_[size_t(ci)];
    if (!(weights_[size_t(ci)] > 0.0f)) continue;
    const float value = sums_[size_t(ci)] / weights_[size_t(ci)];
    // The cached pointer leads into the registry's map and dangles once its entry is removed, so a
    // changed generation forces a new lookup. A missing setter is looked up every time, so one
    // registered later is picked up.
    if (!c.setter || c.setterGeneration != propertyRegistryGeneration()) {
      c.setter = findProperty(c.type, c.property);
      c.setterGeneration = propertyRegistryGeneration();
    }
    if (!c.setter) {
      if (!c.warned) {
        c.warned = true;
        log::warn("Animation on \"{}\": no animatable property {}.{} is registered", root.name(),
                  c.type, c.property);
      }
      continue;
    }
    if (Object* o = resolve(c.target, root)) {
      (*c.setter)(*o, value);
      // A setter may deactivate or destroy things (Object.active): stop if the root went, and
      // check the targets again if anything went.
      if (!rootRef) return;
      // Clears cached pointers to objects this setter destroyed, before a later channel uses them.
      validateTargets();
    }
  }
}

}  // namespace engine::anim
