// The valley's plants: trees of several kinds where they fit, colliders that match what is
// drawn, ground cover that keeps clear of the camps and shows only near the camera.
#include "scenario.h"

#include <map>

#include "content/mission_flora.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "mission/Objectives.h"

namespace {

using engine::Vec3;
using scenario::Session;

engine::Object* child(const char* path) {
  engine::Object* o = engine::findByPath(path);
  EXPECT_TRUE(o) << path;
  return o;
}

// One look at "Main" a few frames in, with `check` run then.
void inMain(const std::function<void(engine::Engine&)>& check, int level = 1) {
  bool ran = false;
  Session s;
  auto r = s.play("@6 quit\n", {"--level", std::to_string(level)}, {{4, [&](engine::Engine& e) {
                                                                       check(e);
                                                                       ran = true;
                                                                     }}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ran);
}

TEST(Flora, TheValleyGrowsSeveralKindsOfTreeEachWithACollidersInsideIt) {
  inMain([](engine::Engine&) {
    std::map<std::string, int> kinds;
    int trees = 0;
    for (engine::Transform* t : child("Environment/Trees")->transform().children()) {
      auto* r = t->object().getComponent<engine::render::MeshRenderer>();
      auto* c = t->object().getComponent<engine::CapsuleCollider>();
      ASSERT_TRUE(r && c) << t->object().name();
      ++kinds[t->object().name()];
      ++trees;
      SCOPED_TRACE(r->mesh->name);
      // Shots and walkers meet the tree only where it is drawn: the capsule's top is within
      // the mesh, its foot on the ground under it.
      const auto b = r->worldBounds();
      const float s = t->localScale().y;
      const float top = t->position().y + (c->center().y + c->height() * 0.5f) * s;
      EXPECT_LE(top, b.max().y);
      EXPECT_GE(t->position().y + (c->center().y - c->height() * 0.5f) * s, b.min().y - 0.01f);
      EXPECT_GT(r->mesh->triangles(0).size(), 0u);  // the wood
    }
    EXPECT_GE(kinds.size(), 4u);
    for (const auto& [name, n] : kinds) EXPECT_LT(n * 10, trees * 6) << name << " everywhere";
  });
}

// No plant of the ground cover grows inside a camp the missions put down (tents, fire, crates)
// or on the spot a player starts at.
TEST(Flora, TheGroundCoverKeepsClearOfCampsAndStartPoints) {
  inMain([](engine::Engine& e) {
    std::vector<Vec3> keep;
    for (auto* t : e.findAllOfType<LevelCompleteTrigger>(true))
      keep.push_back(t->transform().position());
    ASSERT_GE(keep.size(), 4u);
    size_t vertices = 0;
    engine::Object* cover = child("Environment/GroundCover");
    cover->getComponent<content::mission::CoverRange>()->makeAll();
    for (engine::Transform* p : cover->transform().children()) {
      auto* r = p->object().getComponent<engine::render::MeshRenderer>();
      const Vec3 at = p->position();
      for (const Vec3& v : r->mesh->vertices()) {
        ++vertices;
        for (const Vec3& k : keep) {
          const float dx = at.x + v.x - k.x, dz = at.z + v.z - k.z;
          ASSERT_GT(dx * dx + dz * dz, 7.0f * 7.0f) << p->object().name() << " in a camp";
        }
      }
    }
    EXPECT_GT(vertices, 10000u);
  });
}

// Patches are made when the camera first comes near (a cold start makes only what it shows)
// and shown within range; one the camera jumps to is made and shown at once.
TEST(Flora, GroundCoverIsMadeAndShownNearTheCameraOnly) {
  inMain([](engine::Engine&) {
    auto* range = child("Environment/GroundCover")->getComponent<content::mission::CoverRange>();
    ASSERT_TRUE(range);
    auto* cam = engine::render::Camera::main();
    ASSERT_TRUE(cam);
    auto check = [&](const char* where) {
      const Vec3 eye = cam->transform().position();
      int shown = 0, made = 0;
      const float ahead = range->range * 1.35f + 3 * range->patchHalfSize;
      for (const auto& p : range->patches) {
        const float d = std::hypot(p.center.x - eye.x, p.center.z - eye.z);
        const bool visible = p.renderer && p.renderer->visible;
        if (d < range->range) {
          EXPECT_TRUE(p.made) << where << " " << d;
          EXPECT_TRUE(!p.renderer || visible) << where << " " << d;
        } else if (d > ahead) {
          EXPECT_FALSE(visible) << where << " " << d;
        }
        shown += visible ? 1 : 0;
        made += p.made ? 1 : 0;
      }
      EXPECT_GT(shown, 0) << where;
      return made;
    };
    const int madeAtStart = check("at the start");
    EXPECT_LT(madeAtStart * 4, int(range->patches.size()));
    // The far corner of the valley, made in one step.
    const auto& far = *std::max_element(
        range->patches.begin(), range->patches.end(), [&](const auto& a, const auto& b) {
          const Vec3 eye = cam->transform().position();
          return std::hypot(a.center.x - eye.x, a.center.z - eye.z) <
                 std::hypot(b.center.x - eye.x, b.center.z - eye.z);
        });
    ASSERT_FALSE(far.made);
    cam->transform().setPosition(far.center + Vec3{0, 2, 0});
    range->onLateUpdate();
    EXPECT_GT(check("at the far corner"), madeAtStart);
  });
}

}  // namespace
