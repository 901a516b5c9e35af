// The weapons' models: solid parts that face outwards, a few shared meshes per weapon, and the
// muzzle where the barrel ends.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "content/weapon_shapes.h"
#include "engine/core/engine.h"
#include "engine/render/components.h"

namespace {

using content::ShapeSheets;
using engine::Vec2;
using engine::Vec3;

// The volume a closed mesh holds: positive when its triangles face outwards.
float volume(const engine::render::Mesh& m) {
  // Each triangle and the origin span a tetrahedron, and the dot product below is six times its
  // signed volume; on a closed mesh the parts outside cancel, wherever the origin lies. For a unit
  // cube with a corner at the origin, the three far faces add 2 each and the others 0: 6 / 6 = 1.
  const auto& v = m.vertices();
  const auto& t = m.triangles();
  float sum = 0;
  // Clockwise seen from the front: cross(b - a, c - a) points out.
  for (size_t i = 0; i + 2 < t.size(); i += 3)
    sum += Vec3::dot(v[t[i]], Vec3::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]));
  return sum / 6;
}

// Returns the signed area and puts the smallest triangle's, capped at 1, in worst.
// Counterclockwise is positive: (0,0), (1,0), (0,1) gives 0.5, and the same corners in reverse
// give -0.5.
float area(const std::vector<Vec2>& p, const std::vector<uint32_t>& tri, float* worst) {
  float sum = 0;
  *worst = 1;
  for (size_t i = 0; i + 2 < tri.size(); i += 3) {
    const Vec2 a = p[tri[i]], b = p[tri[i + 1]], c = p[tri[i + 2]];
    const float s = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    sum += s;
    *worst = std::min(*worst, s);
  }
  return sum;
}

TEST(WeaponShapes, OutlinesFillWithoutOverlapEvenWhereTheyBendInwards) {
  const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Vec2> ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  // A comb: three teeth down from a bar, wound clockwise.
  const std::vector<Vec2> comb{{0, 3}, {5, 3}, {5, 0}, {4, 0}, {4, 2}, {3, 2},
                               {3, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 0}, {0, 0}};
  // Areas by hand: the ell is 2 x 1 plus 1 x 1, so 3; the comb is a bar of 5 x 1 and three teeth
  // of 1 x 2, so 11. Square and ell run counterclockwise and the comb clockwise, yet all three
  // must give positive triangles.
  struct Case {
    const char* name;
    std::vector<Vec2> outline;
    float area;
  } cases[] = {{"square", square, 1}, {"ell", ell, 3}, {"comb", comb, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tri = content::fillOutline(c.outline);
    EXPECT_EQ(tri.size(), (c.outline.size() - 2) * 3);
    float worst = 0;
    // The sum alone could come out right while a flipped triangle cancels an overlap, so the
    // smallest area is checked too.
    EXPECT_NEAR(area(c.outline, tri, &worst), c.area, 1e-4f);
    EXPECT_GT(worst, 0) << "a triangle turned over, so two overlap";
  }
}

TEST(WeaponShapes, PartsAreClosedSolidsOfTheirSizeFacingOutwards) {
  const float pi = engine::mathf::kPi;
  struct Case {
    const char* name;
    void (*add)(ShapeSheets&);
    float volume, tolerance;
  } cases[] = {
      {"box",
       [](ShapeSheets& s) {
         s.box({ShapeSheets::Metal, {}}, {1, 2, 3}, {0.2f, 0.1f, 0.3f});
       },
       0.2f * 0.1f * 0.3f, 0.001f},
      // Bevels cut the edges: a little less than the box.
      {"bevelled box",
       [](ShapeSheets& s) {
         // Twelve edges each lose a prism of 0.05 x 0.05 / 2 over a length of 1: 12 x 0.00125 =
         // 0.015, leaving about 0.985.
         s.box({ShapeSheets::Metal, {}}, {0, 0, 0}, {1, 1, 1}, 0.05f);
       },
       0.985f, 0.01f},
      {"concave outline",
       [](ShapeSheets& s) {
         // Where 2.61 comes from: the outline's perimeter of 8 takes 8 x 0.05 = 0.4 off the 3, and
         // five outer corners less one inner give back 4 x 0.0025. The whole is then 2.7 + 0.2805
         // = 2.9805.
         s.extrude({ShapeSheets::Wood, {}}, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, -0.5f,
                   0.5f, 0.05f);
       },
       // 0.9 deep at full area, two 0.05 bevels from the outline to it inset (area 2.61).
       3 * 0.9f + 2 * 0.05f * (3 + 2.61f) / 2, 0.005f},
      {"lathe",
       [](ShapeSheets& s) {
         s.lathe({ShapeSheets::Metal, {}}, {0, 1, 0}, {1, 0, 0},
                 {{0, 0}, {0, 0.1f}, {2, 0.1f}, {2, 0}}, 32);
       },
       pi * 0.01f * 2, 0.002f},
      // A bored barrel holds less than the bar it was turned from.
      {"bored lathe",
       [](ShapeSheets& s) {
         // Solid, the bar would hold 0.0314; the bore of radius 0.05, half a unit deep, takes
         // 0.0039. That is more than the tolerance, so a bore that was filled in fails.
         s.lathe({ShapeSheets::Metal, {}}, {}, {0, 0, 1},
                 {{0, 0}, {0, 0.1f}, {1, 0.1f}, {1, 0.05f}, {0.5f, 0.05f}, {0.5f, 0}}, 32);
       },
       pi * (0.01f - 0.0025f * 0.5f), 0.002f},
      {"bent tube",
       [](ShapeSheets& s) {
         s.tube({ShapeSheets::Metal, {}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, 0.05f, 24);
       },
       pi * 0.0025f * 3, 0.003f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSheets s({1, 1, 1, 1});
    c.add(s);
    int used = 0;
    for (int k = 0; k < ShapeSheets::kSheetCount; ++k) {
      auto m = s.mesh(ShapeSheets::Sheet(k));
      // A sheet that got no part has no mesh. Each case draws on one sheet, so exactly one must be
      // counted at the end.
      if (!m) continue;
      ++used;
      EXPECT_NEAR(volume(*m), c.volume, c.tolerance);
      EXPECT_EQ(m->colors().size(), m->vertices().size());
    }
    EXPECT_EQ(used, 1);
  }
}

TEST(WeaponModels, EachIsAFewSharedMeshesWithItsMuzzleAtTheFrontOfItsBarrel) {
  engine::Engine e;
  // Filled from the first copy of each weapon alone; the second copy's meshes are the same
  // pointers and would fail the insert.
  std::set<const engine::render::Mesh*> seen;
  for (int i = 0; i < int(content::kWeapons.size()); ++i) {
    SCOPED_TRACE(content::kWeapons[size_t(i)].name);
    engine::Object* a = content::weaponModel(i, nullptr);
    engine::Object* b = content::weaponModel(i, nullptr);
    EXPECT_EQ(a->name(), content::kWeapons[size_t(i)].objectName);
    auto ra = a->getComponentsInChildren<engine::render::MeshRenderer>(true);
    auto rb = b->getComponentsInChildren<engine::render::MeshRenderer>(true);
    ASSERT_GE(ra.size(), 2u);
    ASSERT_LE(ra.size(), size_t(ShapeSheets::kSheetCount));
    ASSERT_EQ(ra.size(), rb.size());
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (size_t k = 0; k < ra.size(); ++k) {
      EXPECT_EQ(ra[k]->mesh, rb[k]->mesh) << "built once, shared";
      EXPECT_TRUE(seen.insert(ra[k]->mesh.get()).second) << "one weapon's meshes are its own";
      EXPECT_GT(volume(*ra[k]->mesh), 0) << ra[k]->object().name() << " faces outwards";
      // These bounds are in the mesh's own space, without the model's scale or position, and the
      // muzzle is compared in that same space. The standing check scales lo.y itself: -0.1 at
      // scale 2 asks for a local y of 0.2.
      const auto& bb = ra[k]->mesh->bounds();
      lo = {std::min(lo.x, bb.min().x), std::min(lo.y, bb.min().y), std::min(lo.z, bb.min().z)};
      hi = {std::max(hi.x, bb.max().x), std::max(hi.y, bb.max().y), std::max(hi.z, bb.max().z)};
    }
    const Vec3 muzzle = content::weaponMuzzle(i);
    EXPECT_NEAR(muzzle.x, hi.x, 0.002f) << "the barrel is the model's front end";
    EXPECT_GT(muzzle.y, lo.y);
    EXPECT_LT(muzzle.y, hi.y);
    EXPECT_GT(muzzle.z, lo.z);
    EXPECT_LT(muzzle.z, hi.z);
    // Standing on its parent's origin.
    EXPECT_NEAR(a->transform().localPosition().y, -lo.y * a->transform().localScale().y, 0.01f);
  }
}

}  // namespace
