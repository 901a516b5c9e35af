/*
 * Stores a position as three float keys and reads it back, all or nothing: out is assigned only
 * after all three values have been found and checked.
 */
#include "engine/kits/rpg/save.h"

#include "engine/core/log.h"

namespace engine::rpg {

bool savePosition(KeyValueStore& store, Vec3 p) {
  if (!p.isFinite()) {
    log::warn("Saved position: ({}, {}, {}) is not a place; not saved", p.x, p.y, p.z);
    return false;
  }
  store.batch([&] {
    store.setFloat(kPlayerXKey, p.x);
    store.setFloat(kPlayerYKey, p.y);
    store.setFloat(kPlayerZKey, p.z);
  });
  return true;
}

bool loadPosition(const KeyValueStore& store, Vec3& out) {
  if (!store.hasKey(kPlayerXKey) || !store.hasKey(kPlayerYKey) || !store.hasKey(kPlayerZKey))
    return false;
  const Vec3 p{store.getFloat(kPlayerXKey), store.getFloat(kPlayerYKey),
               store.getFloat(kPlayerZKey)};
  // Checked again on reading, since the store may hold values that savePosition did not write.
  if (!p.isFinite()) return false;
  out = p;
  return true;
}

}  // namespace engine::rpg
