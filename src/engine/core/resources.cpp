/*
 * Registers templates and clones them into live objects. Every instantiate overload goes through
 * build, which opens an engine batch and runs the template's builder on a new root; the caller
 * then sets parent and pose and closes the batch. Creation calls are held back until then, so
 * behaviours start with their final values and placement.
 */
#include "engine/core/resources.h"

#include "engine/core/engine.h"

namespace engine {

std::string Resources::kindName(const std::type_info& t) {
  if (t == typeid(Template)) return "template";
  return "resource";
}

TemplateRef Resources::addTemplate(std::string name, Template::Builder build) {
  // The name is copied here because the next line still needs it as the registry key.
  auto t = std::make_shared<const Template>(name, std::move(build));
  add<Template>(std::move(name), t);
  return t;
}

namespace {
Object* build(const TemplateRef& tmpl, std::string name) {
  Engine* eng = Engine::current();
  if (!tmpl) {
    log::error("instantiate: the template is not set");
    return nullptr;
  }
  if (!eng) return nullptr;
  // Left open on return: each caller that gets a root must call endBatch once.
  eng->beginBatch();
  Object* root = createObject(name.empty() ? tmpl->name() + "(Clone)" : std::move(name));
  log::guarded([&] { tmpl->build(*root); },
               [&] { return fmt::format("Building template \"{}\" failed", tmpl->name()); });
  return root;
}
}  // namespace

Object* instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation, Transform* parent,
                    std::string name) {
  Object* root = build(tmpl, std::move(name));
  // Both null returns in build come before beginBatch, so there is no batch to close here.
  if (!root) return nullptr;
  // The parent comes first because the position and rotation set next are world values, which must
  // be converted to local ones under that parent.
  if (parent) root->transform().setParent(parent, false);
  root->transform().setPosition(position);
  root->transform().setRotation(rotation);
  Engine::current()->endBatch();
  return root;
}

Object* instantiate(const TemplateRef& tmpl, Transform* parent, std::string name) {
  Object* root = build(tmpl, std::move(name));
  if (!root) return nullptr;
  if (parent) root->transform().setParent(parent, false);
  Engine::current()->endBatch();
  return root;
}

Object* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                    Transform* parent) {
  if (!Engine::current()) return nullptr;
  TemplateRef t = Engine::current()->resources().findTemplate(templateName);
  // The failed lookup has already logged the unknown name.
  if (!t) return nullptr;
  return instantiate(t, position, rotation, parent);
}

}  // namespace engine
