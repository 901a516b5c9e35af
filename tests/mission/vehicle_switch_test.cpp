// Walking and driving on a small rig: a jeep with its switch zone, fpsPos and three view points,
// a walker, the switch button and the minimap; the driving camera's views and chase view.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/kits/vehicle/vehicle.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle.h"
#include "mission/ChangeController.h"
#include "state/GlobalValue.h"

namespace {

using engine::Object;
using engine::Vec3;

// A complete scene for the switch, built by the constructor. The engine is the first member
// because all the objects are created in it, and the pointers are plain handles into it.
struct Rig {
  engine::Engine engine;
  Object *truck = nullptr, *walker = nullptr, *drive = nullptr, *walkHud = nullptr;
  Object *zone = nullptr, *fpsPos = nullptr, *views = nullptr;
  engine::ui::Button* button = nullptr;
  engine::minimap::Minimap* map = nullptr;
  ChangeController* cc = nullptr;
  engine::RaycastVehicle* car = nullptr;

  // The switch gets its fields last, when everything they name exists. Its set-up waits for the
  // first frame, so a test can still replace or remove pieces after construction and then run a
  // few frames before it checks.
  Rig() {
    engine::physics::install(engine);
    Object* floor = engine::createObject("Floor");
    // The box is 1 high and centred at -0.5, so the ground surface lies at y = 0.
    floor->transform().setPosition({0, -0.5f, 0});
    floor->addComponent<engine::BoxCollider>()->setSize({400, 1, 400});
    // The jeep, parked: its zone and fpsPos first, the view points under its second child.
    truck = engine::createObject("Jeep");
    truck->transform().setPosition({0, 1.35f, 0});
    truck->addComponent<engine::BoxCollider>()->setSize({1.8f, 0.8f, 4});
    auto* rb = truck->addComponent<engine::Rigidbody>();
    rb->setMass(1200);
    // The jeep is kinematic while parked, so neither gravity nor its suspension moves it before
    // someone gets in.
    rb->setIsKinematic(true);
    car = truck->addComponent<engine::RaycastVehicle>();
    car->suspensionStiffness = 25;
    // The two loops make four wheels, and the flags taken from the sign of z tell the front pair
    // from the rear pair.
    for (float x : {-0.8f, 0.8f})
      for (float z : {1.3f, -1.3f})
        car->wheels.push_back({{x, -0.3f, z}, 0.45f, 0.4f, z > 0, true, z < 0});
    zone = engine::createObject("Zone", truck);
    zone->transform().setLocalPosition({-2.5f, 0, 0});
    auto* zb = zone->addComponent<engine::BoxCollider>();
    zb->setSize({3, 3, 4});
    zb->setIsTrigger(true);
    zone->addComponent<ChangeControll_Trigger>();
    // Views has to stay the second child created under the jeep, because the driving camera looks
    // for its view points there. Another child made before it would shift that place.
    views = engine::createObject("Views", truck);
    for (int i = 0; i < 3; ++i) {
      Object* v = engine::createObject("View" + std::to_string(i + 1), views);
      v->transform().setLocalPosition({float(i), 2, 1});
      v->transform().setLocalEulerAngles({10, float(i) * 30, 0});
    }
    fpsPos = engine::createObject("FpsPos", truck);
    // The jeep stands at y = 1.35, so this point is on the ground. The zone covers x from -4 to -1
    // and z from -2 to 2 relative to the jeep, so a walker put down here is inside it again.
    fpsPos->transform().setLocalPosition({-2.2f, -1.35f, 0.5f});

    walker = engine::createObject("Player");
    walker->setTag("Player");
    // The walker starts far outside the zone, so the button is not lit until a test moves it
    // there.
    walker->transform().setPosition({-20, 0, 0});
    auto* cap = walker->addComponent<engine::CapsuleCollider>();
    cap->setCenter({0, 0.9f, 0});
    auto* wb = walker->addComponent<engine::Rigidbody>();
    // Being kinematic and without gravity, the walker moves only when its position is set.
    wb->setIsKinematic(true);
    wb->setUseGravity(false);
    walkHud = engine::createObject("WalkHud");

    Object* canvas = engine::createObject("Canvas");
    canvas->addComponent<engine::ui::Canvas>();
    Object* b = engine::createObject("Switch", canvas);
    b->addComponent<engine::ui::RectTransform>();
    button = b->addComponent<engine::ui::Button>();
    button->interactable = false;
    Object* m = engine::createObject("Map", canvas);
    m->addComponent<engine::ui::RectTransform>();
    map = m->addComponent<engine::minimap::Minimap>();

    drive = engine::createObject("DriveControls");
    drive->addComponent<engine::vehicle::DriveControls>()->vehicle = car;

    cc = engine::createObject("ChangeController")->addComponent<ChangeController>();
    cc->fpsControls = {walker, walkHud};
    cc->drvControls = {drive};
    cc->truck = truck;
    cc->fpsPlayer = walker;
    cc->fpsPos = fpsPos;
    cc->changeControllBtn = button;
    cc->mc = map;
  }
  // A second is 50 steps of 0.02 s. Rounding matters because a product slightly below a whole
  // number would lose a frame if it were cut off.
  void seconds(float s) {
    for (int i = 0; i < int(std::lround(s * 50)); ++i) engine.frame(0.02f);
  }
  // This only queues the event, so a frame has to run before it takes effect, and the key stays
  // down until its release is queued too.
  void key(const char* k, bool down) {
    engine.input().queue(
        {down ? engine::InputEvent::Kind::KeyDown : engine::InputEvent::Kind::KeyUp, k});
  }
};

TEST(VehicleSwitch, GetInDriveAndGetOutAgain) {
  Rig r;
  r.seconds(0.1f);
  EXPECT_TRUE(r.walker->activeSelf());
  EXPECT_FALSE(r.drive->activeSelf());
  EXPECT_EQ(r.map->tracked.get(), r.walker);
  EXPECT_FALSE(r.button->interactable) << "as the scene set it, until the walker comes";
  const Vec3 parked = r.truck->transform().position();

  // Walked into the zone: the button lights.
  r.walker->transform().setPosition(r.zone->transform().position() + Vec3{0, -1.3f, 0});
  r.seconds(0.1f);
  ASSERT_TRUE(r.button->interactable);
  EXPECT_EQ(r.truck->transform().position(), parked) << "parked: kinematic and still";

  // In: the walker is switched off inside the zone, and the same button must get it out.
  r.cc->ChangeControll();
  // No frame runs between the call and these checks, so the whole switch has to be finished inside
  // ChangeControll.
  EXPECT_FALSE(r.cc->isFpsControll);
  EXPECT_FALSE(r.walker->activeSelf());
  EXPECT_FALSE(r.walkHud->activeSelf());
  EXPECT_TRUE(r.drive->activeSelf());
  EXPECT_FALSE(r.truck->getComponent<engine::Rigidbody>()->isKinematic());
  EXPECT_EQ(r.map->tracked.get(), r.truck);
  // Switching the walker off inside the zone could be taken for walking out of it and grey the
  // button. The half second gives such a reaction time to show.
  r.seconds(0.5f);
  EXPECT_TRUE(r.button->interactable) << "the get-out button greyed out: a touch player is stuck";

  // Drive off.
  r.key("w", true);
  r.seconds(3);
  r.key("w", false);
  const Vec3 stopped = r.truck->transform().position();
  EXPECT_GT((stopped - parked).length(), 5);

  // Out (the I key): the walker at fpsPos, the truck frozen where it stopped, the map on the
  // walker, the button grey until the walker is seen in the zone again.
  r.key("i", true);
  // A single frame must be enough for the key to make the whole switch.
  r.engine.frame(0.02f);
  r.key("i", false);
  EXPECT_TRUE(r.cc->isFpsControll);
  EXPECT_TRUE(r.walker->activeSelf());
  EXPECT_FALSE(r.drive->activeSelf());
  EXPECT_TRUE(r.truck->getComponent<engine::Rigidbody>()->isKinematic());
  EXPECT_EQ(r.map->tracked.get(), r.walker);
  EXPECT_EQ(r.walker->transform().position(), r.fpsPos->transform().position());
  // The walker already stands in the zone, but the zone has not yet noticed it. The button lights
  // again only after the frames below.
  EXPECT_FALSE(r.button->interactable);
  // The position is taken anew because the jeep may still have rolled during the frame that
  // handled the key. Any speed left over must not carry it on from here.
  const Vec3 frozen = r.truck->transform().position();
  r.seconds(1);
  EXPECT_EQ(r.truck->transform().position(), frozen);
  EXPECT_TRUE(r.button->interactable) << "fpsPos lies in the zone: seen there again";
  // Walked out of the zone: grey again.
  r.walker->transform().setPosition(frozen + Vec3{-30, 0, 0});
  r.seconds(0.1f);
  EXPECT_FALSE(r.button->interactable);
}

// Pieces missing from the scene: each is reported once and the rest of the switch is done.
TEST(VehicleSwitch, MissingPiecesAreReportedAndTheRestOfTheSwitchCompletes) {
  // The capture opens before the rig is built, so messages from its first frames are counted as
  // well.
  engine::LogCapture log;
  Rig r;
  r.cc->mc = nullptr;
  r.cc->fpsPos = nullptr;
  // The vehicle is switched off before its body is destroyed, so it does not run a frame without
  // one.
  r.truck->getComponent<engine::RaycastVehicle>()->setEnabled(false);
  engine::destroy(r.truck->getComponent<engine::Rigidbody>());
  r.seconds(0.1f);
  // Four calls are in, out, in, out and so end on foot. Each missing piece is reported once over
  // all of them, while the missing mission controller is reported at every switch, hence 4.
  for (int i = 0; i < 4; ++i) r.cc->ChangeControll();
  EXPECT_TRUE(r.cc->isFpsControll);
  EXPECT_TRUE(r.walker->activeSelf());
  EXPECT_FALSE(r.drive->activeSelf());
  EXPECT_EQ(log.count("no minimap"), 1);
  EXPECT_EQ(log.count("no rigid body"), 1);
  EXPECT_EQ(log.count("no fpsPos"), 1);
  EXPECT_EQ(log.count("no mission controller"), 4);
  EXPECT_FALSE(r.button->interactable);
}

// A zone in a scene without a switch (or before the switch has started) does nothing.
TEST(VehicleSwitch, AZoneWithoutASwitchOnlyReportsItOnce) {
  engine::LogCapture log;
  engine::Engine e;
  engine::physics::install(e);
  // The instance is static, so one left by an earlier test in the same process could otherwise be
  // found by the zone.
  ChangeController::instance = nullptr;
  Object* zone = engine::createObject("Zone");
  auto* zb = zone->addComponent<engine::BoxCollider>();
  zb->setSize({4, 4, 4});
  zb->setIsTrigger(true);
  zone->addComponent<ChangeControll_Trigger>();
  Object* walker = engine::createObject("Player");
  walker->setTag("Player");
  walker->addComponent<engine::SphereCollider>();
  walker->addComponent<engine::Rigidbody>()->setIsKinematic(true);
  // The walker stands in the middle of the zone for 20 frames and then leaves. Neither staying nor
  // leaving may add a second report.
  for (int i = 0; i < 20; ++i) e.frame(0.02f);
  walker->transform().setPosition({20, 0, 0});
  for (int i = 0; i < 5; ++i) e.frame(0.02f);
  EXPECT_EQ(log.count("no switch in this scene"), 1);
}

TEST(VehicleCamera, ViewsCycleAndOnlyViewTwoOfVehicleZeroBlendsFaster) {
  struct Case {
    int vehicleNo;
    float smoothOnTwo;
  };
  for (Case c : {Case{0, 3.0f}, Case{1, 1.4f}}) {
    SCOPED_TRACE(c.vehicleNo);
    Rig r;
    // The vehicle number is stored before the first frame, so the camera finds it when it starts.
    engine::store().setInt(StoreKeys::kVehicleNo, c.vehicleNo);
    Object* camObj = engine::createObject("DriveCamera");
    auto* cam = camObj->addComponent<VehicleCamera>();
    cam->target = r.truck;
    // Only the number of views is given. The first frame has to fill the empty slots from the
    // children of the vehicle's second child.
    cam->cameraSwitchView.resize(3);
    r.seconds(0.1f);
    ASSERT_EQ(cam->cameraSwitchView[2].get(), &r.views->transform().child(2)->object());
    // Three view points plus the chase view, number 0, make a ring of four, so the fourth press
    // returns to 0 and the fifth begins again at 1.
    const int views[5] = {1, 2, 3, 0, 1};
    for (int v : views) {
      cam->CameraSwitch();
      EXPECT_EQ(cam->Switch, v);
      EXPECT_FLOAT_EQ(cam->rotationSmooth, v == 2 ? c.smoothOnTwo : 1.4f);
    }
    // The C key moves on without touching the blend rate.
    cam->rotationSmooth = 7;
    r.key("c", true);
    r.engine.frame(0.02f);
    EXPECT_EQ(cam->Switch, 2);
    EXPECT_FLOAT_EQ(cam->rotationSmooth, 7);
    // A direct choice; one out of range keeps the view.
    cam->CameraSwitch(2);
    EXPECT_FLOAT_EQ(cam->rotationSmooth, c.smoothOnTwo);
    engine::LogCapture log;
    // Valid numbers run from 0 to 3, so 4 and -1 lie just outside at either end. Each is logged
    // once and leaves view 2 in place.
    cam->CameraSwitch(4);
    cam->CameraSwitch(-1);
    EXPECT_EQ(cam->Switch, 2);
    EXPECT_EQ(log.count("no view"), 2);
    // Slides to the view point at 5.2 units/s.
    cam->CameraSwitch(3);
    camObj->transform().setPosition(r.views->transform().child(2)->position() + Vec3{0, 0, 10});
    // View 3 uses child 2. One frame of 0.02 s covers 5.2 * 0.02 = 0.104 units, so of the 10 units
    // 9.896 remain.
    r.engine.frame(0.02f);
    EXPECT_NEAR(
        (camObj->transform().position() - r.views->transform().child(2)->position()).length(),
        10 - 5.2f * 0.02f, 1e-3f);
  }
}

TEST(VehicleCamera, TheChaseViewPullsInFrontOfAMaskedWallOnlyAndIgnoresThePitch) {
  struct Case {
    bool wall;
    uint32_t mask;
    float expected;  // distance from the pivot
  };
  const int wallLayer = 12;
  // The free distance is 5, and the wall shortens it to 3. In the last case the same wall is there
  // but its layer is not in the mask, so the distance must be 5 again.
  const Case cases[] = {{false, 1u << wallLayer, 5}, {true, 1u << wallLayer, 3}, {true, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wall " << c.wall << " mask " << c.mask);
    engine::Engine e;
    engine::physics::install(e);
    Object* car = engine::createObject("Car");
    car->transform().setPosition({0, 10, 0});
    car->transform().setEulerAngles({-15, 0, 0});  // nose up on a slope
    if (c.wall) {
      // Across the line of sight, 3 behind the pivot along the chase view.
      Object* w = engine::createObject("Wall");
      w->setLayer(wallLayer);
      // The chase view looks down by 20 degrees, so the line from the pivot back to the camera
      // rises: its direction is about (0, 0.34, -0.94).
      const float a = 20 * engine::mathf::kDeg2Rad;
      const Vec3 dir{0, std::sin(a), -std::cos(a)};
      // The wall is 0.2 thick, so a centre at 3.1 puts its near face 3 units from the pivot, the
      // distance expected above.
      w->transform().setPosition(Vec3{0, 11, 0} + dir * 3.1f);
      w->transform().setRotation(engine::Quat::lookRotation(dir));
      w->addComponent<engine::BoxCollider>()->setSize({10, 10, 0.2f});
    }
    Object* camObj = engine::createObject("DriveCamera");
    auto* cam = camObj->addComponent<VehicleCamera>();
    cam->target = car;
    cam->lineOfSightMask = c.mask;
    // 60 frames are 1.2 s, time for the camera to settle before it is measured.
    for (int i = 0; i < 60; ++i) e.frame(0.02f);
    const Vec3 pivot{0, 11, 0};
    EXPECT_NEAR((camObj->transform().position() - pivot).length(), c.expected, 0.02f);
    const Vec3 angles = camObj->transform().eulerAngles();
    // The pitch stays at 20 although the car's nose is at -15, because only the car's yaw may
    // reach the chase view. The remainder by 360 lets a roll of a full turn count as 0.
    EXPECT_NEAR(angles.x, 20, 1e-3f);
    EXPECT_NEAR(std::fmod(angles.z, 360.0f), 0, 1e-3f);
  }
}

TEST(VehicleCamera, TheChaseYawFollowsTheVehicleSmoothly) {
  engine::Engine e;
  Object* car = engine::createObject("Car");
  Object* camObj = engine::createObject("DriveCamera");
  auto* cam = camObj->addComponent<VehicleCamera>();
  cam->target = car;
  // The first frame starts the camera behind a car at yaw 0, so the turn to 90 degrees comes while
  // it is already following.
  e.frame(0.02f);
  car->transform().setEulerAngles({0, 90, 0});
  e.frame(0.02f);
  const float first = camObj->transform().eulerAngles().y;
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 10) << "smoothed, not snapped";
  // Another 150 frames are 3 s, after which the smoothing must have closed all but half a degree.
  for (int i = 0; i < 150; ++i) e.frame(0.02f);
  EXPECT_NEAR(camObj->transform().eulerAngles().y, 90, 0.5f);
}

// A fixed view point rides with the vehicle: the camera reaches it and stays there even while the
// vehicle drives faster than the camera's 5.2 units/s slide.
TEST(VehicleCamera, AFixedViewIsReachedOnAVehicleDrivingAt20UnitsASecond) {
  engine::Engine e;
  Object* car = engine::createObject("Car");
  // Body only takes the first child's place, so that Views becomes the second, where the camera
  // looks.
  engine::createObject("Body", car);
  Object* views = engine::createObject("Views", car);
  Object* seat = engine::createObject("Seat", views);
  seat->transform().setLocalPosition({-0.4f, 1, 0});
  seat->transform().setLocalEulerAngles({5, 0, 0});
  Object* camObj = engine::createObject("DriveCamera");
  auto* cam = camObj->addComponent<VehicleCamera>();
  cam->target = car;
  cam->cameraSwitchView.resize(1);
  e.frame(0.02f);
  cam->CameraSwitch(1);
  // The car moves 0.4 units a frame and the slide covers only 0.104, so a camera chasing the
  // seat's world position would fall further behind each time. The car also turns by 0.2 degrees a
  // frame, so the view point's rotation has to be followed as well.
  for (int i = 0; i < 150; ++i) {
    car->transform().setPosition(car->transform().position() + Vec3{0, 0, 20 * 0.02f});
    car->transform().setEulerAngles({0, float(i) * 0.2f, 0});
    e.frame(0.02f);
  }
  EXPECT_NEAR((camObj->transform().position() - seat->transform().position()).length(), 0, 0.01f);
  // The dot product is 1 for equal rotations; above 0.999 they differ by about 5 degrees at most.
  EXPECT_GT(engine::Quat::dot(camObj->transform().rotation(), seat->transform().rotation()),
            0.999f);
}

TEST(VehicleCamera, MissingViewPointsAreReportedAndKeepTheChaseView) {
  engine::LogCapture log;
  engine::Engine e;
  Object* car = engine::createObject("Car");
  engine::createObject("Body", car);  // no second child
  Object* camObj = engine::createObject("DriveCamera");
  auto* cam = camObj->addComponent<VehicleCamera>();
  cam->target = car;
  cam->cameraSwitchView.resize(2);
  e.frame(0.02f);
  EXPECT_EQ(log.count("2 of 2 view points missing"), 1);
  // View 1 has no view point, so the camera must remain at the chase distance of 5 from the pivot,
  // which is 1 above the car at the origin.
  cam->CameraSwitch(1);
  e.frame(0.02f);
  EXPECT_NEAR((camObj->transform().position() - Vec3{0, 1, 0}).length(), 5, 1e-3f);
  cam->target = nullptr;
  e.frame(0.02f);  // nothing to follow: nothing happens
}

}  // namespace
