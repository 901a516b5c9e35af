// VireonPool: one static pool of inactive clones per template, shared by every spawner for the
// whole run of the program; SpawnNode: the behaviour on a group's node, which switches the
// group on and off by the player's distance and removes itself once the group is gone;
// RemoveSpawnedObject: lets scene content tell the spawner a creature is going away.
//
// Sections: pool; spawn node; removal hook.
#pragma once

#include <map>
#include <memory>
#include <stack>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"

// ---------------------------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------------------------
// One template's pool.
class PoolOther {
 public:
  PoolOther(engine::TemplateRef prefab, int initialQty);
  int nextId = 1;                                     // number in the name of the next new clone
  std::vector<engine::Ref<engine::Object>> inactive;  // a stack: last in, first out
  engine::TemplateRef prefab;

  // An active clone at the pose: the top of the stack (skipping clones destroyed while pooled)
  // or a new one named "<template> (<nextId>)".
  engine::Object* Spawn(engine::Vec3 pos, engine::Quat rot);
  // Deactivates and stacks a clone (callers return each clone once).
  void Despawn(engine::Object* obj);
};

// Added to every clone a pool makes.
class PoolMember : public engine::Behaviour {
 public:
  PoolOther* myPool = nullptr;
};

class VireonPool {
 public:
  static constexpr int DEFAULT_POOL_SIZE = 3;
  // Returns an active clone of `prefab` at the pose (nullptr for an empty template).
  static engine::Object* Spawn(const engine::TemplateRef& prefab, engine::Vec3 pos,
                               engine::Quat rot);
  // Returns a pooled clone to its pool; destroys (with a log line) an object no pool made.
  static void Despawn(engine::Object* obj);
  // Fills the template's pool with `qty` inactive clones.
  static void Preload(const engine::TemplateRef& prefab, int qty = 1);
  // Pools by template (created on first use; kept for the run).
  static std::map<const engine::Template*, std::unique_ptr<PoolOther>>& pools();
  // Forgets every pool (tests; a new engine).
  static void Clear() { pools().clear(); }

 private:
  static PoolOther& poolOf(const engine::TemplateRef& prefab, int qty);
};

// ---------------------------------------------------------------------------------------------
// Spawn node
// ---------------------------------------------------------------------------------------------
class SpawnNode : public engine::Behaviour {
 public:
  int CurrentChildren = 0;  // children of the holder at the last check
  engine::Ref<engine::Object> Player;
  engine::Ref<engine::Object> SpawnNodeParent;  // this node (set when it starts)
  engine::Ref<engine::Object> ChildrenHolder;
  engine::Ref<engine::Object> ObjectPool;  // "(Vireon) Object Pool" (looked up when it starts)
  float Distance = 0;                      // to the player at the last check
  bool UsingObjectPooling = false;
  int despawnDistance = 0;       // holder inactive from deactivateDistance up to this
  int deactivateDistance = 0;    // holder active below this
  float UpdateFrequency = 1.0f;  // [s] between checks

  // Starts the periodic check (again after reuse from the pool).
  void Initialize();
  // One check: counts the holder's children, removes an empty node, switches the holder.
  void Count();

  void onStart() override;
  std::string summary() const override;

 private:
  engine::Routine Check();
};

// ---------------------------------------------------------------------------------------------
// Removal hook
// ---------------------------------------------------------------------------------------------
class RemoveSpawnedObject : public engine::Behaviour {
 public:
  // Blanks this creature's element in the tracked list of the spawner that tracks it (every
  // spawner is searched); the spawner's next pass settles the counts. Nothing when untracked.
  void RemoveObject();
  const engine::OperationTable* operations() const override;
};
