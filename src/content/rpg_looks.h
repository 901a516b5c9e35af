// What the arena's content is made of: textures painted in code, lit materials, and a few
// meshes and helpers for bodies built from smooth parts (rpg_models.cpp).
#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace content::rpg {

// Painted once and registered under its name: "RpgAsh", "RpgBasalt", "RpgScorched", "RpgMoss",
// "RpgLava", "RpgStone", "RpgFlags", "RpgPlain".
engine::render::TextureRef lookTexture(const std::string& name);
// A lit material (cached by name): colour, texture by name, glow, transparency.
engine::render::MaterialRef lookMaterial(const std::string& name, engine::Color color,
                                         const std::string& texture = {},
                                         engine::Color emission = engine::Color::black(),
                                         float alpha = 1);
// A smooth sphere of diameter 1 (scaled into ellipsoids), a block whose texture repeats with
// its size, a flat crescent for a sword's trail.
engine::render::MeshRef roundMesh();
engine::render::MeshRef blockMesh(engine::Vec3 size, float texelsPerUnit = 0.5f);
engine::render::MeshRef arcMesh();
// A cylinder and a cone, both 1 across and 1 tall, standing on the origin.
engine::render::MeshRef columnMesh();
engine::render::MeshRef coneMesh();
// A drawn part (an ellipsoid unless `mesh` is given) and an empty joint under `parent`.
engine::Object* part(engine::Object* parent, const std::string& name, engine::Vec3 at,
                     engine::Vec3 size, engine::render::MaterialRef mat,
                     engine::render::MeshRef mesh = nullptr);
engine::Object* joint(engine::Object* parent, const std::string& name, engine::Vec3 at);

// Gives mana back over time to the character status beside it.
class ManaRegen : public engine::Behaviour {
 public:
  float perSecond = 6;
  void onUpdate() override;

 private:
  float carry_ = 0;
};

}  // namespace content::rpg
