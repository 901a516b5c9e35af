// Scene objects and their transforms.
//
// An Object has a name, a tag, a layer (0-31), an active-self flag, one Transform and an ordered
// list of behaviours. Objects are created with engine::createObject or by cloning a template and
// are owned by the engine; keep a Ref<Object> across frames, never a raw pointer.
//
// Sections: Transform; Object; free functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/value.h"

namespace engine {

class Object;
class Behaviour;

enum class Space { Self, World };

// ---------------------------------------------------------------------------------------------
// Transform: local pose relative to the parent; world pose derived on request.
// ---------------------------------------------------------------------------------------------
class Transform {
 public:
  explicit Transform(Object& owner) : object_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object& object() const { return *object_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  // Refuses non-finite values with a log line.
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vec3 deg) { setLocalRotation(Quat::euler(deg)); }

  Vec3 position() const;
  Quat rotation() const;
  // Product of the scales up the chain (exact without rotated non-uniform scales).
  Vec3 lossyScale() const;
  // The three above in one walk up the chain, with the same values.
  void worldPose(Vec3& position, Quat& rotation, Vec3& lossyScale) const;
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }
  void setPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  // Turns so that forward points along `dir` (ignored when zero).
  void setForward(Vec3 dir);

  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vec3 transformPoint(Vec3 p) const;
  Vec3 inverseTransformPoint(Vec3 p) const;
  // Rotation only.
  Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }
  // Rotation and scale.
  Vec3 transformVector(Vec3 v) const;
  Vec3 inverseTransformVector(Vec3 v) const;

  // Moves by `delta`, read in this transform's axes (Self) or the world's.
  void translate(Vec3 delta, Space space = Space::Self);
  // Turns by Euler angles [degrees] about local (Self) or world axes.
  void rotate(Vec3 eulerDeg, Space space = Space::Self);
  void rotate(Vec3 axis, float angleDeg, Space space = Space::Self);
  void rotateAround(Vec3 point, Vec3 axis, float angleDeg);
  void lookAt(Vec3 target, Vec3 worldUp = Vec3::up());

  Transform* parent() const { return parent_; }
  // Re-parents; keeps the world pose when worldPositionStays, else the local pose.
  // Refuses to make an object its own ancestor.
  void setParent(Transform* parent, bool worldPositionStays = true);
  Transform& root();
  int childCount() const { return int(children_.size()); }
  Transform* child(int i) const;
  const std::vector<Transform*>& children() const { return children_; }
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling();
  // Child by path of names separated by "/" (inactive children included), or nullptr.
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& other) const;

 private:
  friend class Object;
  friend class Engine;
  Object* object_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
};

// ---------------------------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------------------------
class Object final : public Tracked {
 public:
  ~Object() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  // [Limit: 0..31]; other values are refused with a log line.
  void setLayer(int layer);
  // How many times any object's layer has changed (a setLayer to the same layer does not
  // count): systems that keep layers beside their objects look again only when it moved on.
  static uint64_t layerChanges() { return layerChanges_; }

  bool activeSelf() const { return activeSelf_; }
  // Active itself and every ancestor active.
  bool activeInHierarchy() const;
  // Runs the enable/disable calls of every behaviour whose state changes.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Object* parent() const { return transform_.parent_ ? &transform_.parent_->object() : nullptr; }

  // Adds a behaviour; its creation call runs before this returns when the object is active in
  // the hierarchy (and no scene or template is being built), else on first activation.
  template <typename T, typename... Args>
  T* addComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    attach(std::move(owned));
    return raw;
  }

  // First behaviour of type T on this object (enabled or not), or nullptr.
  template <typename T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <typename T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (Transform* c : transform_.children_)
      if (auto* t = c->object().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  // This object first, then its ancestors.
  template <typename T>
  T* getComponentInParent() const {
    for (const Object* o = this; o; o = o->parent())
      if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
  }

  const std::vector<std::unique_ptr<Behaviour>>& components() const { return components_; }

  // Runs operation `name` on every behaviour of this object that offers it; returns how many
  // ran. Nothing happens (and nothing is logged) when none offers it.
  int sendMessage(std::string_view name, const Value& arg = {});
  // As sendMessage, on this object and every active descendant.
  int broadcastMessage(std::string_view name, const Value& arg = {});

  // Whether a destruction of this object is pending.
  bool destroyPending() const { return destroyPending_; }
  bool dontDestroyOnLoad() const { return keepOnLoad_; }

  // Path of names from the scene root, joined by "/".
  std::string path() const;

 private:
  friend class Engine;
  friend class Transform;
  friend Object* createObject(std::string name, Object* parent);
  friend void dontDestroyOnLoad(Object* object);
  explicit Object(std::string name);
  void attach(std::unique_ptr<Behaviour> b);
  template <typename T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (Transform* c : transform_.children_)
      c->object().collectInChildren<T>(out, includeInactive);
  }

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  static inline uint64_t layerChanges_ = 0;
  bool activeSelf_ = true;
  bool destroyPending_ = false;
  bool keepOnLoad_ = false;
  double destroyAt_ = 0;
  Transform transform_;
  std::vector<std::unique_ptr<Behaviour>> components_;
};

// ---------------------------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------------------------

// A new empty object, active, at the parent's origin (or the world origin).
Object* createObject(std::string name = "New Object", Object* parent = nullptr);

// Destroys an object (with its children) or a behaviour at the end of the frame, or after
// `delay` scaled seconds. Null is ignored.
void destroy(Object* object, float delay = 0.0f);
void destroy(Behaviour* behaviour, float delay = 0.0f);

// Keeps a root object (and its children) when scenes are loaded. A child is refused with a log
// line: only roots can survive.
void dontDestroyOnLoad(Object* object);

// First active object with this name (any depth), or nullptr.
Object* findObject(std::string_view name);
// Object by path from a root ("Canvas/Menu/Play"); inactive objects included.
Object* findByPath(std::string_view path);
// First active object with this tag, and all of them.
Object* findWithTag(std::string_view tag);
std::vector<Object*> findAllWithTag(std::string_view tag);

}  // namespace engine
