/*
 * Runs scripted events around the player: conditions on event variables, look-and-press
 * activation, moving and turning objects, typed dialogue and scene changes. The kit's EventState
 * is the shared ground: its variables open conditions, and its freeze flags silence the player's
 * activation and can bar a teleporter. The mover and the dialogue text work for a source and tell
 * it when they are through, by nextStep after an arrival or finishDialogue after a press on a
 * finished page. The initialiser at the end gives the kit a function that adds this mover to an
 * object.
 */
#include "combat/Events.h"

#include <fmt/format.h>

#include "combat/GlobalConditionC.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/rpg/stats.h"
#include "engine/kits/rpg/status.h"
#include "engine/physics/character_controller.h"

using namespace engine;
using engine::rpg::EventState;

// --- GlobalConditionC -------------------------------------------------------------------------

bool GlobalConditionC::CheckCondition() {
  // With destroyWhenPass false, done_ stays false and every call acts again while the variable
  // holds; with keepUpdate that means once a frame.
  if (done_) return false;
  const int32_t* v = State::var(eventId);
  // A threshold, not an equality: with conditionValue 2, a variable at 1 fails while 2 and 5 both
  // pass.
  if (!v || *v < conditionValue) return false;
  switch (eventAction) {
    case EvAction::Spawn:
      if (!targetTemplate) {
        log::warn("{}: nothing to spawn", name());
        break;
      }
      if (Object* o = instantiate(targetTemplate, transform().position(), transform().rotation());
          o && !sendMsgTo.empty())
        o->sendMessage(sendMsgTo);
      break;
    case EvAction::Enable:
      if (targetObject) {
        targetObject->setActive(true);
        if (!sendMsgTo.empty()) targetObject->sendMessage(sendMsgTo);
      }
      break;
    case EvAction::Delete:
      if (targetObject) destroy(targetObject.get());
      break;
    case EvAction::None:
      if (targetObject && !sendMsgTo.empty()) targetObject->sendMessage(sendMsgTo);
      break;
  }
  if (destroyWhenPass) {
    // Set before destroy, so a further call while the object is still around returns false at the
    // top.
    done_ = true;
    destroy(&object());
  }
  return true;
}

void GlobalConditionC::onStart() {
  if (checkFromStart) CheckCondition();
}

void GlobalConditionC::onUpdate() {
  if (keepUpdate) CheckCondition();
}

std::string GlobalConditionC::summary() const {
  return fmt::format("var[{}]>={} action={} passed={}", eventId, conditionValue, int(eventAction),
                     done_);
}

const OperationTable* GlobalConditionC::operations() const {
  // The wrapper drops the bool result to fit the table's void signature. The table is static
  // because its address is handed out.
  static const auto table = OperationTable::of<GlobalConditionC>({
      {"CheckCondition", std::function<void(GlobalConditionC&, const Value&)>(
                             [](GlobalConditionC& g, const Value&) { g.CheckCondition(); })},
  });
  return &table;
}

// --- PlayerActivateEvent ----------------------------------------------------------------------

void PlayerActivateEvent::onStart() {
  if (!player) player = Ref<Object>(&transform().root().object());
}

Collider* PlayerActivateEvent::inView() const {
  RaycastHit hit;
  if (!physics::raycast(transform().position(), transform().forward(), hit, checkDistance))
    return nullptr;
  // One hit is examined: if it carries another tag the answer is null, with no look at what lies
  // behind it.
  Collider* c = hit.colliderPtr();
  return c && c->object().tag() == "TriggerEvent" ? c : nullptr;
}

// True means an event is in view, even when its object has no EventActivator to call.
bool PlayerActivateEvent::ActivateEvent() {
  Collider* c = inView();
  if (!c) return false;
  if (auto* a = c->object().getComponent<rpg::EventActivator>()) a->KeyActivate();
  return true;
}

void PlayerActivateEvent::onUpdate() {
  if (EventState::freezeAll) return;
  if (input().getKeyDown(triggerKey)) ActivateEvent();
  showUi = inView() != nullptr;
}

void PlayerActivateEvent::onGui() {
  // onUpdate leaves showUi as it was while freezeAll is set, so the flag is tested again here to
  // keep an old prompt off the screen.
  if (!showUi || EventState::freezeAll) return;
  // On a 1280 by 720 screen the box starts at x 590, y 655 and is 100 wide, which centres it on
  // 640.
  gui::label(promptRect(app().screenWidth(), app().screenHeight()), promptText(triggerKey),
             textStyle);
}

std::string PlayerActivateEvent::summary() const {
  return fmt::format("showUi={}", showUi);
}

// --- MovingLookingEvent -----------------------------------------------------------------------

void MovingLookingEvent::onFixedUpdate() {
  const float t = time().deltaTime;
  Transform& tr = transform();
  if (onLooking) {
    if (!lookAtObject) return;  // turning needs its target
    Vec3 d = lookAtObject->transform().position() - tr.position();
    if (lockYAngle) d.y = 0;
    // A zero direction gives no rotation to turn to, so a mover standing on its target keeps its
    // own.
    if (d.length() > 0)
      tr.setRotation(
          Quat::slerp(tr.rotation(), Quat::lookRotation(d), std::min(1.0f, t * lookSpeed)));
  }
  if (!onMoving) return;
  if (!useCharacterController) {
    if (destinationObject) destinationPosition = destinationObject->transform().position();
    const Vec3 to = destinationPosition - tr.position();
    const float dist = to.length();
    // dist is measured before the move, so arrive normally comes on the step after the one that
    // gets within reach. With moveSpeed 5 and t 0.02 a step is 0.1 long: from 3 away, the offset
    // is scaled by 0.1/3; with a reach of 0 and 0.08 to go, the position lands exactly on the
    // destination. That case also keeps a dist of 0 out of the division.
    if (dist >= reachDistance)
      tr.setPosition(dist <= moveSpeed * t ? destinationPosition
                                           : tr.position() + to * (moveSpeed * t / dist));
    if (dist <= reachDistance) arrive();
    return;
  }
  if (destinationObject) destinationPosition = destinationObject->transform().position();
  const Vec3 v = destinationPosition - tr.position();
  const float len = v.length();
  if (len > reachDistance) {
    // The last step ends at the destination: a step longer than the way left would pass it
    // and come back for ever when it is more than twice the reach.
    if (auto* cc = getComponent<CharacterController>())
      cc->move(v * (std::min(moveSpeed * t, len) / len));
    else
      log::warn("{}: no character controller to move", name());
  } else {
    arrive();
  }
}

void MovingLookingEvent::arrive() {
  ++arrivals_;
  // With stopWhenReach false, each physics step within reach comes back here, counting and
  // messaging again; stopSending holds back only nextStep.
  if (stopWhenReach) onMoving = onLooking = false;
  if (!sendMsgWhenReact.empty()) object().sendMessage(sendMsgWhenReact);
  if (source && !stopSending) {
    // Raised before the call, so that whatever nextStep sets on this mover is not overwritten
    // afterwards.
    stopSending = true;
    source->nextStep();
  }
}

std::string MovingLookingEvent::summary() const {
  return fmt::format("moving={} looking={} told={}", onMoving, onLooking, stopSending);
}

// --- AnimateText ------------------------------------------------------------------------------

namespace {
// Bytes of the UTF-8 character starting with `lead` (a stray byte counts as one).
int utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  // Bytes from 0xF8 up fail the test above and get the 1 here. The pair 0xC3 0xA9, an accented e,
  // gets its 2 from the next test.
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}
}  // namespace

void AnimateText::onStart() {
  if (!textUI) textUI = Ref<rpg::DialoguePanel>(getComponent<rpg::DialoguePanel>());
  begin = true;
}

void AnimateText::StartAnimate(const std::string& strComplete) {
  if (!textUI) textUI = Ref<rpg::DialoguePanel>(getComponent<rpg::DialoguePanel>());
  i = 0;
  begin = true;
  wordComplete = strComplete;
  showText.clear();
  startedFrame_ = time().frameCount;
  show();
}

void AnimateText::show() {
  if (textUI) textUI->text = showText;
}

void AnimateText::DoneText() {
  // A page takes two presses: one during typing fills in the whole text, the next tells the source
  // that the page is done.
  if (begin) {
    showText = wordComplete;
    begin = false;
    show();
  } else if (source) {
    source->finishDialogue();
  }
}

void AnimateText::onUpdate() {
  if (!textUI) return;
  // The press that opened this page (the activation key) does not also complete it.
  const bool pressed = input().getKeyDown("e") || input().getKeyDown("return") ||
                       input().getButtonDown("Fire1") || input().getButtonDown("Jump");
  if (pressed && time().frameCount != startedFrame_) DoneText();
  if (begin) {
    // A frame either adds to wait or shows one character. At 0.02 s a frame and a delay of 0.05,
    // three frames bring wait to 0.06, and the fourth shows a character and drops the surplus.
    if (wait >= delay) {
      if (!wordComplete.empty() && size_t(i) < wordComplete.size()) {
        // Clamped to the bytes left, so text cut off inside a character cannot push i past the
        // end.
        const int n = std::min<int>(utf8Length(static_cast<unsigned char>(wordComplete[size_t(i)])),
                                    int(wordComplete.size()) - i);
        showText.append(wordComplete, size_t(i), size_t(n));
        i += n;
      }
      wait = 0;
      // This also ends an empty page, which has nothing to type.
      if (size_t(i) >= wordComplete.size()) begin = false;
    } else {
      // Unscaled time keeps the text typing while the time scale is 0.
      wait += time().unscaledDeltaTime;
    }
    show();
  }
}

Routine AnimateText::bagaRoutine() {
  time().setTimeScale(1);
  co_await waitSeconds(1.5f);
  begin = false;
}

void AnimateText::Baga() {
  startRoutine(bagaRoutine());
}

std::string AnimateText::summary() const {
  return fmt::format("begin={} shown={}/{}", begin, showText.size(), wordComplete.size());
}

// --- TeleporterC ------------------------------------------------------------------------------

bool TeleporterC::ChangeMap() {
  // Looked up before the mounts get DestroySelf, since that message could not be taken back if the
  // scene did not exist.
  if (scenes().buildIndexOf(teleportToMap) < 0) {
    log::warn("{}: no scene \"{}\"; the teleporter stays shut", name(), teleportToMap);
    return false;
  }
  for (Object* m : findAllWithTag("Mount")) m->sendMessage("DestroySelf");
  return scenes().load(teleportToMap);
}

void TeleporterC::onTriggerEnter(Collider& other) {
  Object& o = other.object();
  if (o.tag() != rpg::kPlayerTag) return;
  // With allowMountEnter false, a player held by freezePlayer is turned away.
  if (!allowMountEnter && EventState::freezePlayer) return;
  // Written before the load is asked for, so the status already carries the arrival point; it may
  // sit on a parent of the collider's object.
  if (auto* s = o.getComponentInParent<rpg::CharacterStatus>()) s->spawnPointName = spawnPointName;
  ChangeMap();
}

std::string TeleporterC::summary() const {
  return fmt::format("to={} at={}", teleportToMap, spawnPointName);
}

const OperationTable* TeleporterC::operations() const {
  static const auto table = OperationTable::of<TeleporterC>({
      {"ChangeMap", std::function<void(TeleporterC&, const Value&)>(
                        [](TeleporterC& t, const Value&) { t.ChangeMap(); })},
  });
  return &table;
}

// --- EdgeClimbTriggerActivate -----------------------------------------------------------------

void EdgeClimbTriggerActivate::onTriggerEnter(Collider&) {
  // Whatever collider enters counts, and nothing here disables the box again.
  if (triggerToActivate) triggerToActivate->setEnabled(true);
}

namespace {
// The kit's move steps add this mover to objects that have none.
[[maybe_unused]] const bool kMoverRegistered = [] {
  // The hook is filled while the program's globals are initialised, so no set-up call is needed.
  rpg::EventMover::add = [](Object& o) -> rpg::EventMover* {
    return o.addComponent<MovingLookingEvent>();
  };
  return true;
}();
}  // namespace
