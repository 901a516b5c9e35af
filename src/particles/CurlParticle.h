// CurlParticle: one curl-noise particle effect. A fixed set of particles lives in a GPU buffer;
// each frame the "CurlNoiseMain" kernel moves the live ones through the curl-noise flow of the
// profile, and the effect draws them as copies of one small mesh (the combined mesh, sliced by
// _IdOffset). The CPU side owns the buffers, sets the kernel inputs, sizes the dispatches,
// counts the effect's remaining lifetime and tells its owner (OnStop) when it has ended.
//
// Lifecycle: created (onCreate: Initialize) -> inactive -> active (Emit, Burst, Activate) ->
// inactive when its lifetime runs out or on Deactivate -> released (OnStop with AutoRelease).
// Only an active effect is simulated and drawn. onDestroy disposes of the GPU resources.
//
// Sections: editor fields; operations; frame step; state.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/render/components.h"
#include "engine/render/data_texture.h"
#include "particles/CacheBehaviour.h"
#include "particles/CurlParticleProfile.h"
#include "particles/Particle.h"

namespace CurlNoiseParticleSystem {

class CurlParticle;

// Callbacks taking the effect, several at once (the owner's stop handler among them).
class CurlParticleEvent {
 public:
  using Handler = std::function<void(CurlParticle*)>;
  int add(Handler h) {
    handlers_.push_back({++last_, std::move(h)});
    return last_;
  }
  void remove(int id) {
    std::erase_if(handlers_, [&](const auto& e) { return e.first == id; });
  }
  void clear() { handlers_.clear(); }
  bool empty() const { return handlers_.empty(); }
  size_t size() const { return handlers_.size(); }
  void operator()(CurlParticle* p) const {
    auto copy = handlers_;  // a handler may remove itself
    for (auto& [id, h] : copy) h(p);
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int last_ = 0;
};

class CurlParticle : public CacheBehaviour {
 public:
  // --- editor fields ---
  int32_t _particleNumLimit = 10000;  // particles [Limit: 1..524280, clamped with a warning]
  float _minLifeTime = 1;             // [s]
  float _maxLifeTime = 5;             // [s]
  float _baseScale = 0.001f;          // particle mesh size
  float _randomRange = 0.01f;         // per-axis jitter of emission positions
  float _sizeGrowth = 0;              // size a particle gains over its life (1: it doubles)
  float _opacity = 1;                 // of each particle at its fullest [0..1]
  engine::render::MeshRef _mesh;      // [Limit: 1..65534 vertices]
  std::string _shader = "CurlNoiseParticleSystem/CurlParticle";
  std::string _computeShader = "CurlNoiseParticleSystem/CurlNoise";
  std::shared_ptr<CurlParticleProfile> _curlParticleProfile;

  // --- operations ---
  // Up to `count` particles (rounded down to a multiple of 8) from one point; one pool
  // read-back. Nothing for a count of 0 or less.
  void Emit(const ParticleParam& p, int count);
  // Restarts the whole set: particle i follows paramList[i / particleCount]; the rest stay
  // dead. Nothing for a particleCount of 0 or less.
  void Burst(std::span<const ParticleParam> paramList, int particleCount);
  void EmitWithVertices(std::span<const engine::Vec3> vertices, int particleCount, float delay);
  // From the mesh's vertices, each jittered in the mesh's space, placed by the filter's object.
  void EmitWithMesh(const engine::render::MeshRenderer* filter, int particleCount, float delay);
  void Stop();
  void Release();
  void Activate() { _isActive = true; }
  void Deactivate();
  void Dispose();

  CurlParticleEvent OnStop;
  bool AutoRelease() const { return _autoRelease; }
  void setAutoRelease(bool on) { _autoRelease = on; }
  engine::Vec3 ColorVec() const;
  ParticleParam DefaultParam() const { return {{0, 0, 0}, ColorVec(), 0}; }

  // --- frame step ---
  void onCreate() override;
  void onUpdate() override;
  void onDestroy() override;
  std::string summary() const override;

  // --- state (read by tests and tools) ---
  bool isInitialized() const { return _isInitialized; }
  bool isActive() const { return _isActive; }
  float lifeTime() const { return _lifeTime; }
  int particleNumPerMesh() const { return _particleNumPerMesh; }
  int meshNum() const { return _meshNum; }
  const std::shared_ptr<const engine::render::Mesh>& combinedMesh() const { return _combinedMesh; }
  const std::vector<engine::render::MaterialPropertyBlock>& propertyBlocks() const {
    return _propertyBlocks;
  }
  const std::array<int32_t, 512>& grid() const { return _p; }
  // The particle count the pool holds (the read-back Emit makes).
  int poolCount();
  // Groups dispatched for the whole set.
  int groupCount() const { return _particleNumLimit / 8; }
  // A copy of the particle buffer (waits for the GPU).
  std::vector<Particle> readParticles() const;
  engine::gpu::ComputeShader* computeShader() const { return _cs.get(); }

 private:
  bool Initialize();
  void simulateAndDraw(float dt);
  void bindCommon(int kernel, int poolId);

  bool _isInitialized = false, _initFailed = false, _isActive = false, _autoRelease = true;
  float _lifeTime = 0;
  std::array<int32_t, 512> _p{};
  std::vector<Particle> _particles;
  std::array<int32_t, 4> _particleArgs{0, 1, 0, 0};
  int _initKernel = -1, _stopKernel = -1, _emitKernel = -1, _mainKernel = -1;
  int _particleNumPerMesh = 0, _meshNum = 0;
  std::shared_ptr<const engine::render::Mesh> _combinedMesh;
  engine::render::MaterialRef _material;
  std::shared_ptr<engine::render::DataTexture> _particleTexture;
  std::vector<engine::render::MaterialPropertyBlock> _propertyBlocks;
  std::unique_ptr<engine::gpu::ComputeShader> _cs;
  std::unique_ptr<engine::gpu::ComputeBuffer> _particleBuffer, _poolBuffer, _argsBuffer,
      _gridBuffer;
  engine::gpu::Device* _device = nullptr;
};

}  // namespace CurlNoiseParticleSystem
