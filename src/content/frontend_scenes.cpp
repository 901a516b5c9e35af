#include "content/scene_table.h"

namespace content {

// The front end's scenes: consent, splash, menus, weapon and level screens, loading, panel flow.
void registerFrontendScenes(SceneBuilders& builders) { (void)builders; }

}  // namespace content
