// The dinosaurs' bodies: each kind's skinned mesh is sound (weights, bones, size), its clips
// pose every bone (so any two blend), it stands on its feet, lies on the ground once dead, and
// its hit zones ride on its bones with the head counting most.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "content/mission_content.h"
#include "content/mission_creatures.h"
#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

namespace {

using content::mission::Kind;
using engine::Vec3;

const Kind kKinds[] = {Kind::Raptor, Kind::Rex, Kind::Trike};

TEST(Creatures, MeshesAreSkinnedSoundlyWithinTheTriangleBudget) {
  for (Kind k : kKinds) {
    SCOPED_TRACE(content::mission::kindName(k));
    const auto& m = content::mission::creatureModel(k, 1.0f, 6.0f);
    ASSERT_TRUE(m.mesh && m.skeleton);
    EXPECT_LE(m.skeleton->count(), engine::anim::Skeleton::kMaxBones);
    // Several on screen must fit a software renderer's frame: a few thousand triangles each.
    EXPECT_GE(m.mesh->triangleCount(), 500u);
    EXPECT_LE(m.mesh->triangleCount(), 6000u);
    const auto& w = m.mesh->boneWeights();
    ASSERT_EQ(w.size(), m.mesh->vertices().size());
    std::set<int> used;
    for (const auto& bw : w) {
      float sum = 0;
      for (int i = 0; i < 4; ++i) {
        sum += bw.weight[size_t(i)];
        if (bw.weight[size_t(i)] > 0) {
          ASSERT_LT(bw.bone[size_t(i)], m.skeleton->count());
          used.insert(bw.bone[size_t(i)]);
        }
      }
      ASSERT_NEAR(sum, 1.0f, 1e-4f);
    }
    // Every bone but the arm and leg tips' owners moves some skin (none is left dangling).
    EXPECT_GE(int(used.size()), m.skeleton->count() - 2);
    // The required clips, each driving every bone.
    std::set<std::string> names;
    for (const auto& c : m.clips) {
      names.insert(c->name);
      std::set<std::string> bound;
      for (const auto& b : c->curves) bound.insert(b.path);
      EXPECT_EQ(int(bound.size()), m.skeleton->count()) << c->name;
    }
    for (const char* n : {"Idle", "Walk", "Run", "Attack", "Hit", "Die"})
      EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(names.count("Roar") == 1, k == Kind::Rex);
    // Hit zones: the head counts more than the body, the body more than the tail.
    float head = 0, body = 0, tail = 0;
    for (const auto& z : m.hitZones) {
      if (z.zone == "Head") head = z.multiplier;
      if (z.zone == "Body") body = z.multiplier;
      if (z.zone == "Tail") tail = z.multiplier;
    }
    EXPECT_GT(head, body);
    EXPECT_GT(body, tail);
  }
}

// The posed mesh's lowest and highest points above the creature's feet, as the skin puts them.
struct Extent {
  float low = 1e9f, high = -1e9f;
};
Extent posedExtent(engine::Object& creature) {
  auto* r = creature.getComponentInChildren<engine::render::SkinnedMeshRenderer>();
  std::vector<engine::Mat4> skin;
  engine::render::Bounds box;
  EXPECT_TRUE(r->pose(skin, box));
  const engine::Mat4 toWorld = r->transform().localToWorldMatrix();
  const auto& v = r->mesh->vertices();
  const auto& w = r->mesh->boneWeights();
  Extent e;
  const float ground = creature.transform().position().y;
  for (size_t i = 0; i < v.size(); ++i) {
    float y = toWorld.multiplyPoint3x4(engine::anim::skinPoint(skin, w[i], v[i])).y - ground;
    e.low = std::min(e.low, y);
    e.high = std::max(e.high, y);
  }
  return e;
}

TEST(Creatures, TheyStandOnTheirFeetAndLieOnTheGroundWhenDead) {
  engine::Engine e;
  engine::anim::install(e);
  engine::physics::install(e);
  content::mission::World w;  // flat ground at 0
  for (Kind k : kKinds) {
    SCOPED_TRACE(content::mission::kindName(k));
    engine::Object* d = content::mission::spawnDino(w, k, 0, 0, 0, nullptr);
    e.frame(1.0f / 60);
    d->getComponent<engine::fps::Creature>()->setEnabled(false);
    auto* a = d->getComponent<engine::anim::Animation>();
    auto pose = [&](const char* clip, float t) {
      a->stop();
      a->play(clip);
      a->state(clip)->setTime(t < 0 ? a->state(clip)->length() : t);
      a->sample();
      return posedExtent(*d);
    };
    Extent idle = pose("Idle", 0.5f);
    const float height = idle.high;
    EXPECT_NEAR(idle.low, 0, 0.05f * height) << "standing on its feet";
    for (float t : {0.0f, 0.1f, 0.2f}) {
      Extent run = pose("Run", t);
      EXPECT_GT(run.low, -0.08f * height) << "running, no foot sinks far into the ground";
      EXPECT_LT(run.low, 0.15f * height) << "nor does the body float";
    }
    Extent dead = pose("Die", -1);
    EXPECT_GT(dead.low, -0.12f * height) << "lying on the ground, not under it";
    EXPECT_LT(dead.low, 0.06f * height);
    EXPECT_LT(dead.high, 0.75f * height) << "down, not standing";

    // Hit zones hang on the bones: the head's zone sits under the head bone and moves with it.
    engine::Transform* headZone = nullptr;
    for (auto* h : d->getComponentsInChildren<engine::fps::Hitbox>())
      if (h->zone == "Head" && h->object().parent()->name() == "Head") headZone = &h->transform();
    ASSERT_TRUE(headZone);
    EXPECT_GT(headZone->object().getComponent<engine::fps::Hitbox>()->radius, 0);
    EXPECT_EQ(d->layer(), engine::physics::nameToLayer("CreatureBody"));
    engine::destroy(d);
    e.frame(1.0f / 60);
  }
}

// A pack crowded into one spot costs nothing among itself: bodies, hit zones and the hitbox
// the action-RPG projectiles strike make no touching pairs with another dinosaur's (a trigger
// meets every kinematic body unless its layer says otherwise: hundreds of dinosaurs made tens
// of thousands of pairs a step).
TEST(Creatures, APackInOneSpotMakesNoPairsAmongItself) {
  engine::Engine e;
  engine::anim::install(e);
  engine::physics::install(e);
  content::mission::World w;  // flat ground at 0
  for (int i = 0; i < 6; ++i)
    content::mission::spawnDino(w, kKinds[i % 3], 0.3f * float(i), 0, 40.0f * float(i), nullptr);
  for (int f = 0; f < 3; ++f) e.frame(1.0f / 60);
  EXPECT_EQ(engine::physics::world().touchingPairCount(), 0u);
}

}  // namespace

namespace {
// Materials are shared by recipe: the same name asked with another colour or texture is another
// material (a cache by name alone gave the first colour to every later ask).
TEST(ContentMaterials, AreSharedByNameColourAndTextureTogether) {
  engine::Engine e;
  using content::mission::material;
  const engine::Color red = engine::Color::rgb8(200, 30, 20),
                      blue = engine::Color::rgb8(20, 30, 200);
  auto a = material("TestPaint", red);
  EXPECT_EQ(a, material("TestPaint", red));
  auto b = material("TestPaint", blue);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->color(), blue);
  EXPECT_EQ(a->color(), red);
  auto textured = material("TestPaint", red, "Bark");
  EXPECT_NE(textured, a);
  EXPECT_NE(textured->mainTexture(), nullptr);
  EXPECT_EQ(a->mainTexture(), nullptr);
}
}  // namespace
