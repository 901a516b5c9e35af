// The renderer: a module that draws every camera's view in the frame's render stage on
// OpenGL ES 3.0, and the services around it (direct mesh draws, the 2D overlay the UI and the
// GUI draw with, screenshots, frame counters).
//
// The GL ES context: the desktop backend makes its window's context current and calls
// useCurrentContext(); otherwise the renderer creates an offscreen EGL context (Mesa's
// surfaceless platform) on first use. Where neither exists the run goes on without drawing
// (one warning). DH_NO_GL=1 forces that, for tests of the fallback. Offscreen contexts are GL ES
// 3.1 where the driver has it (compute, see engine/gpu), else 3.0; DH_GLES_30=1 makes the
// renderer treat its context as 3.0.
//
// Sections: overlay; counters; RenderSystem; install and free functions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/subsystem.h"
#include "engine/render/components.h"

namespace engine {
class Engine;
}

namespace engine::render {

// ---------------------------------------------------------------------------------------------
// Overlay: indexed 2D triangles in screen pixels, origin top-left, drawn at once over what is
// on screen (the UI during onRender after the 3D view, the GUI at the end of its pass).
// ---------------------------------------------------------------------------------------------
struct OverlayVertex {
  float x, y;  // [pixels]
  float u, v;
  uint32_t rgba;  // 0xAABBGGRR (bytes r, g, b, a in memory)
};
struct OverlayCommand {
  float clip[4];           // x0, y0, x1, y1 [pixels]
  const Texture* texture;  // nullptr: white
  uint32_t indexOffset, indexCount, vertexOffset;
};

// ---------------------------------------------------------------------------------------------
// Counters: the frame's draws, the live GPU copies, frames in flight
// ---------------------------------------------------------------------------------------------
struct FrameStats {
  int drawCalls = 0;  // every glDraw* of the frame
  int meshesDrawn = 0;
  int meshesCulled = 0;
  int shadowCasters = 0;  // draws into the sun's shadow map
  int64_t triangles = 0;
};

// Live GPU copies (textures, meshes, terrains) across every renderer of the process. A copy
// lives as long as the texture, mesh or terrain renderer it belongs to.
struct GpuCounts {
  int textures = 0;
  int meshes = 0;  // also the chunks of terrains
  int terrains = 0;
  bool operator==(const GpuCounts&) const = default;
};
GpuCounts gpuCounts();

// Frames sent to the GPU and not yet known to be finished, at most this many once a frame
// ends (the renderer waits for older ones, as a swap chain would).
inline constexpr int kMaxFramesInFlight = 2;

// ---------------------------------------------------------------------------------------------
// RenderSystem
// ---------------------------------------------------------------------------------------------
class Device;
struct PendingDraw;

// Bounds: a draw is skipped when its box is outside the view. Never: drawn whatever its box
// says (for meshes whose vertices are placed by the shader).
enum class Culling { Bounds, Never };

class RenderSystem : public Subsystem {
 public:
  RenderSystem();
  ~RenderSystem() override;
  const char* name() const override { return "render"; }
  int order() const override { return 0; }
  void onRender() override;
  void onEndFrame() override;
  void onSceneUnloading() override;

  // The desktop backend: draw into the default framebuffer of the context current now.
  void useCurrentContext();
  // The desktop backend, before swapping: copies the frame to the window's framebuffer.
  void present(int drawableWidth, int drawableHeight);
  // Whether a GL ES context is in use (created on demand for headless runs).
  bool available();
  // The context's GL ES version as major * 10 + minor (31 for 3.1); 0 without one. Headless
  // contexts are asked for 3.1 first, then 3.0.
  int glesVersion();

  RenderSettings settings;
  // Counters of the last drawn frame.
  const FrameStats& stats() const { return last_; }
  // Waits until the GPU has finished the frame's work (for timing).
  void finish();
  // Frames sent and not known to be finished (see kMaxFramesInFlight).
  int framesInFlight() const;

  // The last drawn frame, rows top first, RGBA8; false when nothing was drawn.
  bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  // Writes the last drawn frame as PNG (atomically); false with `error`.
  bool screenshot(const std::string& path, std::string& error);

  // Draws 2D triangles at once (see above); nothing without a context.
  void drawOverlay(std::span<const OverlayVertex> vertices, std::span<const uint16_t> indices,
                   std::span<const OverlayCommand> commands);

  // Queues a mesh for this frame's render stage (for `camera`, or every camera). A
  // `triangles` of 0 or more draws only the sub-mesh's first that many triangles.
  void drawMesh(MeshRef mesh, const Mat4& matrix, MaterialRef material, int subMesh = 0,
                Camera* camera = nullptr, const MaterialPropertyBlock* block = nullptr,
                Culling culling = Culling::Bounds, int triangles = -1);

 private:
  bool ensureDevice();
  std::unique_ptr<Device> device_;
  bool triedDevice_ = false;
  bool warnedSize_ = false;
  bool drewFrame_ = false;
  FrameStats current_, last_;
  std::vector<PendingDraw> pending_;
};

// ---------------------------------------------------------------------------------------------
// install and free functions
// ---------------------------------------------------------------------------------------------
// Adds the renderer and registers the automation script's "screenshot" and the "press" locator
// of objects with a renderer (their box's centre on screen). Returns it.
RenderSystem& install(Engine& engine);
// Starts making the offscreen (surfaceless) GL ES context on a thread: the driver loaded, the
// built-in programs built and drawn once, so that the first frame finds them ready; the first
// renderer of the process takes that context. For runs without a window; a no-op after the
// first call, or with DH_NO_GL set.
void prepareOffscreen();
// Has the heap memory that the first frame's driver buffers take (the frame's targets, the
// shadow map, the vertex stage's output: tens of megabytes on a software rasteriser) faulted in
// ahead, on a thread of its own, beside the set-up and the first scene's build (see
// engine/core/heap.h). Called once at start-up, before the driver loads (no thread can be made
// while its libraries load); a no-op after the first call, or with DH_NO_GL set.
void prepareFirstFrameMemory();
// Waits until the context prepareOffscreen() makes is ready, its warm-up done (for tools and
// tests that want the warmed context whatever the timing of their first frame).
void waitForOffscreen();
// The renderer of the engine in use, or nullptr.
RenderSystem* renderer();
RenderSettings& settings();  // of the renderer in use (a static default without one)

// Queues a mesh for this frame (see RenderSystem::drawMesh).
void drawMesh(MeshRef mesh, const Mat4& matrix, MaterialRef material, int subMesh = 0,
              Camera* camera = nullptr, const MaterialPropertyBlock* block = nullptr,
              Culling culling = Culling::Bounds, int triangles = -1);

// The live GL context's generation (changes whenever a context goes away; 0 without one): GL
// names made under one generation are deleted only while it lasts.
uint64_t glContextGeneration();
// The GL ES version of the renderer in use (see RenderSystem::glesVersion); 0 without one.
int glesVersion();

}  // namespace engine::render
