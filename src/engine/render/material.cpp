/*
 * Looks up typed values in the map that holds the properties of a material or a single draw, and
 * puts shader sources into the shared library. A getter needs both the name and the stored kind to
 * match; nothing is converted between floats, vectors and textures. Registering a shader raises
 * its own revision and the library's, so programs built from older sources can be told apart.
 */
#include "engine/render/material.h"

#include "engine/render/shaders.h"

namespace engine::render {

float PropertySet::getFloat(std::string_view name, float fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return fallback;
}

Vec4 PropertySet::getVector(std::string_view name, Vec4 fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<Vec4>(&it->second)) return *v;
  return fallback;
}

Color PropertySet::getColor(std::string_view name, Color fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  // Colours are stored as Vec4, so a value set with setVector can be read as a colour and the
  // other way round.
  if (auto* v = std::get_if<Vec4>(&it->second)) return {v->x, v->y, v->z, v->w};
  return fallback;
}

TextureRef PropertySet::getTexture(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return nullptr;
  if (auto* t = std::get_if<TextureRef>(&it->second)) return *t;
  return nullptr;
}

Material::Material(std::string shaderName, Color color) : shader(std::move(shaderName)) {
  setColor(color);
}

void registerShader(std::string name, std::string vertexSource, std::string fragmentSource) {
  auto& lib = shaderLibrary();
  // Creates the entry if the name is new; otherwise the sources are replaced in place and the
  // revision goes on counting.
  auto& s = lib.sources[name];
  s.vertex = std::move(vertexSource);
  s.fragment = std::move(fragmentSource);
  ++s.revision;
  ++lib.revision;
}

bool hasShader(std::string_view name) {
  return shaderLibrary().sources.count(std::string(name)) != 0;
}

}  // namespace engine::render
