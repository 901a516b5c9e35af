/*
 * Hands out movers from one replaceable factory, falling back to straight-line movement when none
 * is set or the factory returns null.
 */
#include "engine/kits/fps/creature_mover.h"

#include "engine/kits/fps/straight_mover.h"

namespace engine::fps {

namespace {
MoverFactory& moverFactory() {
  static MoverFactory f;
  return f;
}
}  // namespace

void setMoverFactory(MoverFactory f) {
  moverFactory() = std::move(f);
}

std::unique_ptr<CreatureMover> makeMover() {
  if (auto& f = moverFactory()) {
    if (auto m = f()) return m;
  }
  return std::make_unique<StraightMover>();
}

}  // namespace engine::fps
