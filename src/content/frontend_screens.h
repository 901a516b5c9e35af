// The builders of the front end's scenes (one file each: frontend_boot.cpp, frontend_menu.cpp,
// frontend_inapp.cpp, frontend_levels.cpp, frontend_panelflow.cpp).
#pragma once

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace content {

void buildConsent();
void buildSplash();
void buildLoading();
void buildMenu();
void buildInApp();
void buildLevelSelection();
void buildPanelSplash();
void buildPanelMenu();
void buildGunSelection();

// Pieces several screens share.
// The warning strip shown while settings and progress live in memory only (and for a few seconds
// after settings were restored or reset, or a link could not be opened): `y` above the bottom
// edge, `x` from the middle, `width` by `height` [canvas units], clear of the screen's corner
// buttons on every screen shape (the narrowest canvas, at 4:3, is 1108 units wide).
void addStoreWarning(engine::Object* canvas, float x = 0, float width = 620, float y = 10,
                     float height = 50);
// Between a bottom-left button ending `left` from the left edge and a bottom-right one starting
// `right` from the right edge [canvas units], at the height of a row 24 up and 84 high.
inline void addStoreWarningBetween(engine::Object* canvas, float left, float right) {
  constexpr float kNarrowest = 1108, kGap = 12;
  addStoreWarning(canvas, (left - right) / 2, kNarrowest - left - right - 2 * kGap, 24, 84);
}
// The "no video" window (hidden, under `canvas`, over what is there now): the free-coins
// buttons open it when no rewarded video is ready to be shown.
void offerNoVideo(engine::Object* canvas);
// The loading screen's look (backdrop, "LOADING..." and a tip) filling `parent`; returns it.
engine::Object* loadingPanel(engine::Object* parent);
// The settings window (hidden), under `canvas`; returns it.
engine::Object* addSettingsPanel(engine::Object* canvas);
// A weapon's model under `parent`, named after the weapon row (weapon_models.cpp): a root with
// one renderer per material (children "Metal", "Polymer", "Wood", "Grip"), its meshes shared by
// every model of that weapon. The barrel points along the root's +x, up is +y; the root stands
// the model on `parent`'s origin, centred over it.
engine::Object* weaponModel(int index, engine::Object* parent);
// Where the barrel of weaponModel(index) ends, in its root's own space.
engine::Vec3 weaponMuzzle(int index);
// The weapon screens' layout [canvas units]: the stats panel on the left, and right of it,
// between the title and the bottom row of buttons, the stage with an arrow either side and the
// price (or unlock) box under it. The stage is centred in the room right of the stats panel on
// every screen shape: offsets from the canvas's centre.
inline constexpr float kStatsRight = 414;  // the stats panel's right edge from the left
inline constexpr float kStageW = 440, kStageH = 330;
inline constexpr float kStageX = (kStatsRight + 16 - 24) / 2;  // the room ends 24 from the right
inline constexpr float kStageY = 52;
inline constexpr float kArrowW = 84, kArrowX = kStageW / 2 + 8 + kArrowW / 2;
inline constexpr float kUnderStageY = kStageY - kStageH / 2 - 12 - 33;  // a 66 high box under it
// A 3D stage for weapon models: a backdrop, a lit round stand with a turning display on it,
// drawn into the rectangle "Stage" it adds under `canvas`; returns the display.
engine::Object* weaponStage(float turnSpeed, engine::Object* canvas);

}  // namespace content
