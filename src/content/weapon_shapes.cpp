/*
 * Builds the triangle geometry of solid parts and keeps it in one growing set of arrays per sheet.
 * The part builders work out positions and normals, pass them to vertex(), which also derives
 * texture coordinates and shading, and join the returned indices with triangle() or quad().
 * Vertices must exist before the triangles that use them, because triangle() reads their stored
 * normals to settle the winding. mesh() then hands one sheet's arrays to a render mesh.
 */
#include "content/weapon_shapes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace content {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {

// Positive when b points counter-clockwise of a, zero when they are parallel; the winding and
// corner tests below rest on this sign.
float cross2(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}

// Shoelace sum: positive for a counter-clockwise outline, negative for a clockwise one. The square
// (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1.
float signedArea(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += cross2(p[i], p[(i + 1) % p.size()]);
  return a / 2;
}

// Gives a zero vector for a length of 1e-9 or less instead of dividing by it; lathe() relies on
// this to recognise repeated profile points.
Vec2 unit(Vec2 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y);
  return l > 1e-9f ? v / l : Vec2{};
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside.
bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return cross2(b - a, p - a) >= 0 && cross2(c - b, p - b) >= 0 && cross2(a - c, p - c) >= 0;
}

// Neighbouring faces meet smoothly below this turn (a rounded outline), sharply above it.
constexpr float kSmoothCos = 0.77f;  // cos 40 degrees

}  // namespace

std::vector<uint32_t> fillOutline(const std::vector<Vec2>& outline) {
  std::vector<uint32_t> out;
  if (outline.size() < 3) return out;
  std::vector<uint32_t> ring(outline.size());
  std::iota(ring.begin(), ring.end(), 0u);
  // Only the index ring is reversed, so the triangles still refer to the caller's own point order
  // while the ear test can assume counter-clockwise corners.
  if (signedArea(outline) < 0) std::reverse(ring.begin(), ring.end());
  // Clip a convex corner whose triangle holds no other corner, until one triangle is left; an
  // outline that crosses itself ends as a fan.
  size_t guard = ring.size() * ring.size();
  while (ring.size() > 3 && guard-- > 0) {
    bool clipped = false;
    for (size_t i = 0; i < ring.size(); ++i) {
      const size_t ip = (i + ring.size() - 1) % ring.size(), in = (i + 1) % ring.size();
      const Vec2 a = outline[ring[ip]], b = outline[ring[i]], c = outline[ring[in]];
      // A reflex or straight corner is no ear: its triangle would lie outside the outline or have
      // no area.
      if (cross2(b - a, c - b) <= 1e-12f) continue;
      bool empty = true;
      for (size_t k = 0; k < ring.size() && empty; ++k) {
        if (k == ip || k == i || k == in) continue;
        const Vec2 q = outline[ring[k]];
        // A different corner at the same position as one of the triangle's would count as inside
        // and block the ear, so it is passed over.
        if (q == a || q == b || q == c) continue;
        empty = !inTriangle(q, a, b, c);
      }
      if (!empty) continue;
      out.insert(out.end(), {ring[ip], ring[i], ring[in]});
      ring.erase(ring.begin() + std::ptrdiff_t(i));
      clipped = true;
      // The erase has shifted the ring's positions, so the search starts again from its beginning.
      break;
    }
    if (!clipped) break;
  }
  // Normally three corners are left and this adds the last triangle. If no ear was found with five
  // left, it adds three.
  for (size_t i = 1; i + 1 < ring.size(); ++i)
    out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
  return out;
}

ShapeSheets::ShapeSheets(std::array<float, kSheetCount> texelsPerUnit)
    : texelsPerUnit_(texelsPerUnit) {}

// The texture is projected along the normal's largest component, so a face turned to z takes its
// coordinates from x and y; ties go to z first, then y. The returned index counts within the
// paint's sheet only.
uint32_t ShapeSheets::vertex(Paint p, Vec3 pos, Vec3 normal) {
  Geometry& g = sheets_[p.sheet];
  const Vec3 a{std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)};
  const float k = texelsPerUnit_[p.sheet];
  Vec2 uv = a.z >= a.x && a.z >= a.y ? Vec2{pos.x, pos.y}
            : a.y >= a.x             ? Vec2{pos.x, pos.z}
                                     : Vec2{pos.z, pos.y};
  // Faces turned to the sky pick up a sheen, those turned down darken: on metal the most.
  const float sheen = p.sheet == Metal ? 0.32f : 0.14f;
  // For a unit normal on metal the factor is 1.16 facing up, 0.84 sideways and 0.52 facing down;
  // on the other sheets it is 1.07, 0.93 and 0.79.
  const float f = 1 - sheen * 0.5f + sheen * normal.y;
  Color c = p.color;
  c.r *= f;
  c.g *= f;
  c.b *= f * (p.sheet == Metal ? 1 + 0.06f * std::max(normal.y, 0.0f) : 1);
  g.v.push_back(pos);
  g.n.push_back(normal);
  g.uv.push_back(uv * k);
  g.c.push_back(c);
  return uint32_t(g.v.size() - 1);
}

void ShapeSheets::triangle(Sheet s, uint32_t a, uint32_t b, uint32_t c) {
  Geometry& g = sheets_[s];
  const Vec3 f = Vec3::cross(g.v[b] - g.v[a], g.v[c] - g.v[a]);
  // The face normal is compared with the sum of the three vertex normals, so callers may pass
  // corners in either order. A triangle without area gives 0 and keeps its order.
  if (Vec3::dot(f, g.n[a] + g.n[b] + g.n[c]) < 0) std::swap(b, c);
  g.idx.insert(g.idx.end(), {a, b, c});
}

// The corners must follow one another round the edge, since the split runs from a to c.
void ShapeSheets::quad(Sheet s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  triangle(s, a, b, c);
  triangle(s, a, c, d);
}

std::vector<Vec2> ShapeSheets::chamferedRect(float x0, float y0, float x1, float y1, float c) {
  // The cut takes at most 45% of either side, so a tenth of each side stays straight: a 2 by 1
  // rectangle asked for 0.6 gets 0.45.
  c = std::min({c, (x1 - x0) * 0.45f, (y1 - y0) * 0.45f});
  if (c <= 0) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return {{x0 + c, y0}, {x1 - c, y0}, {x1, y0 + c}, {x1, y1 - c},
          {x1 - c, y1}, {x0 + c, y1}, {x0, y1 - c}, {x0, y0 + c}};
}

void ShapeSheets::extrude(Paint p, const std::vector<Vec2>& outline, float z0, float z1,
                          float bevel) {
  const size_t n = outline.size();
  if (n < 3 || z1 <= z0) return;
  std::vector<Vec2> pt = outline;
  // The outward normals below are right only for a counter-clockwise outline.
  if (signedArea(pt) < 0) std::reverse(pt.begin(), pt.end());
  // Each edge's outward normal (the inside is on the left of a counter-clockwise outline).
  std::vector<Vec2> en(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec2 d = unit(pt[(i + 1) % n] - pt[i]);
    en[i] = {d.y, -d.x};
  }
  // The two bevels together leave at least a tenth of the depth as straight wall.
  const float b = std::clamp(bevel, 0.0f, (z1 - z0) * 0.45f);
  std::vector<Vec2> inset(n), corner(n);
  std::vector<bool> smooth(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec2 before = en[(i + n - 1) % n], after = en[i];
    corner[i] = unit(before + after);
    smooth[i] = before.x * after.x + before.y * after.y > kSmoothCos;
    // Moving a corner by b / along shifts both its edges inwards by b: at a square corner along is
    // 0.707, so the corner moves 1.414 b. The floor of 0.4 holds sharp corners to 2.5 b.
    const float along = std::max(corner[i].x * after.x + corner[i].y * after.y, 0.4f);
    inset[i] = pt[i] - corner[i] * (b / along);
  }
  const float zs = z0 + b, ze = z1 - b;
  auto at = [](Vec2 q, float z) { return Vec3{q.x, q.y, z}; };
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // Each edge has its own vertices, so a sharp corner can carry two normals, while a smooth one
    // gives both edges the same blended normal.
    const Vec2 na = smooth[i] ? corner[i] : en[i], nb = smooth[j] ? corner[j] : en[i];
    const Vec3 sa{na.x, na.y, 0}, sb{nb.x, nb.y, 0};
    quad(p.sheet, vertex(p, at(pt[i], zs), sa), vertex(p, at(pt[j], zs), sb),
         vertex(p, at(pt[j], ze), sb), vertex(p, at(pt[i], ze), sa));
    if (b <= 0) continue;
    for (float side : {1.0f, -1.0f}) {
      const Vec3 ba = (sa + Vec3{0, 0, side}).normalized(),
                 bb = (sb + Vec3{0, 0, side}).normalized();
      const float zEdge = side > 0 ? ze : zs, zCap = side > 0 ? z1 : z0;
      quad(p.sheet, vertex(p, at(pt[i], zEdge), ba), vertex(p, at(pt[j], zEdge), bb),
           vertex(p, at(inset[j], zCap), bb), vertex(p, at(inset[i], zCap), ba));
    }
  }
  // The inset points keep the outline's numbering, so one set of triangles serves both caps;
  // triangle() turns the winding for the back one.
  const std::vector<uint32_t> fill = fillOutline(pt);
  for (float side : {1.0f, -1.0f}) {
    const float z = side > 0 ? z1 : z0;
    std::vector<uint32_t> ids(n);
    for (size_t i = 0; i < n; ++i) ids[i] = vertex(p, at(inset[i], z), {0, 0, side});
    for (size_t t = 0; t + 2 < fill.size(); t += 3)
      triangle(p.sheet, ids[fill[t]], ids[fill[t + 1]], ids[fill[t + 2]]);
  }
}

void ShapeSheets::box(Paint p, Vec3 center, Vec3 size, float bevel) {
  const Vec3 h = size * 0.5f;
  // The same bevel cuts the four edges along z in the outline and the front and back edges in the
  // extrusion.
  extrude(p, chamferedRect(center.x - h.x, center.y - h.y, center.x + h.x, center.y + h.y, bevel),
          center.z - h.z, center.z + h.z, bevel);
}

void ShapeSheets::lathe(Paint p, Vec3 origin, Vec3 axis, const std::vector<Vec2>& profile,
                        int sides) {
  if (profile.size() < 2 || sides < 3) return;
  const Vec3 a = axis.normalized();
  // A helper nearly parallel to the axis would give a cross product close to zero, so a nearly
  // vertical axis uses x instead.
  const Vec3 helper = std::fabs(a.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  const Vec3 u = Vec3::cross(a, helper).normalized(), w = Vec3::cross(a, u);
  // Each step of the profile: its direction in (along, radius), and its normal.
  const size_t steps = profile.size() - 1;
  std::vector<Vec2> dir(steps), nrm(steps);
  for (size_t j = 0; j < steps; ++j) {
    dir[j] = unit(profile[j + 1] - profile[j]);
    // The direction turned a quarter left: a step forward along the axis faces outwards, a step
    // back faces the axis, as the wall of a bore must.
    nrm[j] = {-dir[j].y, dir[j].x};
  }
  auto smoothAt = [&](size_t j) {  // between step j - 1 and step j
    return j > 0 && j < steps && dir[j - 1].x * dir[j].x + dir[j - 1].y * dir[j].y > kSmoothCos;
  };
  for (size_t j = 0; j < steps; ++j) {
    if (dir[j].x == 0 && dir[j].y == 0) continue;
    const Vec2 n0 = smoothAt(j) ? unit(nrm[j - 1] + nrm[j]) : nrm[j];
    const Vec2 n1 = smoothAt(j + 1) ? unit(nrm[j] + nrm[j + 1]) : nrm[j];
    uint32_t first = 0;
    // The last column repeats the first one's position, so the quads need no wrap-around. Each
    // column adds two vertices, one for each end of the step, hence the stride of 2 below.
    for (int k = 0; k <= sides; ++k) {
      const float t = 2 * engine::mathf::kPi * float(k) / float(sides);
      const Vec3 radial = u * std::cos(t) + w * std::sin(t);
      const uint32_t i0 = vertex(p, origin + a * profile[j].x + radial * profile[j].y,
                                 (a * n0.x + radial * n0.y).normalized());
      vertex(p, origin + a * profile[j + 1].x + radial * profile[j + 1].y,
             (a * n1.x + radial * n1.y).normalized());
      if (k == 0) first = i0;
    }
    for (uint32_t k = 0; k < uint32_t(sides); ++k) {
      const uint32_t i = first + 2 * k;
      quad(p.sheet, i, i + 2, i + 3, i + 1);
    }
  }
}

void ShapeSheets::tube(Paint p, const std::vector<Vec3>& path, float radius, int sides) {
  const size_t n = path.size();
  if (n < 2 || sides < 3) return;
  std::vector<Vec3> tangent(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec3 in = i > 0 ? (path[i] - path[i - 1]).normalized() : Vec3{};
    const Vec3 out = i + 1 < n ? (path[i + 1] - path[i]).normalized() : Vec3{};
    tangent[i] = (in + out).normalized();
  }
  // A frame carried along the path without twisting.
  Vec3 u = Vec3::cross(tangent[0], std::fabs(tangent[0].y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0})
               .normalized();
  std::vector<uint32_t> rings(n);
  for (size_t i = 0; i < n; ++i) {
    // Removing the part along the new tangent keeps u as near as possible to the previous ring's,
    // so matching vertices stay in line between rings.
    u = (u - tangent[i] * Vec3::dot(u, tangent[i])).normalized();
    const Vec3 w = Vec3::cross(tangent[i], u);
    // At a bend the ring lies in the plane between the two segments: stretched across the bend
    // so that the bar keeps its thickness round the corner.
    Vec3 across{};
    float stretch = 0;
    if (i > 0 && i + 1 < n) {
      const Vec3 in = (path[i] - path[i - 1]).normalized(),
                 out = (path[i + 1] - path[i]).normalized();
      across = (out - in).normalized();
      // At a right-angle bend the dot product is 0.707, so the ring grows by 0.414 across the
      // bend. The floor of 0.3 limits the whole factor to about 3.3 at tight turns.
      stretch = 1 / std::max(Vec3::dot(tangent[i], in), 0.3f) - 1;
    }
    for (int k = 0; k <= sides; ++k) {
      const float t = 2 * engine::mathf::kPi * float(k) / float(sides);
      const Vec3 radial = u * std::cos(t) + w * std::sin(t);
      const Vec3 offset = radial + across * (Vec3::dot(radial, across) * stretch);
      const uint32_t id = vertex(p, path[i] + offset * radius, radial);
      if (k == 0) rings[i] = id;
    }
  }
  for (size_t i = 0; i + 1 < n; ++i)
    for (uint32_t k = 0; k < uint32_t(sides); ++k) {
      const uint32_t a = rings[i] + k, b = rings[i + 1] + k;
      quad(p.sheet, a, a + 1, b + 1, b);
    }
  // The flat ends.
  for (size_t end : {size_t(0), n - 1}) {
    const Vec3 out = end == 0 ? -tangent[0] : tangent[n - 1];
    const Geometry& g = sheets_[p.sheet];
    const uint32_t mid = vertex(p, path[end], out);
    std::vector<uint32_t> rim(size_t(sides) + 1);
    // The rim repeats the last ring's positions with the flat end's normal, which keeps the edge
    // sharp. The position is copied into the call before the vertex array grows.
    for (int k = 0; k <= sides; ++k) rim[size_t(k)] = vertex(p, g.v[rings[end] + uint32_t(k)], out);
    for (int k = 0; k < sides; ++k) triangle(p.sheet, mid, rim[size_t(k)], rim[size_t(k) + 1]);
  }
}

std::shared_ptr<engine::render::Mesh> ShapeSheets::mesh(Sheet s) const {
  const Geometry& g = sheets_[s];
  // Returning early means no empty mesh is made. The sheet itself is left as it was, so more parts
  // can follow.
  if (g.idx.empty()) return nullptr;
  auto m = std::make_shared<engine::render::Mesh>();
  m->setVertices(g.v);
  m->setNormals(g.n);
  m->setUv(0, g.uv);
  m->setColors(g.c);
  m->setTriangles(g.idx);
  m->recalculateBounds();
  return m;
}

}  // namespace content
