// Results (bounds, hits, collisions) and the colliders: the base, then one section a shape.
//
// Sections: results; Collider; BoxCollider; SphereCollider; CapsuleCollider; MeshCollider;
// TerrainCollider.
#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------
bool Bounds::contains(Vec3 p) const {
  const Vec3 lo = min(), hi = max();
  // The faces count as inside: with centre 0 and extents 1, x = 1 is in and x = 1.01 is out. A NaN
  // coordinate fails the comparisons, so it is never inside.
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Object* RaycastHit::object() const {
  // May be null, and then object(), transform() and rigidbody() all return null; callers have to
  // check.
  Collider* c = collider.get();
  return c ? &c->object() : nullptr;
}
Transform* RaycastHit::transform() const {
  Object* o = object();
  return o ? &o->transform() : nullptr;
}
Rigidbody* RaycastHit::rigidbody() const {
  Collider* c = collider.get();
  // Looked up at the time of the call, not of the hit: a body enabled or disabled since then
  // changes the answer.
  return c ? c->attachedRigidbody() : nullptr;
}
Object* Collision::object() const {
  Collider* c = collider.get();
  return c ? &c->object() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Collider
// ---------------------------------------------------------------------------------------------
Collider::~Collider() {
  // Slot 0 means no record holds this collider, so there is nothing to take out.
  if (slot_ == 0) return;
  if (PhysicsWorld::Impl* w = existingImpl()) w->colliderLeft(*this);
}

void Collider::changed() {
  // On a disabled collider the new value is just stored; onEnable() marks the object when it
  // matters.
  if (!isActiveAndEnabled()) return;
  physics::world();
  // Marks the whole object, not this one shape. The rebuild comes later, and bounds() forces it so
  // that it sees the new values.
  if (PhysicsWorld::Impl* w = existingImpl()) w->markDirty(object());
}

void Collider::setIsTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  changed();
}

void Collider::setCenter(Vec3 c) {
  if (!c.isFinite()) {
    log::error("Collider on \"{}\": refused a non-finite centre", object().name());
    return;
  }
  center_ = c;
  changed();
}

Rigidbody* Collider::attachedRigidbody() const {
  if (bodyEpoch_ == gBodyEpoch) {
    Rigidbody* rb = body_.get();
    // A null body has two meanings. If the stored id is the empty one, the last search found none
    // and the answer holds; otherwise the body is gone and the search runs again. A disabled body
    // also fails the test.
    if (rb ? rb->isActiveAndEnabled() : body_.id() == HandleId{}) return rb;
  }
  // Cleared first, so that a search without a result leaves the empty id which the test above
  // recognizes.
  body_ = nullptr;
  for (const auto& c : object().components())
    if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) {
      // The first enabled body in component order wins.
      body_ = rb;
      break;
    }
  // Stamped after a miss as well, so objects without a body do not search their components on
  // every call.
  bodyEpoch_ = gBodyEpoch;
  return body_.get();
}

Bounds Collider::bounds() const {
  // The fallback answer: a box of zero size at the object's position, without the centre offset.
  Bounds b{transform().position(), {}};
  PhysicsWorld::Impl* w = existingImpl();
  if (!w) return b;
  // Must precede the record lookup, since pending changes are not yet in the shapes.
  w->rebuildDirty();
  Record* r = w->record(slot_, generation_);
  if (!r || size_t(child_) >= r->shapes.size()) return b;
  btTransform t = r->obj->getWorldTransform();
  // In a Body record the object's transform is the body's, so each shape's own placement is
  // applied on top; other kinds use the object's transform as it is.
  if (r->kind == RecordKind::Body) t = t * r->childLocal[size_t(child_)];
  btVector3 mn, mx;
  r->shapes[size_t(child_)]->getAabb(t, mn, mx);
  // From corners to centre and half size: a span from 1 to 5 gives centre 3 and extents 2.
  return {toVec((mn + mx) * 0.5f), toVec((mx - mn) * 0.5f)};
}

void Collider::onEnable() {
  PhysicsAccess::impl(physics::world())->markDirty(object());
}

void Collider::onDisable() {
  if (PhysicsWorld::Impl* w = existingImpl()) w->colliderLeft(*this);
}

void Collider::onDestroy() {
  PhysicsWorld::Impl* w = existingImpl();
  // Ignored pairs are dropped here and not in onDisable(), so they outlast a collider being
  // switched off and on.
  if (!w || w->ignored.empty()) return;
  const uint64_t id = packId(handleId());
  // The collider can be on either side of a pair, so both ids are compared.
  std::erase_if(w->ignored, [id](const auto& k) { return k.first == id || k.second == id; });
}

// ---------------------------------------------------------------------------------------------
// BoxCollider
// ---------------------------------------------------------------------------------------------
void BoxCollider::setSize(Vec3 s) {
  // The finite test is needed besides the sign tests, because NaN < 0 is false. Zero is accepted
  // and gives a flat box.
  if (!s.isFinite() || s.x < 0 || s.y < 0 || s.z < 0) {
    log::error("BoxCollider on \"{}\": refused size ({}, {}, {})", object().name(), s.x, s.y, s.z);
    return;
  }
  size_ = s;
  changed();
}
std::string BoxCollider::summary() const {
  return fmt::format("size=({}, {}, {}) trigger={}", size_.x, size_.y, size_.z, int(isTrigger()));
}

// ---------------------------------------------------------------------------------------------
// SphereCollider
// ---------------------------------------------------------------------------------------------
void SphereCollider::setRadius(float r) {
  // Zero is allowed; NaN is caught by isfinite, not by the comparison.
  if (!std::isfinite(r) || r < 0) {
    log::error("SphereCollider on \"{}\": refused radius {}", object().name(), r);
    return;
  }
  radius_ = r;
  changed();
}
std::string SphereCollider::summary() const {
  return fmt::format("radius={} trigger={}", radius_, int(isTrigger()));
}

// ---------------------------------------------------------------------------------------------
// CapsuleCollider
// ---------------------------------------------------------------------------------------------
void CapsuleCollider::setRadius(float r) {
  if (!std::isfinite(r) || r < 0) {
    log::error("CapsuleCollider on \"{}\": refused radius {}", object().name(), r);
    return;
  }
  radius_ = r;
  changed();
}
void CapsuleCollider::setHeight(float h) {
  // Not checked against the radius, so the two can be set in either order without one being
  // refused for a passing mismatch.
  if (!std::isfinite(h) || h < 0) {
    log::error("CapsuleCollider on \"{}\": refused height {}", object().name(), h);
    return;
  }
  height_ = h;
  changed();
}
void CapsuleCollider::setDirection(int axis) {
  if (axis < 0 || axis > 2) {
    log::error("CapsuleCollider on \"{}\": refused direction {} (0, 1 or 2)", object().name(),
               axis);
    return;
  }
  direction_ = axis;
  changed();
}
std::string CapsuleCollider::summary() const {
  return fmt::format("radius={} height={} trigger={}", radius_, height_, int(isTrigger()));
}

// ---------------------------------------------------------------------------------------------
// MeshCollider
// ---------------------------------------------------------------------------------------------
void MeshCollider::setMesh(std::shared_ptr<const CollisionMesh> mesh) {
  // Null skips the checks and clears the mesh. Every check runs before mesh_ is assigned, so a
  // refused mesh leaves the old one in place.
  if (mesh) {
    // Three indices make a triangle: 7 indices leave 1 over and are refused, while an empty list
    // passes.
    if (mesh->indices.size() % 3 != 0) {
      log::error("MeshCollider on \"{}\": refused a mesh of {} indices (not whole triangles)",
                 object().name(), mesh->indices.size());
      return;
    }
    // With 4 vertices the highest valid index is 3; an index of 4 would read past the array once
    // triangles are built from it.
    for (uint32_t i : mesh->indices)
      if (i >= mesh->vertices.size()) {
        log::error("MeshCollider on \"{}\": refused a mesh with index {} past its {} vertices",
                   object().name(), i, mesh->vertices.size());
        return;
      }
    for (Vec3 v : mesh->vertices)
      if (!v.isFinite()) {
        log::error("MeshCollider on \"{}\": refused a mesh with a non-finite vertex",
                   object().name());
        return;
      }
  }
  // Shared, not copied: the checks hold only as long as no other owner alters the mesh afterwards.
  mesh_ = std::move(mesh);
  changed();
}
void MeshCollider::setConvex(bool c) {
  if (c == convex_) return;
  convex_ = c;
  changed();
}

// ---------------------------------------------------------------------------------------------
// TerrainCollider
// ---------------------------------------------------------------------------------------------
std::shared_ptr<TerrainData> TerrainCollider::terrainData() const {
  // Data set on the collider itself takes precedence; otherwise the Terrain on the same object is
  // asked on each call, so a replaced terrainData is picked up here.
  if (data_) return data_;
  if (auto* t = getComponent<Terrain>()) return t->terrainData;
  return nullptr;
}
void TerrainCollider::setTerrainData(std::shared_ptr<TerrainData> data) {
  // Passing null goes back to the data of the object's Terrain, if it has one.
  data_ = std::move(data);
  changed();
}

}  // namespace engine
