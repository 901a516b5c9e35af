// Shaped parts for models made in code (the weapons): outlines extruded with bevelled edges,
// surfaces turned about an axis, and tubes swept along a path. Each part is added to the sheet
// of its material, so that a model is drawn with one mesh per material.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace content {

class ShapeSheets {
 public:
  enum Sheet { Metal, Polymer, Wood, Grip, kSheetCount };
  struct Paint {
    Sheet sheet;
    engine::Color color;
  };

  // Texture repeats per world unit on each sheet's surfaces (projected along the surface's
  // main axis).
  explicit ShapeSheets(std::array<float, kSheetCount> texelsPerUnit);

  // An outline in the x-y plane (either winding; concave allowed, no holes) made solid from
  // z0 to z1, its front and back edges cut at 45 degrees by `bevel`.
  void extrude(Paint p, const std::vector<engine::Vec2>& outline, float z0, float z1,
               float bevel = 0);
  // A box with all its edges bevelled.
  void box(Paint p, engine::Vec3 center, engine::Vec3 size, float bevel = 0);
  // A surface turned about the line from `origin` along the unit `axis`: `profile` is (distance
  // along the axis, radius) pairs, outside first from back to front (a radius of 0 closes an
  // end; stepping back along the axis goes into a bore).
  void lathe(Paint p, engine::Vec3 origin, engine::Vec3 axis,
             const std::vector<engine::Vec2>& profile, int sides = 16);
  // A round bar of `radius` along `path`, its ends closed flat.
  void tube(Paint p, const std::vector<engine::Vec3>& path, float radius, int sides = 10);

  size_t triangleCount(Sheet s) const { return sheets_[s].idx.size() / 3; }
  bool empty(Sheet s) const { return sheets_[s].idx.empty(); }
  // The sheet as a mesh with its bounds (nullptr when nothing was added to it).
  std::shared_ptr<engine::render::Mesh> mesh(Sheet s) const;

  // Points of a rectangle with its corners cut by `chamfer`, for extrude.
  static std::vector<engine::Vec2> chamferedRect(float x0, float y0, float x1, float y1,
                                                 float chamfer);

 private:
  struct Geometry {
    std::vector<engine::Vec3> v, n;
    std::vector<engine::Vec2> uv;
    std::vector<engine::Color> c;
    std::vector<uint32_t> idx;
  };
  uint32_t vertex(Paint p, engine::Vec3 pos, engine::Vec3 normal);
  // A triangle wound to face the way its vertices' normals point.
  void triangle(Sheet s, uint32_t a, uint32_t b, uint32_t c);
  void quad(Sheet s, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

  std::array<float, kSheetCount> texelsPerUnit_;
  std::array<Geometry, kSheetCount> sheets_;
};

// Triangles (index triples into `outline`) that fill a simple polygon by ear clipping.
std::vector<uint32_t> fillOutline(const std::vector<engine::Vec2>& outline);

}  // namespace content
