#include "content/scene_table.h"

namespace content {

// The gameplay scene "Main" and its missions.
void registerMissionScenes(SceneBuilders& builders) { (void)builders; }

}  // namespace content
