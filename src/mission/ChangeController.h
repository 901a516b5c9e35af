// Walking and driving: the switch between the two sets of controls (ChangeController), the
// zone next to the vehicle that makes the switch button usable (ChangeControll_Trigger), and
// the driving camera with its chase view and fixed views (VehicleCamera).
//
// Missing references (no switch in the scene, no minimap, no truck body, no fpsPos, no mission
// controller, missing view points) are each reported with one log line and skipped; the rest of
// the operation completes.
//
// Sections: ChangeController; ChangeControll_Trigger; VehicleCamera.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/ui/ui.h"

// ---------------------------------------------------------------------------------------------
// ChangeController: one per vehicle scene.
// ---------------------------------------------------------------------------------------------
class ChangeController : public engine::Behaviour {
 public:
  template <typename T>
  using Ref = engine::Ref<T>;

  std::vector<Ref<engine::Object>> fpsControls;  // active only while walking
  std::vector<Ref<engine::Object>> drvControls;  // active only while driving
  Ref<engine::Object> truck;                     // the vehicle; has a Rigidbody
  Ref<engine::Object> fpsPlayer;                 // the walker
  Ref<engine::Object> fpsPos;                    // where the walker gets out
  Ref<engine::ui::Button> changeControllBtn;     // get in / get out
  static inline Ref<ChangeController> instance;  // the switch of the current scene
  bool isFpsControll = true;                     // walking
  Ref<engine::minimap::Minimap> mc;

  // The button and the I key: get in while walking, get out while driving.
  void ChangeControll();
  // Walking controls on, driving controls off, the minimap on the walker.
  void Starter();
  void Set_FPS_Controll();
  void Set_DRV_Controll();

  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  void track(engine::Object* o);
  void setTruckKinematic(bool k);
  void warnOnce(int what, const char* text);
  unsigned warned_ = 0;
};

// ---------------------------------------------------------------------------------------------
// ChangeControll_Trigger: on the switch zone (a trigger next to the vehicle). While a collider
// tagged "Player" stays in it the switch button is usable; when one walks out it is not. A
// collider that is switched off inside the zone (the walker getting in) has not walked out: the
// button stays usable so that the same button gets the player out again.
// ---------------------------------------------------------------------------------------------
class ChangeControll_Trigger : public engine::Behaviour {
 public:
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

 private:
  engine::ui::Button* button();
  bool warned_ = false;
};

// ---------------------------------------------------------------------------------------------
// VehicleCamera: on the driving camera. View 0 is the chase view; views 1..N are the fixed view
// points, the children of the second child of `target`, in order.
// ---------------------------------------------------------------------------------------------
class VehicleCamera : public engine::Behaviour {
 public:
  template <typename T>
  using Ref = engine::Ref<T>;

  Ref<engine::Object> target;   // the vehicle
  float smooth = 0.3f;          // smoothing time of the chase view's turning [s]
  float rotationSmooth = 1.4f;  // rate of the fixed views' rotation blend [1/s]
  float distance = 5;           // chase distance behind the pivot [world units]
  float height = 1;             // pivot above the vehicle's origin [world units]
  float Angle = 20;             // chase view's pitch, downward [degrees]
  float yRotation = 0;          // chase view's yaw from the vehicle's heading [degrees]
  // The fixed view points: N entries set in the editor, filled when it starts.
  std::vector<Ref<engine::Object>> cameraSwitchView;
  uint32_t lineOfSightMask = 0;  // layers that block the chase view (0: none)
  float yVelocity = 0;           // the yaw smoothing's state
  float xVelocity = 0;           // held
  int Switch = 0;                // 0 chase view, k fixed view k
  int lvlNo = 0;                 // level number for SetTarget
  int vehicleNo = 0;             // the store's "VehicleNo"

  // The next view (after N the chase view again).
  void CameraSwitch();
  // View `swi` [0, N]; another index keeps the current view (with a log line).
  void CameraSwitch(int swi);
  // Reads "VehicleNo" again and, when it is 0 or lvlNo is 2, takes the first active object
  // named "Vehicle" in the scene as the new target and fills the view points from it. Nothing
  // in the game calls it.
  void SetTarget();

  void onCreate() override;
  void onStart() override;
  void onLateUpdate() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  void fillViews();
  void nextView();
  void chaseStep(float dt);
  // The camera's pose in the vehicle's frame while in a fixed view.
  bool riding_ = false;
  engine::Vec3 ridePos_;
  engine::Quat rideRot_;
};
