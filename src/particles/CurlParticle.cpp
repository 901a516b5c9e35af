// Sections: initialisation; emission; frame step; release and disposal.
#include "particles/CurlParticle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "particles/CurlParticleUtility.h"
#include "particles/curl_kernels.h"
#include "particles/particle_shader.h"

namespace CurlNoiseParticleSystem {

using engine::Vec3;
using engine::Vec4;
using engine::gpu::ComputeBufferType;
using engine::gpu::propertyToId;
using Utility::CurlParticleUtility;

namespace {

using kernels::Ids;
using kernels::ids;

// Particles are handled in whole groups of this size on the GPU, so counts are divided by it
// before each dispatch. With 8 per group, 65535 groups give the upper limit of 524280 particles.
constexpr int kGroup = kernels::kGroupSize;
// One dispatch addresses at most this many groups on every GL ES 3.1 device.
constexpr int kMaxGroups = 65535;

// Three floats from a profile array: missing entries continue the last ratio (or halve).
std::array<float, 3> three(const std::vector<float>& v, std::array<float, 3> fallback) {
  // Only an empty list uses the fallback. {0.4, 0.2} continues its ratio: 0.2 * (0.2 / 0.4) = 0.1.
  // A single 0.4 is halved to 0.2 first and then gives 0.1 as well. A zero divisor is replaced by
  // 1.
  if (v.empty()) return fallback;
  std::array<float, 3> out{};
  for (size_t i = 0; i < 3; ++i)
    out[i] = i < v.size()
                 ? v[i]
                 : out[i - 1] * (i >= 2 ? out[i - 1] / (out[i - 2] != 0 ? out[i - 2] : 1) : 0.5f);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------------------------
void CurlParticle::onCreate() {
  Initialize();
}

bool CurlParticle::Initialize() {
  // Emit, Burst and poolCount call this each time, so a finished set-up returns at once. A failed
  // one is remembered too: it is not tried again and its error is logged once.
  if (_isInitialized) return true;
  if (_initFailed) return false;
  const Ids& id = ids();
  auto fail = [&](std::string why) {
    engine::log::error("CurlParticle \"{}\": {}; the effect does nothing", name(), why);
    _initFailed = true;
    return false;
  };
  // No mesh counts as 0 vertices and fails the same check, which also keeps the division by
  // vertices further down from dividing by zero.
  size_t vertices = _mesh ? _mesh->vertices().size() : 0;
  if (vertices < 1 || vertices > size_t(CurlParticleUtility::MAX_VERTEX_NUM))
    return fail(fmt::format("its particle mesh has {} vertices (1 to {} fit a combined mesh)",
                            vertices, CurlParticleUtility::MAX_VERTEX_NUM));
  if (_particleNumLimit < 1 || _particleNumLimit > kMaxGroups * kGroup) {
    int to = std::clamp(_particleNumLimit, 1, kMaxGroups * kGroup);
    engine::log::warn("CurlParticle \"{}\": a particle limit of {} is out of range; using {}",
                      name(), _particleNumLimit, to);
    _particleNumLimit = to;
  }
  // From here on a profile exists, which simulateAndDraw relies on when it dereferences the
  // pointer without a test.
  if (!_curlParticleProfile) _curlParticleProfile = std::make_shared<CurlParticleProfile>();

  _p = CurlParticleUtility::CreateGrid(std::clamp(_curlParticleProfile->Seed, 0, 1073741824));
  _particles.assign(size_t(_particleNumLimit), Particle{});
  Vec3 color = ColorVec();
  for (int i = 0; i < _particleNumLimit; ++i) {
    Particle& q = _particles[size_t(i)];
    q.id = i;
    q.active = 1;
    q.color = color;
    q.scale = 1;
    q.baseScale = _baseScale;
  }
  // A mesh of 24 vertices fits 65534 / 24 = 2730 times into one combined mesh, so 10000 particles
  // need 10000 / 2730 = 3.66, rounded up to 4 meshes.
  _particleNumPerMesh = CurlParticleUtility::MAX_VERTEX_NUM / int(vertices);
  _meshNum = int(std::ceil(double(_particleNumLimit) / double(_particleNumPerMesh)));

  registerParticleShader();
  _material = std::make_shared<engine::render::Material>(_shader);
  _material->blend = engine::render::BlendMode::Alpha;
  _material->doubleSided = true;
  _material->setFloat("_ParticleCount", float(_particleNumLimit));
  _propertyBlocks.assign(size_t(_meshNum), {});
  // Each combined mesh numbers its copies from zero; the offset shifts them to their own
  // particles. In the 24-vertex example the offsets are 0, 2730, 5460 and 8190.
  for (int k = 0; k < _meshNum; ++k)
    _propertyBlocks[size_t(k)].setFloat("_IdOffset", float(k * _particleNumPerMesh));
  _combinedMesh = CurlParticleUtility::SharedCombinedMesh(_mesh, _particleNumPerMesh);

  kernels::registerProgram();
  _device = &engine::gpu::device();
  _cs = _device->loadShader(_computeShader);
  if (!_cs) return fail(fmt::format("no compute shader \"{}\"", _computeShader));
  _particleBuffer = _device->createBuffer(uint32_t(_particleNumLimit), sizeof(Particle),
                                          ComputeBufferType::Structured);
  _poolBuffer = _device->createBuffer(uint32_t(_particleNumLimit), 4, ComputeBufferType::Append);
  _argsBuffer = _device->createBuffer(4, 4, ComputeBufferType::IndirectArguments);
  if (!_particleBuffer || !_poolBuffer || !_argsBuffer) return fail("its buffers cannot be made");
  // The pool counter is set to zero before the Init dispatch below, which gets this buffer as its
  // dead list.
  _poolBuffer->setCounterValue(0);
  // The particle buffer starts as the CPU copy (ids, colours, scales), as Burst would leave it.
  _particleBuffer->setData(std::span<const Particle>(_particles));
  _particleArgs = {0, 1, 0, 0};
  _particleTexture = std::make_shared<engine::render::DataTexture>();
  _particleBuffer->attachTo(*_particleTexture);
  _material->setTexture("_Particles", _particleTexture);

  // The indices are looked up once and kept. A negative one means the kernel is missing, and
  // dispatching it later would be invalid.
  _initKernel = _cs->findKernel("Init");
  _stopKernel = _cs->findKernel("Stop");
  _emitKernel = _cs->findKernel("Emit");
  _mainKernel = _cs->findKernel("CurlNoiseMain");
  if (_initKernel < 0 || _stopKernel < 0 || _emitKernel < 0 || _mainKernel < 0)
    return fail("its compute shader lacks a kernel");
  _cs->setBuffer(_initKernel, id.particles, *_particleBuffer);
  _cs->setBuffer(_initKernel, id.deadList, *_poolBuffer);
  // groupCount rounds down, so a limit of 20 runs 2 groups and covers particles 0 to 15. Burst
  // uses the same bound when it fills the pool.
  _cs->dispatch(_initKernel, uint32_t(groupCount()));
  // Set only after every step has succeeded, because Stop and onUpdate take this flag as proof
  // that the shader and buffers exist.
  _isInitialized = true;
  return true;
}

Vec3 CurlParticle::ColorVec() const {
  engine::Color c =
      _curlParticleProfile ? _curlParticleProfile->ParticleColor : engine::Color::white();
  return {c.r, c.g, c.b};
}

// The pool's counter lives on the GPU. It is copied into the first element of the arguments buffer
// and read back from there, which makes the CPU wait, so avoid calling this more often than
// needed.
int CurlParticle::poolCount() {
  if (!Initialize()) return 0;
  _argsBuffer->setData(std::span<const int32_t>(_particleArgs));
  _device->copyCount(*_poolBuffer, *_argsBuffer, 0);
  _argsBuffer->getData(std::span<int32_t>(_particleArgs));
  return _particleArgs[0];
}

std::vector<Particle> CurlParticle::readParticles() const {
  // Before set-up or after Dispose there is no buffer and the result is an empty list.
  std::vector<Particle> out(_particleBuffer ? size_t(_particleNumLimit) : 0);
  if (_particleBuffer) _particleBuffer->getData(std::span<Particle>(out));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Emission
// ---------------------------------------------------------------------------------------------
void CurlParticle::Emit(const ParticleParam& p, int count) {
  if (count <= 0) return;  // a negative count would ask for a huge dispatch
  if (!Initialize()) return;
  const Ids& id = ids();
  _cs->setBuffer(_emitKernel, id.particles, *_particleBuffer);
  _cs->setBuffer(_emitKernel, id.pool, *_poolBuffer);
  // The jitter here moves the emission point once for the whole call; the range is also passed to
  // the kernel below.
  Vec3 at = CurlParticleUtility::GetRandomVector(p.Position, _randomRange);
  _cs->setVector(id.position, {at.x, at.y, at.z, 0});
  _cs->setVector(id.color, {p.Color.x, p.Color.y, p.Color.z, 0});
  _cs->setFloat(id.minLife, _minLifeTime);
  _cs->setFloat(id.maxLife, _maxLifeTime);
  _cs->setFloat(id.delay, p.Delay);
  _cs->setFloat(id.scale, 1);
  _cs->setFloat(id.baseScale, _baseScale);
  _cs->setFloat(id.randomRange, _randomRange);
  // Must be read before the dispatch, since it limits how many groups may take particles from the
  // pool.
  int free = poolCount();
  // With less than one full group free nothing is emitted, and the lifetime and active flag stay
  // as they were.
  if (free < kGroup) return;
  // Both counts round down to whole groups. Asking for 20 with 13 free gives min(2, 1) = 1 group,
  // so 8 particles; going beyond the free count would take entries the pool does not hold.
  _cs->dispatch(_emitKernel, uint32_t(std::min(count / kGroup, free / kGroup)));
  // The kernel receives a range of life times, so the longest possible one is assumed. Taking the
  // maximum keeps an earlier emission with more time left from being cut short.
  _lifeTime = std::max(_lifeTime, _maxLifeTime + p.Delay);
  _isActive = true;
}

void CurlParticle::Burst(std::span<const ParticleParam> paramList, int particleCount) {
  if (particleCount <= 0) return;
  if (!Initialize()) return;
  const Ids& id = ids();
  _cs->setBuffer(_stopKernel, id.particles, *_particleBuffer);
  _cs->setBuffer(_stopKernel, id.deadList, *_poolBuffer);
  _cs->dispatch(_stopKernel, uint32_t(groupCount()));
  auto& rng = engine::random();
  // With an empty paramList no particle raises this, so the lifetime stays far below zero and the
  // next onUpdate ends the effect.
  float longest = std::numeric_limits<float>::lowest();
  for (size_t i = 0; i < _particles.size(); ++i) {
    Particle& q = _particles[i];
    // With a particleCount of 100, particle 250 belongs to entry 2. Three entries then use
    // particles 0 to 299 and the rest are dead. Entries that would start past the particle limit
    // get none.
    size_t b = i / size_t(particleCount);
    if (b >= paramList.size()) {
      q.active = 0;
      q.liefTime = 0;
      continue;
    }
    const ParticleParam& e = paramList[b];
    q.active = 1;
    q.position = CurlParticleUtility::GetRandomVector(e.Position, _randomRange);
    q.delay = e.Delay;
    q.color = e.Color;
    q.scale = 1;
    q.time = 0;
    q.liefTime = rng.range(_minLifeTime, _maxLifeTime);
    q.velocity = {};
    longest = std::max(longest, q.liefTime + q.delay);
  }
  // Assigned, not combined with the old value as in Emit, because the whole set has just been
  // replaced.
  _lifeTime = longest;
  _particleBuffer->setData(std::span<const Particle>(_particles));
  // The pool holds exactly the dead particles the kernels run over, so later emissions never
  // take a live one and deaths never overfill it.
  std::vector<uint32_t> dead;
  // Covers whole groups only. With a limit of 20 the indices 16 to 19 stay out of the pool, as no
  // kernel dispatched over groupCount reaches them.
  size_t simulated = size_t(groupCount()) * kGroup;
  for (size_t i = 0; i < simulated; ++i)
    if (!_particles[i].active) dead.push_back(uint32_t(i));
  _poolBuffer->setData(std::span<const uint32_t>(dead));
  // The counter has to match the number of indices uploaded, since poolCount and therefore Emit
  // take it as the number of free particles.
  _poolBuffer->setCounterValue(uint32_t(dead.size()));
  _particleTexture->apply();
  _isActive = true;
}

void CurlParticle::EmitWithVertices(std::span<const Vec3> vertices, int particleCount,
                                    float delay) {
  std::vector<ParticleParam> params;
  params.reserve(vertices.size());
  Vec3 c = ColorVec();
  // Each vertex becomes one entry for Burst, so covering them all takes vertices times
  // particleCount particles; vertices beyond the limit get none.
  for (const Vec3& v : vertices) params.push_back({v, c, delay});
  Burst(params, particleCount);
}

void CurlParticle::EmitWithMesh(const engine::render::MeshRenderer* filter, int particleCount,
                                float delay) {
  if (!filter || !filter->mesh) {
    engine::log::warn("CurlParticle \"{}\": EmitWithMesh without a mesh", name());
    return;
  }
  // A copy, because the loop below moves the points in place and the mesh itself must stay
  // unchanged.
  std::vector<Vec3> vertices = filter->mesh->vertices();
  engine::Mat4 toWorld = filter->transform().localToWorldMatrix();
  // Jittering before the transform lets the object's scale stretch the jitter as well. Burst then
  // adds its own jitter to the resulting world positions.
  for (Vec3& v : vertices)
    v = toWorld.multiplyPoint3x4(CurlParticleUtility::GetRandomVector(v, _randomRange));
  EmitWithVertices(vertices, particleCount, delay);
}

void CurlParticle::Stop() {
  // Does not trigger set-up: an effect that was never initialised has no particles to stop. The
  // active flag and lifetime are left alone, so onUpdate goes on until the time runs out.
  if (!_isInitialized) return;
  const Ids& id = ids();
  _cs->setBuffer(_stopKernel, id.particles, *_particleBuffer);
  _cs->setBuffer(_stopKernel, id.deadList, *_poolBuffer);
  _cs->dispatch(_stopKernel, uint32_t(groupCount()));
}

// ---------------------------------------------------------------------------------------------
// Frame step
// ---------------------------------------------------------------------------------------------
void CurlParticle::onUpdate() {
  if (!_isActive || !_isInitialized) return;
  float dt = engine::time().deltaTime;
  // Activate sets only the flag, so an effect activated with no lifetime left ends here on its
  // next update.
  _lifeTime -= dt;
  if (_lifeTime <= 0) {
    // Cleared before Release so that OnStop handlers see an inactive effect, and one that starts
    // it again is not overruled afterwards.
    _isActive = false;
    if (_autoRelease) Release();
    return;
  }
  simulateAndDraw(dt);
}

void CurlParticle::simulateAndDraw(float dt) {
  const Ids& id = ids();
  CurlParticleProfile& pr = *_curlParticleProfile;
  // The clamped values are written back into the profile, so every effect that shares it sees
  // them.
  pr.Frequency = std::clamp(pr.Frequency, 0.1f, 64.0f);
  pr.Octaves = std::clamp(pr.Octaves, 1, 16);
  // Created on the first simulated frame and filled once from the table made in Initialize, so a
  // later change to the profile's Seed has no effect. If creation fails, the frame is skipped and
  // the next one tries again.
  if (!_gridBuffer) {
    _gridBuffer = _device->createBuffer(512, 4, ComputeBufferType::Structured);
    if (!_gridBuffer) return;
    _gridBuffer->setData(std::span<const int32_t>(_p));
  }
  auto scales = three(pr.NoiseScales, {0.4f, 0.23f, 0.11f});
  auto gains = three(pr.NoiseGain, {1, 0.5f, 0.25f});
  float rising[3] = {pr.RisingForce.x, pr.RisingForce.y, pr.RisingForce.z};
  Vec3 o = transform().position();
  float origin[3] = {o.x, o.y, o.z};
  _cs->setInt(id.octaves, pr.Octaves);
  _cs->setFloat(id.frequency, pr.Frequency);
  _cs->setBuffer(_mainKernel, id.table, *_gridBuffer);
  _cs->setFloats(id.noiseScales, scales);
  _cs->setFloats(id.noiseGain, gains);
  _cs->setFloats(id.risingForce, rising);
  // Every noise type other than Normal takes the kernel's other branch.
  _cs->setBool(id.useFake, pr.CurlNoiseType != CurlNoiseType::Normal);
  _cs->setFloat(id.time, float(engine::time().time));
  _cs->setFloat(id.plumeBase, pr.PlumeBase);
  _cs->setFloat(id.plumeHeight, pr.PlumeHeight);
  _cs->setFloat(id.plumeCeiling, pr.PlumeCeiling);
  _cs->setFloat(id.ringRadius, pr.RingRadius);
  _cs->setFloat(id.ringMagnitude, pr.RingMagnitude);
  _cs->setFloat(id.ringFalloff, pr.RingFalloff);
  _cs->setFloat(id.ringSpeed, pr.RingSpeed);
  _cs->setFloat(id.ringPerSecond, pr.RingPerSecond);
  _cs->setFloat(id.intensity, pr.CurlNoiseIntencity);
  _cs->setFloat(id.speed, pr.SpeedFactor);
  _cs->setBuffer(_mainKernel, id.particles, *_particleBuffer);
  _cs->setBuffer(_mainKernel, id.deadList, *_poolBuffer);
  _cs->setFloat(id.deltaTime, dt);
  _cs->setFloats(id.origin, origin);
  _cs->dispatch(_mainKernel, uint32_t(groupCount()));

  _material->setTexture("_Particles", _particleTexture);
  _material->setFloat("_Growth", _sizeGrowth);
  _material->setColor("_Color", engine::Color(1, 1, 1, std::clamp(_opacity, 0.0f, 1.0f)));
  // Has to come after the main dispatch and before the draws, because the material reads the
  // particles through this texture.
  _particleTexture->apply();
  // Takes the object's position and rotation but a scale of 1, so scaling the object does not
  // resize the effect.
  engine::Mat4 at = engine::Mat4::trs(o, transform().rotation(), {1, 1, 1});
  engine::render::Camera* cam = engine::render::Camera::main();
  // Without a main camera only the drawing is skipped; the particles have already moved on for
  // this frame.
  if (!cam) return;
  // The combined mesh is shared by effects of every size: each draw takes only the copies of
  // particles this effect has.
  const int perCopy =
      int(_combinedMesh->triangles(0).size() / 3) / std::max(_particleNumPerMesh, 1);
  for (int k = 0; k < _meshNum; ++k) {
    _propertyBlocks[size_t(k)].setFloat("_IdOffset", float(k * _particleNumPerMesh));
    // The last mesh is usually only partly used. With 2730 copies per mesh and 10000 particles,
    // mesh 3 draws 10000 - 8190 = 1810 copies; at 12 triangles each, that limits the draw to 21720
    // triangles.
    const int copies = std::min(_particleNumPerMesh, _particleNumLimit - k * _particleNumPerMesh);
    engine::render::drawMesh(_combinedMesh, at, _material, 0, cam, &_propertyBlocks[size_t(k)],
                             engine::render::Culling::Never, copies * perCopy);
  }
}

// ---------------------------------------------------------------------------------------------
// Release and disposal
// ---------------------------------------------------------------------------------------------
void CurlParticle::Release() {
  // Frees nothing: it only tells the OnStop handlers, and the buffers stay ready for another
  // emission.
  OnStop(this);
}

void CurlParticle::Deactivate() {
  // The remaining lifetime is kept, so a later Activate carries on from where the effect was
  // halted.
  _isActive = false;
  if (_autoRelease) Release();
}

void CurlParticle::Dispose() {
  _particleBuffer.reset();
  _argsBuffer.reset();
  _poolBuffer.reset();
  _gridBuffer.reset();
  _cs.reset();
  // Keeps onUpdate from stepping an effect whose shader and buffers are gone.
  _isActive = false;
}

void CurlParticle::onDestroy() {
  Dispose();
}

std::string CurlParticle::summary() const {
  return fmt::format("active={} life={:.2f} limit={}", _isActive ? 1 : 0, _lifeTime,
                     _particleNumLimit);
}

}  // namespace CurlNoiseParticleSystem
