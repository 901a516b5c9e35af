/*
 * Keeps a tree of objects placed in space and lets callers reshape, switch, message and search it.
 * Transforms store local position, rotation and scale; world values are not cached but worked out
 * on demand by climbing the parent links, and world setters convert back to local through the
 * parent. Root objects have no parent link, so they sit in the engine's scene or kept root lists
 * instead, and reparenting must keep those lists and the child lists in step. Changes of effective
 * active state are reported to the current engine. Searches start from the engine's roots and go
 * down through children.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Transform
// ---------------------------------------------------------------------------------------------
void Transform::setLocalPosition(Vec3 p) {
  // The old value stays on refusal. World values are derived through parents, so one NaN stored
  // here would spread to all descendants.
  if (!p.isFinite()) {
    log::error("Transform of \"{}\": refused a non-finite position", object_->name());
    return;
  }
  localPosition_ = p;
}

void Transform::setLocalRotation(Quat q) {
  if (!q.isFinite()) {
    log::error("Transform of \"{}\": refused a non-finite rotation", object_->name());
    return;
  }
  // Stored rotations are kept at unit length because Quat::inverse() is just the conjugate, which
  // undoes a rotation only for unit quaternions.
  localRotation_ = q.normalized();
}

void Transform::setLocalScale(Vec3 s) {
  if (!s.isFinite()) {
    log::error("Transform of \"{}\": refused a non-finite scale", object_->name());
    return;
  }
  localScale_ = s;
}

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  return parent_->transformPoint(localPosition_);
}

Quat Transform::rotation() const {
  Quat q = localRotation_;
  // Parents multiply on the left: the local turn is applied first, then that of each ancestor up
  // to the root.
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

// Multiplies scales per axis and ignores rotations, so it is approximate when a rotated child sits
// under a non-uniformly scaled ancestor; localToWorldMatrix() keeps the resulting skew.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s = Vec3::scale(p->localScale_, s);
  return s;
}

// Gives the same results as position(), rotation() and lossyScale() with a single climb to the
// root instead of three.
void Transform::worldPose(Vec3& position, Quat& rotation, Vec3& lossyScale) const {
  Vec3 p = localPosition_, s = localScale_;
  Quat q = localRotation_;
  for (const Transform* a = parent_; a; a = a->parent_) {
    // Scale, then rotate, then offset, as in transformPoint(). With no rotation, a local x of 1
    // under a parent at x = 5 with scale 2 becomes 1 * 2 + 5 = 7.
    p = a->localRotation_ * Vec3::scale(a->localScale_, p) + a->localPosition_;
    q = a->localRotation_ * q;
    s = Vec3::scale(a->localScale_, s);
  }
  position = p;
  rotation = q;
  lossyScale = s;
}

void Transform::setPosition(Vec3 p) {
  if (!p.isFinite()) {
    log::error("Transform of \"{}\": refused a non-finite position", object_->name());
    return;
  }
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
}

void Transform::setRotation(Quat q) {
  if (!q.isFinite()) {
    log::error("Transform of \"{}\": refused a non-finite rotation", object_->name());
    return;
  }
  // World rotation is parent * local, so the local part is the parent's inverse times q, with the
  // inverse on the left.
  localRotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized();
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
  setPosition(p);
  setRotation(q);
}

void Transform::setForward(Vec3 dir) {
  // Directions shorter than 1e-6 have no usable heading, so the rotation is left alone. The finite
  // test is needed too, since a NaN length compares false against the limit.
  if (dir.sqrLength() < 1e-12f || !dir.isFinite()) return;
  setRotation(Quat::lookRotation(dir, Vec3::up()));
}

Mat4 Transform::localToWorldMatrix() const {
  Mat4 m = Mat4::trs(localPosition_, localRotation_, localScale_);
  for (const Transform* p = parent_; p; p = p->parent_)
    m = Mat4::trs(p->localPosition_, p->localRotation_, p->localScale_) * m;
  return m;
}

Vec3 Transform::transformPoint(Vec3 p) const {
  Vec3 r = localRotation_ * Vec3::scale(localScale_, p) + localPosition_;
  return parent_ ? parent_->transformPoint(r) : r;
}

// Undoes transformPoint() in reverse: ancestors first, then offset, rotation and scale. With no
// parent or rotation, position 10 and scale 2, world 14 gives (14 - 10) / 2 = 2.
Vec3 Transform::inverseTransformPoint(Vec3 p) const {
  Vec3 local = parent_ ? parent_->inverseTransformPoint(p) : p;
  Vec3 r = localRotation_.inverse() * (local - localPosition_);
  // An axis with zero scale has lost its coordinate, so it yields 0 rather than an infinity.
  auto inv = [](float s) { return s == 0.0f ? 0.0f : 1.0f / s; };
  return Vec3::scale(r, {inv(localScale_.x), inv(localScale_.y), inv(localScale_.z)});
}

// Like transformPoint() but without the offsets, so moving an object does not alter the result;
// scale still applies.
Vec3 Transform::transformVector(Vec3 v) const {
  Vec3 r = localRotation_ * Vec3::scale(localScale_, v);
  return parent_ ? parent_->transformVector(r) : r;
}

Vec3 Transform::inverseTransformVector(Vec3 v) const {
  Vec3 local = parent_ ? parent_->inverseTransformVector(v) : v;
  Vec3 r = localRotation_.inverse() * local;
  auto inv = [](float s) { return s == 0.0f ? 0.0f : 1.0f / s; };
  return Vec3::scale(r, {inv(localScale_.x), inv(localScale_.y), inv(localScale_.z)});
}

void Transform::translate(Vec3 delta, Space space) {
  if (space == Space::Self) delta = transformDirection(delta);
  setPosition(position() + delta);
}

void Transform::rotate(Vec3 eulerDeg, Space space) {
  Quat q = Quat::euler(eulerDeg);
  // Multiplying on the right turns about the object's own axes; on the left, about the world axes
  // through setRotation().
  if (space == Space::Self)
    setLocalRotation(localRotation_ * q);
  else
    setRotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float angleDeg, Space space) {
  Quat q = Quat::angleAxis(angleDeg, axis);
  if (space == Space::Self)
    setLocalRotation(localRotation_ * q);
  else
    setRotation(q * rotation());
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float angleDeg) {
  Quat q = Quat::angleAxis(angleDeg, axis);
  // The offset from the pivot is turned, then the orientation gets the same turn. With the pivot
  // at the origin, 90 degrees about +Y takes a position of (0, 0, 1) to (1, 0, 0).
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
  Vec3 d = target - position();
  if (d.sqrLength() < 1e-12f) return;
  setRotation(Quat::lookRotation(d, worldUp));
}

// Starts at this transform itself, so a transform counts as a child of itself; setParent() relies
// on that to refuse self-parenting.
bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == &other) return true;
  return false;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // A cycle here would make the climbs to the root endless.
  if (parent && parent->isChildOf(*this)) {
    log::error("Transform: cannot make \"{}\" a child of its own descendant \"{}\"",
               object_->name(), parent->object_->name());
    return;
  }
  // World pose and active state depend on the old ancestors, so they must be read before the links
  // change.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  bool wasActive = object_->activeInHierarchy();
  Engine* eng = Engine::current();
  // Unhook from the old parent or the root list.
  if (parent_) {
    std::erase(parent_->children_, this);
  } else if (eng) {
    std::erase(eng->sceneRoots_, object_);
    std::erase(eng->keptRoots_, object_);
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    // The keep flag belongs to roots. An object later detached again joins the scene roots and has
    // to be marked anew.
    object_->keepOnLoad_ = false;
  } else if (eng) {
    eng->sceneRoots_.push_back(object_);
  }
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::one();
    // World scale 6 under a parent of scale 2 becomes local 3. Where the parent's scale is 0, the
    // old world scale is stored as the local one.
    auto div = [](float a, float b) { return b == 0.0f ? a : a / b; };
    localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
  }
  // Moving an active object under an inactive parent switches it off without touching its own
  // flag, so the engine is told only if the effective state differs.
  bool nowActive = object_->activeInHierarchy();
  if (eng && wasActive != nowActive) eng->activationChanged(*object_, nowActive);
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform* Transform::child(int i) const {
  if (i < 0 || i >= int(children_.size())) {
    log::error("Transform of \"{}\": no child at index {}", object_->name(), i);
    return nullptr;
  }
  return children_[size_t(i)];
}

int Transform::siblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return int(it - parent_->children_.begin());
}

void Transform::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  std::erase(v, this);
  // The list no longer holds this transform, so its size is the last valid slot. Moving A in [A,
  // B, C] to index 2 leaves [B, C] and inserts at the end; setAsLastSibling() passes 3, which
  // clamps to 2.
  index = std::clamp(index, 0, int(v.size()));
  v.insert(v.begin() + index, this);
}

void Transform::setAsLastSibling() {
  if (parent_) setSiblingIndex(int(parent_->children_.size()));
}

// Walks one name per level, inactive objects included; an empty path returns this transform. The
// first child matching a part is final: if two children are named "arm" and only the second has
// "hand", "arm/hand" returns null.
Transform* Transform::find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->object_->name() == part && !c->object_->destroyPending()) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

// ---------------------------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------------------------
Object::Object(std::string name) : name_(std::move(name)), transform_(*this) {}

Object::~Object() = default;

void Object::setLayer(int layer) {
  if (layer < 0 || layer > 31) {
    log::error("Object \"{}\": layer {} is outside 0..31", name_, layer);
    return;
  }
  // Setting the current layer again does not count as a change.
  if (layer != layer_) ++layerChanges_;
  layer_ = layer;
}

bool Object::activeInHierarchy() const {
  for (const Object* o = this; o; o = o->parent())
    if (!o->activeSelf_) return false;
  return true;
}

void Object::setActive(bool active) {
  if (active == activeSelf_) return;
  // Under an inactive ancestor the flag is stored but the effective state stays off, so no notice
  // is sent.
  bool parentActive = !parent() || parent()->activeInHierarchy();
  activeSelf_ = active;
  if (parentActive && Engine::current()) Engine::current()->activationChanged(*this, active);
}

void Object::attach(std::unique_ptr<Behaviour> b) {
  Engine* eng = Engine::current();
  if (!eng) {
    log::error("Object \"{}\": no engine to attach a behaviour to", name_);
    return;
  }
  eng->attachBehaviour(*this, std::move(b));
}

int Object::sendMessage(std::string_view name, const Value& arg) {
  int ran = 0;
  Ref<Object> self(this);
  // Receivers may add or destroy behaviours: walk over handles taken first.
  std::vector<Ref<Behaviour>> receivers;
  for (const auto& c : components_) receivers.emplace_back(c.get());
  for (auto& r : receivers) {
    Behaviour* b = r.get();
    if (!b) continue;
    const OperationTable* ops = b->operations();
    // Behaviours without an operation of this name are passed over silently; only a call that
    // fails is logged. The result counts successful calls.
    if (!ops || !ops->find(name)) continue;
    std::string error;
    if (b->call(name, arg, error))
      ++ran;
    else
      log::error("Message \"{}\" to {} on \"{}\": {}", name, b->typeName(), name_, error);
    if (!self) break;
  }
  return ran;
}

int Object::broadcastMessage(std::string_view name, const Value& arg) {
  // Tested again at each level of the recursion, so inactive branches are skipped whole.
  // sendMessage() makes no such test.
  if (!activeInHierarchy()) return 0;
  int ran = sendMessage(name, arg);
  // Receivers may reparent or destroy children, which would upset a walk over the live list.
  std::vector<Ref<Object>> kids;
  for (Transform* c : transform_.children_) kids.emplace_back(&c->object());
  for (auto& k : kids)
    if (Object* o = k.get()) ran += o->broadcastMessage(name, arg);
  return ran;
}

std::string Object::path() const {
  std::string p = name_;
  for (const Object* o = parent(); o; o = o->parent()) p = o->name_ + "/" + p;
  return p;
}

// ---------------------------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------------------------
Object* createObject(std::string name, Object* parent) {
  Engine* eng = Engine::current();
  if (!eng) {
    log::error("createObject(\"{}\"): no engine", name);
    return nullptr;
  }
  auto* o = new Object(std::move(name));
  eng->registerObject(o);
  // Passing false keeps the new object's local values, so it is placed relative to the parent.
  if (parent) o->transform().setParent(&parent->transform(), false);
  return o;
}

void destroy(Object* object, float delay) {
  if (!object || !Engine::current()) return;
  Engine::current()->markDestroy(*object, delay);
}

void destroy(Behaviour* behaviour, float delay) {
  if (!behaviour || !Engine::current()) return;
  Engine::current()->markDestroy(*behaviour, delay);
}

void dontDestroyOnLoad(Object* object) {
  Engine* eng = Engine::current();
  if (!object || !eng) return;
  if (object->parent()) {
    log::warn("dontDestroyOnLoad: \"{}\" is not a root object; only roots survive loads",
              object->name());
    return;
  }
  // A repeated call must not add the object to keptRoots_ twice.
  if (object->keepOnLoad_) return;
  object->keepOnLoad_ = true;
  std::erase(eng->sceneRoots_, object);
  eng->keptRoots_.push_back(object);
}

namespace {
// Depth first, parent before children. An inactive or dying object hides its whole subtree.
Object* findIn(Object& o, std::string_view name) {
  if (!o.activeInHierarchy() || o.destroyPending()) return nullptr;
  if (o.name() == name) return &o;
  for (Transform* c : o.transform().children())
    if (Object* r = findIn(c->object(), name)) return r;
  return nullptr;
}
void collectTag(Object& o, std::string_view tag, std::vector<Object*>& out, bool firstOnly) {
  if (!o.activeInHierarchy() || o.destroyPending()) return;
  if (o.tag() == tag) {
    out.push_back(&o);
    if (firstOnly) return;
  }
  for (Transform* c : o.transform().children()) {
    // An earlier sibling's subtree may already have supplied the one result wanted.
    if (firstOnly && !out.empty()) return;
    collectTag(c->object(), tag, out, firstOnly);
  }
}
}  // namespace

Object* findObject(std::string_view name) {
  if (!Engine::current()) return nullptr;
  for (Object* r : Engine::current()->roots())
    if (Object* o = findIn(*r, name)) return o;
  return nullptr;
}

Object* findByPath(std::string_view path) {
  if (!Engine::current() || path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  for (Object* r : Engine::current()->roots()) {
    if (r->name() != rootName || r->destroyPending()) continue;
    if (slash == std::string_view::npos) return r;
    // Root names may repeat, so a root that lacks the rest of the path does not end the search.
    // Unlike findObject(), this also reaches inactive objects.
    if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->object();
  }
  return nullptr;
}

Object* findWithTag(std::string_view tag) {
  if (!Engine::current()) return nullptr;
  std::vector<Object*> out;
  for (Object* r : Engine::current()->roots()) {
    collectTag(*r, tag, out, true);
    if (!out.empty()) return out.front();
  }
  return nullptr;
}

std::vector<Object*> findAllWithTag(std::string_view tag) {
  std::vector<Object*> out;
  if (!Engine::current()) return out;
  for (Object* r : Engine::current()->roots()) collectTag(*r, tag, out, false);
  return out;
}

}  // namespace engine
