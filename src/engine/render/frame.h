// Inside the renderer: one frame's 3D drawing, every camera's view in turn, in named parts.
//
// The order of a frame: cameras (by depth) and the light; the sun's shadow map around the main
// camera; then for each camera its view (viewport and fog), its clear (a colour or depth only),
// and the meshes (collected from the live mesh renderers and the queued draws, culled, sorted
// and drawn: the opaque ones, then the terrains and the gradient sky behind them, then the
// transparent ones).
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "engine/render/device.h"

namespace engine::render {

// A mesh queued for one frame (RenderSystem::drawMesh).
struct PendingDraw {
  Culling culling = Culling::Bounds;
  MeshRef mesh;
  Mat4 matrix;
  MaterialRef material;
  int subMesh = 0;
  Ref<Camera> camera;
  bool anyCamera = true;
  PropertySet block;
  int triangles = -1;  // the sub-mesh's first that many (all when negative)
};

// The view-independent values every lit program reads.
struct FrameContext {
  Mat4 viewProj;
  Vec3 cameraPos;
  Vec3 lightDir{0, 1, 0};  // towards the light
  Color lightColor = Color::black();
  Color ambient;
  Vec4 fogColor;
  Vec4 fogParams;
  Mat4 shadowMatrix;    // world to the shadow map's [0, 1] coordinates and depth
  Mat4 shadowViewProj;  // world to the shadow map's clip space
  Vec4 shadowParams;    // see kShadow in shaders.cpp; x = 0: no shadows
};

struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& viewProj);
  bool visible(const Bounds& b) const;
};

struct DrawItem {
  const Mesh* mesh;
  int subMesh;
  Mat4 model;
  const Material* material;
  const PropertySet* block;
  float distance;                           // along the view, for sorting
  const std::vector<Mat4>* skin = nullptr;  // skin matrices of a skinned draw
  int triangles = -1;                       // the sub-mesh's first that many (all when negative)
};

// A skinned renderer's pose this frame: its skin matrices and posed world box.
struct Pose {
  std::vector<Mat4> skin;
  Bounds world;
  bool ok = false;  // false: drawn as bound
};

class FrameRenderer {
 public:
  FrameRenderer(Device& device, const RenderSettings& settings,
                const std::vector<PendingDraw>& pending, FrameStats& stats);
  // Draws every enabled camera's view into the frame's target (w x h, already bound).
  void draw(int w, int h);

 private:
  std::vector<Camera*> cameras() const;
  void chooseLight();
  // Draws the shadow casters around `cam` into the sun's shadow map, and sets what the
  // receivers read to find them.
  void drawShadowMap(const Camera& cam);
  void drawTerrainCasters(const Camera& cam, const Frustum& box, const Frustum& seen, Vec3 towards,
                          float fall);
  // Sets the viewport, the scissor and the fog of `cam`; false when its viewport is empty.
  bool beginView(Camera& cam);
  // Clears the view; true when the gradient sky is still to be drawn behind what it shows.
  bool clearView(const Camera& cam);
  void drawSky();
  void drawTerrains(const Camera& cam);
  void collectDraws(const Camera& cam);
  void sortDraws();
  void drawItems(std::vector<DrawItem>::const_iterator from,
                 std::vector<DrawItem>::const_iterator to);
  // Posed once a frame, for the shadow map and every view.
  const Pose& poseOf(const SkinnedMeshRenderer& r);

  Device& dev_;
  const RenderSettings& rs_;
  const std::vector<PendingDraw>& pending_;
  FrameStats& stats_;
  QualityProfile quality_;
  FrameContext f_;
  int width_ = 0, height_ = 0;
  float scale_ = 1;  // of the 3D target against the frame
  // The view in progress.
  Frustum frustum_{Mat4::identity()};
  Vec3 forward_;
  bool sunShadows_ = false;  // the light in use casts shadows
  float drawDistance_ = 0, pixelsPerUnit_ = 1;
  float viewHeight_ = 1;  // of the view at unit distance
  std::vector<DrawItem> items_;
  std::vector<std::pair<const GpuTerrain::Chunk*, float>> chunks_;  // a terrain's, by distance
  std::deque<Pose> poses_;                                          // draws point into it
  std::unordered_map<const SkinnedMeshRenderer*, size_t> poseIndex_;
  std::vector<float> boneRows_;
};

}  // namespace engine::render
