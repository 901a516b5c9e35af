// Navigation on Recast/Detour: a tiled nav mesh built from the scene's active terrain and its
// static solid colliders, and crowd agents that move their objects over it.
//
// - The mesh is built on the first animation step of a scene (and again when the active
//   terrain's heights change, or on rebuild()). A build whose geometry is large (more triangles
//   than NavSettings::asyncTriangles) runs on a background thread; agents wait until it is
//   ready (a destination set meanwhile is kept and used then).
// - With NavSettings::foreground (headless runs) a scene's mesh starts building on a thread as
//   soon as the scene is loaded, and is taken in the scene's second animation step (which waits
//   for it): never sooner, so a run plays the same way every time, and the first frame does not
//   wait for it. Later builds (a rebuild, changed terrain) run on the calling thread.
// - NavAgent moves its object in the navigation step (after the animation, before late
//   updates): x and z from the crowd, y from the active terrain's height under it (or the mesh
//   where no terrain is), plus baseOffset. Moving the object's transform teleports the agent.
// - The crowd's step runs a frame behind, on a worker thread beside the whole frame
//   (NavSettings::crowdOnWorker): each navigation step writes the moves of the step started by
//   the previous one, then starts the next (agents join and teleport between the two), so the
//   frame waits for the crowd only when the crowd takes longer than everything else. What the
//   game asks meanwhile is answered at once from the mesh and the agent's place at the last
//   step (setDestination's result, pathStatus, hasPath), and reaches the crowd as its step
//   ends: a new destination moves an agent from the second navigation step after it. An object
//   the game moves while a step runs stays where the game put it.
//
// Sections: NavAgent; NavSettings and NavSystem; building.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/subsystem.h"

namespace engine {

class Engine;
struct NavAccess;
namespace nav {
class NavSystem;
}

enum class NavPathStatus { PathComplete, PathPartial, PathInvalid };

// ---------------------------------------------------------------------------------------------
// NavAgent
// ---------------------------------------------------------------------------------------------
class NavAgent : public Behaviour {
 public:
  // Setters refuse non-finite and negative values with a log line.
  float speed() const { return speed_; }  // top speed [world units/s]
  void setSpeed(float v);
  float acceleration() const { return acceleration_; }  // [world units/s^2]
  void setAcceleration(float a);
  float angularSpeed() const { return angularSpeed_; }  // turning [degrees/s]
  void setAngularSpeed(float a);
  float stoppingDistance() const { return stoppingDistance_; }  // stops this close [world units]
  void setStoppingDistance(float d);
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);
  float baseOffset = 0;  // object height above the ground [world units]

  // Asks for a path to the nearest mesh point of `target`. False (status PathInvalid) when
  // the target or the agent is off the mesh; true while the mesh is still being built.
  bool setDestination(Vec3 target);
  Vec3 destination() const { return destination_; }
  // Complete: reaches the destination; partial: ends at the reachable point nearest to it;
  // invalid: no path. PathComplete before any destination is set.
  NavPathStatus pathStatus() const { return status_; }
  bool hasPath() const { return hasPath_; }
  bool pathPending() const { return pending_; }
  Vec3 velocity() const { return velocity_; }
  // Straight distance left to the path's end [world units] (0 without a path).
  float remainingDistance() const;
  bool isOnNavMesh() const;
  // Drops the path; the status is PathComplete again, as before any destination.
  void resetPath();
  bool isStopped() const { return stopped_; }
  void setIsStopped(bool s);

  std::string summary() const override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend struct NavAccess;
  friend class nav::NavSystem;
  float speed_ = 3.5f, acceleration_ = 8.0f, angularSpeed_ = 120.0f, stoppingDistance_ = 0.0f;
  float radius_ = 0.5f, height_ = 2.0f;
  Vec3 destination_, target_, velocity_, lastWritten_;
  NavPathStatus status_ = NavPathStatus::PathComplete;
  bool hasPath_ = false, pending_ = false, stopped_ = false, wantsDestination_ = false;
  bool warnedOffMesh_ = false;
  bool onMesh_ = false;     // as the crowd had it at its last step (or at joining)
  std::uint64_t poly_ = 0;  // the mesh polygon it stood on then (a Detour reference)
  int crowdIndex_ = -1;
};

namespace nav {

// ---------------------------------------------------------------------------------------------
// NavSettings and NavSystem
// ---------------------------------------------------------------------------------------------
struct NavSettings {
  float cellSize = 0.5f;        // voxel size in x/z [world units]
  float cellHeight = 0.2f;      // voxel size in y [world units]
  float agentHeight = 2.0f;     // [world units]
  float agentRadius = 0.5f;     // clearance from walls [world units]
  float agentMaxClimb = 0.6f;   // step height [world units]
  float agentMaxSlope = 45.0f;  // [degrees]
  int tileSize = 128;           // cells per tile side
  int asyncTriangles = 50000;   // larger builds run on a background thread
  bool foreground = false;      // build at scene load, in use from the second step (see above)
  bool crowdOnWorker = true;    // the crowd steps beside the animation (see above)
  int maxAgents = 1024;
};

// A built nav mesh (Detour data; opaque here).
struct NavMesh;

class NavSystem : public Subsystem {
 public:
  NavSystem();
  ~NavSystem() override;
  const char* name() const override { return "navigation"; }
  int order() const override { return 10; }
  void onAnimate(float dt) override;
  void onSceneUnloading() override;
  void onSceneLoaded() override;

  NavSettings& settings() { return settings_; }
  // Builds again from the scene as it is now (on a thread when large).
  void rebuild();
  bool ready() const;
  bool building() const;
  // Blocks until a running build has finished and is in use (tests, tools).
  void waitUntilReady();
  // Wall time of the last finished build [s]; polygons and tiles of the mesh in use.
  double lastBuildSeconds() const;
  int polygonCount() const;
  int agentCount() const;
  // Time spent so far [s]: in the navigation's steps on the calling thread (wall time, waits for
  // the crowd included), of which waiting for the crowd's step, and the processor time of the
  // crowd's steps wherever they ran (benchmarks read the difference over their frames).
  struct Times {
    double onCallingThread = 0, waiting = 0, crowd = 0;
  };
  Times times() const;

  // Nearest mesh point within `maxDistance` of `p` (false when none).
  bool samplePosition(Vec3 p, float maxDistance, Vec3& out) const;

  struct Impl;

 private:
  friend struct engine::NavAccess;
  NavSettings settings_;
  std::unique_ptr<Impl> impl_;
};

NavSystem& install(Engine& engine);
// The current engine's navigation, installed on first use.
NavSystem& system();
// The current engine's navigation, or nullptr when it has none (nothing is installed).
NavSystem* installed();

// ---------------------------------------------------------------------------------------------
// Building (no engine needed; used by the system and by benchmarks)
// ---------------------------------------------------------------------------------------------
struct NavGeometry {
  std::vector<float> vertices;  // x, y, z
  std::vector<int> triangles;   // three indices each; counter-clockwise seen from above
  Vec3 boundsMin, boundsMax;
  // A terrain grid: res x res heights (world y) from `origin`, `cell` apart.
  void addGrid(Vec3 origin, Vec2 cell, int res, const std::vector<float>& worldHeights);
  void addBox(Vec3 min, Vec3 max);
  size_t triangleCount() const { return triangles.size() / 3; }
};

// The active terrain and every enabled, static, solid collider's box.
NavGeometry collectSceneGeometry();
// Builds a tiled mesh; nullptr when nothing walkable was found or `cancel` was raised (checked
// between tiles).
std::shared_ptr<NavMesh> buildNavMesh(const NavGeometry& geometry, const NavSettings& settings,
                                      const std::atomic<bool>* cancel = nullptr);
int polygonCount(const NavMesh& mesh);

}  // namespace nav
}  // namespace engine
