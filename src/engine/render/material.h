// Materials: a shader by name and named properties (floats, vectors, colours, textures) that
// the shader reads as uniforms of the same name. Built-in shaders:
//   "Standard"  lit by the directional light and the ambient light, shadowed by the sun's
//               shadow map, with fog: _Color, _MainTex (_MainTex_ST: tiling xy, offset zw),
//               _EmissionColor
//   "Unlit"     _Color * _MainTex, with fog
// A property block sets properties for one draw over the material's.
// Custom shaders are GLSL ES 3.00 pairs registered with registerShader; a shader that does not
// compile is logged and its draws use the magenta error shader.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine::render {

using PropertyValue = std::variant<float, Vec4, TextureRef>;

// Named properties; also the per-draw property block.
class PropertySet {
 public:
  void setFloat(std::string_view name, float v) { values_[std::string(name)] = v; }
  void setVector(std::string_view name, Vec4 v) { values_[std::string(name)] = v; }
  void setColor(std::string_view name, Color c) {
    values_[std::string(name)] = Vec4{c.r, c.g, c.b, c.a};
  }
  void setTexture(std::string_view name, TextureRef t) {
    values_[std::string(name)] = std::move(t);
  }
  // Absent properties (or ones of another kind) read as `fallback`.
  float getFloat(std::string_view name, float fallback = 0) const;
  Vec4 getVector(std::string_view name, Vec4 fallback = {}) const;
  Color getColor(std::string_view name, Color fallback = Color::white()) const;
  TextureRef getTexture(std::string_view name) const;
  bool has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
  void clear() { values_.clear(); }
  bool empty() const { return values_.empty(); }
  const std::map<std::string, PropertyValue, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, PropertyValue, std::less<>> values_;
};

using MaterialPropertyBlock = PropertySet;

enum class BlendMode { Opaque, Alpha, Additive };

class Material : public PropertySet {
 public:
  explicit Material(std::string shader = "Standard", Color color = Color::white());
  std::string name;
  std::string shader;
  BlendMode blend = BlendMode::Opaque;
  bool doubleSided = false;
  // Later queues draw later; transparent materials default to 3000, others to 2000.
  int renderQueue = -1;
  int queue() const {
    return renderQueue >= 0 ? renderQueue : (blend == BlendMode::Opaque ? 2000 : 3000);
  }

  Color color() const { return getColor("_Color"); }
  void setColor(Color c) { PropertySet::setColor("_Color", c); }
  using PropertySet::setColor;
  TextureRef mainTexture() const { return getTexture("_MainTex"); }
  void setMainTexture(TextureRef t) { setTexture("_MainTex", std::move(t)); }
};

using MaterialRef = std::shared_ptr<Material>;

// Registers a GLSL ES 3.00 shader under `name` (replacing one of that name). Attributes:
// location 0 a_position, 1 a_normal, 2 a_tangent, 3 a_uv, 4 a_uv2, 5 a_color. Uniforms the
// renderer sets when the shader declares them: u_model, u_viewProj, u_normalMatrix (mat3),
// u_cameraPos, u_lightDir (towards the light), u_lightColor, u_ambient, u_fogColor,
// u_fogParams (mode, density, start, end), the sun's shadow map u_shadowMap
// (sampler2DShadow) with u_shadowMatrix (world to map coordinates and depth) and u_shadowParams
// (strength, normal offset, fade start, fade end; strength 0: no shadows); then every material
// property by its name (textures: sampler2D, with name_ST).
void registerShader(std::string name, std::string vertexSource, std::string fragmentSource);
bool hasShader(std::string_view name);

}  // namespace engine::render
