/*
 * Reuses template clones through per-template pools, and runs a node that switches its group of
 * creatures on or off by player distance. VireonPool finds or creates the pool for a template, and
 * the pool tags each clone it creates so that a later Despawn can find its way back without the
 * template. A node polls itself once Initialize has started its routine, and goes back to the pool
 * or is destroyed when its holder has no children. A separate hook makes a spawner forget a
 * removed creature.
 */
#include "spawner/VireonPool.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "spawner/Vireon.h"

using engine::Object;
using engine::Quat;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------------------------
PoolOther::PoolOther(engine::TemplateRef p, int initialQty) : prefab(std::move(p)) {
  inactive.reserve(size_t(std::max(0, initialQty)));
}

Object* PoolOther::Spawn(Vec3 pos, Quat rot) {
  Object* obj = nullptr;
  // Each pass either takes one entry off the list or creates a clone, so stale entries cannot keep
  // the loop going.
  while (!obj) {
    if (inactive.empty()) {
      obj = engine::instantiate(prefab, pos, rot, nullptr,
                                fmt::format("{} ({})", prefab->name(), nextId++));
      if (!obj) return nullptr;
      obj->addComponent<PoolMember>()->myPool = this;
    } else {
      obj = inactive.back().get();  // destroyed while pooled: skipped
      inactive.pop_back();
    }
  }
  obj->transform().setPositionAndRotation(pos, rot);
  obj->setActive(true);
  return obj;
}

void PoolOther::Despawn(Object* obj) {
  obj->setActive(false);
  inactive.emplace_back(obj);
}

std::map<const engine::Template*, std::unique_ptr<PoolOther>>& VireonPool::pools() {
  static std::map<const engine::Template*, std::unique_ptr<PoolOther>> map;
  return map;
}

PoolOther& VireonPool::poolOf(const engine::TemplateRef& prefab, int qty) {
  // The map owns pools through unique_ptr, so the raw myPool pointers stay valid as other
  // templates are added. qty matters only on first use, as reserved capacity.
  auto& p = pools()[prefab.get()];
  if (!p) p = std::make_unique<PoolOther>(prefab, qty);
  return *p;
}

Object* VireonPool::Spawn(const engine::TemplateRef& prefab, Vec3 pos, Quat rot) {
  if (!prefab) return nullptr;
  return poolOf(prefab, DEFAULT_POOL_SIZE).Spawn(pos, rot);
}

void VireonPool::Despawn(Object* obj) {
  if (!obj) return;
  auto* member = obj->getComponent<PoolMember>();
  if (!member || !member->myPool) {
    engine::log::info("Object '{}' wasn't spawned from a pool. Destroying it instead.",
                      obj->name());
    engine::destroy(obj);
    return;
  }
  member->myPool->Despawn(obj);
}

void VireonPool::Preload(const engine::TemplateRef& prefab, int qty) {
  if (!prefab) return;
  poolOf(prefab, qty);
  std::vector<Object*> objs;
  // All clones are taken before any is returned; returning each at once would hand out the same
  // one again. With 2 idle and qty 5, this reuses 2 and creates 3.
  for (int i = 0; i < qty; ++i) objs.push_back(Spawn(prefab, {}, Quat{}));
  for (Object* o : objs) Despawn(o);
}

// ---------------------------------------------------------------------------------------------
// Spawn node
// ---------------------------------------------------------------------------------------------
void SpawnNode::onStart() {
  SpawnNodeParent = &object();
  ObjectPool = engine::findObject("(Vireon) Object Pool");
}

void SpawnNode::Initialize() {
  startRoutine(Check());
}

engine::Routine SpawnNode::Check() {
  for (;;) {
    co_await engine::waitSeconds(UpdateFrequency);
    Count();
  }
}

void SpawnNode::Count() {
  Object* holder = ChildrenHolder.get();
  // A vanished holder counts as zero children, so the node is removed too.
  CurrentChildren = holder ? holder->transform().childCount() : 0;
  Object* player = Player.get();
  Distance = player ? (transform().position() - player->transform().position()).length() : 0;
  if (CurrentChildren <= 0) {
    if (UsingObjectPooling)
      VireonPool::Despawn(&object());
    else
      engine::destroy(&object());
  }
  if (!holder || !player) return;
  // With limits of 300 and 450, a distance of 200 activates the holder, 400 deactivates it, and
  // 500 leaves it as it was.
  if (Distance < float(deactivateDistance))
    holder->setActive(true);
  else if (Distance < float(despawnDistance))
    holder->setActive(false);
}

std::string SpawnNode::summary() const {
  return fmt::format("children={} distance={:.1f}", CurrentChildren, Distance);
}

// ---------------------------------------------------------------------------------------------
// Removal hook
// ---------------------------------------------------------------------------------------------
void RemoveSpawnedObject::RemoveObject() {
  // Stops at the first spawner that tracked this object; the object itself is not destroyed here.
  for (Vireon* v : engine::findAllOfType<Vireon>(true))
    if (v->Blank(object())) return;
}

const engine::OperationTable* RemoveSpawnedObject::operations() const {
  static const auto t = engine::OperationTable::of<RemoveSpawnedObject>(
      {{"RemoveObject", &RemoveSpawnedObject::RemoveObject}});
  return &t;
}
