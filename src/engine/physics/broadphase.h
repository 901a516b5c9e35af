// The physics world's broadphase: Bullet's bounding-volume trees, one for each kind of proxy, so
// that kinds that never meet never look at each other. Not for use outside src/engine/physics
// (it includes Bullet).
//
// A proxy's kind is its broadphase group and mask, the layer of its collision object (user
// index 3, -1 for none) and whether the object is a trigger. A proxy that moves out of its tree
// volume looks for new pairs in the trees of the kinds it may meet: the groups must accept each
// other and the layer rule must let the layers collide. In a herd of creatures kept apart from
// each other, each creature's bounds are tested against the player and the trigger zones only,
// never against the hundreds of creatures around it. Pairs are still handed to the pair cache,
// whose filter callback has the last word: the trees only spare it the pairs it would turn away.
//
// Queries (rays, sweeps, box tests) look in every tree, or only in those of the layers and
// trigger kinds a QueryScope admits.
//
// Sections: LayeredBroadphase; QueryScope.
#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class LayeredBroadphase : public btBroadphaseInterface {
 public:
  LayeredBroadphase();
  ~LayeredBroadphase() override;
  LayeredBroadphase(const LayeredBroadphase&) = delete;
  LayeredBroadphase& operator=(const LayeredBroadphase&) = delete;

  // A moving proxy's tree volume reaches ahead along its motion by `prediction` times its half
  // size (as Bullet's own broadphase does), so small moves leave the trees alone.
  void setVelocityPrediction(btScalar prediction) { prediction_ = prediction; }

  // The layer or the trigger flag of the proxy's collision object changed: the proxy moves to
  // the tree of its new kind and looks for pairs there as if it had just been added.
  void refile(btBroadphaseProxy* proxy, btDispatcher* dispatcher);

  // What queries look at (see QueryScope): trees of these layers (kinds without a layer always),
  // and trigger kinds only when `triggers`.
  struct QueryFilter {
    uint32_t layers = ~0u;
    bool triggers = true;
  };
  QueryFilter queryFilter;

  // Trees (kinds seen so far) and the proxies in them; for tests and benchmarks.
  int treeCount() const { return int(sets_.size()); }
  int proxyCount() const;

  // --- btBroadphaseInterface ---
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin = btVector3(0, 0, 0),
               const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                btBroadphaseAabbCallback& callback) override;
  // Tidies the trees a little and drops the pairs whose tree volumes no longer overlap.
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  btOverlappingPairCache* getOverlappingPairCache() override { return pairs_.get(); }
  const btOverlappingPairCache* getOverlappingPairCache() const override { return pairs_.get(); }
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void resetPool(btDispatcher* dispatcher) override;
  void printStats() override {}

 private:
  struct Kind {
    int group = 0, mask = 0, layer = -1;
    bool trigger = false;
    bool operator==(const Kind&) const = default;
  };
  struct Set {
    Kind kind;
    btDbvt tree;
    bool changed = false;  // leaves moved, came or went since the last tidying
  };
  struct Proxy;
  struct PairFinder;

  static Kind kindOf(const void* userPtr, int group, int mask);
  static bool meet(const Kind& a, const Kind& b);
  bool queried(const Kind& k) const;
  int setOf(const Kind& k);
  // Looks for the pairs of `p` in the trees of the kinds it meets: its leaf against each tree
  // (moves), or its bounds (new proxies).
  void findPairs(Proxy& p);

  std::unique_ptr<btHashedOverlappingPairCache> pairs_;
  std::vector<std::unique_ptr<Set>> sets_;
  btNodeStack rayStack_, aabbStack_;  // kept between queries (a query inside one gets its own)
  bool rayBusy_ = false, aabbBusy_ = false;
  btScalar prediction_ = 0;
  int nextId_ = 0;
};

// Narrows what the queries in its lifetime look at (restores the filter before when it ends).
// The query's own per-object test still runs on everything found: a scope only spares it the
// trees it would turn away as a whole.
class QueryScope {
 public:
  QueryScope(LayeredBroadphase& b, LayeredBroadphase::QueryFilter f)
      : broadphase_(b), before_(b.queryFilter) {
    b.queryFilter = f;
  }
  ~QueryScope() { broadphase_.queryFilter = before_; }
  QueryScope(const QueryScope&) = delete;
  QueryScope& operator=(const QueryScope&) = delete;

 private:
  LayeredBroadphase& broadphase_;
  LayeredBroadphase::QueryFilter before_;
};

}  // namespace engine
