// The scene's drawing components: cameras, the directional light, mesh renderers and terrain
// renderers, and the scene-wide settings (ambient light, fog, sky).
//
// Sections: Camera; Light; MeshRenderer; SkinnedMeshRenderer; terrains; RenderSettings.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine::render {

// The components of one type (Camera, Light, MeshRenderer, TerrainRenderer) that are enabled
// and active, in the order they became so: kept by their enable and disable calls, so that a
// frame reads them without walking the scene.
template <typename T>
const std::vector<T*>& liveComponents();

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 point(float distance) const { return origin + direction * distance; }
};

// ---------------------------------------------------------------------------------------------
// Camera: a perspective (or orthographic) view from its object's transform, looking down +Z,
// into its viewport (a part of the screen in fractions; the whole screen by default).
// Screen points are pixels of the whole screen with the origin bottom-left (as engine::Input's
// pointer); z of a screen point is the distance in front of the camera [world units].
// ---------------------------------------------------------------------------------------------
class Camera : public Behaviour {
 public:
  enum class ClearFlags { Sky, SolidColor, Depth, Nothing };

  float fieldOfView = 60.0f;   // vertical [degrees] [Limit: 1..179]
  float nearClipPlane = 0.3f;  // [world units] [Limit: > 0]
  float farClipPlane = 1000.0f;
  ClearFlags clearFlags = ClearFlags::Sky;
  Color backgroundColor = Color::rgb8(49, 77, 121);
  float depth = 0;                     // cameras draw in increasing depth
  uint32_t cullingMask = 0xffffffffu;  // layers drawn
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the view's height [world units]
  // x, y, width, height as fractions of the screen, origin bottom-left.
  Vec4 viewport{0, 0, 1, 1};

  // The enabled camera tagged "MainCamera", or nullptr.
  static Camera* main();

  float aspect() const;  // of the viewport
  // The viewport in pixels (x, y from the bottom-left, width, height).
  Vec4 pixelRect() const;
  Mat4 worldToCameraMatrix() const;
  Mat4 projectionMatrix() const;
  Mat4 viewProjection() const { return projectionMatrix() * worldToCameraMatrix(); }
  Vec3 worldToScreenPoint(Vec3 world) const;
  Vec3 screenToWorldPoint(Vec3 screen) const;
  Vec3 worldToViewportPoint(Vec3 world) const;  // x, y in [0, 1] on screen
  Ray screenPointToRay(Vec2 screen) const;
  std::string summary() const override;
  void onEnable() override;
  void onDisable() override;
};

// ---------------------------------------------------------------------------------------------
// Light: the directional light shines along its object's forward.
// ---------------------------------------------------------------------------------------------
class Light : public Behaviour {
 public:
  Color color = Color::white();
  float intensity = 1.0f;
  Vec3 direction() const { return transform().forward(); }
  // The brightest enabled light is the sun: it lights the scene and casts the shadows.
  bool shadows = true;
  void onEnable() override;
  void onDisable() override;
};

// ---------------------------------------------------------------------------------------------
// MeshRenderer: draws `mesh` at its object's transform; sub-mesh i uses materials[i] (the last
// material when there are fewer; nothing when there are none).
// ---------------------------------------------------------------------------------------------
class MeshRenderer : public Behaviour {
 public:
  MeshRef mesh;
  std::vector<MaterialRef> materials;
  bool visible = true;  // drawn at all (the component stays enabled)
  // Drawn into the sun's shadow map (opaque materials only). Every mesh receives shadows
  // through the "Standard" shader.
  bool castShadows = true;
  // Drawn in place of `mesh` in a view while the renderer's box spans less than `farBelow` of
  // the view's height, and always into the shadow map: a coarser mesh with the same sub-meshes
  // (and, under a skinned renderer, the same bone weights) whose surface lies within `mesh`'s.
  // Its bounds and pose are `mesh`'s.
  MeshRef farMesh;
  float farBelow = 0.12f;

  MaterialRef material() const { return materials.empty() ? nullptr : materials[0]; }
  void setMaterial(MaterialRef m) {
    if (materials.empty())
      materials.push_back(std::move(m));
    else
      materials[0] = std::move(m);
  }
  // The world box of the mesh (as posed, for a skinned one).
  virtual Bounds worldBounds() const;
  std::string summary() const override;
  void onEnable() override;
  void onDisable() override;
  // This renderer as a skinned one, or nullptr.
  virtual const class SkinnedMeshRenderer* skinned() const { return nullptr; }
};

// ---------------------------------------------------------------------------------------------
// SkinnedMeshRenderer: a MeshRenderer whose mesh follows the bone objects `bones` (one per bone
// of `skeleton`, in its order; Skeleton::createBones makes them): each vertex is placed by its
// bone weights (see engine/anim/skeleton.h). Drawn as bound while the mesh has no weights or
// the bones do not match the skeleton.
// ---------------------------------------------------------------------------------------------
class SkinnedMeshRenderer : public MeshRenderer {
 public:
  anim::SkeletonRef skeleton;
  std::vector<Ref<Object>> bones;

  // The skin matrices of the bones' current poses into this object's space, and the posed
  // mesh's world box. False (the mesh is drawn as bound) when it cannot be skinned.
  bool pose(std::vector<Mat4>& skin, Bounds& world) const;
  Bounds worldBounds() const override;
  std::string summary() const override;
  const SkinnedMeshRenderer* skinned() const override { return this; }

 private:
  // Per bone: the box, in the mesh's bind space, of the vertices it moves most.
  void updateBoneBounds() const;
  mutable std::vector<Bounds> boneBounds_;
  mutable std::vector<bool> boneUsed_;
  mutable const Mesh* boundsOf_ = nullptr;
  mutable uint64_t boundsVersion_ = 0;
  mutable std::vector<Mat4> boneWorld_;
};

// ---------------------------------------------------------------------------------------------
// Terrains: the renderer reads a terrain through this interface (the terrain module's
// component is adapted to it). Heights are a square grid of normalised samples; the terrain
// spans size.x by size.z from its object's position, heights up to size.y.
// ---------------------------------------------------------------------------------------------
class TerrainSurface {
 public:
  virtual ~TerrainSurface() = default;
  virtual int heightmapResolution() const = 0;           // samples per side [Limit: >= 2]
  virtual float heightAt(int x, int z) const = 0;        // normalised [0, 1]; x along X
  virtual Vec3 size() const = 0;                         // [world units]
  virtual int layerCount() const = 0;                    // drawn: the first 8
  virtual TextureRef layerTexture(int layer) const = 0;  // nullptr: the missing texture
  virtual Vec2 layerTileSize(int layer) const = 0;       // world size of one tile
  virtual int alphamapWidth() const = 0;
  virtual int alphamapHeight() const = 0;
  virtual float alpha(int x, int y, int layer) const = 0;  // weight [0, 1]; y along Z
  // Changes whenever heights, layers or alphas change, so the renderer rebuilds.
  virtual uint64_t version() const = 0;
};

// A plain-data terrain surface (for content made in code and for tests).
class TerrainGrid : public TerrainSurface {
 public:
  int resolution = 2;
  std::vector<float> heights;  // resolution * resolution, row z major
  Vec3 terrainSize{100, 20, 100};
  struct Layer {
    TextureRef texture;
    Vec2 tileSize{10, 10};
  };
  std::vector<Layer> layers;
  int alphaWidth = 1, alphaHeight = 1;
  std::vector<float> alphas;  // alphaHeight * alphaWidth * layers, layer fastest
  uint64_t revision = 1;

  int heightmapResolution() const override { return resolution; }
  float heightAt(int x, int z) const override;
  Vec3 size() const override { return terrainSize; }
  int layerCount() const override { return int(layers.size()); }
  TextureRef layerTexture(int l) const override { return layers[size_t(l)].texture; }
  Vec2 layerTileSize(int l) const override { return layers[size_t(l)].tileSize; }
  int alphamapWidth() const override { return alphaWidth; }
  int alphamapHeight() const override { return alphaHeight; }
  float alpha(int x, int y, int layer) const override;
  uint64_t version() const override { return revision; }
};

class TerrainRenderer : public Behaviour {
 public:
  std::shared_ptr<const TerrainSurface> surface;
  mutable std::unique_ptr<GpuResource> gpu;
  mutable uint64_t gpuVersion = 0;
  void onEnable() override;
  void onDisable() override;
};

// ---------------------------------------------------------------------------------------------
// RenderSettings: the scene's light and atmosphere (back to defaults when a scene unloads).
// ---------------------------------------------------------------------------------------------
enum class FogMode { Linear, Exponential, ExponentialSquared };
enum class SkyMode { Color, Gradient };

// How far and how finely the world is drawn, the player's choice between a frame that holds on
// a slow device and a richer picture (see qualityProfile for what each draws).
enum class Quality { Low, High };

struct QualityProfile {
  float renderScale;     // of the frame's width and height, for the 3D view
  float drawDistance;    // share of each camera's far distance (the fog closes in before it)
  float terrainPixels;   // the largest a terrain cell may look on screen [pixels]
  int cloudOctaves;      // of the gradient sky's cloud noise [2, 4]: more give finer edges
  bool trilinear;        // mipmapped textures blend two levels
  float shadowDistance;  // the sun's shadows reach this far from the camera [world units]; 0: none
  int shadowMapSize;     // [texels a side]
  int shadowCasters;     // at most this many, the nearest, cast shadows (0: no limit)
  // Share of the optional visual effects (particles and the like) to show [0, 1]: effects
  // spawn about this share of what they would at the highest quality.
  float effects;
};
QualityProfile qualityProfile(Quality q);
// The profile of the quality of the renderer in use (the default without one).
QualityProfile currentQuality();

struct RenderSettings {
  Quality quality = Quality::High;
  Color ambientLight = Color(0.35f, 0.38f, 0.42f);
  bool fog = false;
  FogMode fogMode = FogMode::Linear;
  Color fogColor = Color(0.5f, 0.5f, 0.5f);
  float fogDensity = 0.01f;       // exponential modes
  float fogStartDistance = 0.0f;  // linear [world units]
  float fogEndDistance = 300.0f;
  SkyMode sky = SkyMode::Gradient;              // for cameras that clear to the sky
  Color skyColor = Color::rgb8(120, 170, 230);  // SkyMode::Color, and the gradient's horizon
  Color skyTop = Color::rgb8(60, 110, 200);
  Color skyBottom = Color::rgb8(90, 90, 95);
  // Clouds over a gradient sky: cover [0 none .. 1 overcast], the size of a cloud [a unit of
  // the view's direction spread over the sky plane], the colour of their lit tops.
  float cloudCover = 0;
  float cloudSize = 0.6f;
  Color cloudColor = Color::rgb8(250, 246, 238);
};

}  // namespace engine::render
