// Recast build, Detour crowd and the agents' write-back.
//
// Sections: geometry; build; NavSystem::Impl; NavAgent; NavSystem; install.
#include "engine/nav/nav.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine {

using nav::NavSystem;

namespace nav {

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------
namespace {
void growBounds(NavGeometry& g, Vec3 p) {
  if (g.vertices.empty()) {
    g.boundsMin = g.boundsMax = p;
  } else {
    g.boundsMin = Vec3::min(g.boundsMin, p);
    g.boundsMax = Vec3::max(g.boundsMax, p);
  }
}
int addVertex(NavGeometry& g, Vec3 p) {
  growBounds(g, p);
  g.vertices.insert(g.vertices.end(), {p.x, p.y, p.z});
  return int(g.vertices.size() / 3 - 1);
}
}  // namespace

void NavGeometry::addGrid(Vec3 origin, Vec2 cell, int res, const std::vector<float>& h) {
  if (res < 2 || h.size() != size_t(res) * size_t(res)) return;
  const int base = int(vertices.size() / 3);
  vertices.reserve(vertices.size() + h.size() * 3);
  for (int z = 0; z < res; ++z)
    for (int x = 0; x < res; ++x)
      addVertex(*this, {origin.x + float(x) * cell.x, h[size_t(z) * size_t(res) + size_t(x)],
                        origin.z + float(z) * cell.y});
  triangles.reserve(triangles.size() + size_t(res - 1) * size_t(res - 1) * 6);
  for (int z = 0; z + 1 < res; ++z)
    for (int x = 0; x + 1 < res; ++x) {
      const int a = base + z * res + x, b = a + 1, c = a + res, d = c + 1;
      triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
}

void NavGeometry::addBox(Vec3 lo, Vec3 hi) {
  int v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = addVertex(*this, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  // Top (y = hi) faces up; the sides only need to be there.
  const int faces[12][3] = {{2, 6, 3}, {3, 6, 7}, {0, 1, 4}, {1, 5, 4}, {0, 4, 2}, {2, 4, 6},
                            {1, 3, 5}, {3, 7, 5}, {0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}};
  for (auto& f : faces) triangles.insert(triangles.end(), {v[f[0]], v[f[1]], v[f[2]]});
}

NavGeometry collectSceneGeometry() {
  NavGeometry g;
  if (Terrain* t = Terrain::activeTerrain(); t && t->terrainData) {
    const TerrainData& d = *t->terrainData;
    const Vec3 o = t->position();
    std::vector<float> h = d.heights();
    for (float& y : h) y += o.y;
    g.addGrid(o, d.cellSize(), d.heightmapResolution(), h);
  }
  for (Collider* c : findAllOfType<Collider>()) {
    if (!c->isActiveAndEnabled() || c->isTrigger() || c->attachedRigidbody()) continue;
    if (dynamic_cast<TerrainCollider*>(c)) continue;  // the terrain is in as a grid
    const Bounds b = c->bounds();
    if (b.extents.sqrLength() <= 0) continue;
    g.addBox(b.min(), b.max());
  }
  return g;
}

// ---------------------------------------------------------------------------------------------
// Build
// ---------------------------------------------------------------------------------------------
}  // namespace nav

struct nav::NavMesh {
  dtNavMesh* mesh = nullptr;
  int polygons = 0;
  double seconds = 0;
  // The mesh's islands: polygons linked to each other, whatever the distance, share a number
  // (by tile index, then polygon index; 0 for none). A destination on another island than the
  // agent's cannot be reached.
  std::vector<std::vector<int>> islands;
  ~NavMesh() { dtFreeNavMesh(mesh); }

  int islandOf(dtPolyRef ref) const {
    unsigned int salt = 0, tile = 0, poly = 0;
    mesh->decodePolyId(ref, salt, tile, poly);
    if (tile >= islands.size() || poly >= islands[tile].size()) return 0;
    return islands[tile][poly];
  }

  void findIslands() {
    const dtNavMesh& m = *mesh;
    islands.assign(size_t(m.getMaxTiles()), {});
    for (int i = 0; i < m.getMaxTiles(); ++i)
      if (const dtMeshTile* t = m.getTile(i); t && t->header)
        islands[size_t(i)].assign(size_t(t->header->polyCount), 0);
    std::vector<dtPolyRef> open;
    int next = 0;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
      const dtMeshTile* t = m.getTile(i);
      if (!t || !t->header) continue;
      for (int p = 0; p < t->header->polyCount; ++p) {
        if (islands[size_t(i)][size_t(p)]) continue;
        const int id = ++next;
        islands[size_t(i)][size_t(p)] = id;
        open.assign(1, m.getPolyRefBase(t) | dtPolyRef(p));
        while (!open.empty()) {
          const dtPolyRef ref = open.back();
          open.pop_back();
          const dtMeshTile* tile = nullptr;
          const dtPoly* poly = nullptr;
          if (dtStatusFailed(m.getTileAndPolyByRef(ref, &tile, &poly))) continue;
          for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
            const dtPolyRef to = tile->links[k].ref;
            unsigned int salt = 0, ti = 0, pi = 0;
            m.decodePolyId(to, salt, ti, pi);
            if (!to || ti >= islands.size() || pi >= islands[ti].size() || islands[ti][pi])
              continue;
            islands[ti][pi] = id;
            open.push_back(to);
          }
        }
      }
    }
  }
};

namespace nav {
namespace {
int nextPow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}
int ilog2(int v) {
  int r = 0;
  while ((1 << (r + 1)) <= v) ++r;
  return r;
}

struct RecastScratch {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// One tile: Recast's usual pipeline on the triangles that touch the tile and its border.
// Returns Detour tile data (owned by the caller) or nullptr when the tile is empty.
// A tile of the mesh; nullptr when it has nothing to walk on, or when `cancel` is raised (it is
// looked at between the steps, so that a dropped build ends soon).
unsigned char* buildTile(rcContext& ctx, const NavGeometry& g, const std::vector<int>& tris,
                         const NavSettings& s, int tx, int tz, int& dataSize, int& polys,
                         const std::atomic<bool>* cancel) {
  auto dropped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = int(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = s.tileSize;
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  const float tileWorld = float(cfg.tileSize) * cfg.cs;
  cfg.bmin[0] = g.boundsMin.x + float(tx) * tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmin[1] = g.boundsMin.y - 1.0f;
  cfg.bmin[2] = g.boundsMin.z + float(tz) * tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmax[0] = g.boundsMin.x + float(tx + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
  cfg.bmax[1] = g.boundsMax.y + 1.0f;
  cfg.bmax[2] = g.boundsMin.z + float(tz + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
  if (tris.empty()) return nullptr;

  RecastScratch r;
  r.solid = rcAllocHeightfield();
  if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch))
    return nullptr;
  std::vector<int> local;
  local.reserve(tris.size() * 3);
  for (int t : tris)
    local.insert(local.end(), {g.triangles[size_t(t) * 3], g.triangles[size_t(t) * 3 + 1],
                               g.triangles[size_t(t) * 3 + 2]});
  const int nt = int(tris.size());
  const int nv = int(g.vertices.size() / 3);
  std::vector<unsigned char> areas(size_t(nt), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), nv, local.data(), nt,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, g.vertices.data(), nv, local.data(), areas.data(), nt, *r.solid,
                            cfg.walkableClimb))
    return nullptr;
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);
  if (dropped()) return nullptr;
  r.chf = rcAllocCompactHeightfield();
  if (!r.chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid, *r.chf))
    return nullptr;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf) || dropped()) return nullptr;
  if (!rcBuildDistanceField(&ctx, *r.chf) || dropped()) return nullptr;
  if (!rcBuildRegions(&ctx, *r.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return nullptr;
  if (dropped()) return nullptr;
  r.cset = rcAllocContourSet();
  if (!r.cset ||
      !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
    return nullptr;
  if (r.cset->nconts == 0) return nullptr;
  r.pmesh = rcAllocPolyMesh();
  if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh) || dropped())
    return nullptr;
  r.dmesh = rcAllocPolyMeshDetail();
  if (!r.dmesh || !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *r.dmesh))
    return nullptr;
  if (r.pmesh->npolys == 0 || r.pmesh->nverts >= 0xffff) return nullptr;
  for (int i = 0; i < r.pmesh->npolys; ++i) {
    if (r.pmesh->areas[i] == RC_WALKABLE_AREA) r.pmesh->areas[i] = 0;
    r.pmesh->flags[i] = 1;
  }
  dtNavMeshCreateParams p{};
  p.verts = r.pmesh->verts;
  p.vertCount = r.pmesh->nverts;
  p.polys = r.pmesh->polys;
  p.polyAreas = r.pmesh->areas;
  p.polyFlags = r.pmesh->flags;
  p.polyCount = r.pmesh->npolys;
  p.nvp = r.pmesh->nvp;
  p.detailMeshes = r.dmesh->meshes;
  p.detailVerts = r.dmesh->verts;
  p.detailVertsCount = r.dmesh->nverts;
  p.detailTris = r.dmesh->tris;
  p.detailTriCount = r.dmesh->ntris;
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  p.tileX = tx;
  p.tileY = tz;
  p.tileLayer = 0;
  std::memcpy(p.bmin, r.pmesh->bmin, sizeof(p.bmin));
  std::memcpy(p.bmax, r.pmesh->bmax, sizeof(p.bmax));
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  if (!dtCreateNavMeshData(&p, &data, &dataSize)) return nullptr;
  polys = r.pmesh->npolys;
  return data;
}
}  // namespace

std::shared_ptr<NavMesh> buildNavMesh(const NavGeometry& g, const NavSettings& s,
                                      const std::atomic<bool>* cancel) {
  const auto start = std::chrono::steady_clock::now();
  if (g.triangles.empty() || !(s.cellSize > 0) || !(s.cellHeight > 0) || s.tileSize < 16)
    return nullptr;
  const float tileWorld = float(s.tileSize) * s.cellSize;
  const int tw = std::max(1, int(std::ceil((g.boundsMax.x - g.boundsMin.x) / tileWorld)));
  const int th = std::max(1, int(std::ceil((g.boundsMax.z - g.boundsMin.z) / tileWorld)));
  const int tileBits = std::min(ilog2(nextPow2(tw * th)), 14);
  const int polyBits = 22 - tileBits;

  auto out = std::make_shared<NavMesh>();
  out->mesh = dtAllocNavMesh();
  dtNavMeshParams params{};
  params.orig[0] = g.boundsMin.x;
  params.orig[1] = g.boundsMin.y;
  params.orig[2] = g.boundsMin.z;
  params.tileWidth = tileWorld;
  params.tileHeight = tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  if (!out->mesh || dtStatusFailed(out->mesh->init(&params))) return nullptr;

  // Triangles per tile (with the border every tile rasterises around itself).
  const float border = (std::ceil(s.agentRadius / s.cellSize) + 3 + 1) * s.cellSize;
  std::vector<std::vector<int>> buckets(size_t(tw) * size_t(th));
  const size_t nt = g.triangleCount();
  for (size_t t = 0; t < nt; ++t) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k) {
      const float* v = &g.vertices[size_t(g.triangles[t * 3 + size_t(k)]) * 3];
      lo[0] = std::min(lo[0], v[0]);
      hi[0] = std::max(hi[0], v[0]);
      lo[1] = std::min(lo[1], v[2]);
      hi[1] = std::max(hi[1], v[2]);
    }
    const int x0 =
        std::clamp(int(std::floor((lo[0] - border - g.boundsMin.x) / tileWorld)), 0, tw - 1);
    const int x1 =
        std::clamp(int(std::floor((hi[0] + border - g.boundsMin.x) / tileWorld)), 0, tw - 1);
    const int z0 =
        std::clamp(int(std::floor((lo[1] - border - g.boundsMin.z) / tileWorld)), 0, th - 1);
    const int z1 =
        std::clamp(int(std::floor((hi[1] + border - g.boundsMin.z) / tileWorld)), 0, th - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) buckets[size_t(z) * size_t(tw) + size_t(x)].push_back(int(t));
  }

  // Tiles are independent: built on a few threads, added to the mesh on this one.
  struct Tile {
    unsigned char* data = nullptr;
    int size = 0, polys = 0;
  };
  const int tiles = tw * th;
  std::vector<Tile> built(static_cast<size_t>(tiles));
  std::atomic<int> next{0};
  auto work = [&] {
    rcContext ctx(false);
    for (int i = next++; i < tiles; i = next++) {
      if (cancel && cancel->load()) return;
      Tile& t = built[size_t(i)];
      t.data = buildTile(ctx, g, buckets[size_t(i)], s, i % tw, i / tw, t.size, t.polys, cancel);
    }
  };
  const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(4, tiles));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (cancel && cancel->load()) {
    for (Tile& t : built) dtFree(t.data);
    return nullptr;
  }
  for (Tile& t : built) {
    if (!t.data) continue;
    if (dtStatusFailed(out->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(t.data);
      continue;
    }
    out->polygons += t.polys;
  }
  if (out->polygons == 0) return nullptr;
  out->findIslands();
  out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

int polygonCount(const NavMesh& mesh) {
  return mesh.polygons;
}

}  // namespace nav

// ---------------------------------------------------------------------------------------------
// NavSystem::Impl
// ---------------------------------------------------------------------------------------------
struct NavAccess {
  static NavSystem::Impl* impl(NavSystem& s) { return s.impl_.get(); }
  static int& index(NavAgent& a) { return a.crowdIndex_; }
  static NavAgent& agent(NavAgent& a) { return a; }
};

namespace {
const float kTargetHalfExtents[3] = {2.0f, 4.0f, 2.0f};
NavSystem* gCachedNav = nullptr;
Engine* gCachedNavEngine = nullptr;

// A build beside play gives way to the frame's own threads: it (and the workers it starts,
// which inherit this) runs at a lower scheduling priority.
void yieldToTheFrame() {
#if defined(__linux__)
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
}

// One thread that runs one job at a time: start() hands it over, wait() returns once it is done.
// The thread is made on first use.
class Worker {
 public:
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void start(std::function<void()> job) {
    wait();
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(job);
      busy_ = true;
    }
    wake_.notify_one();
  }
  // A job the thread has not taken up yet (it was not given a core in time) runs here.
  void wait() {
    if (!busy_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    if (job_) {
      runJob(lock);
      return;
    }
    done_.wait(lock, [this] { return !busy_.load(std::memory_order_relaxed); });
  }
  bool busy() const { return busy_.load(std::memory_order_acquire); }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || job_; });
      if (stop_) return;
      runJob(lock);
    }
  }
  // Runs the job handed over, with the lock released meanwhile (held on entry and on return),
  // then marks the worker idle.
  void runJob(std::unique_lock<std::mutex>& lock) {
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
    busy_.store(false, std::memory_order_release);
    done_.notify_all();
  }
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::function<void()> job_;
  std::atomic<bool> busy_{false};
  bool stop_ = false;
};
}  // namespace

struct NavSystem::Impl {
  NavSystem* owner = nullptr;
  std::shared_ptr<nav::NavMesh> mesh;
  dtNavMeshQuery* query = nullptr;
  dtNavMeshQuery* stepQuery = nullptr;  // the crowd step's own (it runs beside the frame)
  dtCrowd* crowd = nullptr;
  dtQueryFilter filter;
  std::future<std::shared_ptr<nav::NavMesh>> pending;
  std::shared_ptr<std::atomic<bool>> cancelPending;  // raised to drop the running build
  bool requested = false;
  int stepsSinceLoad = 0;  // animation steps since the scene loaded
  double lastSeconds = 0;
  const TerrainData* terrainSeen = nullptr;
  uint64_t terrainVersion = 0;
  std::vector<Ref<NavAgent>> agents;
  Worker worker;  // runs the crowd's step beside the frame
  // A step is under way: started by one frame's navigation step, written back by the next
  // one's. Meanwhile the crowd belongs to the step, and what is asked of it waits in `ops`.
  bool stepping = false;
  float stepDt = 0;         // of the step under way [s]
  double crowdSeconds = 0;  // of the last step (written by the step)
  // The agents in the step under way, and where the step leaves them.
  struct Moved {
    Ref<NavAgent> agent;
    int index = -1;
    bool valid = false, turns = false;
    dtPolyRef poly = 0;
    Vec3 position, velocity;
    Quat facing;
  };
  std::vector<Moved> moved;
  // A change to the crowd asked for while a step runs, made as the step ends (in order).
  struct CrowdOp {
    enum Kind { Remove, Request, Reset, Params } kind;
    int index;
    dtPolyRef ref = 0;
    float point[3] = {};
    dtCrowdAgentParams params{};
  };
  std::vector<CrowdOp> ops;
  NavSystem::Times times;
  using Clock = std::chrono::steady_clock;
  static double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  }
  // Processor time of the calling thread [s] (steadier than the wall clock on a busy machine).
  static double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }

  ~Impl() { clear(); }

  // Waits for a crowd step running on the worker, then makes the changes asked for meanwhile.
  // The step's moves are still to be written (or dropped) by the caller.
  void settle() {
    if (worker.busy()) {
      const auto t0 = Clock::now();
      worker.wait();
      times.waiting += since(t0);
    }
    for (const CrowdOp& op : ops) apply(op);
    ops.clear();
  }

  // Changes the crowd now, or as the step under way ends.
  void submit(const CrowdOp& op) {
    if (stepping)
      ops.push_back(op);
    else
      apply(op);
  }
  void apply(const CrowdOp& op) {
    if (!crowd) return;
    switch (op.kind) {
      case CrowdOp::Remove:
        crowd->removeAgent(op.index);
        break;
      case CrowdOp::Request:
        crowd->requestMoveTarget(op.index, op.ref, op.point);
        break;
      case CrowdOp::Reset:
        crowd->resetMoveTarget(op.index);
        break;
      case CrowdOp::Params:
        crowd->updateAgentParameters(op.index, &op.params);
        break;
    }
  }

  void clear() {
    settle();
    stepping = false;
    ops.clear();
    if (cancelPending) cancelPending->store(true);
    if (pending.valid()) pending.wait();
    pending = {};
    for (auto& r : agents)
      if (NavAgent* a = r.get()) NavAccess::index(*a) = -1;
    dtFreeCrowd(crowd);
    crowd = nullptr;
    dtFreeNavMeshQuery(query);
    query = nullptr;
    dtFreeNavMeshQuery(stepQuery);
    stepQuery = nullptr;
    mesh.reset();
    lastNearest = {};
  }

  void noteTerrain() {
    Terrain* t = Terrain::activeTerrain();
    terrainSeen = t ? t->terrainData.get() : nullptr;
    terrainVersion = terrainSeen ? terrainSeen->version() : 0;
  }

  // `background`: on a thread whatever the size and the settings (a scene's first build in the
  // foreground, which its second step waits for).
  void startBuild(bool background = false) {
    requested = true;
    noteTerrain();
    nav::NavGeometry g = nav::collectSceneGeometry();
    if (g.triangles.empty()) return;
    const nav::NavSettings s = owner->settings();
    if (background || (!s.foreground && int(g.triangleCount()) > s.asyncTriangles)) {
      if (cancelPending) cancelPending->store(true);
      if (pending.valid()) pending.wait();
      cancelPending = std::make_shared<std::atomic<bool>>(false);
      pending = std::async(std::launch::async, [g = std::move(g), s, cancel = cancelPending] {
        yieldToTheFrame();
        return nav::buildNavMesh(g, s, cancel.get());
      });
    } else {
      use(nav::buildNavMesh(g, s));
    }
  }

  void use(std::shared_ptr<nav::NavMesh> m) {
    settle();
    stepping = false;
    // Agents re-join the new mesh where they stand, and walk on to their destinations.
    for (auto& r : agents)
      if (NavAgent* a = r.get()) {
        NavAccess::index(*a) = -1;
        if (a->hasPath_) a->wantsDestination_ = true;
      }
    dtFreeCrowd(crowd);
    crowd = nullptr;
    dtFreeNavMeshQuery(query);
    query = nullptr;
    dtFreeNavMeshQuery(stepQuery);
    stepQuery = nullptr;
    mesh = std::move(m);
    lastNearest = {};
    if (!mesh) {
      log::warn("Navigation: the scene has no walkable surface; agents stay where they are");
      return;
    }
    lastSeconds = mesh->seconds;
    query = dtAllocNavMeshQuery();
    query->init(mesh->mesh, 4096);
    stepQuery = dtAllocNavMeshQuery();
    stepQuery->init(mesh->mesh, 256);
    crowd = dtAllocCrowd();
    crowd->init(owner->settings().maxAgents, 4.0f, mesh->mesh);
    dtObstacleAvoidanceParams oa = *crowd->getObstacleAvoidanceParams(0);
    oa.adaptiveDivs = 5;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 1;
    crowd->setObstacleAvoidanceParams(0, &oa);
  }

  void poll() {
    if (!pending.valid()) return;
    if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    use(pending.get());
  }

  static void toDt(Vec3 v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
  }

  dtCrowdAgentParams paramsOf(const NavAgent& a) const {
    dtCrowdAgentParams p{};
    p.radius = a.radius();
    p.height = a.height();
    p.maxAcceleration = a.acceleration();
    p.maxSpeed = a.isStopped() ? 0.0f : a.speed();
    p.collisionQueryRange = a.radius() * 12.0f;
    p.pathOptimizationRange = a.radius() * 30.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.separationWeight = 2.0f;
    return p;
  }

  // Puts an agent into the crowd at its object's position (when the mesh is there), and its
  // object where the crowd placed it. Called between steps only.
  bool join(NavAgent& a) {
    if (!crowd) return false;
    float pos[3];
    const Vec3 p = a.transform().position() - Vec3(0, a.baseOffset, 0);
    toDt(p, pos);
    const dtCrowdAgentParams params = paramsOf(a);
    const int idx = crowd->addAgent(pos, &params);
    if (idx < 0) {
      log::warn("Navigation: no room for the agent on \"{}\"", a.object().name());
      return false;
    }
    NavAccess::index(a) = idx;
    const dtCrowdAgent* ag = crowd->getAgent(idx);
    a.onMesh_ = ag->state != DT_CROWDAGENT_STATE_INVALID;
    a.poly_ = a.onMesh_ ? ag->corridor.getFirstPoly() : 0;
    if (a.onMesh_) {
      // Its first step is written a frame later: till then it stands on the ground it joined.
      const Vec3 at{ag->npos[0], ag->npos[1], ag->npos[2]};
      a.transform().setPosition(
          {at.x, groundY(Terrain::activeTerrain(), at, at.y) + a.baseOffset, at.z});
    }
    NavAccess::agent(a).lastWritten_ = a.transform().position();
    if (!a.onMesh_) return true;
    if (a.wantsDestination_) requestTarget(a, a.destination_);
    return true;
  }

  void leave(NavAgent& a) {
    int& idx = NavAccess::index(a);
    if (crowd && idx >= 0) submit({CrowdOp::Remove, idx});
    idx = -1;
  }

  // Answers at once from the mesh and what the last step left (the agent's polygon); the crowd
  // takes the new target as the step under way ends.
  bool requestTarget(NavAgent& a, Vec3 dest) {
    a.wantsDestination_ = false;
    a.pending_ = false;
    const int idx = NavAccess::index(a);
    if (!crowd || idx < 0 || !a.onMesh_) {
      if (!a.warnedOffMesh_) {
        log::warn("Navigation: the agent on \"{}\" is not on the nav mesh", a.object().name());
        a.warnedOffMesh_ = true;
      }
      a.status_ = NavPathStatus::PathInvalid;
      a.hasPath_ = false;
      return false;
    }
    const NearestPoly& to = nearestPoly(dest);
    const dtPolyRef from = a.poly_;
    if (!to.ref || !from) {
      a.status_ = NavPathStatus::PathInvalid;
      a.hasPath_ = false;
      submit({CrowdOp::Reset, idx});
      return false;
    }
    // The crowd plans the way itself (a short search at its next step, the rest over the steps
    // after); whether it gets there is known from the islands.
    const bool partial = mesh->islandOf(from) != mesh->islandOf(to.ref);
    a.status_ = partial ? NavPathStatus::PathPartial : NavPathStatus::PathComplete;
    a.target_ = {to.point[0], to.point[1], to.point[2]};
    a.hasPath_ = true;
    CrowdOp op{CrowdOp::Request, idx, to.ref};
    dtVcopy(op.point, to.point);
    submit(op);
    return true;
  }

  // The mesh point nearest to a destination; the last one is kept, for a herd that sets the
  // same destination (its quarry) one after another.
  struct NearestPoly {
    Vec3 of;
    dtPolyRef ref = 0;
    float point[3] = {};
    bool known = false;
  } lastNearest;
  const NearestPoly& nearestPoly(Vec3 dest) {
    if (lastNearest.known && lastNearest.of.x == dest.x && lastNearest.of.y == dest.y &&
        lastNearest.of.z == dest.z)
      return lastNearest;
    float c[3];
    toDt(dest, c);
    lastNearest = {dest, 0, {}, true};
    query->findNearestPoly(c, kTargetHalfExtents, &filter, &lastNearest.ref, lastNearest.point);
    return lastNearest;
  }

  static float groundY(Terrain* t, Vec3 p, float navY) {
    if (!t || !t->terrainData) return navY;
    const Vec2 n = t->normalizedPosition(p);
    if (n.x < 0 || n.x > 1 || n.y < 0 || n.y > 1) return navY;
    return t->position().y + t->sampleHeight(p);
  }

  // The navigation's step in the frame: the step started a frame ago ends and its moves are
  // written, then the mesh, agents joining and teleported, and the next step starts (on the
  // worker, where it runs beside the rest of this frame and the next one's updates; or here).
  void animate(float dt) {
    const auto t0 = Clock::now();
    finishStep();
    beginStep(dt);
    times.onCallingThread += since(t0);
  }
  void beginStep(float dt) {
    if (owner->settings().foreground) {
      // The scene's first build is taken at its second step, never sooner, however fast the
      // machine: a run plays the same way every time, and the first frame does not wait.
      if (++stepsSinceLoad < 2 && pending.valid()) return;
      if (pending.valid()) use(pending.get());
    } else {
      poll();
    }
    if (!requested) startBuild();
    Terrain* t = Terrain::activeTerrain();
    const TerrainData* td = t ? t->terrainData.get() : nullptr;
    if (!pending.valid() && (td != terrainSeen || (td && td->version() != terrainVersion)))
      startBuild();
    std::erase_if(agents, [](const Ref<NavAgent>& r) { return !r; });
    if (!crowd) return;
    for (auto& r : agents) {
      NavAgent* a = r.get();
      if (!a || !a->isActiveAndEnabled()) continue;
      if (NavAccess::index(*a) < 0) {
        join(*a);
        continue;
      }
      if (movedByGame(*a)) {
        const bool had = a->hasPath_;
        leave(*a);
        join(*a);
        if (had) requestTarget(*a, a->destination_);
      }
    }
    if (!(dt > 0)) return;
    moved.clear();
    for (auto& r : agents) {
      NavAgent* a = r.get();
      if (!a || !a->isActiveAndEnabled() || NavAccess::index(*a) < 0) continue;
      Moved& m = moved.emplace_back();
      m.agent = a;
      m.index = NavAccess::index(*a);
    }
    stepping = true;
    stepDt = dt;
    if (owner->settings().crowdOnWorker)
      worker.start([this, dt] { step(dt); });
    else
      step(dt);
  }

  // Moved by the game since the navigation last wrote its object: a teleport.
  static bool movedByGame(NavAgent& a) {
    const Vec3 p = a.transform().position();
    return std::fabs(p.x - a.lastWritten_.x) > 1e-3f || std::fabs(p.z - a.lastWritten_.z) > 1e-3f;
  }

  // The crowd's step, then where each agent goes: what needs only Detour's data is worked out
  // here, beside the frame (the game's objects and the terrain are left to the frame's thread).
  void step(float dt) {
    const double t0 = threadSeconds();
    crowd->update(dt, nullptr);
    separate();
    for (Moved& m : moved) {
      const dtCrowdAgent* ag = crowd->getAgent(m.index);
      m.valid = ag && ag->active && ag->state != DT_CROWDAGENT_STATE_INVALID;
      if (!m.valid) continue;
      m.poly = ag->corridor.getFirstPoly();
      m.position = {ag->npos[0], ag->npos[1], ag->npos[2]};
      m.velocity = {ag->vel[0], ag->vel[1], ag->vel[2]};
      const Vec3 flat{m.velocity.x, 0, m.velocity.z};
      m.turns = flat.sqrLength() > 1e-4f;
      if (m.turns) m.facing = Quat::lookRotation(flat, Vec3::up());
    }
    crowdSeconds = threadSeconds() - t0;
  }

  // A herd pressing on one point: the crowd keeps each agent off at most six neighbours, picked
  // among the first few dozen near it, and evens out their pushes, so a dense herd still ends up
  // standing inside itself. This pass parts every two agents that overlap, then each one moved
  // slides to its new place over the mesh (round rocks and walls, not through them).
  struct Part {
    dtCrowdAgent* agent;
    float x, z, dx, dz, r;
    int cx, cz, next;
  };
  std::vector<Part> parts;
  std::vector<int> cells;
  void separate() {
    parts.clear();
    float cell = 0;
    for (int i = 0; i < crowd->getAgentCount(); ++i) {
      dtCrowdAgent* ag = crowd->getEditableAgent(i);
      if (!ag || !ag->active || ag->state != DT_CROWDAGENT_STATE_WALKING ||
          ag->corridor.getPathCount() == 0)
        continue;
      parts.push_back({ag, ag->npos[0], ag->npos[2], 0, 0, ag->params.radius, 0, 0, -1});
      cell = std::max(cell, 2 * ag->params.radius);
    }
    if (parts.size() < 2 || !(cell > 0)) return;
    const size_t buckets = size_t(nextPow2(int(parts.size()) * 2));
    auto bucket = [buckets](int cx, int cz) {
      return size_t((unsigned(cx) * 73856093u) ^ (unsigned(cz) * 19349663u)) & (buckets - 1);
    };
    for (int iteration = 0; iteration < 4; ++iteration) {
      cells.assign(buckets, -1);
      for (int i = 0; i < int(parts.size()); ++i) {
        Part& p = parts[size_t(i)];
        p.cx = int(std::floor(p.x / cell));
        p.cz = int(std::floor(p.z / cell));
        int& head = cells[bucket(p.cx, p.cz)];
        p.next = head;
        head = i;
      }
      bool any = false;
      for (int i = 0; i < int(parts.size()); ++i) {
        Part& a = parts[size_t(i)];
        for (int oz = -1; oz <= 1; ++oz)
          for (int ox = -1; ox <= 1; ++ox)
            for (int j = cells[bucket(a.cx + ox, a.cz + oz)]; j >= 0; j = parts[size_t(j)].next) {
              Part& b = parts[size_t(j)];
              if (j <= i || b.cx != a.cx + ox || b.cz != a.cz + oz) continue;
              const float minD = a.r + b.r;
              float nx = b.x - a.x, nz = b.z - a.z;
              const float d2 = nx * nx + nz * nz;
              if (d2 >= minD * minD ||
                  std::fabs(a.agent->npos[1] - b.agent->npos[1]) >= a.agent->params.height)
                continue;
              float d = std::sqrt(d2);
              if (d < 1e-4f) {  // one on the other: part them across the first one's way
                nx = (j & 1) ? 1.0f : -1.0f;
                nz = 0;
                d = 1;
              }
              const float push = 0.4f * (minD - std::min(d, minD)) / d;
              a.dx -= nx * push;
              a.dz -= nz * push;
              b.dx += nx * push;
              b.dz += nz * push;
              any = true;
            }
      }
      if (!any) break;
      for (Part& p : parts) {
        p.x += p.dx;
        p.z += p.dz;
        p.dx = p.dz = 0;
      }
    }
    for (Part& p : parts) {
      dtCrowdAgent* ag = p.agent;
      if (std::fabs(p.x - ag->npos[0]) < 1e-4f && std::fabs(p.z - ag->npos[2]) < 1e-4f) continue;
      const float to[3] = {p.x, ag->npos[1], p.z};
      if (ag->corridor.movePosition(to, stepQuery, &filter))
        dtVcopy(ag->npos, ag->corridor.getPos());
    }
  }

  // The step under way ends, the changes asked for meanwhile reach the crowd, and every agent
  // still in it is written where the step left it; one the game moved meanwhile stays where
  // the game put it (and joins again there).
  void finishStep() {
    if (!stepping) return;
    settle();
    stepping = false;
    if (!crowd) return;
    times.crowd += crowdSeconds;
    Terrain* terrain = Terrain::activeTerrain();
    for (const Moved& m : moved) {
      NavAgent* a = m.agent.get();
      // Left the crowd meanwhile (disabled or destroyed by the game, say): not moved.
      if (!a || NavAccess::index(*a) != m.index || !a->isActiveAndEnabled()) continue;
      if (movedByGame(*a)) continue;
      a->onMesh_ = m.valid;
      if (!m.valid) continue;
      a->poly_ = m.poly;
      const int idx = m.index;
      a->velocity_ = m.velocity;
      Transform& tr = a->transform();
      Vec3 at = m.position;
      at.y = groundY(terrain, at, at.y) + a->baseOffset;
      tr.setPosition(at);
      if (m.turns)
        tr.setRotation(Quat::rotateTowards(tr.rotation(), m.facing, a->angularSpeed() * stepDt));
      a->lastWritten_ = tr.position();
      if (a->hasPath_) {
        const float dx = a->target_.x - at.x, dz = a->target_.z - at.z;
        if (std::sqrt(dx * dx + dz * dz) <= std::max(a->stoppingDistance(), 0.05f)) {
          crowd->resetMoveTarget(idx);
          a->hasPath_ = false;
          a->velocity_ = {};
          crowd->getEditableAgent(idx)->vel[0] = 0;
          crowd->getEditableAgent(idx)->vel[2] = 0;
        }
      }
    }
  }

  void refreshParams(NavAgent& a) {
    const int idx = NavAccess::index(a);
    if (!crowd || idx < 0) return;
    submit({CrowdOp::Params, idx, 0, {}, paramsOf(a)});
  }
};

// ---------------------------------------------------------------------------------------------
// NavAgent
// ---------------------------------------------------------------------------------------------
namespace {
NavSystem::Impl* existingNav() {
  NavSystem* s = nav::installed();
  return s ? NavAccess::impl(*s) : nullptr;
}
bool validValue(float v, const NavAgent& a, const char* what) {
  if (std::isfinite(v) && v >= 0) return true;
  log::error("NavAgent on \"{}\": refused {} {}", a.object().name(), what, v);
  return false;
}
}  // namespace

// Setting the value it has changes nothing (movers set their speed every frame).
#define DH_NAV_SETTER(fn, member, what)                              \
  void NavAgent::fn(float v) {                                       \
    if (!validValue(v, *this, what) || member == v) return;          \
    member = v;                                                      \
    if (NavSystem::Impl* n = existingNav()) n->refreshParams(*this); \
  }
DH_NAV_SETTER(setSpeed, speed_, "speed")
DH_NAV_SETTER(setAcceleration, acceleration_, "acceleration")
DH_NAV_SETTER(setAngularSpeed, angularSpeed_, "angular speed")
DH_NAV_SETTER(setStoppingDistance, stoppingDistance_, "stopping distance")
DH_NAV_SETTER(setRadius, radius_, "radius")
DH_NAV_SETTER(setHeight, height_, "height")
#undef DH_NAV_SETTER

bool NavAgent::setDestination(Vec3 target) {
  if (!target.isFinite()) {
    log::error("NavAgent on \"{}\": refused a non-finite destination", object().name());
    return false;
  }
  destination_ = target;
  NavSystem::Impl* n = existingNav();
  if (!n || !n->crowd || crowdIndex_ < 0) {
    // The mesh is not ready yet: kept for when it is.
    wantsDestination_ = true;
    pending_ = true;
    return true;
  }
  return n->requestTarget(*this, target);
}

float NavAgent::remainingDistance() const {
  if (!hasPath_) return 0;
  const Vec3 p = transform().position();
  return Vec2::distance({p.x, p.z}, {target_.x, target_.z});
}

bool NavAgent::isOnNavMesh() const {
  NavSystem::Impl* n = existingNav();
  return n && n->crowd && crowdIndex_ >= 0 && onMesh_;
}

void NavAgent::resetPath() {
  // No path, no failed one either: a later setDestination starts afresh.
  status_ = NavPathStatus::PathComplete;
  hasPath_ = false;
  wantsDestination_ = false;
  pending_ = false;
  NavSystem::Impl* n = existingNav();
  if (n && n->crowd && crowdIndex_ >= 0) n->submit({NavSystem::Impl::CrowdOp::Reset, crowdIndex_});
}

void NavAgent::setIsStopped(bool s) {
  if (stopped_ == s) return;
  stopped_ = s;
  if (NavSystem::Impl* n = existingNav()) n->refreshParams(*this);
}

std::string NavAgent::summary() const {
  const char* st = status_ == NavPathStatus::PathComplete  ? "complete"
                   : status_ == NavPathStatus::PathPartial ? "partial"
                                                           : "invalid";
  return fmt::format("path={} hasPath={} speed={}", st, int(hasPath_), speed_);
}

void NavAgent::onEnable() {
  NavSystem::Impl* n = NavAccess::impl(nav::system());
  n->agents.emplace_back(this);
}

void NavAgent::onDisable() {
  if (NavSystem::Impl* n = existingNav()) {
    n->leave(*this);
    std::erase_if(n->agents, [this](const Ref<NavAgent>& r) { return !r || r.get() == this; });
  }
  crowdIndex_ = -1;
  velocity_ = {};
}

// ---------------------------------------------------------------------------------------------
// NavSystem
// ---------------------------------------------------------------------------------------------
namespace nav {

NavSystem::NavSystem() : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
}

NavSystem::~NavSystem() {
  if (gCachedNav == this) {
    gCachedNav = nullptr;
    gCachedNavEngine = nullptr;
  }
}

void NavSystem::onAnimate(float dt) {
  impl_->animate(dt);
}

void NavSystem::onSceneUnloading() {
  impl_->clear();
  impl_->requested = false;
}

void NavSystem::onSceneLoaded() {
  impl_->stepsSinceLoad = 0;
  if (settings_.foreground) impl_->startBuild(true);
}

void NavSystem::rebuild() {
  impl_->startBuild();
}
bool NavSystem::ready() const {
  return impl_->crowd != nullptr;
}
bool NavSystem::building() const {
  return impl_->pending.valid();
}
void NavSystem::waitUntilReady() {
  if (!impl_->pending.valid()) return;
  impl_->use(impl_->pending.get());
}
double NavSystem::lastBuildSeconds() const {
  return impl_->lastSeconds;
}
int NavSystem::polygonCount() const {
  return impl_->mesh ? impl_->mesh->polygons : 0;
}
NavSystem::Times NavSystem::times() const {
  return impl_->times;
}
int NavSystem::agentCount() const {
  int n = 0;
  for (auto& r : impl_->agents)
    if (NavAgent* a = r.get(); a && NavAccess::index(*a) >= 0) ++n;
  return n;
}

bool NavSystem::samplePosition(Vec3 p, float maxDistance, Vec3& out) const {
  if (!impl_->query || !p.isFinite() || !std::isfinite(maxDistance) || maxDistance < 0)
    return false;
  float c[3] = {p.x, p.y, p.z}, ext[3] = {maxDistance, maxDistance, maxDistance}, nearest[3];
  dtPolyRef ref = 0;
  impl_->query->findNearestPoly(c, ext, &impl_->filter, &ref, nearest);
  if (!ref) return false;
  out = {nearest[0], nearest[1], nearest[2]};
  return Vec3::distance(out, p) <= maxDistance;
}

NavSystem& install(Engine& engine) {
  if (auto* s = engine.subsystem<NavSystem>()) return *s;
  NavSystem* s = engine.addSubsystem(std::make_unique<NavSystem>());
  return *s;
}

NavSystem* installed() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  if (e == gCachedNavEngine && gCachedNav) return gCachedNav;
  NavSystem* s = e->subsystem<NavSystem>();
  if (s) {
    gCachedNavEngine = e;
    gCachedNav = s;
  }
  return s;
}

NavSystem& system() {
  Engine* e = Engine::current();
  if (!e) throw NullReferenceError("nav::system() called without an engine");
  if (e == gCachedNavEngine && gCachedNav) return *gCachedNav;
  NavSystem& s = install(*e);
  gCachedNavEngine = e;
  gCachedNav = &s;
  return s;
}

}  // namespace nav
}  // namespace engine
