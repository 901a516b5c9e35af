// The builders of the front end's scenes (one file each: frontend_boot.cpp, frontend_menu.cpp,
// frontend_inapp.cpp, frontend_levels.cpp, frontend_panelflow.cpp).
#pragma once

#include "engine/core/engine.h"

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
// The warning strip shown while settings and progress live in memory only, and for a few
// seconds after settings were restored or reset: at the bottom edge (or `fromTop` below the top
// edge when it is not negative), `x` from the middle and `width` wide [canvas units], clear of
// the screen's buttons.
void addStoreWarning(engine::Object* canvas, float x = 0, float width = 620, float fromTop = -1);
// The panel that tells the player no video can be shown (hidden; the free-coins buttons show
// it), under `canvas`.
void addNoVideoPanel(engine::Object* canvas);
// The settings window (hidden), under `canvas`; returns it.
engine::Object* addSettingsPanel(engine::Object* canvas);
// A weapon's display model under `parent` (a root of a few boxes), named after the weapon row.
engine::Object* weaponModel(int index, engine::Object* parent);
// A 3D stage for weapon models: camera, light and a turning display; returns the display.
engine::Object* weaponStage(float turnSpeed);

}  // namespace content
