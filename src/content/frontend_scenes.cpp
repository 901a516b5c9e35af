#include "content/frontend_screens.h"
#include "content/scene_table.h"

namespace content {

// The front end's scenes: consent, splash, menus, weapon and level screens, loading, panel flow.
void registerFrontendScenes(SceneBuilders& builders) {
  builders["Consent"] = buildConsent;
  builders["Splash"] = buildSplash;
  builders["Menu"] = buildMenu;
  builders["InApp"] = buildInApp;
  builders["LevelSelection"] = buildLevelSelection;
  builders["Loading"] = buildLoading;
  builders["PanelSplash"] = buildPanelSplash;
  builders["MainMenu"] = buildPanelMenu;
  builders["Gun_Selection"] = buildGunSelection;
}

}  // namespace content
