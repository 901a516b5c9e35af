/*
 * Runs scripted events and draws their dialogue. An activator sorts the steps on its object and
 * runs the first; a finished step calls nextStep(), which goes back to the activator to run the
 * following one, often inside the same call. Steps that take time return early and report later: a
 * dialogue when its last page is finished, a wait when its routine resumes, a move on arrival. The
 * static EventState is shared by all events, and an activator lowers freezeAll only if its own
 * event raised it. The saved-game functions at the end store and restore that state's variables.
 */
#include "engine/kits/rpg/event.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gui/gui.h"
#include "engine/kits/rpg/save.h"
#include "engine/kits/rpg/stats.h"
#include "engine/kits/rpg/status.h"

namespace engine::rpg {

std::string TextDialogue::joined() const {
  std::string out;
  for (const std::string* l : {&textLine1, &textLine2, &textLine3, &textLine4}) {
    if (l->empty()) continue;
    if (!out.empty()) out += '\n';
    out += *l;
  }
  return out;
}

// --- steps ---------------------------------------------------------------------------------

EventActivator* EventStep::activator() const {
  return getComponent<EventActivator>();
}

// Does nothing on an object without an activator.
void EventStep::nextStep() {
  if (EventActivator* a = activator()) a->NextStep();
}

void EventStep::finishDialogue() {
  if (DialoguePanel* p = DialoguePanel::find()) p->hide();
  nextStep();
}

void DialogueStep::run() {
  // A repeatable event runs the same step object again, so paging has to restart here.
  page_ = 0;
  if (pages.empty()) {
    nextStep();
    return;
  }
  // The freeze is raised, and marked as this event's, only if nothing else holds the game. A
  // freeze that was already there stays with its holder.
  if (EventActivator* a = activator(); a && !EventState::freezeAll) {
    EventState::freezeAll = true;
    a->froze_ = true;
  }
  if (DialoguePanel* p = DialoguePanel::find())
    p->show(speaker, pages[0].joined(), this);
  else {
    log::warn("Dialogue of {}: no dialogue panel in the scene; the pages are skipped", name());
    // The qualified call bypasses this class's paging and goes straight on to the next step.
    EventStep::finishDialogue();
  }
}

// Called once for each page read. With three pages, the first two calls show pages[1] and
// pages[2], and the third finds page_ at 3 and ends the step. If the panel has gone, the remaining
// pages are dropped.
void DialogueStep::finishDialogue() {
  if (++page_ < int(pages.size())) {
    if (DialoguePanel* p = DialoguePanel::find()) {
      p->show(speaker, pages[size_t(page_)].joined(), this);
      return;
    }
  }
  // The game stands still while the dialogue is shown, not for the steps after it.
  if (EventActivator* a = activator(); a && a->froze_) {
    // This must come before the call below, which may run a following dialogue step at once. That
    // step would otherwise find the game still frozen, and its pages would lose the freeze when
    // these lines ran afterwards.
    EventState::freezeAll = false;
    a->froze_ = false;
  }
  EventStep::finishDialogue();
}

// A mover already on the object wins over the game's factory, so repeated steps share one mover.
// The result is nullptr when there is neither.
EventMover* EventMover::getOrAdd(Object& o) {
  if (auto* m = o.getComponent<EventMover>()) return m;
  return add ? add(o) : nullptr;
}

namespace {
// The mover of `target` filled for `step`; nullptr (logged) when there is none to have.
EventMover* moverFor(Object& target, EventStep& step) {
  EventMover* m = EventMover::getOrAdd(target);
  if (!m)
    log::warn("Event step on {}: {} has no mover; step skipped", step.name(), target.name());
  else {
    // The mover may be left over from an earlier step, so both its source and its stop flag are
    // set anew.
    m->source = Ref<EventStep>(&step);
    m->stopSending = false;
  }
  return m;
}
}  // namespace

void MoveToStep::run() {
  Object& o = target ? *target : object();
  EventMover* m = moverFor(o, *this);
  if (!m) {
    nextStep();
    return;
  }
  m->destinationObject = destination;
  // The position is read once, at the start of the step; the object is handed over as well, for a
  // destination that moves.
  m->destinationPosition = destination ? destination->transform().position() : position;
  m->moveSpeed = speed;
  m->useCharacterController = useCharacterController;
  m->stopWhenReach = true;
  // Switched on after the destination and speed are in place.
  m->onMoving = true;
  if (!waitArrival) {
    // The event goes on now, so the mover must not keep this step as its source: a later arrival
    // reported to it would advance the event a second time.
    m->source.reset();
    nextStep();
  }
}

void LookAtStep::run() {
  Object& o = target ? *target : object();
  // With nothing to look at, no mover is fetched or added and the event just goes on.
  EventMover* m = lookAt ? moverFor(o, *this) : nullptr;
  if (m) {
    m->lookAtObject = lookAt;
    m->lookSpeed = speed;
    m->lockYAngle = true;
    m->onLooking = true;
    m->source.reset();  // turning has no arrival: the event goes on at once
  }
  nextStep();
}

void SetVariableStep::run() {
  // var() gives nullptr for an id out of range, so a bad id is logged and the array stays
  // untouched.
  if (int32_t* v = EventState::var(eventId))
    *v = value;
  else
    log::warn("Event step on {}: event id {} is outside 0..{}", name(), eventId,
              kEventVarCount - 1);
  nextStep();
}

void SpawnStep::run() {
  const Transform& t = at ? at->transform() : transform();
  if (what)
    instantiate(what, t.position(), t.rotation());
  else
    log::warn("Event step on {}: nothing to spawn", name());
  nextStep();
}

Routine WaitStep::wait() {
  co_await waitSeconds(seconds);
  nextStep();
}

void WaitStep::run() {
  // run() returns at once; the event stays on this step until the routine has waited and calls
  // nextStep().
  startRoutine(wait());
}

void TeleportStep::run() {
  // Checked before anything changes, so an unknown scene leaves the event running and the player's
  // spawn point as it was.
  if (scenes().buildIndexOf(scene) < 0) {
    log::warn("Event step on {}: no scene \"{}\"; the player stays", name(), scene);
    nextStep();
    return;
  }
  if (Object* p = findWithTag(kPlayerTag))
    if (auto* s = p->getComponent<CharacterStatus>()) s->spawnPointName = spawnPoint;
  // Ending first releases this event's freeze and hides the panel before the scene is replaced.
  if (EventActivator* a = activator()) a->End();
  scenes().load(scene);
}

// Leaves out nextStep() on purpose of the flow: End() clears running_, so steps with a higher
// order do not run.
void EndStep::run() {
  if (EventActivator* a = activator()) a->End();
}

// --- activator -----------------------------------------------------------------------------

std::vector<EventStep*> EventActivator::steps() const {
  std::vector<EventStep*> s = object().getComponents<EventStep>();
  // Stability keeps steps of equal order in component order: A(1), B(0), C(1) run as B, A, C.
  std::stable_sort(s.begin(), s.end(),
                   [](EventStep* a, EventStep* b) { return a->order < b->order; });
  return s;
}

bool EventActivator::KeyActivate() {
  // These conditions guard only the key path; code or an operation that calls Activate() starts
  // the event regardless of them.
  if (!startByKey || EventState::freezeAll || time().timeScale() == 0) return false;
  return Activate();
}

bool EventActivator::Activate() {
  if (running_ || (!repeatable && runs_ > 0)) return false;
  const auto s = steps();
  if (s.empty()) return false;
  // The state is set before the first step runs, because a step that finishes at once calls
  // NextStep() from inside run(), and that call is ignored unless running_ is set. The run is
  // counted at its start, so an event that may not repeat is used up even when it is cut short.
  running_ = true;
  ++runs_;
  index_ = 0;
  s[0]->run();
  return true;
}

void EventActivator::NextStep() {
  if (!running_) return;
  // The list is collected afresh on each call, so adding, removing or reordering steps during an
  // event changes what index_ points at.
  const auto s = steps();
  if (++index_ >= int(s.size())) {
    End();
    return;
  }
  s[size_t(index_)]->run();
}

void EventActivator::End() {
  // Makes a second End() harmless, such as one that follows an EndStep.
  if (!running_) return;
  running_ = false;
  index_ = -1;
  if (froze_) EventState::freezeAll = false;
  froze_ = false;
  if (DialoguePanel* p = DialoguePanel::find()) p->hide();
}

// An event cut short by a scene change must not leave the game frozen in the next scene.
void EventActivator::onDestroy() {
  if (froze_) EventState::freezeAll = false;
  froze_ = false;
  running_ = false;
}

std::string EventActivator::summary() const {
  return fmt::format("running={} step={} runs={}", running_, index_, runs_);
}

const OperationTable* EventActivator::operations() const {
  // Built on the first call and shared by all activators. The lambdas drop the argument and the
  // bool result.
  static const auto table = OperationTable::of<EventActivator>({
      {"Activate", std::function<void(EventActivator&, const Value&)>(
                       [](EventActivator& a, const Value&) { a.Activate(); })},
      {"KeyActivate", std::function<void(EventActivator&, const Value&)>(
                          [](EventActivator& a, const Value&) { a.KeyActivate(); })},
  });
  return &table;
}

// --- panel ---------------------------------------------------------------------------------

DialoguePanel* DialoguePanel::find() {
  return findFirstOfType<DialoguePanel>();
}

void DialoguePanel::show(const std::string& who, const std::string& page, EventStep* source) {
  speaker = who;
  visible = true;
  if (auto* typed = getComponent<DialogueText>()) {
    // The source is set before typing starts, and the text is emptied so that the previous page
    // does not show meanwhile.
    typed->source = Ref<EventStep>(source);
    text.clear();
    typed->StartAnimate(page);
  } else {
    text = page;
  }
}

void DialoguePanel::hide() {
  visible = false;
  speaker.clear();
  text.clear();
}

void DialoguePanel::onGui() {
  if (!visible) return;
  const float w = float(app().screenWidth()), h = float(app().screenHeight());
  // Sizes are given for 720 lines and scaled by height: at 1080 lines s is 1.5, so the margin is
  // 36 pixels and a font size of 30 becomes 45.
  const float s = h / 720.0f;
  const float boxH = h * boxHeight, margin = 24 * s;
  const gui::Rect box{margin, h - boxH - margin, w - 2 * margin, boxH};
  gui::label(box, "", {.background = Color(0.05f, 0.06f, 0.08f, 0.82f)});
  // The name plate starts 26 units above the box and is 40 high, so it overlaps the top edge by
  // 14. It is drawn after the box to lie over it.
  gui::label({box.x + 28 * s, box.y - 26 * s, 360 * s, 40 * s}, speaker,
             {.fontSize = fontSize * 1.05f * s,
              .textColor = Color(1.0f, 0.85f, 0.45f),
              .alignment = gui::TextAnchor::MiddleLeft,
              .bold = true,
              .background = Color(0.12f, 0.10f, 0.07f, 0.92f)});
  gui::label({box.x + 32 * s, box.y + 26 * s, box.width - 64 * s, box.height - 40 * s}, text,
             {.fontSize = fontSize * s, .wordWrap = true});
}

std::string DialoguePanel::summary() const {
  return visible ? fmt::format("{}: {}", speaker, text) : "hidden";
}

// --- saved games ---------------------------------------------------------------------------

namespace {
constexpr std::string_view kSceneKey = "SavedScene";
std::string varKey(int i) {
  return fmt::format("EventVar{}", i);
}
}  // namespace

bool saveGame(KeyValueStore& store, std::string_view scene, Vec3 playerPosition) {
  // The position goes first: if it cannot be saved, the scene and variables are not written
  // either.
  if (!savePosition(store, playerPosition)) return false;
  store.batch([&] {
    store.setString(kSceneKey, scene);
    for (int i = 0; i < kEventVarCount; ++i)
      store.setInt(varKey(i), EventState::eventVar[size_t(i)]);
  });
  return true;
}

bool loadGame() {
  KeyValueStore& s = store();
  const std::string scene = s.getString(kSceneKey);
  Vec3 at;
  // Everything is checked before any state changes, so a refused load leaves the running game as
  // it is.
  if (scene.empty() || scenes().buildIndexOf(scene) < 0 || !loadPosition(s, at)) {
    log::warn("Load game: no saved game to load (scene \"{}\")", scene);
    return false;
  }
  for (int i = 0; i < kEventVarCount; ++i) EventState::eventVar[size_t(i)] = s.getInt(varKey(i));
  EventState::freezeAll = EventState::freezeCam = EventState::interacting = false;
  EventState::onLoadGame = true;
  // Moves the root, so a player object nested under a parent takes its whole hierarchy along.
  if (Object* p = findWithTag(kPlayerTag)) p->transform().root().setPosition(at);
  return scenes().load(scene);
}

}  // namespace engine::rpg
