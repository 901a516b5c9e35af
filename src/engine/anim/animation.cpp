/*
 * Steps the enabled animations once a frame and holds the two behaviours that decide what their
 * players play. onAnimate first turns the registered drivers into a list of jobs, then advances
 * and poses those that share no branch of objects, and last goes through the jobs in order to step
 * the others and call events. Drivers join the system's list when enabled and leave it when
 * disabled; the job list is separate, so events may do either during the last pass. After its
 * step, an Animator also follows triggers and next states, before that step's events are called.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/thread_pool.h"

namespace engine::anim {

// ---------------------------------------------------------------------------------------------
// AnimationSystem
// ---------------------------------------------------------------------------------------------
AnimationSystem* AnimationSystem::current_ = nullptr;

AnimationSystem::AnimationSystem() {
  current_ = this;
}

AnimationSystem::~AnimationSystem() {
  // A system made later has taken over current_, and destroying this one must not clear it.
  if (current_ == this) current_ = nullptr;
}

namespace {

// Whether a sphere lies wholly outside the view's cone.
bool outsideView(const AnimationSystem::View& v, Vec3 centre, float radius) {
  const Vec3 to = centre - v.eye;
  const float dist = to.length();
  // True when the eye is inside the sphere, and also for a NaN distance; both count as in view.
  // Past this line radius / dist is below 1, as asin needs.
  if (!(dist > radius)) return false;
  // Rounding can push the cosine just past 1, where acos gives NaN.
  const float along = std::clamp(Vec3::dot(to, v.forward) / dist, -1.0f, 1.0f);
  // The sphere widens the cone by the angle it covers from the eye. With radius 5 at distance 10
  // that is 30°, so for a half angle of 30° the centre must be more than 60° off the axis.
  return std::acos(along) > v.halfAngle + std::asin(radius / dist);
}

}  // namespace

// The distance is measured again every 8th frame (staggered) or when the zoom changes: a
// creature crosses no threshold unseen in that time. Whether it is in the view, every frame.
int AnimationSystem::poseEvery(AnimationDriver& d, const View* view, uint64_t frame) const {
  if (!view || !d.reduceWhenFar) return 1;
  const Vec3 at = d.transform().position();
  if (d.every_ == 0 || view->zoom != lastZoom_ || (frame + d.phase_) % 8 == 0) {
    // Zooming in brings things nearer: at zoom 2 an object 100 away counts as 50, which with the
    // default thresholds of 40 and 70 poses every 2nd frame.
    const float far = Vec3::distance(view->eye, at) / view->zoom;
    d.every_ = uint8_t(far > quarterRateBeyond ? 4 : far > halfRateBeyond ? 2 : 1);
  }
  // The 4 is returned but not stored in every_, so the rate by distance applies again as soon as
  // the sphere touches the cone.
  if (d.every_ < 4 && d.boundingRadius > 0 && view->halfAngle > 0 &&
      outsideView(*view, at, d.boundingRadius))
    return 4;
  return d.every_;
}

// Two animations whose objects are the same or one inside the other may write the same
// transforms: both are stepped on this thread, in their order.
void AnimationSystem::keepBranchesApart() {
  roots_.clear();
  // Each entry keeps its job's index, since sorting by object loses the job order.
  for (uint32_t i = 0; i < uint32_t(jobs_.size()); ++i)
    roots_.push_back({&jobs_[i].driver->object(), i});
  std::sort(roots_.begin(), roots_.end());
  auto firstOf = [&](const Object* o) {
    // Index 0 sorts before any other for the same object, so this finds the object's first entry.
    return std::lower_bound(roots_.begin(), roots_.end(), std::pair<const Object*, uint32_t>{o, 0});
  };
  // Several animations on one object are neighbours after the sort; each such pair leaves the
  // pool.
  for (size_t k = 1; k < roots_.size(); ++k)
    if (roots_[k].first == roots_[k - 1].first)
      jobs_[roots_[k].second].worker = jobs_[roots_[k - 1].second].worker = false;
  for (Job& j : jobs_) {
    // Walks up from each animated object. If a rider's object hangs below a horse's and both are
    // animated, the walk from the rider meets the horse and takes both off the pool. Marking only
    // the first entry found is enough, because the loop above has already dealt with objects that
    // have several.
    for (Transform* p = j.driver->transform().parent(); p; p = p->parent()) {
      auto at = firstOf(&p->object());
      if (at == roots_.end() || at->first != &p->object()) continue;
      jobs_[at->second].worker = j.worker = false;
    }
  }
}

void AnimationSystem::onAnimate(float dt) {
  const float unscaled = engine::time().unscaledDeltaTime;
  // Clears out destroyed drivers, so the loop below can use each pointer without a null test.
  std::erase_if(drivers_, [](const Ref<AnimationDriver>& r) { return !r; });
  View v;
  const bool seen =
      viewer_ && viewer_(v) && v.eye.isFinite() && std::isfinite(v.zoom) && v.zoom > 0.0f;
  // The test is on the squared length: a length of 1.0004 gives about 1.0008 and passes, 1.001
  // gives about 1.002 and does not. A half angle of 0 makes poseEvery skip the cone test.
  if (!(std::isfinite(v.halfAngle) && v.forward.isFinite()) ||
      std::abs(v.forward.sqrLength() - 1.0f) > 1e-3f)
    v.halfAngle = 0;  // no way known: distance only
  const View* view = seen ? &v : nullptr;
  const uint64_t frame = uint64_t(engine::time().frameCount);

  // The frame's work, decided before any of it runs. Events may enable, disable or destroy
  // animations: the list is not touched while stepping.
  jobs_.clear();
  for (size_t k = 0; k < drivers_.size(); ++k) {
    // The drivers lie all over the heap and each is touched only briefly here: ask for those a
    // few steps ahead (the start of each, its player's flags and its object's transform).
    if (k + 6 < drivers_.size()) {
      if (const AnimationDriver* ahead = drivers_[k + 6].get()) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(&ahead->phase_);
        __builtin_prefetch(&ahead->transform());
      }
    }
    const Ref<AnimationDriver>& r = drivers_[k];
    AnimationDriver* d = r.get();
    if (!d->isActiveAndEnabled()) continue;
    const float step = (d->unscaledTime ? unscaled : dt) * d->rate();
    const int every = poseEvery(*d, view, frame);
    // With every = 4 and phase 1, poses fall on frames 3, 7, 11 and so on. Drivers with
    // neighbouring phases take different frames, which spreads the work.
    const bool pose = every == 1 || (frame + d->phase_) % uint64_t(every) == 0;
    const bool worker = parallel && d->player_.prepareForWorker(d->object());
    // The job holds both a Ref and a plain pointer. The pointer serves until events start; after
    // that only the Ref can tell whether the driver still exists.
    jobs_.push_back({r, d, step, pose, worker, d->hasAfterStep(), false});
  }
  // 0 differs from any valid zoom, so every distance is measured again in the first frame that has
  // a view.
  lastZoom_ = view ? v.zoom : 0.0f;
  keepBranchesApart();
  onPool_.clear();
  for (uint32_t i = 0; i < uint32_t(jobs_.size()); ++i)
    if (jobs_[i].worker) onPool_.push_back(i);

  // Advance and pose on the pool: each touches its own player, its own due events and the
  // transforms under its own object (no log lines, no handle or object changes). A small herd
  // costs less than waking the workers: it runs the same way on this thread.
  if (!onPool_.empty()) {
    auto part = [this](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        Job& j = jobs_[onPool_[i]];
        AnimationDriver& d = *j.driver;
        // Events of the previous frame may still be here; clearing keeps the buffer's capacity.
        d.due_.clear();
        const bool ended = d.player_.advance(j.dt, d.due_);
        // A clip that ends is posed even in a skipped frame, or it would stay short of its last
        // pose.
        if (j.pose || ended) d.player_.poseTransforms(d.object());
        // An Animator has work after each step, so its job is never done here and goes on to the
        // loop below.
        j.done = !j.after && d.due_.empty() && !d.player_.leftForFinish();
      }
    };
    constexpr uint32_t kFewForThePool = 128, kGrain = 16;
    const uint32_t n = uint32_t(onPool_.size());
    // 127 animations run inline, 128 go to the pool.
    if (n < kFewForThePool)
      part(0, n);
    else
      ThreadPool::main().run(n, kGrain, part);
  }

  // Then in order on this thread: the rest of each frame, events included (none for the
  // animations the pool left nothing to, whose memory this thread need not touch).
  for (Job& j : jobs_) {
    if (j.done) continue;
    // Empty if an event of an earlier job destroyed the driver.
    AnimationDriver* d = j.ref.get();
    if (!d) continue;
    // finishStep makes its own check for being switched off, after it has finished the player's
    // pass; step relies on the one here.
    if (j.worker)
      d->finishStep();
    else if (d->isActiveAndEnabled())
      d->step(j.dt, j.pose);
  }
}

// ---------------------------------------------------------------------------------------------
// AnimationDriver
// ---------------------------------------------------------------------------------------------
void AnimationDriver::onEnable() {
  AnimationSystem* sys = AnimationSystem::current();
  if (!sys) {
    if (!warnedNoSystem_) {
      warnedNoSystem_ = true;
      log::warn("{} on \"{}\": no animation system is installed; nothing will move", typeName(),
                name());
    }
    // The driver is not in any list now, and installing a system later does not add it: it has to
    // be enabled again.
    return;
  }
  every_ = 0;  // measured again: the object may have moved while it was off
  // Already registered: it keeps its phase and its place in the order of stepping.
  for (const auto& r : sys->drivers_)
    if (r.get() == this) return;
  sys->drivers_.emplace_back(this);
  phase_ = sys->nextPhase_++;
}

// Takes the driver out of the list at once, yet a job already made for it this frame remains; the
// last pass of onAnimate checks for that.
void AnimationDriver::onDisable() {
  if (AnimationSystem* sys = AnimationSystem::current())
    std::erase_if(sys->drivers_,
                  [&](const Ref<AnimationDriver>& r) { return !r || r.get() == this; });
}

void AnimationDriver::sample() {
  player_.apply(object());
}

// The event buffer moves to a local for the length of the step: an event may destroy this driver,
// and fire must not be left reading a member of it. Handing it back at the end saves an allocation
// next frame.
void AnimationDriver::step(float dt, bool pose) {
  std::vector<DueEvent> due;
  due.swap(due_);
  // The buffer comes back from the last step with its old events still in it.
  due.clear();
  Ref<AnimationDriver> self(this);
  player_.step(object(), dt, due, pose);
  if (!self || !isActiveAndEnabled()) return;
  // Runs before the events, so a handler that asks an Animator for its state sees the one just
  // moved to, even when the event came from the state before.
  afterStep();
  if (!due.empty()) fire(due);
  if (self) due_.swap(due);
}

void AnimationDriver::finishStep() {
  player_.finish();
  // Reported here because the pool pass writes no log lines; once per driver, or a bad clip would
  // log every frame.
  if (player_.takeRefusedPose() && !warnedRefusedPose_) {
    warnedRefusedPose_ = true;
    log::error("{} on \"{}\": refused a non-finite pose", typeName(), name());
  }
  // Switched off by an earlier animation's event in this frame: its events are dropped.
  if (!isActiveAndEnabled()) return;
  std::vector<DueEvent> due;
  // Not cleared as in step: the pool pass has just filled it.
  due.swap(due_);
  Ref<AnimationDriver> self(this);
  afterStep();
  if (!due.empty()) fire(due);
  if (self) due_.swap(due);
}

void AnimationDriver::fire(const std::vector<DueEvent>& due) {
  Ref<AnimationDriver> self(this);
  for (const DueEvent& d : due) {
    // Stop once an event has switched the animation off or destroyed it.
    if (!self || !isActiveAndEnabled()) return;
    Object& o = object();
    // self is tested after the call and before warnedEvents_, which is gone if the handler
    // destroyed the driver. insert reports true only for a new entry, so an operation is logged
    // once per driver, whichever clip it comes from.
    if (o.sendMessage(d.event->operation, d.event->argument) == 0 && self &&
        warnedEvents_.insert(d.event->operation).second) {
      log::warn("Animation event \"{}\" of clip \"{}\" on \"{}\": no behaviour offers it",
                d.event->operation, d.keep->name, o.name());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------------------------
void Animation::buildStates() {
  // Runs from onCreate or from the first call that needs the states, whichever comes first, so
  // clips can be added and played before creation.
  if (built_) return;
  built_ = true;
  // The first clip of a name wins; later ones with that name, the default clip included, are
  // passed over.
  for (const AnimationClipRef& c : clips)
    if (c && !player_.find(c->name)) player_.add(c, c->name);
  if (clip && !player_.find(clip->name)) player_.add(clip, clip->name);
}

AnimationState* Animation::addClip(AnimationClipRef c, std::string name) {
  // Building first lets the new clip take the place of an editor clip of the same name.
  buildStates();
  if (!c) return nullptr;
  if (name.empty()) name = c->name;
  return player_.add(std::move(c), std::move(name));
}

void Animation::removeClip(std::string_view name) {
  // Without this, a clip removed early would come back when the states are built.
  buildStates();
  player_.remove(name);
}

int Animation::clipCount() const {
  // Const callers may be the first to need the states, hence the cast. The count is of states, so
  // two listed clips with one name count once.
  const_cast<Animation*>(this)->buildStates();
  return int(player_.states().size());
}

AnimationState* Animation::state(std::string_view name) {
  buildStates();
  return player_.find(name);
}

// The lookup for calls that must have the state: it logs a missing name, while stop and isPlaying
// use state() and stay silent.
AnimationState* Animation::require(std::string_view name) {
  AnimationState* s = state(name);
  if (!s) log::warn("Animation on \"{}\": no clip named \"{}\"", this->name(), name);
  return s;
}

bool Animation::play() {
  if (!clip) {
    log::warn("Animation on \"{}\": no default clip to play", name());
    return false;
  }
  // Goes by name, so a default clip assigned after the states were built is not found until
  // addClip adds it.
  return play(clip->name);
}

bool Animation::play(std::string_view name) {
  AnimationState* s = require(name);
  if (s) player_.play(*s);
  return s != nullptr;
}

bool Animation::crossFade(std::string_view name, float fadeLength) {
  AnimationState* s = require(name);
  if (s) player_.crossFade(*s, fadeLength);
  return s != nullptr;
}

bool Animation::blend(std::string_view name, float targetWeight, float fadeLength) {
  AnimationState* s = require(name);
  if (s) player_.blend(*s, targetWeight, fadeLength);
  return s != nullptr;
}

void Animation::stop() {
  player_.stopAll();
}

void Animation::stop(std::string_view name) {
  if (AnimationState* s = state(name)) player_.stop(*s);
}

bool Animation::isPlaying() const {
  return player_.anyPlaying();
}

bool Animation::isPlaying(std::string_view name) const {
  AnimationState* s = const_cast<Animation*>(this)->state(name);
  return s && s->enabled();
}

void Animation::onCreate() {
  buildStates();
}

void Animation::onEnable() {
  AnimationDriver::onEnable();
  // Tests the clip here instead of calling play(), which would log a warning for a component
  // without a default clip.
  if (playAutomatically && clip) play(clip->name);
}

std::string Animation::summary() const {
  std::string out;
  for (const auto& s : player_.states()) {
    if (!s->enabled()) continue;
    if (!out.empty()) out += ' ';
    out += fmt::format("{}@{:.3g}w{:.3g}", s->name(), s->time(), s->weight());
  }
  return out.empty() ? "stopped" : "playing=" + out;
}

const OperationTable* Animation::operations() const {
  static const auto table = OperationTable::of<Animation>({
      {"Play", std::function<void(Animation&, const Value&)>([](Animation& a, const Value& v) {
         // A string names the clip; any other value means the default clip.
         if (auto* n = std::get_if<std::string>(&v))
           a.play(*n);
         else
           a.play();
       })},
      {"CrossFade", std::function<void(Animation&, const Value&)>([](Animation& a, const Value& v) {
         // Has no default to fall back on: a value that is not a string does nothing.
         if (auto* n = std::get_if<std::string>(&v)) a.crossFade(*n);
       })},
      {"Stop", std::function<void(Animation&, const Value&)>([](Animation& a, const Value& v) {
         if (auto* n = std::get_if<std::string>(&v))
           a.stop(*n);
         else
           a.stop();
       })},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// Animator
// ---------------------------------------------------------------------------------------------
void Animator::buildStates() {
  if (built_) return;
  built_ = true;
  for (const State& st : states) {
    if (!st.clip) {
      log::warn("Animator on \"{}\": state \"{}\" has no clip", name(), st.name);
      // The entry stays in states without a player state behind it, which is why hasState also
      // asks for a clip.
      continue;
    }
    AnimationState* s = player_.add(st.clip, st.name);
    s->speed = st.speed;
    // A state holds its last frame rather than stopping.
    if (s->wrapMode == WrapMode::Once) s->wrapMode = WrapMode::ClampForever;
  }
}

// Before the states are built this only records the entry, and buildStates makes the player state
// from it. Afterwards the player state is made at once, with the same speed and wrap rule; keep
// the two in step.
void Animator::addState(std::string stateName, AnimationClipRef clip, float stateSpeed,
                        std::string next, float nextFade) {
  states.push_back({stateName, clip, stateSpeed, std::move(next), nextFade});
  if (built_ && clip) {
    AnimationState* s = player_.add(clip, std::move(stateName));
    s->speed = stateSpeed;
    if (s->wrapMode == WrapMode::Once) s->wrapMode = WrapMode::ClampForever;
  }
}

bool Animator::hasState(std::string_view stateName) const {
  return std::any_of(states.begin(), states.end(),
                     [&](const State& s) { return s.name == stateName && s.clip; });
}

AnimationState* Animator::require(std::string_view stateName) {
  buildStates();
  AnimationState* s = player_.find(stateName);
  if (!s) log::warn("Animator on \"{}\": no state named \"{}\"", name(), stateName);
  return s;
}

bool Animator::play(std::string_view stateName, float normalizedTime) {
  AnimationState* s = require(stateName);
  if (!s) return false;
  // Turns the fraction into seconds: 0.5 of a 2 s clip starts at 1 s.
  player_.restart(*s, normalizedTime * s->length());
  // The name is copied before current_ is replaced, so a caller may pass currentState() itself. An
  // unknown name has returned earlier and leaves current_ as it was.
  current_ = std::string(stateName);
  return true;
}

bool Animator::crossFade(std::string_view stateName, float duration, float normalizedTime) {
  AnimationState* s = require(stateName);
  if (!s) return false;
  // Three cases: a state that is off starts fresh, the current state is stopped first so that it
  // does too, and one still playing, such as a state on its way out, fades back in from where it
  // is without using normalizedTime.
  if (!s->enabled() || current_ == stateName) {
    // Starting over: as a fresh state that fades in.
    if (current_ == stateName) player_.stop(*s);
    player_.crossFade(*s, duration);
    s->setTime(normalizedTime * s->length());
  } else {
    player_.crossFade(*s, duration);
  }
  current_ = std::string(stateName);
  return true;
}

float Animator::normalizedTime() const {
  AnimationState* s = player_.find(current_);
  return s ? s->normalizedTime() : 0.0f;
}

float Animator::rate() const {
  // Negative speeds become 0 and non-finite ones 1, so the Animator as a whole never runs
  // backwards; a single state can, through its own speed.
  return std::isfinite(speed) ? std::max(0.0f, speed) : 1.0f;
}

void Animator::addTransition(std::string from, std::string trigger, std::string to, float fade) {
  transitions.push_back({std::move(from), std::move(trigger), std::move(to), fade});
}

void Animator::setTrigger(std::string_view trigger) {
  // Raising a flag twice leaves one entry, so one transition consumes it.
  if (!isTriggerSet(trigger)) triggers_.emplace_back(trigger);
}

void Animator::resetTrigger(std::string_view trigger) {
  std::erase_if(triggers_, [&](const std::string& t) { return t == trigger; });
}

bool Animator::isTriggerSet(std::string_view trigger) const {
  return std::find(triggers_.begin(), triggers_.end(), trigger) != triggers_.end();
}

void Animator::takeTriggers() {
  // Flags are tried in the order raised, and for each the transitions in list order. If "jump" was
  // raised before "hit" but no transition takes "jump" from the current state, "hit" is taken and
  // "jump" stays raised.
  for (size_t i = 0; i < triggers_.size(); ++i) {
    for (const Transition& t : transitions) {
      if (t.trigger != triggers_[i] || !(t.from.empty() || t.from == current_)) continue;
      const std::string to = t.to;
      const float fade = t.fade;
      // Consumed before the state changes, so the flag is gone even if the target state is unknown
      // and the change fails.
      triggers_.erase(triggers_.begin() + std::ptrdiff_t(i));
      if (fade > 0)
        crossFade(to, fade);
      else
        play(to);
      return;  // one transition a step
    }
  }
}

void Animator::afterStep() {
  takeTriggers();
  // Looked up after the triggers, so a state just entered through one is what gets tested.
  const AnimationState* s = player_.find(current_);
  if (!s || s->wrapMode != WrapMode::ClampForever) return;
  // Played backwards a state ends at its start: a 2 s clip ends at time 2 with speed 1, at time 0
  // with speed -1.
  const bool atEnd = s->speed >= 0 ? s->time() >= s->length() : s->time() <= 0.0f;
  if (!atEnd) return;
  for (const State& st : states) {
    if (st.name != current_ || st.next.empty()) continue;
    if (st.nextFade > 0)
      crossFade(st.next, st.nextFade);
    else
      play(st.next);
    return;
  }
}

void Animator::onCreate() {
  buildStates();
}

void Animator::onEnable() {
  AnimationDriver::onEnable();
  // Without a default state the player goes on with whatever it held when it was switched off.
  if (!defaultState.empty()) play(defaultState);
}

// Gives, for example, "state=Walk t=2.5" in a loop's third round, or "state=-" before any state is
// played.
std::string Animator::summary() const {
  return current_.empty() ? "state=-"
                          : fmt::format("state={} t={:.3g}", current_, normalizedTime());
}

const OperationTable* Animator::operations() const {
  static const auto table = OperationTable::of<Animator>({
      {"Play", std::function<void(Animator&, const Value&)>([](Animator& a, const Value& v) {
         // There is no default to play here, so a value that is not a string is ignored.
         if (auto* n = std::get_if<std::string>(&v)) a.play(*n);
       })},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// install
// ---------------------------------------------------------------------------------------------
AnimationSystem* install(Engine& engine) {
  if (auto* existing = engine.subsystem<AnimationSystem>()) return existing;
  // The constructor sets AnimationSystem::current(), which drivers look up when enabled, so
  // install must come before any animation is enabled.
  return engine.addSubsystem(std::make_unique<AnimationSystem>());
}

}  // namespace engine::anim
