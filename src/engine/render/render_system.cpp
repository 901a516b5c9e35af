// The renderer's module: its context, each frame's drawing (see frame.h for the parts) and
// the services around it.
//
// Sections: RenderSystem (context, queued draws, the frame); the overlay; frame services
// (finishing, counters, reading back, screenshots, presenting); install, free functions and the
// context's version.
#include "engine/render/render_system.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <stb/stb_image_write.h>

#include "engine/core/engine.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/render/frame.h"

namespace engine::render {

namespace {
RenderSystem* gRenderer = nullptr;
}  // namespace

namespace {

// DH_NO_GL set (to anything but "0"): no context is made, and nothing is drawn.
bool glTurnedOff() {
  const char* noGl = std::getenv("DH_NO_GL");
  return noGl && *noGl && std::strcmp(noGl, "0") != 0;
}

// The offscreen device made ahead on a thread of its own: the driver loaded, the context made,
// the programs built and drawn once (Device::warmUp), the context released for the first
// renderer to take.
struct OffscreenLoader {
  std::mutex m;
  std::thread thread;
  std::thread prefault;  // see prepareFirstFrameMemory
  std::atomic<bool> stop{false};
  std::unique_ptr<Device> device;
  bool taken = false;
  void wait() {
    if (thread.joinable()) thread.join();
  }
  // Stops the warm-up, waits for the thread and destroys a device never taken (a run that did
  // not draw), its context made current to be destroyed. Called by the renderer as it goes:
  // the driver's compiler must not be at work on this thread once the process exits (its
  // statics go then, in an order nothing here controls).
  void finish() {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
    wait();
    if (device) device->makeCurrent();
    device.reset();
    if (prefault.joinable()) prefault.join();
  }
  ~OffscreenLoader() { finish(); }
};
OffscreenLoader& offscreenLoader() {
  static OffscreenLoader loader;
  return loader;
}

// The prepared device, once a process, for the first renderer that asks; none after that,
// when none was prepared, or when it cannot be made current here.
std::unique_ptr<Device> takePreparedDevice() {
  OffscreenLoader& l = offscreenLoader();
  std::lock_guard<std::mutex> lock(l.m);
  if (l.taken) return nullptr;
  l.taken = true;
  l.stop = true;  // what the warm-up has not begun is made at first use instead
  l.wait();
  std::unique_ptr<Device> dev = std::move(l.device);
  if (dev && !dev->makeCurrent()) {
    log::warn("Renderer: the prepared GL ES context cannot be used here (0x{:x}); making another",
              eglGetError());
    return nullptr;  // destroyed here: it is current nowhere
  }
  return dev;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RenderSystem
// ---------------------------------------------------------------------------------------------
RenderSystem::RenderSystem() {
  if (!gRenderer) gRenderer = this;
}
RenderSystem::~RenderSystem() {
  if (gRenderer == this) gRenderer = nullptr;
  offscreenLoader().finish();
}

void RenderSystem::useCurrentContext() {
  device_.reset();
  device_ = Device::adoptCurrent();
  triedDevice_ = true;
}

bool RenderSystem::ensureDevice() {
  if (device_) return true;
  if (triedDevice_) return false;
  triedDevice_ = true;
  std::string error = "DH_NO_GL is set";
  if (!glTurnedOff()) {
    device_ = takePreparedDevice();
    if (!device_) device_ = Device::createOffscreen(error);
    if (device_) device_->activate();
  }
  if (!device_) log::warn("Renderer: no GL ES context ({}); running without drawing", error);
  return device_ != nullptr;
}

bool RenderSystem::available() {
  return ensureDevice();
}

void RenderSystem::onSceneUnloading() {
  settings = RenderSettings{};
}

void RenderSystem::drawMesh(MeshRef mesh, const Mat4& matrix, MaterialRef material, int subMesh,
                            Camera* camera, const MaterialPropertyBlock* block, Culling culling,
                            int triangles) {
  if (!mesh || !material) return;
  PendingDraw p;
  p.culling = culling;
  p.triangles = triangles;
  p.mesh = std::move(mesh);
  p.matrix = matrix;
  p.material = std::move(material);
  p.subMesh = subMesh;
  p.anyCamera = camera == nullptr;
  if (camera) p.camera = Ref<Camera>(camera);
  if (block) p.block = *block;
  pending_.push_back(std::move(p));
}

void RenderSystem::onRender() {
  current_ = {};
  drewFrame_ = false;
  Application& app = engine::app();
  const int w = app.screenWidth(), h = app.screenHeight();
  if (w <= 0 || h <= 0) {
    if (!warnedSize_) log::warn("Renderer: the screen is {}x{}; nothing is drawn", w, h);
    warnedSize_ = true;
    pending_.clear();
    return;
  }
  warnedSize_ = false;
  // The first frame's work that needs no context is done before the prepared one is taken:
  // the loader's warm-up goes on meanwhile, and builds what the frame would otherwise build.
  if (!device_ && !triedDevice_)
    for (TerrainRenderer* t : liveComponents<TerrainRenderer>()) prepareTerrain(*t);
  if (!ensureDevice()) {
    pending_.clear();
    return;
  }
  device_->beginFrame(w, h);
  drewFrame_ = true;
  FrameRenderer(*device_, settings, pending_, current_).draw(w, h);
  pending_.clear();
}

// ---------------------------------------------------------------------------------------------
// The overlay
// ---------------------------------------------------------------------------------------------
void RenderSystem::drawOverlay(std::span<const OverlayVertex> vertices,
                               std::span<const uint16_t> indices,
                               std::span<const OverlayCommand> commands) {
  if (!drewFrame_ || !device_ || vertices.empty() || indices.empty()) return;
  Device& dev = *device_;
  Program& p = dev.program("hidden/Overlay");
  glUseProgram(p.id);
  float w = float(dev.width()), h = float(dev.height());
  glUniform2f(p.screen, w, h);
  glUniform1i(p.texture, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  dev.bindOverlayVertices();
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size_bytes()), vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dev.overlayIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size_bytes()), indices.data(),
               GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);
  for (const OverlayCommand& c : commands) {
    if (c.indexCount == 0 || c.indexOffset + c.indexCount > indices.size()) continue;
    float x0 = std::max(c.clip[0], 0.0f), y0 = std::max(c.clip[1], 0.0f);
    float x1 = std::min(c.clip[2], w), y1 = std::min(c.clip[3], h);
    if (x1 <= x0 || y1 <= y0) continue;
    glScissor(GLint(x0), GLint(h - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
    // The command's first vertex: the attribute pointers start there (GL ES 3.0 has no base
    // vertex draws).
    Device::overlayAttributes(size_t(c.vertexOffset) * sizeof(OverlayVertex));
    glBindTexture(GL_TEXTURE_2D, textureName(c.texture ? *c.texture : *Texture::whiteTexture()));
    glDrawElements(GL_TRIANGLES, GLsizei(c.indexCount), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(uintptr_t(c.indexOffset) * 2));
    ++current_.drawCalls;
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

// ---------------------------------------------------------------------------------------------
// Frame services: finishing, counters, reading back, screenshots, presenting
// ---------------------------------------------------------------------------------------------
void RenderSystem::finish() {
  if (device_) glFinish();
}

void RenderSystem::onEndFrame() {
  if (!drewFrame_) return;
  last_ = current_;
  if (device_) device_->endFrame();
}

int RenderSystem::framesInFlight() const {
  return device_ ? device_->framesInFlight() : 0;
}

bool RenderSystem::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  return device_ && device_->readPixels(rgba, width, height);
}

bool RenderSystem::screenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!readPixels(px, w, h)) {
    error = "no frame has been drawn";
    return false;
  }
  std::filesystem::path target(path);
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  if (!stbi_write_png(tmp.c_str(), w, h, 4, px.data(), w * 4)) {
    error = "cannot write " + tmp.string();
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    error = "cannot replace " + path;
    return false;
  }
  return true;
}

void RenderSystem::present(int drawableWidth, int drawableHeight) {
  if (device_ && drewFrame_) device_->present(drawableWidth, drawableHeight);
}

// ---------------------------------------------------------------------------------------------
// install, free functions and the context's version
// ---------------------------------------------------------------------------------------------
void prepareOffscreen() {
  if (glTurnedOff()) return;
  OffscreenLoader& l = offscreenLoader();
  std::lock_guard<std::mutex> lock(l.m);
  if (l.thread.joinable() || l.taken) return;
  l.thread = std::thread([&l] {
    std::string error;
    std::unique_ptr<Device> dev = Device::createOffscreen(error);
    if (!dev) return;  // the renderer tries again, and says why
    // DH_NO_WARMUP=1: the context only (to measure what the warm-up saves).
    const char* noWarmUp = std::getenv("DH_NO_WARMUP");
    if (!(noWarmUp && *noWarmUp && std::strcmp(noWarmUp, "0") != 0))
      dev->warmUp(builtinShaders(), l.stop);
    dev->releaseCurrent();
    l.device = std::move(dev);
  });
}

void prepareFirstFrameMemory() {
  if (glTurnedOff()) return;
  OffscreenLoader& l = offscreenLoader();
  std::lock_guard<std::mutex> lock(l.m);
  if (l.prefault.joinable() || l.taken) return;
  constexpr std::size_t kFirstFrameHeap = std::size_t(48) << 20;
  l.prefault = prefaultHeap(kFirstFrameHeap);
}

void waitForOffscreen() {
  OffscreenLoader& l = offscreenLoader();
  std::lock_guard<std::mutex> lock(l.m);
  l.wait();
}

RenderSystem& install(Engine& engine) {
  if (auto* r = engine.subsystem<RenderSystem>()) return *r;
  auto* r = engine.addSubsystem(std::make_unique<RenderSystem>());
  gRenderer = r;
  engine::setScreenshotter([](const std::string& path, std::string& error) {
    RenderSystem* rs = renderer();
    if (!rs) {
      error = "no renderer";
      return false;
    }
    return rs->screenshot(path, error);
  });
  engine::setFrameFinisher([] {
    if (RenderSystem* rs = renderer()) rs->finish();
  });
  static bool locatorAdded = false;
  if (!locatorAdded) {
    locatorAdded = true;
    engine::addPointLocator([](Object& o) -> std::optional<Vec2> {
      auto* mr = o.getComponent<MeshRenderer>();
      Camera* cam = Camera::main();
      if (!mr || !cam || !renderer()) return std::nullopt;
      Vec3 s = cam->worldToScreenPoint(mr->worldBounds().center);
      if (s.z <= 0) return std::nullopt;
      return Vec2{s.x, float(engine::app().screenHeight()) - s.y};
    });
  }
  return *r;
}

RenderSystem* renderer() {
  Engine* e = Engine::current();
  return e ? e->subsystem<RenderSystem>() : nullptr;
}

RenderSettings& settings() {
  static RenderSettings fallback;
  RenderSystem* r = renderer();
  return r ? r->settings : fallback;
}

void drawMesh(MeshRef mesh, const Mat4& matrix, MaterialRef material, int subMesh, Camera* camera,
              const MaterialPropertyBlock* block, Culling culling, int triangles) {
  if (RenderSystem* r = renderer())
    r->drawMesh(std::move(mesh), matrix, std::move(material), subMesh, camera, block, culling,
                triangles);
}

uint64_t glContextGeneration() {
  return gContextLive ? gContextGeneration : 0;
}

int glesVersion() {
  RenderSystem* r = renderer();
  return r && r->available() ? r->glesVersion() : 0;
}

int RenderSystem::glesVersion() {
  return ensureDevice() ? device_->glesVersion() : 0;
}

}  // namespace engine::render
