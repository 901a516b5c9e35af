// Inside the renderer: the GL ES device, that is the context (an offscreen EGL one, or the
// desktop window's adopted), the frame's render targets, the programs by shader name and the
// frames in flight.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gl_objects.h"
#include "engine/render/render_system.h"
#include "engine/render/shaders.h"

namespace engine::render {

class Device {
 public:
  ~Device() {
    release();
    if (display_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
      // The display stays initialised for the process: the driver is loaded once, and a
      // later engine (the next test) reuses it.
    }
    if (active_) {
      gContextLive = false;
      ++gContextGeneration;
    }
  }

  // The surfaceless display, initialised once for the process (which loads the driver); a
  // start begun on another thread (prepareOffscreen) is waited for. EGL_NO_DISPLAY (and why) when
  // there is none.
  static EGLDisplay surfacelessDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getDisplay,
                                       std::string& error) {
    static std::mutex m;
    static EGLDisplay d = EGL_NO_DISPLAY;
    static bool tried = false;
    static std::string why;
    std::lock_guard<std::mutex> lock(m);
    if (!tried) {
      tried = true;
      d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      EGLint major = 0, minor = 0;
      if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        why = fmt::format("eglInitialize failed (0x{:x})", eglGetError());
        d = EGL_NO_DISPLAY;
      }
    }
    if (d == EGL_NO_DISPLAY) error = why;
    return d;
  }

  static std::unique_ptr<Device> createOffscreen(std::string& error) {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!getDisplay || !ext || !std::strstr(ext, "EGL_MESA_platform_surfaceless")) {
      error = "EGL has no surfaceless platform";
      return nullptr;
    }
    const EGLDisplay d = surfacelessDisplay(getDisplay, error);
    if (d == EGL_NO_DISPLAY) return nullptr;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    eglChooseConfig(d, attrs, &config, 1, &n);
    // GL ES 3.1 where there is one (compute shaders, see engine/gpu), else 3.0.
    EGLContext c = EGL_NO_CONTEXT;
    for (EGLint minor : {1, 0}) {
      const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, minor,
                                 EGL_NONE};
      c = eglCreateContext(d, n > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttrs);
      if (c != EGL_NO_CONTEXT) break;
    }
    if (c == EGL_NO_CONTEXT || !eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
      error = fmt::format("no GL ES 3.0 context (0x{:x})", eglGetError());
      if (c != EGL_NO_CONTEXT) eglDestroyContext(d, c);
      return nullptr;
    }
    auto dev = std::unique_ptr<Device>(new Device());
    dev->display_ = d;
    dev->context_ = c;
    dev->init();
    return dev;
  }

  static std::unique_ptr<Device> adoptCurrent() {
    auto dev = std::unique_ptr<Device>(new Device());
    dev->init();
    dev->activate();
    return dev;
  }

  // A device made on another thread (see prepareOffscreen) is handed over in three steps: the
  // maker releases its context, the user makes it current on its own thread and activates it
  // (from then on GPU resources belong to it).
  void releaseCurrent() {
    if (display_ != EGL_NO_DISPLAY)
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  bool makeCurrent() {
    return display_ != EGL_NO_DISPLAY &&
           eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void activate() {
    active_ = true;
    gContextLive = true;
    ++gContextGeneration;
  }

  // Builds the programs of `shaders` and draws a triangle with the common ones in the states
  // and formats of the frame's passes into a small target of its own, so that the driver has
  // made their code before the first frame needs it (a software rasteriser makes it at a
  // program's first draw in each state, tens of milliseconds in all; see warm_up.cpp). Meant for a
  // device not yet activated, on the thread that prepares it; leaves no target or texture of its
  // own behind. Stops between draws once `stop` is set (the first frame sets it when it needs the
  // device).
  void warmUp(const ShaderLibrary& shaders, const std::atomic<bool>& stop);

  // Gives a framebuffer a colour and a depth-stencil renderbuffer of w x h, making the three on
  // first use; leaves it bound.
  static void sizeTarget(GLuint& fbo, GLuint (&rbo)[2], int w, int h) {
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenRenderbuffers(2, rbo);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, rbo[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbo[1]);
  }

  // The smaller 3D view's framebuffer: a colour texture (read when it is stretched over the
  // frame) and a depth-stencil renderbuffer of w x h, made on first use; leaves it bound.
  void sizeSceneTarget(int w, int h) {
    if (!sceneFbo_) {
      glGenFramebuffers(1, &sceneFbo_);
      glGenTextures(1, &sceneColor_);
      glGenRenderbuffers(1, &sceneDepth_);
    }
    glBindTexture(GL_TEXTURE_2D, sceneColor_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              sceneDepth_);
  }

  // Binds the frame's target (an offscreen framebuffer of this size).
  void beginFrame(int w, int h) {
    if (w != width_ || h != height_) {
      sizeTarget(fbo_, rbo_, w, h);
      width_ = w;
      height_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, w, h);
  }

  // Binds the target of the 3D view: the frame itself, or for `scale` < 1 a framebuffer that
  // much smaller in each direction, which endScene() stretches over the frame (so the overlay
  // drawn after it stays sharp). Returns the scale in use.
  float beginScene(float scale) {
    const int w = std::max(1, int(std::lround(float(width_) * scale)));
    const int h = std::max(1, int(std::lround(float(height_) * scale)));
    if (scale >= 1 || (w == width_ && h == height_)) {
      sceneScaled_ = false;
      return 1;
    }
    if (w != sceneWidth_ || h != sceneHeight_) {
      sizeSceneTarget(w, h);
      sceneWidth_ = w;
      sceneHeight_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    sceneScaled_ = true;
    return float(w) / float(width_);
  }
  // Stretches the smaller 3D view over the frame with a drawn triangle rather than a blit (a
  // software rasteriser builds its blitter's code on first use in the frame, far slower than a
  // program of ours, whose code the driver keeps between runs), with the overlay's program: a
  // software rasteriser also builds code for the inputs of each program's fragment stage, at
  // its first draw and in every run, and the overlay's serve both.
  void endScene() {
    if (!sceneScaled_) return;
    sceneScaled_ = false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    Program& p = program("hidden/Overlay");
    if (!p.ok || p.texture < 0) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(p.id);
    glUniform2f(p.screen, float(width_), float(height_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneColor_);
    glUniform1i(p.texture, 0);
    // One white triangle twice the frame's size, its texture coordinates 0 .. 1 over the frame.
    const float w = float(width_), h = float(height_);
    const std::array<OverlayVertex, 3> cover = {
        {{0, 0, 0, 0, ~0u}, {2 * w, 0, 2, 0, ~0u}, {0, 2 * h, 0, 2, ~0u}}};
    bindOverlayVertices();
    glBufferData(GL_ARRAY_BUFFER, sizeof cover, cover.data(), GL_STREAM_DRAW);
    overlayAttributes(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDepthMask(GL_TRUE);
  }

  // The overlay program's vertices: overlayVao and overlayVbo bound, their three attributes on.
  void bindOverlayVertices() const {
    glBindVertexArray(overlayVao);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);
    for (GLuint a = 0; a < 6; ++a)
      if (a < 3)
        glEnableVertexAttribArray(a);
      else
        glDisableVertexAttribArray(a);
  }
  // Points them at OverlayVertex records from `offset` bytes into the bound buffer.
  static void overlayAttributes(size_t offset) {
    constexpr GLsizei kStride = sizeof(OverlayVertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(offset));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(offset + offsetof(OverlayVertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                          reinterpret_cast<const void*>(offset + offsetof(OverlayVertex, rgba)));
  }

  // The sun's shadow map: a depth texture of `size` texels a side, read with comparison, made
  // or resized on demand; with `bindTarget` its framebuffer is bound for drawing into it.
  // Always bound to kShadowUnit (a 1 x 1 map when shadows are off), so every program that
  // declares the sampler finds a depth texture there.
  void shadowMap(int size, bool bindTarget) {
    size = std::max(size, 1);
    if (!shadowTexture_) {
      glGenTextures(1, &shadowTexture_);
      glGenFramebuffers(1, &shadowFbo_);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + kShadowUnit));
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    if (size != shadowSize_) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      glReadBuffer(GL_NONE);
      shadowSize_ = size;
      if (!bindTarget) glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    }
    glActiveTexture(GL_TEXTURE0);
    if (bindTarget) {
      // Not sampled while it is drawn into.
      glActiveTexture(GLenum(GL_TEXTURE0 + kShadowUnit));
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
      glViewport(0, 0, size, size);
    }
  }
  void bindShadowMap() {
    glActiveTexture(GLenum(GL_TEXTURE0 + kShadowUnit));
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glActiveTexture(GL_TEXTURE0);
  }

  bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (!fbo_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    w = width_;
    h = height_;
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
      std::memcpy(&rgba[size_t(y) * row], &raw[size_t(h - 1 - y) * row], row);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the screen is opaque
    return true;
  }

  void present(int dw, int dh) {
    if (!fbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }

  // The program of a shader by name (its skinned variant when asked and it has one); the
  // error program when it does not exist or compile.
  Program& program(const std::string& name, bool skinned = false) {
    auto& lib = shaderLibrary();
    auto it = lib.sources.find(name);
    if (it == lib.sources.end()) {
      if (missingShaders_.insert({name, true}).second)
        log::error("Shader \"{}\" does not exist; its draws are magenta", name);
      return errorProgram();
    }
    skinned = skinned && !it->second.skinnedVertex.empty();
    Program& p = skinned ? skinnedPrograms_[name] : programs_[name];
    if (p.revision != it->second.revision) buildProgram(p, it->second, name, skinned);
    return p.ok ? p : errorProgram();
  }
  Program& errorProgram() { return program("hidden/Error"); }
  int width() const { return width_; }
  int height() const { return height_; }
  int glesVersion() const { return glesVersion_; }

  // Called once a frame's drawing is queued: sends it to the GPU and waits while more than
  // kMaxFramesInFlight frames are still unfinished. Without this nothing bounds the queue
  // where no swap throttles (offscreen, or a swap interval of 0): a software rasteriser keeps
  // every queued frame's binned triangles, hundreds of megabytes within seconds.
  void endFrame() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (fence) inFlight_.push_back(fence);
    while (!inFlight_.empty()) {
      if (int(inFlight_.size()) > kMaxFramesInFlight)
        waitFor(inFlight_.front());
      else if (glClientWaitSync(inFlight_.front(), 0, 0) == GL_TIMEOUT_EXPIRED)
        break;  // the oldest is still running, and that is allowed
      glDeleteSync(inFlight_.front());
      inFlight_.pop_front();
    }
  }
  int framesInFlight() const { return int(inFlight_.size()); }

  GLuint overlayVao = 0, overlayVbo = 0, overlayIbo = 0, emptyVao = 0;

 private:
  static constexpr uint64_t kFenceSlice = 2'000'000'000;  // [ns]
  // Waits until the fence has passed (or the driver reports a failure).
  void waitFor(GLsync fence) {
    for (;;) {
      GLenum r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceSlice);
      if (r != GL_TIMEOUT_EXPIRED) return;
      if (!warnedFence_) log::warn("Renderer: a frame is still unfinished after 2 s");
      warnedFence_ = true;
    }
  }

  Device() = default;
  void init() {
    glGenVertexArrays(1, &overlayVao);
    glGenBuffers(1, &overlayVbo);
    glGenBuffers(1, &overlayIbo);
    glGenVertexArrays(1, &emptyVao);
    // "OpenGL ES 3.2 Mesa ...": major and minor after the prefix.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version && std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2)
      glesVersion_ = major * 10 + minor;
    // DH_GLES_30=1: use the context as GL ES 3.0 (drivers give their newest version whatever
    // is asked), for tests of what a phone without 3.1 does.
    const char* only30 = std::getenv("DH_GLES_30");
    if (only30 && *only30 && std::strcmp(only30, "0") != 0)
      glesVersion_ = std::min(glesVersion_, 30);
    log::info("Renderer: {} ({})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  }
  void release() {
    for (GLsync f : inFlight_) glDeleteSync(f);
    inFlight_.clear();
    for (auto* set : {&programs_, &skinnedPrograms_}) {
      for (auto& [n, p] : *set)
        if (p.id) glDeleteProgram(p.id);
      set->clear();
    }
    if (fbo_) {
      glDeleteFramebuffers(1, &fbo_);
      glDeleteRenderbuffers(2, rbo_);
    }
    if (shadowFbo_) {
      glDeleteFramebuffers(1, &shadowFbo_);
      glDeleteTextures(1, &shadowTexture_);
    }
    if (sceneFbo_) {
      glDeleteFramebuffers(1, &sceneFbo_);
      glDeleteTextures(1, &sceneColor_);
      glDeleteRenderbuffers(1, &sceneDepth_);
    }
    glDeleteVertexArrays(1, &overlayVao);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteBuffers(1, &overlayVbo);
    glDeleteBuffers(1, &overlayIbo);
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, rbo_[2] = {};
  int width_ = 0, height_ = 0;
  GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;  // the smaller 3D view (beginScene)
  int sceneWidth_ = 0, sceneHeight_ = 0;
  bool sceneScaled_ = false;
  GLuint shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowSize_ = 0;
  std::map<std::string, Program, std::less<>> programs_, skinnedPrograms_;
  std::map<std::string, bool, std::less<>> missingShaders_;
  std::deque<GLsync> inFlight_;  // fences of the frames sent and not known to be finished
  bool warnedFence_ = false;
  int glesVersion_ = 0;
  bool active_ = false;  // its GPU resources are the live ones (see activate)
};

}  // namespace engine::render
