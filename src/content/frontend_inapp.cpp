// The weapon screen "InApp": a turning 3D display of the weapon (weapon_models.cpp), its name,
// four power bars, its price, arrows, buy and not-enough-coins windows, play and home. Also the 3D
// stage the panel flow's weapon picker shares.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "content/frontend_ui.h"
#include "engine/render/components.h"
#include "frontend/Common.h"
#include "frontend/InApp.h"

namespace content {

using namespace fui;
namespace ui = engine::ui;
namespace render = engine::render;
using engine::Object;
using engine::Vec3;

namespace {

// Makes a new material on each call, so changing one object's colour later does not touch the
// others.
render::MaterialRef material(Color c) {
  auto m = std::make_shared<render::Material>("Standard", c);
  return m;
}

// A closed cylinder standing on the origin, `segments` sides, with sharp edges at the caps.
render::MeshRef cylinderMesh() {
  auto& res = engine::resources();
  // Built once and then shared by name. It has diameter 1 and height 1 with its foot at y = 0, so
  // an object's scale gives its width and height directly.
  if (res.has<render::Mesh>("StandCylinder")) return res.load<render::Mesh>("StandCylinder");
  constexpr int kSides = 48;
  std::vector<Vec3> v, n;
  std::vector<uint32_t> tri;
  // Appends one circle of vertices and returns the index of its first. It makes 49 for 48 sides:
  // the last repeats the first position, so triangles can use i + 1 without wrapping round.
  auto ring = [&](float y, bool side, Vec3 capNormal) {
    uint32_t first = uint32_t(v.size());
    for (int i = 0; i <= kSides; ++i) {
      float a = 2 * engine::mathf::kPi * float(i) / kSides;
      Vec3 p{0.5f * std::cos(a), y, 0.5f * std::sin(a)};
      v.push_back(p);
      // The radius is 0.5, so doubling x and z gives an outward normal of length 1.
      n.push_back(side ? Vec3{p.x * 2, 0, p.z * 2} : capNormal);
    }
    return first;
  };
  // The lower ring starts at 0 and the upper at 49, so the first side is made of triangles (0, 49,
  // 1) and (1, 49, 50).
  uint32_t lo = ring(0, true, {}), hi = ring(1, true, {});
  for (uint32_t i = 0; i < kSides; ++i)
    tri.insert(tri.end(), {lo + i, hi + i, lo + i + 1, lo + i + 1, hi + i, hi + i + 1});
  for (float y : {0.0f, 1.0f}) {
    Vec3 up{0, y > 0 ? 1.0f : -1.0f, 0};
    // Each cap gets its own ring although the positions repeat the side's. A vertex holds one
    // normal, and sharing it would round off the edge.
    uint32_t rim = ring(y, false, up);
    uint32_t mid = uint32_t(v.size());
    v.push_back({0, y, 0});
    n.push_back(up);
    for (uint32_t i = 0; i < kSides; ++i) tri.insert(tri.end(), {mid, rim + i + 1, rim + i});
  }
  auto m = std::make_shared<render::Mesh>();
  m->name = "StandCylinder";
  m->setVertices(std::move(v));
  m->setNormals(std::move(n));
  m->setTriangles(std::move(tri));
  m->recalculateBounds();
  // Registered as const because every later call gets this same mesh; changing it would change all
  // cylinders.
  res.add<render::Mesh>("StandCylinder", std::shared_ptr<const render::Mesh>(m));
  return m;
}

// Position and scale are relative to the parent. A null parent, as for the backdrop, puts the
// object at the top of the scene.
Object* meshObject(const std::string& name, Object* parent, render::MeshRef mesh,
                   render::MaterialRef mat, Vec3 pos, Vec3 scale) {
  Object* o = engine::createObject(name, parent);
  o->transform().setLocalPosition(pos);
  o->transform().setLocalScale(scale);
  auto* mr = o->addComponent<render::MeshRenderer>();
  mr->mesh = std::move(mesh);
  mr->setMaterial(std::move(mat));
  return o;
}

constexpr int kBackdropLayer = 30;  // drawn only by the weapon screen's backdrop camera

}  // namespace

// Sets up two cameras for one picture: the first clears the screen and draws the backdrop, the
// second draws the stand and weapon over it. Returns the turning object on which the caller hangs
// its weapon models. `canvasObj` receives the rectangle that limits the second camera.
Object* weaponStage(float turnSpeed, Object* canvasObj) {
  // The screen's backdrop: a picture seen by a camera of its own behind everything.
  Object* backCam = engine::createObject("Backdrop Camera");
  // The backdrop stands 100 units above the stage. This camera is 1 unit in front of it, well
  // within the clip range of 0.1 to 10.
  backCam->transform().setPosition({0, 100, -1});
  auto* back = backCam->addComponent<render::Camera>();
  back->clearFlags = render::Camera::ClearFlags::SolidColor;
  back->backgroundColor = Color::rgb8(22, 36, 30);
  // A lower depth than the main camera's makes this one draw first, behind the stage.
  back->depth = -1;
  back->cullingMask = 1u << kBackdropLayer;
  back->nearClipPlane = 0.1f;
  back->farClipPlane = 10;
  auto* cover = backCam->addComponent<frontend::CoverCamera>();
  cover->camera = back;
  cover->aspect = float(kBackdropWidth) / float(kBackdropHeight);
  auto pic = std::make_shared<render::Material>("Unlit", Color::white());
  pic->setMainTexture(backdrop(5));
  // Both sides are drawn, so the picture shows whichever way the turned plane faces.
  pic->doubleSided = true;
  std::shared_ptr<const render::Mesh> quad = render::Mesh::plane(1);
  // The plane lies flat when made. Stretching x to the picture's aspect keeps its proportions, and
  // the turn of -90 degrees about x below stands it up before the camera.
  Object* wall = meshObject("Backdrop", nullptr, quad, pic, {0, 100, 0}, {cover->aspect, 1, 1});
  wall->transform().setLocalEulerAngles({-90, 0, 0});
  // Must match the two culling masks: the backdrop camera sees this layer alone, and the main
  // camera sees all but this one.
  wall->setLayer(kBackdropLayer);

  // The stage: the stand and the weapon on it, drawn into the UI's stage rectangle.
  Object* cam = engine::createObject("Main Camera");
  cam->setTag("MainCamera");
  // Aimed at the middle of the stand and the weapon on it.
  cam->transform().setPosition({0, 0.25f, -2.1f});
  cam->transform().setEulerAngles({12, 0, 0});
  auto* camera = cam->addComponent<render::Camera>();
  // Clears depth only. Clearing colour as well would wipe out the backdrop already drawn.
  camera->clearFlags = render::Camera::ClearFlags::Depth;
  camera->cullingMask = ~(1u << kBackdropLayer);
  camera->fieldOfView = 36;
  // Ties the camera to a rectangle of the UI, so moving the stage on the canvas moves the 3D view
  // with it.
  auto* view = cam->addComponent<frontend::StageViewport>();
  view->camera = camera;
  view->area = rect("Stage", canvasObj, centre(kStageX, kStageY, kStageW, kStageH))
                   ->getComponent<ui::RectTransform>();

  Object* light = engine::createObject("Light");
  light->transform().setEulerAngles({35, -30, 0});
  light->addComponent<render::Light>()->intensity = 1.2f;

  // A round stand: a stone base and a wooden top.
  constexpr float kTop = -0.25f;  // [world units]
  Object* stand = engine::createObject("Stand");
  // The cylinder's origin is its foot, so the parts stack by their heights: the base runs from
  // -0.41 to -0.31 and the top from -0.31 to -0.25, which is `kTop`.
  meshObject("Base", stand, cylinderMesh(), material(Color::rgb8(86, 84, 78)), {0, kTop - 0.16f, 0},
             {1.4f, 0.1f, 1.4f});
  meshObject("Top", stand, cylinderMesh(), material(Color::rgb8(112, 72, 40)), {0, kTop - 0.06f, 0},
             {1.22f, 0.06f, 1.22f});

  Object* display = engine::createObject("Display");
  // The origin of the display lies on the stand's upper face, so models placed at its origin sit
  // at that level.
  display->transform().setPosition({0, kTop, 0});
  // Sized so that the longest rifle, turning, stays inside the stage.
  display->transform().setLocalScale({0.64f, 0.64f, 0.64f});
  display->addComponent<Rotate_Guns>()->speed = turnSpeed;
  return display;
}

// Builds the stage first, because the weapon models need the display as their parent. `InApp` then
// receives references to the controls it drives. Most buttons send their operation to `ctlObj`,
// where `InApp` sits; the windows' closing buttons address the windows instead.
void buildInApp() {
  Object* c = canvas("Canvas");
  Object* display = weaponStage(35, c);
  Object* ctlObj = engine::createObject("Controller", c);
  auto* shop = ctlObj->addComponent<InApp>();
  shop->SoundClick = clickTemplate("SoundClick");
  shop->ButtonClick = clickTemplate("ButtonClick");
  shop->SelectClick = clickTemplate("SelectClick");
  shop->swapClick = clickTemplate("SwapClick");
  shop->inAppMusic = music("InAppMusic", c, 1);
  // The same index picks the table row and the 3D model, so the order of `kWeapons` must agree
  // with that of `weaponModel`. The shop's list keeps this order too.
  for (size_t i = 0; i < kWeapons.size(); ++i) {
    const WeaponRow& w = kWeapons[i];
    Weapons row;
    row.name = w.name;
    row.weaponObject = weaponModel(int(i), display);
    row.playerPrice = w.price;
    row.damage = w.damage;
    row.fireRate = w.fireRate;
    row.accuracy = w.accuracy;
    row.stability = w.stability;
    shop->weapons.push_back(row);
  }

  title(c, "CHOOSE YOUR WEAPON");
  shop->txtScore = coinCounter(c, at(0, 1, 24, -24, 240, 60));

  // Stats.
  Object* stats = window("Stats", c, at(0, 0.5f, 24, 10, kStatsRight - 24, 330));
  shop->powerUI.weaponName = label("WeaponName", stats, at(0.5f, 1, 0, -16, 370, 56), "", 34,
                                   ui::TextAnchor::MiddleCenter, colors::kGold, true);
  const char* titles[] = {"DAMAGE", "FIRE RATE", "ACCURACY", "STABILITY"};
  // Paired with `titles` by position, so a new stat needs an entry in both and a higher loop
  // count. The rows sit at -96, -150, -204 and -258.
  engine::Ref<ui::Slider>* bars[] = {&shop->powerUI.dmageSlider, &shop->powerUI.fireRateSlider,
                                     &shop->powerUI.accuracySlider, &shop->powerUI.stabilitySlider};
  for (int i = 0; i < 4; ++i)
    *bars[i] = statBar(std::string("Stat") + std::to_string(i), stats,
                       at(0, 1, 20, -96 - float(i) * 54, 350, 40), titles[i]);

  // Price under the display.
  Object* priceBox = rect("Price", c, centre(kStageX, kUnderStageY, 260, 60));
  // The price box is also the parent of the "OWNED" badge added later, which has the same size and
  // so covers the price fully.
  image(priceBox, Color::rgb8(0, 0, 0, 150));
  image(rect("Coin", priceBox, at(0, 0.5f, 10, 0, 44, 44)), Color::white(), coinPicture());
  label("Title", priceBox, at(0, 0.5f, 62, 0, 90, 60), "PRICE", 20, ui::TextAnchor::MiddleLeft,
        colors::kMuted, true);
  shop->txtPrice = label("Value", priceBox, at(1, 0.5f, -14, 0, 110, 60), "0", 32,
                         ui::TextAnchor::MiddleRight, colors::kGold, true);

  // Arrows either side of the display.
  shop->btnLeft =
      &button("Left", c, centre(kStageX - kArrowX, kStageY, kArrowW, 120),
              {"<", ctlObj, "OnLeftArrow", {}, "SwapClickSound", colors::kSecondary, 56})
           ->object();
  // Mirrors the left arrow, at the same distance from the stage's centre. The shop keeps the
  // objects and not the buttons, so it can switch a whole arrow on or off.
  shop->btnRight =
      &button("Right", c, centre(kStageX + kArrowX, kStageY, kArrowW, 120),
              {">", ctlObj, "OnRightArrow", {}, "SwapClickSound", colors::kSecondary, 56})
           ->object();

  // Play or buy, home, free coins.
  shop->btnPlay =
      &button("Play", c, at(1, 0, -24, 24, 290, 84),
              {"PLAY", ctlObj, "PlayInApp", {}, "ButtonClickSound", colors::kPrimary, 40})
           ->object();
  // Occupies exactly the same rectangle as the play button, so the shop has to keep one of the two
  // switched off.
  shop->btnBuy =
      &button("Buy", c, at(1, 0, -24, 24, 290, 84),
              {"BUY", ctlObj, "Buy", {}, "ButtonClickSound", Color::rgb8(40, 140, 70), 40})
           ->object();
  // An owned weapon shows "OWNED" over its price while play is offered.
  Object* owned = rect("Owned", priceBox, centre(0, 0, 260, 60));
  image(owned, Color::rgb8(30, 90, 50));
  label("Text", owned, centre(0, 0, 260, 60), "OWNED", 30, ui::TextAnchor::MiddleCenter,
        colors::kText, true);
  // The badge follows the active state of the play button, so the shop need not handle it
  // separately. The component sits on the controller because the badge itself gets switched off.
  auto* badge = ctlObj->addComponent<frontend::MirrorActive>();
  badge->source = shop->btnPlay;
  badge->target = owned;

  cancelButton(
      button("Home", c, at(0, 0, 24, 24, 200, 70),
             {"HOME", ctlObj, "Home", {}, "ButtonClickSimpleSound", colors::kSecondary, 28}));
  button("FreeCoins", c, at(0, 0, 240, 24, 220, 70),
         {"FREE COINS",
          ctlObj,
          "FreeCash",
          {},
          "ButtonClickSimpleSound",
          Color::rgb8(150, 110, 20),
          24});

  // Purchase confirmation.
  Object* winBuy = shade("WinBuy", c);
  // Lets the window close itself: its cancel button sends "Hide" to this object, while "BuyNow"
  // goes to the shop.
  winBuy->addComponent<frontend::ActiveSwitch>();
  Object* bw = window("Window", winBuy, centre(0, 0, 600, 300));
  shop->txtBuyQuestion = label("Text", bw, at(0.5f, 1, 0, -20, 560, 90), "BUY THIS WEAPON?", 32,
                               ui::TextAnchor::MiddleCenter, colors::kGold, true);
  label("Note", bw, at(0.5f, 1, 0, -116, 540, 40), "The price is taken from your coins.", 24,
        ui::TextAnchor::MiddleCenter, colors::kText);
  button("BuyNow", bw, at(1, 0, -40, 36, 240, 74),
         {"BUY NOW", ctlObj, "BuyNow", {}, "ButtonClickSound", Color::rgb8(40, 140, 70), 30});
  cancelButton(button("Cancel", bw, at(0, 0, 40, 36, 240, 74),
                      {"CANCEL", winBuy, "Hide", {}, "", colors::kSecondary, 30}));
  // Starts closed; the shop opens it through the reference stored next.
  winBuy->setActive(false);
  shop->winBuy = winBuy;

  // Not enough coins.
  Object* winNo = shade("WinNotEnough", c);
  // Built like the purchase window, but its one button merely closes it, so the shop is not told.
  winNo->addComponent<frontend::ActiveSwitch>();
  Object* nw = window("Window", winNo, centre(0, 0, 600, 300));
  shop->txtNotEnough = label("Text", nw, at(0.5f, 1, 0, -30, 540, 120), "NOT ENOUGH COINS", 30,
                             ui::TextAnchor::MiddleCenter, colors::kText, true);
  button("Ok", nw, at(0.5f, 0, 0, 36, 240, 74),
         {"OK", winNo, "Hide", {}, "", colors::kPrimary, 30});
  winNo->setActive(false);
  shop->winNotEnough = winNo;

  // Between free coins (ends 460 from the left) and play (starts 314 from the right).
  addStoreWarningBetween(c, 460, 314);
  // Added last, so that its panel lies over everything else on the canvas when the free-coins
  // button finds no video.
  offerNoVideo(c);
}

}  // namespace content
