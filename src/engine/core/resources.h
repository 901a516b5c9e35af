// Named resources and templates.
//
// A Template is an immutable recipe that builds a hierarchy with its behaviours and their
// editor values. Cloning one builds a fresh copy; every editor value is in place before the
// clone's first lifecycle call. Other assets (meshes, textures, clips) are registered by name
// with Resources and loaded by name; an unknown name gives nothing and a log line.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "engine/core/log.h"
#include "engine/core/math.h"

namespace engine {

class Object;
class Transform;

class Template {
 public:
  // `build` receives the clone's root (already named) and adds children, behaviours and values.
  using Builder = std::function<void(Object& root)>;
  Template(std::string name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}
  const std::string& name() const { return name_; }
  void build(Object& root) const { build_(root); }

 private:
  std::string name_;
  Builder build_;
};

// A template field of a behaviour ("template object" in the editor); empty means not set.
using TemplateRef = std::shared_ptr<const Template>;

class Resources {
 public:
  template <typename T>
  void add(std::string name, std::shared_ptr<const T> asset) {
    items_[{std::type_index(typeid(T)), std::move(name)}] = std::move(asset);
  }
  // The asset of type T named `name`, or nullptr with a log line.
  template <typename T>
  std::shared_ptr<const T> load(std::string_view name) const {
    auto it = items_.find(Key{std::type_index(typeid(T)), std::string(name)});
    if (it == items_.end()) {
      log::error("Resources: no {} named \"{}\"", kindName(typeid(T)), name);
      return nullptr;
    }
    return std::static_pointer_cast<const T>(it->second);
  }
  template <typename T>
  bool has(std::string_view name) const {
    return items_.count(Key{std::type_index(typeid(T)), std::string(name)}) != 0;
  }
  void clear() { items_.clear(); }

  // Registers a template under its name and returns it.
  TemplateRef addTemplate(std::string name, Template::Builder build);
  TemplateRef findTemplate(std::string_view name) const { return load<Template>(name); }

 private:
  static std::string kindName(const std::type_info& t);
  using Key = std::pair<std::type_index, std::string>;
  std::map<Key, std::shared_ptr<const void>> items_;
};

// Clones a template: the root is named "<template>(Clone)" unless `name` is given, placed at
// the world position and rotation, under `parent` when given. Returns nullptr (with a log line)
// for an empty template.
Object* instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation,
                    Transform* parent = nullptr, std::string name = {});
// Clones under `parent` keeping the template's local pose.
Object* instantiate(const TemplateRef& tmpl, Transform* parent = nullptr, std::string name = {});
// Clones a template registered by name; unknown names give nullptr and a log line.
Object* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                    Transform* parent = nullptr);

}  // namespace engine
