#include "engine/anim/skeleton.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace anim = engine::anim;
using anim::BoneWeight;
using anim::Skeleton;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

namespace {

void expectNear(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// A two-bone chain standing up: Root at the origin, Tip one unit above it.
Skeleton chain() {
  Skeleton s;
  int root = s.add("Root", -1, {0, 0, 0});
  s.add("Tip", root, {0, 1, 0});
  return s;
}

// World matrices of the chain's bones with the tip turned by `tip` and the root by `root`.
std::vector<Mat4> posed(Quat root, Quat tip, Vec3 rootAt = {}) {
  Mat4 r = Mat4::trs(rootAt, root, {1, 1, 1});
  return {r, r * Mat4::trs({0, 1, 0}, tip, {1, 1, 1})};
}

TEST(Skeleton, BonesAreCheckedAndNamedByTheirPaths) {
  engine::LogCapture logs;
  Skeleton s = chain();
  EXPECT_EQ(s.add("Tip", 0, {}), -1);   // the name is taken
  EXPECT_EQ(s.add("Late", 5, {}), -1);  // the parent does not exist (yet)
  EXPECT_EQ(s.add("", 0, {}), -1);      // no name
  EXPECT_EQ(s.count(), 2);
  EXPECT_EQ(logs.count("refused"), 3);
  int end = s.addAt("End", 1, {0, 3, 0});  // placed in the skeleton's space
  EXPECT_EQ(s.path(end), "Root/Tip/End");
  expectNear(s.bone(end).position, {0, 2, 0}, "local to its parent");
  expectNear(s.bindMatrix(end).multiplyPoint3x4({}), {0, 3, 0}, "bind pose");
  expectNear(s.inverseBindMatrices()[size_t(end)].multiplyPoint3x4({0, 3, 0}), {}, "inverse");
  EXPECT_EQ(s.find("End"), end);
  EXPECT_EQ(s.find("Nope"), -1);

  Skeleton full;
  for (int i = 0; i < Skeleton::kMaxBones; ++i) full.add("B" + std::to_string(i), i - 1, {});
  EXPECT_EQ(full.add("OneTooMany", 0, {}), -1);
}

// Known answers: a positive turn about +Z takes +Y towards -X (left-handed, Y up).
TEST(Skinning, VerticesFollowTheirBonesByWeight) {
  const Skeleton s = chain();
  const Quat quarter = Quat::euler(0, 0, 90);
  struct Case {
    const char* what;
    BoneWeight weight;
    Vec3 bind, want;
    Vec3 rootAt = {};
    Quat root = {};
  };
  const Vec3 top{0, 2, 0};  // one unit above the tip
  const Case cases[] = {
      {"on the tip", BoneWeight::single(1), top, {-1, 1, 0}},
      {"on the root", BoneWeight::single(0), top, top},
      {"half and half", BoneWeight::blend(0, 1, 0.5f), top, {-0.5f, 1.5f, 0}},
      {"weights not summing to 1", {{0, 1, 0, 0}, {2, 2, 0, 0}}, top, {-0.5f, 1.5f, 0}},
      {"no weight: bone 0", {{1, 1, 0, 0}, {0, 0, 0, 0}}, top, top},
      {"an index past the bones: bone 0", {{7, 0, 0, 0}, {1, 0, 0, 0}}, top, top},
      {"the tip's own joint stays", BoneWeight::single(1), {0, 1, 0}, {0, 1, 0}},
      {"the whole chain moved", BoneWeight::single(1), top, {4, 1, 0}, {5, 0, 0}},
      {"the root turned too", BoneWeight::single(1), top, {-1, -1, 0}, {}, quarter},
  };
  for (const Case& c : cases) {
    std::vector<Mat4> skin;
    anim::skinMatrices(posed(c.root, quarter, c.rootAt), s.inverseBindMatrices(), Mat4{}, skin);
    ASSERT_EQ(skin.size(), 2u);
    expectNear(anim::skinPoint(skin, c.weight, c.bind), c.want, c.what);
  }
}

TEST(Skinning, NormalsTurnWithTheBonesAndTheMeshSpaceCancelsTheObjectsPlace) {
  const Skeleton s = chain();
  // The drawing object and the bones both stand 10 units along x: in the object's space the
  // pose is as if both were at the origin.
  const Mat4 object = Mat4::translate({10, 0, 0});
  std::vector<Mat4> skin;
  anim::skinMatrices(posed({}, Quat::euler(0, 0, 90), {10, 0, 0}), s.inverseBindMatrices(),
                     object.inverse(), skin);
  expectNear(anim::skinPoint(skin, BoneWeight::single(1), {0, 2, 0}), {-1, 1, 0}, "point");
  expectNear(anim::skinVector(skin, BoneWeight::single(1), {0, 1, 0}), {-1, 0, 0}, "normal");
  // A vector ignores the translation of the chain.
  expectNear(anim::skinVector(skin, BoneWeight::single(0), {1, 0, 0}), {1, 0, 0}, "root");
}

TEST(Skinning, BoneObjectsAreAttachmentPointsAndClipsPoseThem) {
  engine::Engine e;
  anim::install(e);
  const Skeleton s = chain();
  engine::Object* root = engine::createObject("Creature");
  std::vector<engine::Object*> bones = s.createBones(*root);
  ASSERT_EQ(bones.size(), 2u);
  EXPECT_EQ(engine::findByPath("Creature/Root/Tip"), bones[1]);
  engine::Object* attached = engine::createObject("Hitbox", bones[1]);
  attached->transform().setLocalPosition({0, 1, 0});

  // A clip turns the tip a quarter about Z over one second, bound by the bone's path.
  auto clip = std::make_shared<anim::AnimationClip>("Bend");
  const Quat q = Quat::euler(0, 0, 90);
  clip->setCurve(s.path(1), "Transform", "localRotation.z",
                 anim::AnimationCurve::linear(0, 0, 1, q.z));
  clip->setCurve(s.path(1), "Transform", "localRotation.w",
                 anim::AnimationCurve::linear(0, 1, 1, q.w));
  auto* a = root->addComponent<anim::Animation>();
  a->addClip(clip);
  a->play("Bend");
  for (int i = 0; i < 9; ++i) e.frame(0.125f);

  expectNear(attached->transform().position(), {-1, 1, 0}, "attached to the tip");
  std::vector<Mat4> world{bones[0]->transform().localToWorldMatrix(),
                          bones[1]->transform().localToWorldMatrix()};
  std::vector<Mat4> skin;
  anim::skinMatrices(world, s.inverseBindMatrices(), root->transform().worldToLocalMatrix(), skin);
  expectNear(anim::skinPoint(skin, BoneWeight::single(1), {0, 2, 0}), {-1, 1, 0}, "skinned");
}

}  // namespace
