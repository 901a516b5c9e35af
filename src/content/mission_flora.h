// The valley's plants, modelled in code: five kinds of tree (conifer, broadleaf, palm, cycad,
// dead snag) in a few variants each, and the ground cover (ferns, grass tufts, shrubs, stones)
// placed by the terrain's layers, height and slope and merged into one mesh a patch of ground.
#pragma once

#include <vector>

#include "content/mission_content.h"

namespace content::mission {

enum class TreeKind { Conifer, Broadleaf, Palm, Cycad, Snag };
inline constexpr int kTreeKinds = 5;
inline constexpr int kTreeVariants = 3;
const char* treeKindName(TreeKind k);

// The kind of tree that grows at world (x, z): conifers high up, palms and cycads low and by
// the ravine, snags on bare ground, broadleaf trees in the grass; `pick` in [0, 1) chooses
// among the kinds that fit.
TreeKind treeKindAt(const World& w, float x, float z, float pick);

// The tree that grows at (x, z) (treeKindAt, one of its variants) under `parent`, standing on
// the ground with its trunk's collider. Sub-mesh 0 is the wood, 1 the foliage (empty for the
// snag); the object is named after its kind.
engine::render::MeshRenderer* plantTree(World& w, engine::Object* parent, float x, float z,
                                        float yaw, float scale);

// A lumpy boulder ("Rock"), about 2.2 wide, 1.4 high and 1.8 deep, sunk 0.4 below y = 0.
engine::render::MeshRef boulderMesh();

// The ground cover of the whole terrain under "GroundCover", nothing inside the x/z extent of
// the boxes in `keepClear` (camps, roads, start points); one renderer a patch (sub-mesh 0
// stones, 1 plants), made when the camera first comes near it and shown within a range of the
// camera (CoverRange).
void coverGround(World& w, const std::vector<engine::render::Bounds>& keepClear);

struct CoverField;

// Makes the patches of ground cover as the main camera nears them, shows those near it and
// hides the rest: small plants are not worth drawing beyond `range`, nor making before a
// player comes that way.
class CoverRange : public engine::Behaviour {
 public:
  struct Patch {
    engine::Ref<engine::render::MeshRenderer> renderer;  // none until made, or when bare
    engine::Vec3 center;
    engine::Vec2 corner;  // the patch's lowest x/z corner
    int index = 0;        // names and seeds the patch ("Cover<index>")
    bool made = false;
  };
  CoverRange();
  ~CoverRange() override;
  std::vector<Patch> patches;
  std::shared_ptr<const CoverField> field;
  // How near the camera a patch's side must come for it to show, at the low quality (a third
  // more at the high) [world units].
  float range = 55;
  float patchHalfSize = 16;
  // Patches made a frame ahead of need; one that must show is made at once whatever this says.
  int makesPerFrame = 3;
  // Makes every patch not made yet (tools and tests that look at the whole valley's cover).
  void makeAll();
  void onLateUpdate() override;
  std::string summary() const override;

 private:
  void make(Patch& p);
  int shown_ = 0, made_ = 0;
};

}  // namespace content::mission
