// The engine's lifecycle, frame loop, routines, delayed calls, scene switches and dump.
//
// Sections: construction; lifecycle; update lists; destruction; frame; routines; delayed calls;
// scenes; dump; behaviour operations.
#include "engine/core/engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <typeindex>
#include <unordered_map>

#include "engine/core/log.h"

namespace engine {

namespace {
// Time comparisons allow for the rounding of summed steps.
constexpr double kTimeEpsilon = 1e-6;

// Turns a mangled type name into the short one used in logs and dumps; when demangling fails, the
// mangled text itself is used. The buffer from __cxa_demangle is malloc'ed, so it is released with
// free, which also accepts null.
std::string demangle(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : mangled;
  std::free(d);
  // Drop namespace qualifiers outside template arguments.
  int depth = 0;
  size_t cut = 0;
  // The cut moves past the last "::" seen at template depth 0. "engine::Door" gives "Door", and
  // "game::Box<game::Item>" gives "Box<game::Item>", since the inner "::" lies at depth 1.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '<') ++depth;
    if (out[i] == '>') --depth;
    if (depth == 0 && out[i] == ':' && out[i + 1] == ':') cut = i + 2;
  }
  return out.substr(cut);
}

// Indexed by list number, in the same order as the Hook bits: list k belongs to bit 1 << k.
const char* kHookNames[4] = {"onFixedUpdate", "onUpdate", "onLateUpdate", "onGui"};
}  // namespace

// One started routine. The entry owns the coroutine handle: whoever sets done has destroyed the
// handle and emptied it first. Finished entries stay in routines_ until runRoutines rebuilds the
// list.
struct Engine::RoutineEntry {
  uint64_t id = 0;
  Routine::Handle h;
  Ref<Behaviour> owner;
  // The value of framesBegun_ when it last suspended; runRoutines leaves it alone until a later
  // frame.
  int64_t suspendFrame = 0;
  bool running = false;
  // Set only while the routine's own code is running; resumeRoutine then frees it when control
  // comes back.
  bool stopped = false;
  bool done = false;
  bool resumedThisPass = false;
};

// One pending invoke. Cancelling only sets the flag, so entries can be cancelled while
// runDelayedCalls walks the list; that pass erases them at its end.
struct Engine::DelayedCall {
  Ref<Behaviour> owner;
  std::string op;
  // In scaled time, so the call waits while the game is paused or interrupted.
  double due = 0;
  float interval = -1;  // < 0: once
  bool cancelled = false;
};

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------
Engine* Engine::current_ = nullptr;

// Starts with a store in memory and an opener that only logs, so an engine works without a
// platform backend until setStore and app_.urlOpener are given others.
Engine::Engine() {
  if (current_) log::error("Engine: a second engine replaces the one in use");
  current_ = this;
  store_ = std::make_unique<MemoryStore>();
  app_.urlOpener = [](const std::string& url) { log::info("Link opened: {}", url); };
}

Engine::~Engine() {
  // Tear the world down with the usual calls, then the modules (behaviours may still reach them
  // in onDisable and onDestroy).
  // Take the root lists first: unhooking each root from them one by one would cost the square.
  std::vector<Ref<Object>> refs;
  // Weak references, because the destruction hooks of one root may free another before its turn
  // comes.
  for (Object* o : sceneRoots_) refs.emplace_back(o);
  for (Object* o : keptRoots_) refs.emplace_back(o);
  sceneRoots_.clear();
  keptRoots_.clear();
  for (auto& r : refs)
    if (Object* o = r.get()) destroyObjectNow(*o);
  // Routines go before the modules, since destroying a coroutine runs the destructors of its
  // locals. Entries already done have an empty handle.
  for (auto& e : routines_)
    if (!e->done && e->h) e->h.destroy();
  routines_.clear();
  calls_.clear();
  subsystems_.clear();
  pendingSubsystems_.clear();
  // A later engine may have taken over as the current one; its pointer must stay.
  if (current_ == this) current_ = nullptr;
}

// A null store is ignored, so store_ always points to something.
void Engine::setStore(std::unique_ptr<KeyValueStore> store) {
  if (store) store_ = std::move(store);
}

void Engine::addSubsystemImpl(std::unique_ptr<Subsystem> s) {
  // A module added while the modules are being called (a collider enabled inside a scene load,
  // say) joins once that pass is over.
  if (subsystemPass_ > 0) {
    pendingSubsystems_.push_back(std::move(s));
    return;
  }
  subsystems_.push_back(std::move(s));
  // The stable sort keeps modules of equal order() in the order they were added.
  std::stable_sort(subsystems_.begin(), subsystems_.end(),
                   [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

// Calls fn on each module in order. The depth counter covers nested passes, such as a scene load
// made from within a module's hook: additions wait until the outermost pass ends, so subsystems_
// is neither resorted nor reallocated under a running loop.
template <typename Fn>
void Engine::forEachSubsystem(Fn&& fn) {
  ++subsystemPass_;
  const size_t n = subsystems_.size();
  for (size_t i = 0; i < n; ++i) fn(*subsystems_[i]);
  if (--subsystemPass_ == 0 && !pendingSubsystems_.empty()) {
    // The list is taken over first; with the depth back at 0, addSubsystemImpl inserts each module
    // directly instead of queueing it again.
    auto pending = std::move(pendingSubsystems_);
    pendingSubsystems_.clear();
    for (auto& p : pending) addSubsystemImpl(std::move(p));
  }
}

std::vector<Object*> Engine::roots() const {
  std::vector<Object*> out = sceneRoots_;
  out.insert(out.end(), keptRoots_.begin(), keptRoots_.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------
std::string hookFailure(const Behaviour* b, std::string_view hook) {
  return fmt::format("Exception in {}.{} on \"{}\"", b ? b->typeName() : "?", hook,
                     b ? b->object().name() : "?");
}

// Runs one hook through log::guarded, with a description naming type, hook and object. Hooks
// outside the update lists go through here; runList has its own handler.
template <typename Fn>
static bool guardCall(Behaviour* b, const char* hook, Fn&& fn) {
  return log::guarded(std::forward<Fn>(fn), [&] { return hookFailure(b, hook); });
}

// Every object starts as a scene root.
void Engine::registerObject(Object* o) {
  ++objectCount_;
  sceneRoots_.push_back(o);
}

// Takes ownership and adds the behaviour to its object before any hook runs, so onCreate can
// already find it among the components. Inside a batch the hooks wait for endBatch; on an inactive
// object they wait for activationChanged.
void Engine::attachBehaviour(Object& o, std::unique_ptr<Behaviour> b) {
  Behaviour* raw = b.get();
  raw->object_ = &o;
  o.components_.push_back(std::move(b));
  if (batchDepth_ > 0) {
    raw->awaitingBatch_ = true;
    batchPending_.emplace_back(raw);
    return;
  }
  if (o.activeInHierarchy()) awaken(*raw);
}

void Engine::awaken(Behaviour& b) {
  if (b.created_) return;
  // Set before the call, so that an onCreate that activates or changes objects cannot bring about
  // a second onCreate.
  b.created_ = true;
  guardCall(&b, "onCreate", [&] { b.onCreate(); });
  refreshLive(b);
}

// The one place that switches a behaviour between live and not live outside destruction. It
// compares the wanted state with live_, so repeated calls do nothing and onEnable and onDisable
// alternate.
void Engine::refreshLive(Behaviour& b) {
  bool shouldLive = b.created_ && b.enabled_ && b.object_->activeInHierarchy();
  if (shouldLive == b.live_) return;
  // Changed before the hooks run: a hook that toggles the behaviour again re-enters here and must
  // see the new state.
  b.live_ = shouldLive;
  if (shouldLive) {
    guardCall(&b, "onEnable", [&] { b.onEnable(); });
    if (!b.live_) return;  // switched off again inside onEnable
    // The first time live, the update lists have to wait for onStart, and runStarts adds it
    // afterwards. Later times it joins them directly.
    if (!b.started_)
      queueStart(b);
    else
      addToLists(b);
  } else {
    // Off the lists first, so no update reaches it once onDisable has begun.
    removeFromLists(b);
    guardCall(&b, "onDisable", [&] { b.onDisable(); });
  }
}

namespace {
// Behaviours of o and of its descendants that follow its activation (stops at children that
// are inactive themselves), in hierarchy order.
void collectFollowing(Object& o, std::vector<Ref<Behaviour>>& out, bool all) {
  for (const auto& c : o.components()) out.emplace_back(c.get());
  for (Transform* t : o.transform().children())
    if (all || t->object().activeSelf()) collectFollowing(t->object(), out, all);
}
}  // namespace

// Carries a change of activity to the subtree. Behaviours that were never active get their
// onCreate now, others just onEnable or onDisable.
void Engine::activationChanged(Object& o, bool nowActive) {
  std::vector<Ref<Behaviour>> list;
  collectFollowing(o, list, false);
  for (auto& r : list) {
    Behaviour* b = r.get();
    if (!b) continue;
    if (nowActive) {
      // An earlier hook in this loop may have switched this object, or one above it, off again.
      if (!b->object_->activeInHierarchy()) continue;
      if (!b->created_) {
        // Those still in a batch are left to endBatch, which creates them once everything is
        // built.
        if (!b->awaitingBatch_) awaken(*b);
      } else {
        refreshLive(*b);
      }
    } else {
      refreshLive(*b);
      // Deactivating the object ends its routines, even those of disabled behaviours;
      // setEnabled(false) alone leaves them running.
      stopRoutinesOf(*b);
    }
  }
}

void Engine::queueStart(Behaviour& b) {
  // The flag keeps one entry per behaviour, however often it is toggled before the next runStarts.
  if (b.startQueued_) return;
  b.startQueued_ = true;
  startQueue_.emplace_back(&b);
}

void Engine::runStarts() {
  // Starts queued while starting run in this pass too.
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    // A copy, because onStart may queue more behaviours and make the vector reallocate.
    Ref<Behaviour> r = startQueue_[i];
    Behaviour* b = r.get();
    if (!b) continue;
    b->startQueued_ = false;
    if (b->started_ || !b->live_) continue;  // re-queued when it becomes live again
    // Set before onStart, so that disabling and enabling inside it cannot queue a second start.
    b->started_ = true;
    guardCall(b, "onStart", [&] { b->onStart(); });
    // onStart may have switched the behaviour off; it then joins the lists when it is next
    // enabled.
    if (b->live_) addToLists(*b);
  }
  startQueue_.clear();
}

// Batches nest: only the outermost endBatch runs the held-back onCreate calls.
void Engine::beginBatch() {
  ++batchDepth_;
}

void Engine::endBatch() {
  if (batchDepth_ == 0) return;
  if (--batchDepth_ > 0) return;
  // Moved out first, since an onCreate below may open a batch of its own and fill batchPending_
  // again.
  auto pending = std::move(batchPending_);
  batchPending_.clear();
  // All marks are cleared before the first onCreate. If that hook activates another object of the
  // batch, activationChanged can then create its behaviours at once, and the loop below skips them
  // by created_.
  for (auto& r : pending)
    if (Behaviour* b = r.get()) b->awaitingBatch_ = false;
  for (auto& r : pending) {
    Behaviour* b = r.get();
    if (b && !b->created_ && b->object_->activeInHierarchy()) awaken(*b);
  }
}

// ---------------------------------------------------------------------------------------------
// Update lists
// ---------------------------------------------------------------------------------------------
void Engine::addToLists(Behaviour& b) {
  for (int k = 0; k < 4; ++k)
    if (!(b.unused_ & (1u << k)) && b.listIndex_[k] < 0) listAdd(k, b);
}

void Engine::removeFromLists(Behaviour& b) {
  for (int k = 0; k < 4; ++k)
    if (b.listIndex_[k] >= 0) listRemove(k, b);
}

// Indices at or above this mark name entries of `added`.
constexpr int kAddedBase = 1 << 30;

// The lists hold raw pointers and the behaviour holds its index, which makes removal direct. Both
// must change together, and a behaviour has to leave the lists before it is freed.
void Engine::listAdd(int which, Behaviour& b) {
  UpdateList& l = lists_[which];
  if (l.iterating) {
    b.listIndex_[which] = kAddedBase + int(l.added.size());
    l.added.push_back(&b);
    return;
  }
  b.listIndex_[which] = int(l.items.size());
  l.items.push_back(&b);
}

void Engine::listRemove(int which, Behaviour& b) {
  UpdateList& l = lists_[which];
  int index = b.listIndex_[which];
  b.listIndex_[which] = -1;
  if (index >= kAddedBase) {
    l.added[size_t(index - kAddedBase)] = nullptr;
    return;
  }
  // The slot is emptied rather than erased, because a running pass reads the array and other
  // behaviours' indices must stay right.
  l.items[size_t(index)] = nullptr;
  l.holes = true;
  if (!l.iterating) compact(l, which);
}

// Appends the waiting additions, then closes the gaps, keeping the order. Items A, null, C with D
// in `added` become A, C, D with indices 0, 1, 2. It may only run while no pass is going on, since
// it moves and may reallocate items.
void Engine::compact(UpdateList& l, int which) {
  for (Behaviour* b : l.added) {
    if (!b) continue;
    b->listIndex_[which] = int(l.items.size());
    l.items.push_back(b);
  }
  l.added.clear();
  size_t w = 0;
  for (size_t i = 0; i < l.items.size(); ++i) {
    Behaviour* b = l.items[i];
    if (!b) continue;
    b->listIndex_[which] = int(w);
    l.items[w++] = b;
  }
  l.items.resize(w);
  l.holes = false;
}

// Calls one hook on each listed behaviour. The try block surrounds the inner loop rather than each
// call; after an exception the outer loop enters it again at the next behaviour, so one failing
// hook does not cost the others their turn.
template <typename Fn>
void Engine::runList(int which, uint8_t hookBit, Fn&& call, const char* hookName) {
  UpdateList& l = lists_[which];
  ++l.iterating;
  // Behaviours added during the pass wait in `added` for the next one, so `items` stays put.
  const size_t n = l.items.size();
  // The pointer stays good for the whole pass: while iterating is above 0, listAdd fills `added`
  // and compact is not run.
  Behaviour* const* items = l.items.data();
  size_t i = 0;
  while (i < n) {
    Behaviour* current = nullptr;
    try {
      for (; i < n; ++i) {
        current = items[i];
        // The behaviours lie scattered on the heap: fetch a few calls ahead.
        if (i + 8 < n && items[i + 8]) __builtin_prefetch(items[i + 8]);
        if (!current) continue;
        call(current);
        // The default hook has just marked itself as unused, so the behaviour leaves this list for
        // good. The index check covers a hook that already took it off. The behaviour is read here
        // after its call, so a hook must not free it on the spot; markDestroy defers that.
        if ((current->unused_ & hookBit) && current->listIndex_[which] >= 0)
          listRemove(which, *current);
      }
    } catch (...) {
      log::caught(hookFailure(current, hookName));
      ++i;
    }
  }
  --l.iterating;
  // Only the outermost pass over this list tidies it up.
  if ((l.holes || !l.added.empty()) && !l.iterating) compact(l, which);
}

size_t Engine::updateListSize() const {
  // Counts the onUpdate list. During a pass this includes emptied slots and leaves out the
  // additions still waiting.
  return lists_[1].items.size();
}

// ---------------------------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------------------------
void Engine::markDestroy(Object& o, float delay) {
  double at = delay > 0.0f ? time_.time + double(delay) : -1.0;
  if (o.destroyPending_) {
    // Keep the earlier of the two requests.
    if (at < 0 || (o.destroyAt_ >= 0 && at < o.destroyAt_)) o.destroyAt_ = at;
    return;
  }
  o.destroyPending_ = true;
  o.destroyAt_ = at;
  destroyObjects_.emplace_back(&o);
}

void Engine::markDestroy(Behaviour& b, float delay) {
  double at = delay > 0.0f ? time_.time + double(delay) : -1.0;
  if (b.destroyPending_) {
    if (at < 0 || (b.destroyAt_ >= 0 && at < b.destroyAt_)) b.destroyAt_ = at;
    return;
  }
  b.destroyPending_ = true;
  b.destroyAt_ = at;
  destroyBehaviours_.emplace_back(&b);
}

// Splits the requests into due and later ones; `all` takes those with time left as well. The later
// ones are stored back before any hook runs, so requests made by the hooks are added to the lists
// the next round reads.
void Engine::processDestructions(bool all) {
  // Destruction calls may ask for more destructions: carried out in further rounds.
  for (int round = 0; round < 64; ++round) {
    std::vector<Ref<Object>> dueObjects, laterObjects;
    for (auto& r : destroyObjects_) {
      Object* o = r.get();
      if (!o) continue;
      if (all || o->destroyAt_ < 0 || time_.time + kTimeEpsilon >= o->destroyAt_)
        dueObjects.push_back(r);
      else
        laterObjects.push_back(r);
    }
    std::vector<Ref<Behaviour>> dueBehaviours, laterBehaviours;
    for (auto& r : destroyBehaviours_) {
      Behaviour* b = r.get();
      if (!b) continue;
      if (all || b->destroyAt_ < 0 || time_.time + kTimeEpsilon >= b->destroyAt_)
        dueBehaviours.push_back(r);
      else
        laterBehaviours.push_back(r);
    }
    destroyObjects_ = std::move(laterObjects);
    destroyBehaviours_ = std::move(laterBehaviours);
    if (dueObjects.empty() && dueBehaviours.empty()) return;
    for (auto& r : dueObjects)
      if (Object* o = r.get()) destroyObjectNow(*o);
    // Objects went first: a due behaviour that was freed along with its object now has an empty
    // reference and is skipped.
    for (auto& r : dueBehaviours)
      if (Behaviour* b = r.get()) destroyBehaviourNow(*b);
  }
  log::error("Engine: destructions kept asking for more destructions; the rest waits a frame");
}

// Lists parents before their children; destroyObjectNow walks it backwards to free children first.
void Engine::teardownSubtree(Object& o, std::vector<Object*>& order) {
  order.push_back(&o);
  for (Transform* t : o.transform().children()) teardownSubtree(t->object(), order);
}

// Works in three stages over the whole subtree: every onDisable, then every onDestroy, then the
// freeing. The hooks can therefore still reach the other objects of the subtree.
void Engine::destroyObjectNow(Object& root) {
  Ref<Object> rootRef(&root);
  root.destroyPending_ = true;
  std::vector<Object*> order;
  teardownSubtree(root, order);
  std::vector<Ref<Behaviour>> behaviours;
  for (Object* o : order) {
    // From here on startRoutine refuses these objects, and further markDestroy calls on them queue
    // nothing.
    o->destroyPending_ = true;
    for (const auto& c : o->components_) behaviours.emplace_back(c.get());
  }
  for (auto& r : behaviours)
    if (Behaviour* b = r.get()) {
      stopRoutinesOf(*b);
      if (b->live_) {
        // live_ is cleared by hand rather than through refreshLive, whose test looks at enabled
        // and active, not at destruction.
        b->live_ = false;
        removeFromLists(*b);
        guardCall(b, "onDisable", [&] { b->onDisable(); });
      }
    }
  for (auto& r : behaviours)
    if (Behaviour* b = r.get(); b && b->created_) {
      b->created_ = false;  // onDestroy once
      guardCall(b, "onDestroy", [&] { b->onDestroy(); });
    }
  // A hook may itself have destroyed the root; nothing is left to unhook then.
  if (!rootRef) return;
  // Unhook and free (the subtree again: destruction calls may have added children).
  if (Transform* p = root.transform().parent_) {
    std::erase(p->children_, &root.transform());
    root.transform().parent_ = nullptr;
  } else {
    // Which of the two root lists holds it is not known here, so both are searched. Callers that
    // destroy many roots empty the lists beforehand.
    std::erase(sceneRoots_, &root);
    std::erase(keptRoots_, &root);
  }
  order.clear();
  teardownSubtree(root, order);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Object* o = *it;
    for (auto& c : o->components_) {
      // Done again for behaviours the hooks added or made live: the lists hold raw pointers, and a
      // routine must not outlive its owner's memory.
      stopRoutinesOf(*c);
      removeFromLists(*c);
    }
    // The behaviours are freed while their object still exists.
    o->components_.clear();
    delete o;
    --objectCount_;
  }
}

// The same stages for a single behaviour; its object and the other components stay.
void Engine::destroyBehaviourNow(Behaviour& b) {
  Ref<Behaviour> ref(&b);
  stopRoutinesOf(b);
  if (b.live_) {
    b.live_ = false;
    removeFromLists(b);
    guardCall(&b, "onDisable", [&] { b.onDisable(); });
  }
  if (ref && b.created_) {
    b.created_ = false;
    guardCall(&b, "onDestroy", [&] { b.onDestroy(); });
  }
  if (!ref) return;
  // The object is not marked as being destroyed here, so onDisable or onDestroy could have started
  // a new routine.
  stopRoutinesOf(b);
  removeFromLists(b);
  auto& list = b.object_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &b; });
  if (it != list.end()) list.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------
void Engine::frame(float realDelta) {
  // 1. Time
  ++framesBegun_;
  // A NaN, infinite or negative step counts as no time at all.
  if (!std::isfinite(realDelta) || realDelta < 0.0f) realDelta = 0.0f;
  // A long stall is cut to maximumDeltaTime, so time_.unscaledTime can fall behind the wall clock.
  float dt = std::min(realDelta, time_.maximumDeltaTime);
  time_.unscaledDeltaTime = dt;
  // While interrupted, scaled time stands still, and with it physics steps, delayed calls and
  // scaled waits; real-time waits go on.
  time_.deltaTime = app_.interrupted ? 0.0f : dt * time_.timeScale();
  time_.time += double(time_.deltaTime);
  time_.unscaledTime += double(dt);

  // 2. Physics steps
  fixedAccumulator_ += double(time_.deltaTime);
  const float fixedDt = std::max(time_.fixedDeltaTime, 1e-4f);
  // The limit that stops slow physics from asking for ever more steps. With a maximum of 0.5 and a
  // step of 0.125 it is 4 + 1 = 5. A time scale above 1 can call for more than that.
  const int maxSteps = int(std::ceil(time_.maximumDeltaTime / fixedDt)) + 1;
  int steps = 0;
  while (fixedAccumulator_ + kTimeEpsilon >= double(fixedDt) && steps < maxSteps) {
    fixedAccumulator_ -= double(fixedDt);
    ++steps;
    // During a step deltaTime reads as the fixed step, so shared code works in both kinds of
    // update; the frame's value is put back afterwards.
    const float frameDt = time_.deltaTime;
    time_.inFixedStep = true;
    time_.deltaTime = fixedDt;
    time_.fixedTime += double(fixedDt);
    runList(
        0, Behaviour::kFixedUpdate, [](Behaviour* b) { b->onFixedUpdate(); }, kHookNames[0]);
    forEachSubsystem([&](Subsystem& s) { s.onFixedStep(fixedDt); });
    time_.deltaTime = frameDt;
    time_.inFixedStep = false;
  }
  // At the limit, at most one step of the backlog is kept and the rest is dropped, so physics runs
  // slow instead of trying to catch up for many frames.
  if (steps == maxSteps) fixedAccumulator_ = std::min(fixedAccumulator_, double(fixedDt));

  // 3. Input
  input_.beginFrame();
  forEachSubsystem([&](Subsystem& s) { s.onInput(); });

  // 4. Starts, then updates
  runStarts();
  runList(
      1, Behaviour::kUpdate, [](Behaviour* b) { b->onUpdate(); }, kHookNames[1]);

  // 5. Delayed calls, then routines
  runDelayedCalls();
  runRoutines();

  // 6. Animation and navigation, then late updates
  forEachSubsystem([&](Subsystem& s) { s.onAnimate(time_.deltaTime); });
  runList(
      2, Behaviour::kLateUpdate, [](Behaviour* b) { b->onLateUpdate(); }, kHookNames[2]);

  // 7. Rendering, then the GUI pass
  forEachSubsystem([&](Subsystem& s) { s.onRender(); });
  forEachSubsystem([&](Subsystem& s) { s.onGuiBegin(); });
  runList(
      3, Behaviour::kGui, [](Behaviour* b) { b->onGui(); }, kHookNames[3]);
  forEachSubsystem([&](Subsystem& s) { s.onGuiEnd(); });

  // 8. Destructions, then a pending scene switch
  processDestructions(false);
  forEachSubsystem([&](Subsystem& s) { s.onEndFrame(); });
  // The request is cleared before the switch: hooks of the new scene may ask for another load,
  // which must survive for a later frame.
  if (scenes_.pending_ >= 0 && time_.frameCount >= scenes_.pendingFrame_) {
    int index = scenes_.pending_;
    auto async = std::move(scenes_.pendingAsync_);
    scenes_.pending_ = -1;
    scenes_.pendingAsync_.reset();
    switchScene(index);
    if (async) {
      async->isDone = true;
      async->progress = 1.0f;
    }
  }
  ++time_.frameCount;
}

// ---------------------------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------------------------
void detail::Waiter::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = kind;
  Engine* eng = Engine::current();
  double now = 0;
  if (eng) now = kind == WaitKind::RealSeconds ? eng->time_.unscaledTime : eng->time_.time;
  p.until = now + std::max(0.0, seconds);
  p.condition = condition;
  p.waitFor = routine;
}

void detail::startNamedRoutine(Behaviour& b, Routine r) {
  if (Engine::current()) Engine::current()->startRoutine(b, std::move(r));
}

RoutineHandle Engine::startRoutine(Behaviour& owner, Routine r) {
  // Only the object's state counts: a disabled behaviour on an active object may still start
  // routines.
  if (!owner.object_->activeInHierarchy() || owner.object_->destroyPending_) {
    log::error("Cannot start a routine of {} on \"{}\": the object is inactive", owner.typeName(),
               owner.object_->name());
    return {};
  }
  // Ownership of the coroutine passes to the entry.
  Routine::Handle h = r.release();
  if (!h) return {};
  auto e = std::make_unique<RoutineEntry>();
  e->id = nextRoutineId_++;
  e->h = h;
  e->owner = &owner;
  RoutineEntry* raw = e.get();
  // Listed before the first resume, so that code in the routine's first stretch can already stop
  // it. The raw pointer survives growth of the vector because entries are allocated separately.
  routines_.push_back(std::move(e));
  resumeRoutine(*raw);
  return {raw->id};
}

// Runs the routine up to its next wait, or frees it if it finished, failed or was stopped.
void Engine::resumeRoutine(RoutineEntry& e) {
  // Saved because a running routine may start another, which comes through here again inside the
  // first.
  RoutineEntry* previous = runningRoutine_;
  runningRoutine_ = &e;
  e.running = true;
  // Reset so that a None found after the resume shows that the routine suspended on something
  // other than an engine wait.
  e.h.promise().wait = WaitKind::None;
  e.h.resume();
  e.running = false;
  runningRoutine_ = previous;
  auto& p = e.h.promise();
  if (p.error) {
    Behaviour* b = e.owner.get();
    // The stored exception is thrown again just so that the guard can log it like one from a hook.
    log::guarded([&] { std::rethrow_exception(p.error); },
                 [&] {
                   return fmt::format("Exception in a routine of {} on \"{}\"",
                                      b ? b->typeName() : "?", b ? b->object().name() : "?");
                 });
  }
  if (p.error || e.h.done() || e.stopped || p.wait == WaitKind::None) {
    if (!e.h.done() && !e.stopped && !p.error)
      log::error("A routine awaited something that is not an engine wait; it is stopped");
    e.h.destroy();
    e.h = {};
    e.done = true;
    return;
  }
  // Stamps the current frame: a routine that suspends during frame 7 is skipped by runRoutines in
  // frame 7 and looked at from frame 8, even for a wait of 0 seconds.
  e.suspendFrame = framesBegun_;
}

void Engine::stopRoutine(uint64_t id) {
  for (auto& e : routines_) {
    if (e->id != id || e->done) continue;
    // A coroutine may be destroyed only while suspended, so one that stops itself is marked and
    // freed later by resumeRoutine.
    if (e->running) {
      e->stopped = true;  // freed once it suspends
    } else {
      e->h.destroy();
      e->h = {};
      e->done = true;
    }
    return;
  }
}

void Engine::stopRoutinesOf(const Behaviour& b) {
  for (auto& e : routines_) {
    if (e->done || e->owner.id() != b.handleId()) continue;
    if (e->running) {
      e->stopped = true;
    } else {
      e->h.destroy();
      e->h = {};
      e->done = true;
    }
  }
}

bool Engine::routineWaiting(uint64_t id) const {
  // An id no longer in the list belongs to a routine that ended and was swept out.
  for (const auto& e : routines_)
    if (e->id == id) return !e->done;
  return false;
}

size_t Engine::pendingRoutineCount() const {
  size_t n = 0;
  for (const auto& e : routines_)
    if (!e->done) ++n;
  return n;
}

// Resumes the routines whose wait is over. The count is fixed at the start, so routines started
// during the pass are not looked at until the next one.
void Engine::runRoutines() {
  const size_t n = routines_.size();
  std::vector<RoutineEntry*> resumed;
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry* e = routines_[i].get();
    if (e->done) continue;
    if (!e->owner) {  // owner gone: the routine ends without resuming
      e->h.destroy();
      e->h = {};
      e->done = true;
      continue;
    }
    if (e->suspendFrame >= framesBegun_) continue;
    auto& p = e->h.promise();
    bool due = false;
    switch (p.wait) {
      case WaitKind::NextFrame:
        due = true;
        break;
      case WaitKind::ScaledSeconds:
        due = time_.time + kTimeEpsilon >= p.until;
        break;
      case WaitKind::RealSeconds:
        due = time_.unscaledTime + kTimeEpsilon >= p.until;
        break;
      case WaitKind::Until:
        // due is set beforehand: if the condition throws, the assignment is skipped and the
        // routine resumes instead of failing again every frame. An empty condition counts as met.
        due = true;
        guardCall(e->owner.get(), "routine condition",
                  [&] { due = !p.condition || p.condition(); });
        break;
      case WaitKind::Routine:
        // done is set as soon as a routine ends, so a waiter placed later in the list resumes in
        // this same pass.
        due = !routineWaiting(p.waitFor);
        break;
      case WaitKind::None:
        due = true;
        break;
    }
    if (!due) continue;
    e->resumedThisPass = true;
    resumed.push_back(e);
    resumeRoutine(*e);
  }
  // Keep the waiting order: untouched routines, then those that waited again this pass, then
  // those started during it.
  std::vector<std::unique_ptr<RoutineEntry>> next;
  next.reserve(routines_.size());
  std::vector<std::unique_ptr<RoutineEntry>> again;
  for (size_t i = 0; i < routines_.size(); ++i) {
    auto& e = routines_[i];
    if (e->done) continue;
    // With A, B, C waiting, B resumed and waiting again, and D started meanwhile, the new order is
    // A, C, B, D.
    if (i < n && e->resumedThisPass) {
      e->resumedThisPass = false;
      again.push_back(std::move(e));
    } else if (i < n) {
      next.push_back(std::move(e));
    }
  }
  for (auto& e : again) next.push_back(std::move(e));
  for (size_t i = n; i < routines_.size(); ++i)
    if (routines_[i] && !routines_[i]->done) next.push_back(std::move(routines_[i]));
  routines_ = std::move(next);
}

// ---------------------------------------------------------------------------------------------
// Delayed calls
// ---------------------------------------------------------------------------------------------
void Engine::scheduleCall(Behaviour& b, std::string_view op, float delay, float interval) {
  const OperationTable* ops = b.operations();
  // The name is checked when scheduling, so a misspelt operation is logged at the invoke instead
  // of later.
  if (!ops || !ops->find(op)) {
    log::error("Invoke: {} on \"{}\" offers no operation \"{}\"", b.typeName(), b.object().name(),
               op);
    return;
  }
  if (!std::isfinite(delay)) delay = 0.0f;
  auto c = std::make_unique<DelayedCall>();
  c->owner = &b;
  c->op = std::string(op);
  c->due = time_.time + double(std::max(0.0f, delay));
  c->interval = interval;
  calls_.push_back(std::move(c));
}

// Matches by handle id. With `all` set the name is ignored.
void Engine::cancelCalls(const Behaviour& b, std::string_view op, bool all) {
  for (auto& c : calls_)
    if (c->owner.id() == b.handleId() && (all || c->op == op)) c->cancelled = true;
}

// A single call is marked cancelled before it runs, so from inside its own operation it no longer
// counts; a repeating one still does.
bool Engine::hasCalls(const Behaviour& b, std::string_view op, bool all) const {
  for (const auto& c : calls_)
    if (!c->cancelled && c->owner.id() == b.handleId() && c->owner && (all || c->op == op))
      return true;
  return false;
}

void Engine::runDelayedCalls() {
  // Calls scheduled by the operations below lie beyond n and wait for the next frame, even with a
  // delay of 0.
  const size_t n = calls_.size();
  for (size_t i = 0; i < n; ++i) {
    DelayedCall* c = calls_[i].get();
    if (c->cancelled) continue;
    Behaviour* b = c->owner.get();
    if (!b) {
      c->cancelled = true;
      continue;
    }
    if (time_.time + kTimeEpsilon < c->due) continue;
    // Settled before the operation runs, so a cancelInvoke inside it takes effect. The next time
    // builds on the planned one, not on now, to avoid drift: due 1.0 with interval 0.5, run at
    // 1.7, becomes 1.5 and runs once more next frame. An interval of 0 runs every frame.
    if (c->interval >= 0)
      c->due += double(std::max(c->interval, 0.0f));
    else
      c->cancelled = true;
    std::string op = c->op;  // the call may schedule more and move the list
    guardCall(b, op.c_str(), [&] {
      std::string error;
      if (!b->call(op, {}, error))
        log::error("Invoke \"{}\" on {} of \"{}\": {}", op, b->typeName(), b->object().name(),
                   error);
    });
  }
  std::erase_if(calls_, [](const auto& c) { return c->cancelled; });
}

// ---------------------------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------------------------
bool Engine::loadSceneNow(std::string_view name) {
  int index = scenes_.buildIndexOf(name);
  if (index < 0) {
    log::error("Scene \"{}\" is not in the build", name);
    return false;
  }
  switchScene(index);
  return true;
}

bool Engine::loadSceneNow(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= scenes_.sceneCount()) {
    log::error("No scene at build index {}", buildIndex);
    return false;
  }
  switchScene(buildIndex);
  return true;
}

// Replaces the scene objects and leaves keptRoots_ alone. The old objects get their last hooks
// while the old scene is still the active one; the name and index change before the new one is
// built.
void Engine::switchScene(int index) {
  forEachSubsystem([&](Subsystem& s) { s.onSceneUnloading(); });
  std::vector<Ref<Object>> old(sceneRoots_.begin(), sceneRoots_.end());
  sceneRoots_.clear();  // (unhooking roots one by one would cost the square of their number)
  for (auto& r : old)
    if (Object* o = r.get()) destroyObjectNow(*o);
  const auto& entry = scenes_.scenes_[size_t(index)];
  scenes_.activeName_ = entry.name;
  scenes_.activeIndex_ = index;
  ++scenes_.loads_;
  // The batch holds back every onCreate until the builder has made all objects. endBatch follows
  // the guarded call, so what a failing builder had made so far still comes to life.
  beginBatch();
  log::guarded(entry.build,
               [&] { return fmt::format("Building scene \"{}\" failed", entry.name); });
  endBatch();
  forEachSubsystem([&](Subsystem& s) { s.onSceneLoaded(); });
  log::info("Scene \"{}\" loaded", entry.name);
}

// ---------------------------------------------------------------------------------------------
// Dump
// ---------------------------------------------------------------------------------------------
void Engine::dump(std::ostream& out) const {
  out << "scene " << (scenes_.activeName_.empty() ? "(none)" : scenes_.activeName_)
      << " build=" << scenes_.activeIndex_ << "\n";
  for (Object* r : sceneRoots_) dumpObject(out, *r, 0);
  if (!keptRoots_.empty()) {
    out << "kept across loads\n";
    for (Object* r : keptRoots_) dumpObject(out, *r, 0);
  }
}

std::string Engine::dumpText() const {
  std::ostringstream s;
  dump(s);
  return s.str();
}

// Writes one line for the object and one for each behaviour, indented two spaces per level;
// children follow in hierarchy order, inactive ones included.
void Engine::dumpObject(std::ostream& out, const Object& o, int depth, bool recursive) const {
  std::string indent(size_t(depth) * 2, ' ');
  out << indent << o.name() << " tag=" << o.tag() << " layer=" << o.layer()
      << " active=" << (o.activeSelf() ? 1 : 0);
  if (o.destroyPending()) out << " destroying";
  out << "\n";
  for (const auto& c : o.components()) {
    out << indent << "  + " << c->typeName() << " enabled=" << (c->enabled() ? 1 : 0);
    std::string s;
    // A summary that throws leaves the text empty, and the dump goes on.
    guardCall(c.get(), "summary", [&] { s = c->summary(); });
    if (!s.empty()) out << " | " << s;
    out << "\n";
  }
  if (!recursive) return;
  for (Transform* t : o.transform().children()) dumpObject(out, t->object(), depth + 1);
}

// ---------------------------------------------------------------------------------------------
// Behaviour operations
// ---------------------------------------------------------------------------------------------
Behaviour::~Behaviour() = default;

void Behaviour::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before onCreate only the flag changes; awaken reads it afterwards through refreshLive.
  // Switching off a behaviour not yet created thus spares it onEnable but not onCreate.
  if (Engine::current() && created_) Engine::current()->refreshLive(*this);
}

std::string_view Behaviour::typeName() const {
  // Each type is demangled once. The returned view points into the map, whose elements stay in
  // place when it grows.
  static std::unordered_map<std::type_index, std::string> names;
  std::type_index t(typeid(*this));
  auto it = names.find(t);
  if (it == names.end()) it = names.emplace(t, demangle(typeid(*this).name())).first;
  return it->second;
}

// Looks the operation up by name and leaves the argument check to its invoker. A behaviour without
// a table fails in the same way as one lacking the name.
bool Behaviour::call(std::string_view name, const Value& arg, std::string& error) {
  const OperationTable* ops = operations();
  const OperationTable::Invoker* inv = ops ? ops->find(name) : nullptr;
  if (!inv) {
    error = fmt::format("{} offers no operation \"{}\"", typeName(), name);
    return false;
  }
  return (*inv)(*this, arg, error);
}

RoutineHandle Behaviour::startRoutine(Routine routine) {
  if (!Engine::current()) return {};
  return Engine::current()->startRoutine(*this, std::move(routine));
}

void Behaviour::stopRoutine(RoutineHandle handle) {
  if (Engine::current() && handle) Engine::current()->stopRoutine(handle.id);
}

void Behaviour::stopAllRoutines() {
  if (Engine::current()) Engine::current()->stopRoutinesOf(*this);
}

void Behaviour::invoke(std::string_view operation, float delay) {
  // A negative interval marks a call that runs once.
  if (Engine::current()) Engine::current()->scheduleCall(*this, operation, delay, -1.0f);
}

void Behaviour::invokeRepeating(std::string_view operation, float firstDelay, float interval) {
  if (Engine::current())
    Engine::current()->scheduleCall(*this, operation, firstDelay, std::max(0.0f, interval));
}

void Behaviour::cancelInvoke(std::string_view operation) {
  if (Engine::current()) Engine::current()->cancelCalls(*this, operation, false);
}

void Behaviour::cancelInvoke() {
  if (Engine::current()) Engine::current()->cancelCalls(*this, {}, true);
}

bool Behaviour::isInvoking(std::string_view operation) const {
  return Engine::current() && Engine::current()->hasCalls(*this, operation, false);
}

bool Behaviour::isInvoking() const {
  return Engine::current() && Engine::current()->hasCalls(*this, {}, true);
}

}  // namespace engine
