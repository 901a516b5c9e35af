// Walking and driving: the switch, its zone and the driving camera.
//
// Sections: ChangeController; ChangeControll_Trigger; VehicleCamera.
#include "mission/ChangeController.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "mission/GameManager.h"
#include "state/GlobalValue.h"

namespace {

// Switches a mission between walking and driving and moves the camera that follows the vehicle. A
// switch turns one list of objects on and the other off, freezes or frees the truck and points the
// minimap at whichever is now in use. The zone part finds the switch through its shared instance
// and makes its button usable while the player is inside. The camera runs in the late update and
// either chases the target or rides towards a chosen view point under it.
void setAll(const std::vector<engine::Ref<engine::Object>>& objects, bool active) {
  for (const auto& o : objects)
    if (o) o->setActive(active);
}

// The fade is only for show: without a mission controller the switch still goes ahead, with a
// warning each time.
void fade() {
  if (GameManager* gm = GameManager::instance.get())
    gm->FadeScreen();
  else
    engine::log::warn("ChangeController: no mission controller; the switch goes without a fade");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ChangeController
// ---------------------------------------------------------------------------------------------
namespace {
// One bit per kind of warning, so the values must stay distinct powers of two. warnOnce() keeps
// them together in one mask, and each kind is logged once per component.
enum Warning : unsigned { kNoMap = 1, kNoBody = 2, kNoPos = 4, kNoPlayer = 8 };
}

void ChangeController::warnOnce(int what, const char* text) {
  if (warned_ & unsigned(what)) return;
  warned_ |= unsigned(what);
  engine::log::warn("ChangeController on \"{}\": {}", object().name(), text);
}

void ChangeController::track(engine::Object* o) {
  if (auto* map = mc.get())
    map->tracked = o;
  else
    warnOnce(kNoMap, "no minimap to follow the switch");
}

// True holds the truck still while the player walks; false gives it back to the physics for
// driving.
void ChangeController::setTruckKinematic(bool k) {
  engine::Object* t = truck.get();
  auto* rb = t ? t->getComponent<engine::Rigidbody>() : nullptr;
  if (!rb) {
    warnOnce(kNoBody, "the truck has no rigid body to freeze or release");
    return;
  }
  rb->setIsKinematic(k);
}

void ChangeController::onStart() {
  instance = this;
  Starter();
}

void ChangeController::onDestroy() {
  // Another controller may have taken the shared instance since, and it must not be cleared by the
  // old one going away.
  if (instance.get() == this) instance = nullptr;
}

// Sets the walking state directly, without the fade, the truck or the player's position that
// Set_FPS_Controll() deals with.
void ChangeController::Starter() {
  setAll(fpsControls, true);
  setAll(drvControls, false);
  track(fpsPlayer.get());
}

void ChangeController::onUpdate() {
  if (engine::input().getKeyDown("i")) ChangeControll();
}

void ChangeController::ChangeControll() {
  if (isFpsControll) {
    // The flag is turned here and not in the Set_ methods, which as operations of their own leave
    // it alone.
    isFpsControll = false;
    Set_DRV_Controll();
    track(truck.get());
  } else {
    isFpsControll = true;
    Set_FPS_Controll();
    track(fpsPlayer.get());
  }
}

void ChangeController::Set_DRV_Controll() {
  fade();
  // The new side goes on before the old one goes off, here and when getting out.
  setAll(drvControls, true);
  setAll(fpsControls, false);
  setTruckKinematic(false);
}

void ChangeController::Set_FPS_Controll() {
  fade();
  setAll(fpsControls, true);
  setAll(drvControls, false);
  setTruckKinematic(true);
  engine::Object* player = fpsPlayer.get();
  engine::Object* pos = fpsPos.get();
  if (!player)
    warnOnce(kNoPlayer, "no walker to put back");
  else if (!pos)
    warnOnce(kNoPos, "no fpsPos; the walker stays where it got in");
  else
    player->transform().setPosition(pos->transform().position());
  // The zone's stay callback makes the button usable again if the walker is put down inside it.
  if (auto* b = changeControllBtn.get()) b->interactable = false;
}

std::string ChangeController::summary() const {
  // A button of -1 means that none is set, apart from 0 for one that cannot be pressed.
  return fmt::format("walking={} button={}", int(isFpsControll),
                     changeControllBtn ? int(changeControllBtn->interactable) : -1);
}

const engine::OperationTable* ChangeController::operations() const {
  static const auto t = engine::OperationTable::of<ChangeController>({
      {"ChangeControll", &ChangeController::ChangeControll},
      {"Starter", &ChangeController::Starter},
      {"Set_FPS_Controll", &ChangeController::Set_FPS_Controll},
      {"Set_DRV_Controll", &ChangeController::Set_DRV_Controll},
  });
  return &t;
}

// ---------------------------------------------------------------------------------------------
// ChangeControll_Trigger
// ---------------------------------------------------------------------------------------------
engine::ui::Button* ChangeControll_Trigger::button() {
  ChangeController* c = ChangeController::instance.get();
  engine::ui::Button* b = c ? c->changeControllBtn.get() : nullptr;
  // One flag covers both causes, so only the first to occur is logged.
  if (!b && !warned_) {
    warned_ = true;
    engine::log::warn("ChangeControll_Trigger on \"{}\": {}", object().name(),
                      c ? "the switch has no button" : "no switch in this scene (yet)");
  }
  return b;
}

void ChangeControll_Trigger::onTriggerStay(engine::Collider& other) {
  if (other.object().tag() != "Player") return;
  // Set on every stay call and not just on entry, so it also works if the switch appears later or
  // the button was turned off meanwhile.
  if (auto* b = button()) b->interactable = true;
}

void ChangeControll_Trigger::onTriggerExit(engine::Collider& other) {
  if (other.object().tag() != "Player") return;
  // Switched off inside the zone (getting in), not walked out.
  if (!other.isActiveAndEnabled()) return;
  if (auto* b = button()) b->interactable = false;
}

// ---------------------------------------------------------------------------------------------
// VehicleCamera
// ---------------------------------------------------------------------------------------------
namespace {
int storedVehicleNo() {
  return engine::store().getInt(StoreKeys::kVehicleNo);
}
constexpr float kViewSlideSpeed = 5.2f;  // [world units/s]
}  // namespace

void VehicleCamera::onCreate() {
  vehicleNo = storedVehicleNo();
}

void VehicleCamera::onStart() {
  // Read again, as the stored number may have changed since onCreate().
  vehicleNo = storedVehicleNo();
  fillViews();
}

void VehicleCamera::fillViews() {
  engine::Object* t = target.get();
  // The view points are the children of the target's second child, taken in order, so the order of
  // objects in the scene decides which view is which.
  engine::Transform* holder =
      t && t->transform().childCount() > 1 ? t->transform().child(1) : nullptr;
  int missing = 0;
  for (size_t i = 0; i < cameraSwitchView.size(); ++i) {
    engine::Transform* p =
        holder && int(i) < holder->childCount() ? holder->child(int(i)) : nullptr;
    // A missing point is set to null, which also clears one left from an earlier target;
    // onLateUpdate() then uses the chase view for it.
    cameraSwitchView[i] = p ? &p->object() : nullptr;
    missing += p ? 0 : 1;
  }
  if (missing > 0)
    engine::log::warn(
        "VehicleCamera on \"{}\": {} of {} view points missing under the target's "
        "second child; those views keep the chase view",
        object().name(), missing, cameraSwitchView.size());
}

void VehicleCamera::nextView() {
  riding_ = false;
  Switch += 1;
  // 0 is the chase view and 1 to the number of points are the views, so with three points the
  // steps run 0, 1, 2, 3, 0.
  if (Switch > int(cameraSwitchView.size())) Switch = 0;
}

void VehicleCamera::CameraSwitch() {
  nextView();
  // View 2 of vehicle 0 turns faster than the rest, 3.0 against 1.4.
  rotationSmooth = Switch == 2 && vehicleNo == 0 ? 3.0f : 1.4f;
}

void VehicleCamera::CameraSwitch(int swi) {
  // The upper limit is included, as view n uses element n - 1.
  if (swi < 0 || swi > int(cameraSwitchView.size())) {
    engine::log::warn("VehicleCamera on \"{}\": no view {} (0 to {}); the view stays {}",
                      object().name(), swi, cameraSwitchView.size(), Switch);
    return;
  }
  Switch = swi;
  riding_ = false;
  rotationSmooth = vehicleNo == 0 && swi == 2 ? 3.0f : 1.4f;
}

void VehicleCamera::SetTarget() {
  vehicleNo = storedVehicleNo();
  // Vehicle 0 looks for its target on every level, the others only when lvlNo is 2.
  if (vehicleNo != 0 && lvlNo != 2) return;
  engine::Object* v = engine::findObject("Vehicle");
  if (!v) {
    engine::log::warn("VehicleCamera on \"{}\": no \"Vehicle\" to follow", object().name());
    return;
  }
  target = v;
  fillViews();
}

void VehicleCamera::onLateUpdate() {
  if (engine::input().getKeyDown("c")) nextView();
  engine::Object* t = target.get();
  if (!t) return;
  const float dt = engine::time().deltaTime;
  engine::Transform& cam = transform();
  if (Switch >= 1 && Switch <= int(cameraSwitchView.size())) {
    if (engine::Object* p = cameraSwitchView[size_t(Switch - 1)].get()) {
      // Rides with the vehicle and slides and turns towards the view point in its frame, so a
      // view point carried by a moving vehicle is reached and held (in the world's frame a
      // camera sliding at 5.2 units/s would never catch a vehicle driving faster).
      const engine::Transform& v = t->transform();
      const engine::Quat toLocal = v.rotation().inverse();
      // The ride starts from where the camera is now, expressed in the vehicle's frame, so a new
      // view is slid to without a jump.
      if (!riding_) {
        ridePos_ = v.inverseTransformPoint(cam.position());
        rideRot_ = toLocal * cam.rotation();
        riding_ = true;
      }
      // At a dt of 0.02 s the camera moves at most 0.104 units, and moveTowards does not overshoot
      // the point.
      const engine::Vec3 local = ridePos_ = engine::Vec3::moveTowards(
          ridePos_, v.inverseTransformPoint(p->transform().position()), kViewSlideSpeed * dt);
      // Turns by a share of what remains, 0.028 per step at 1.4 and 0.02 s, so it slows down as it
      // gets close.
      const engine::Quat turned = rideRot_ =
          engine::Quat::lerp(rideRot_, toLocal * p->transform().rotation(), rotationSmooth * dt);
      cam.setPosition(v.transformPoint(local));
      cam.setRotation(v.rotation() * turned);
      return;
    }
  }
  // Reached for view 0 or a missing point. Ending the ride makes the next one start from the
  // camera's place at that time.
  riding_ = false;
  chaseStep(dt);
}

void VehicleCamera::chaseStep(float dt) {
  engine::Transform& cam = transform();
  engine::Transform& v = target->transform();
  // yVelocity carries the damping from frame to frame, and the angle version goes the short way
  // round past 360 degrees.
  const float yaw = engine::mathf::smoothDampAngle(
      cam.eulerAngles().y, v.eulerAngles().y + yRotation, yVelocity, smooth, dt);
  cam.setEulerAngles({Angle, yaw, 0});
  const engine::Vec3 dir = cam.rotation() * engine::Vec3{0, 0, -1};
  const engine::Vec3 pivot = v.position() + engine::Vec3{0, height, 0};
  float d = distance;
  engine::RaycastHit hit;
  // The ray runs from above the vehicle back towards the camera. With a distance of 8 and a wall
  // hit at 3, the camera sits at 3, in front of the wall. A mask of 0 turns the test off.
  if (lineOfSightMask != 0 && engine::physics::raycast(pivot, dir, hit, distance, lineOfSightMask))
    d = hit.distance;
  cam.setPosition(pivot + dir * d);
}

std::string VehicleCamera::summary() const {
  return fmt::format("view={} of {} rotationSmooth={}", Switch, cameraSwitchView.size(),
                     rotationSmooth);
}

const engine::OperationTable* VehicleCamera::operations() const {
  using Call = std::function<void(VehicleCamera&, const engine::Value&)>;
  static const auto t = engine::OperationTable::of<VehicleCamera>({
      {"CameraSwitch", Call([](VehicleCamera& c, const engine::Value& v) {
         int swi = 0;
         // One name serves both overloads: a value that converts to an int picks that view, and
         // anything else steps to the next.
         if (engine::convertValue(v, swi))
           c.CameraSwitch(swi);
         else
           c.CameraSwitch();
       })},
      {"SetTarget", &VehicleCamera::SetTarget},
  });
  return &t;
}
