// The broadphase's trees by kind of proxy: pairs of moving proxies, queries, tidying.
//
// Sections: kinds and trees; proxies; pairs; queries.
#include "engine/physics/broadphase.h"

#include "engine/physics/layers.h"

namespace engine {

// Keeps one bounding-volume tree for each kind of proxy, so that pair searches and queries can
// pass over whole trees by comparing kinds. createProxy(), setAabb() and refile() put a leaf in
// place and then call findPairs(), which only adds pairs; calculateOverlappingPairs() later drops
// those whose tree volumes have parted. Proxies name their tree by its index in sets_, which holds
// because sets are only appended until resetPool() clears the list, and that happens only with no
// proxies left. Ray and box queries each reuse a stored node stack, guarded by a busy flag.
struct LayeredBroadphase::Proxy : btBroadphaseProxy {
  using btBroadphaseProxy::btBroadphaseProxy;
  // Belongs to the tree of sets_[set], so leaf and set have to change together: removing a leaf
  // through another set's tree would corrupt both trees.
  btDbvtNode* leaf = nullptr;
  int set = 0;
};

// Hands each leaf met to the pair cache (whose filter decides), never a leaf with itself.
struct LayeredBroadphase::PairFinder : btDbvt::ICollide {
  btHashedOverlappingPairCache* cache = nullptr;
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    // A proxy is also searched for in the tree of its own kind when that kind meets itself, and
    // there it finds its own leaf.
    if (a == b) return;
    auto* pa = static_cast<btBroadphaseProxy*>(a->data);
    auto* pb = static_cast<btBroadphaseProxy*>(b->data);
    // A pair the cache holds stays as it is (adding it again would ask the filter first, then
    // find it): only new pairs go to the filter.
    if (!cache->findPair(pa, pb)) cache->addOverlappingPair(pa, pb);
  }
};

namespace {
struct LeafVisitor : btDbvt::ICollide {
  btBroadphaseAabbCallback* aabb = nullptr;
  btBroadphaseRayCallback* ray = nullptr;
  void Process(const btDbvtNode* leaf) override {
    auto* p = static_cast<btBroadphaseProxy*>(leaf->data);
    // rayTest() and aabbTest() each set just one of the two pointers. The callback's result is not
    // used, so returning false does not end the walk.
    if (ray)
      ray->process(p);
    else
      aabb->process(p);
  }
};
}  // namespace

LayeredBroadphase::LayeredBroadphase() : pairs_(std::make_unique<btHashedOverlappingPairCache>()) {}

LayeredBroadphase::~LayeredBroadphase() = default;

// ---------------------------------------------------------------------------------------------
// Kinds and trees
// ---------------------------------------------------------------------------------------------
LayeredBroadphase::Kind LayeredBroadphase::kindOf(const void* userPtr, int group, int mask) {
  Kind k;
  k.group = group;
  k.mask = mask;
  // Without a collision object the defaults stand: no layer, not a trigger.
  if (const auto* o = static_cast<const btCollisionObject*>(userPtr)) {
    const int layer = o->getUserIndex3();
    // Anything outside 0..kLayerCount-1 becomes -1, which meet() and queried() test before they
    // shift by the layer.
    k.layer = layer >= 0 && layer < physics::kLayerCount ? layer : -1;
    k.trigger = (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
  }
  return k;
}

bool LayeredBroadphase::meet(const Kind& a, const Kind& b) {
  // Both sides must accept. Group 1 mask 2 against group 2 mask 1 passes (1 & 1 and 2 & 2); were
  // the second mask 4, 1 & 4 is 0 and the kinds never meet.
  if (!(a.group & b.mask) || !(b.group & a.mask)) return false;
  // Only a's row of the layer table is read, so the table has to be symmetric for the answer not
  // to depend on which proxy moved.
  return a.layer < 0 || b.layer < 0 || ((physics::collisionMaskOf(a.layer) >> b.layer) & 1u);
}

bool LayeredBroadphase::queried(const Kind& k) const {
  if (k.trigger && !queryFilter.triggers) return false;
  // With layers = 0b101, layer 2 is looked at (0b101 >> 2 is 1) and layer 1 is not (0b10 has bit 0
  // clear). A kind without a layer passes here, but its trigger flag was still tested above.
  return k.layer < 0 || ((queryFilter.layers >> k.layer) & 1u);
}

int LayeredBroadphase::setOf(const Kind& k) {
  for (size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i]->kind == k) return int(i);
  // Each Set is allocated on its own, so references to one survive the growth of the vector.
  sets_.push_back(std::make_unique<Set>());
  sets_.back()->kind = k;
  return int(sets_.size() - 1);
}

int LayeredBroadphase::proxyCount() const {
  int n = 0;
  for (const auto& s : sets_) n += s->tree.m_leaves;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Proxies
// ---------------------------------------------------------------------------------------------
btBroadphaseProxy* LayeredBroadphase::createProxy(const btVector3& aabbMin,
                                                  const btVector3& aabbMax, int /*shapeType*/,
                                                  void* userPtr, int collisionFilterGroup,
                                                  int collisionFilterMask,
                                                  btDispatcher* /*dispatcher*/) {
  auto* p = new Proxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  // The pair cache hashes and orders pairs by these ids, so no two live proxies may share one.
  p->m_uniqueId = ++nextId_;
  p->set = setOf(kindOf(userPtr, collisionFilterGroup, collisionFilterMask));
  Set& s = *sets_[size_t(p->set)];
  // The leaf starts with the exact bounds, and must exist before findPairs(), which searches with
  // it.
  p->leaf = s.tree.insert(btDbvtVolume::FromMM(aabbMin, aabbMax), p);
  s.changed = true;
  findPairs(*p);
  return p;
}

void LayeredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  auto* p = static_cast<Proxy*>(proxy);
  Set& s = *sets_[size_t(p->set)];
  s.tree.remove(p->leaf);
  s.changed = true;
  // Has to come before the delete: cached pairs point at the proxy, and
  // calculateOverlappingPairs() reads its leaf through them.
  pairs_->removeOverlappingPairsContainingProxy(p, dispatcher);
  delete p;
}

void LayeredBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin,
                                const btVector3& aabbMax, btDispatcher* /*dispatcher*/) {
  auto* p = static_cast<Proxy*>(proxy);
  Set& s = *sets_[size_t(p->set)];
  btDbvtVolume volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool moved = true;
  if (Intersect(p->leaf->volume, volume)) {
    // Moving: the tree volume reaches ahead the way the bounds went.
    const btVector3 delta = aabbMin - p->m_aabbMin;
    // Half the size times the prediction, signed per axis by the motion. A box 4 wide with
    // prediction 0.5 reaches 1 ahead; an axis that did not move counts as positive.
    btVector3 velocity = (p->m_aabbMax - p->m_aabbMin) / 2 * prediction_;
    for (int i = 0; i < 3; ++i)
      if (delta[i] < 0) velocity[i] = -velocity[i];
    // False when the leaf's enlarged volume still contains the new bounds; the tree is then left
    // as it was.
    moved = s.tree.update(p->leaf, volume, velocity, gDbvtMargin);
  } else {
    // No margin and no reach ahead here: a jump says nothing about where the proxy goes next.
    s.tree.update(p->leaf, volume);  // teleported
  }
  // The true bounds are stored even when the tree did not change, since the next delta, getAabb()
  // and refile() work from them.
  p->m_aabbMin = aabbMin;
  p->m_aabbMax = aabbMax;
  if (!moved) return;
  s.changed = true;
  findPairs(*p);
}

void LayeredBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin,
                                btVector3& aabbMax) const {
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

void LayeredBroadphase::refile(btBroadphaseProxy* proxy, btDispatcher* /*dispatcher*/) {
  auto* p = static_cast<Proxy*>(proxy);
  const int to =
      setOf(kindOf(p->m_clientObject, p->m_collisionFilterGroup, p->m_collisionFilterMask));
  if (to == p->set) return;
  Set& from = *sets_[size_t(p->set)];
  // Taken out while p->set still names the old tree.
  from.tree.remove(p->leaf);
  from.changed = true;
  p->set = to;
  Set& s = *sets_[size_t(to)];
  p->leaf = s.tree.insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
  s.changed = true;
  findPairs(*p);
}

void LayeredBroadphase::resetPool(btDispatcher* /*dispatcher*/) {
  // Live proxies hold indices into sets_ and ids already given out, so neither may restart while
  // one remains.
  if (proxyCount() != 0) return;
  sets_.clear();
  nextId_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Pairs
// ---------------------------------------------------------------------------------------------
void LayeredBroadphase::findPairs(Proxy& p) {
  PairFinder finder;
  finder.cache = pairs_.get();
  // New and moved proxies alike are searched for by their leaf volume, the same volume
  // calculateOverlappingPairs() compares. A pair can therefore exist while the true bounds are
  // still apart.
  const Kind& k = sets_[size_t(p.set)]->kind;
  for (auto& s : sets_)
    if (s->tree.m_root && meet(k, s->kind))
      s->tree.collideTTpersistentStack(s->tree.m_root, p.leaf, finder);
}

void LayeredBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  for (auto& s : sets_)
    if (s->changed) {
      // One pass re-inserts a single leaf, which spreads the rebalancing over many calls; trees
      // nothing touched are skipped.
      s->tree.optimizeIncremental(1);
      s->changed = false;
    }
  // From the end: a removal moves the last pair into the place of the one removed.
  btBroadphasePairArray& all = pairs_->getOverlappingPairArray();
  for (int i = all.size() - 1; i >= 0; --i) {
    btBroadphasePair& pair = all[i];
    auto* a = static_cast<Proxy*>(pair.m_pProxy0);
    auto* b = static_cast<Proxy*>(pair.m_pProxy1);
    if (!Intersect(a->leaf->volume, b->leaf->volume))
      pairs_->removeOverlappingPair(a, b, dispatcher);
  }
}

// ---------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------
void LayeredBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                                const btVector3& aabbMax) {
  LeafVisitor visit;
  visit.ray = &callback;
  // A callback may cast rays of its own: those get a stack of their own.
  btNodeStack nested;
  // The stored stack saves an allocation per query, but a query made from inside a callback would
  // overwrite the nodes the outer walk has yet to visit.
  btNodeStack& stack = rayBusy_ ? nested : rayStack_;
  const bool outer = !rayBusy_;
  rayBusy_ = true;
  // The callback's m_lambda_max is read afresh for each tree, so a hit that shortened the ray in
  // one tree also trims the search of the next.
  for (auto& s : sets_)
    if (s->tree.m_root && queried(s->kind))
      s->tree.rayTestInternal(s->tree.m_root, rayFrom, rayTo, callback.m_rayDirectionInverse,
                              callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax, stack,
                              visit);
  // Only the query that took the stored stack gives it back. If a nested one cleared the flag, the
  // next nested query would take the stack still in use.
  if (outer) rayBusy_ = false;
}

void LayeredBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                 btBroadphaseAabbCallback& callback) {
  LeafVisitor visit;
  visit.aabb = &callback;
  const btDbvtVolume bounds = btDbvtVolume::FromMM(aabbMin, aabbMax);
  btNodeStack nested;
  // Box tests have their own stack and flag, so one made inside a ray callback can still use the
  // stored stack.
  btNodeStack& stack = aabbBusy_ ? nested : aabbStack_;
  const bool outer = !aabbBusy_;
  aabbBusy_ = true;
  for (auto& s : sets_)
    if (s->tree.m_root && queried(s->kind))
      s->tree.collideTVNoStackAlloc(s->tree.m_root, bounds, stack, visit);
  if (outer) aabbBusy_ = false;
}

void LayeredBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  bool any = false;
  btDbvtVolume all;
  for (const auto& s : sets_) {
    if (!s->tree.m_root) continue;
    if (any) {
      const btDbvtVolume before = all;
      // Root volumes include margins and reach, so the result may be larger than the union of the
      // true bounds.
      Merge(before, s->tree.m_root->volume, all);
    } else {
      all = s->tree.m_root->volume;
      any = true;
    }
  }
  // With no proxies the answer is an empty box at the origin, not uninitialized values.
  if (!any) all = btDbvtVolume::FromCR(btVector3(0, 0, 0), 0);
  aabbMin = all.Mins();
  aabbMax = all.Maxs();
}

}  // namespace engine
