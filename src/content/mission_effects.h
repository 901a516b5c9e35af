// Effects of the fight in the gameplay scene, made with the curl-noise particles.
#pragma once

namespace engine {
class Object;
}

namespace content {

// Adds ShotEffects to the player (whose children hold the weapons); DH_NO_EFFECTS=1 leaves them
// out.
void addShotEffects(engine::Object& player);

}  // namespace content
