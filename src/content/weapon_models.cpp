// The weapons' models, shown on the weapon screens' stand and held in the player's hand: each
// made of shaped parts (weapon_shapes.h), drawn with one shared mesh per material (blued and
// bright metal, polymer, wood, checkered grip). Barrels point along +x, up is +y; the origin
// sits at the grip, where the hand holds the weapon.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "content/weapon_shapes.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/render/components.h"

namespace content {

namespace render = engine::render;
using engine::Color;
using engine::Object;
using engine::Vec2;
using engine::Vec3;
using Sheet = ShapeSheets::Sheet;
using Paint = ShapeSheets::Paint;

namespace {

// Where each model's barrel ends, in the model's own units.
constexpr std::array<Vec3, kWeapons.size()> kMuzzles{{{0.378f, 0.125f, 0},
                                                      {0.82f, 0.085f, 0},
                                                      {0.9f, 0.06f, 0},
                                                      {0.95f, 0.06f, 0},
                                                      {1.28f, 0.06f, 0}}};

// Blocks and turned parts are laid out against these axes. With the barrel along +x and up along
// +y, the weapon's right side is -z, so ejection ports and bolt handles below have negative z.
const Vec3 kAlongX{1, 0, 0}, kAlongY{0, 1, 0}, kAlongZ{0, 0, 1};

Paint metal(int r, int g, int b) {
  return {ShapeSheets::Metal, Color::rgb8(r, g, b)};
}
Paint polymer(int r, int g, int b) {
  return {ShapeSheets::Polymer, Color::rgb8(r, g, b)};
}
Paint wood(int r, int g, int b) {
  return {ShapeSheets::Wood, Color::rgb8(r, g, b)};
}
Paint grip(int r, int g, int b) {
  return {ShapeSheets::Grip, Color::rgb8(r, g, b)};
}

const Paint kBlued = metal(54, 57, 64);
const Paint kDarkSteel = metal(40, 42, 45);
const Paint kBright = metal(150, 152, 158);
const Paint kBore = metal(14, 14, 16);
const Paint kSightDot = metal(235, 235, 225);
const Paint kLens = metal(40, 78, 104);
const Paint kRubber = polymer(30, 30, 32);

// A round bar along x from x0 to x1 at (y, z), its front end bored out.
void barrel(ShapeSheets& s, Paint p, Vec3 back, float length, float rBack, float rFront,
            float bore) {
  // Each profile point is (distance along the axis, radius). This one starts on the axis to close
  // the back, tapers from rBack to rFront, then steps in to the bore and turns back 0.02 before
  // closing, which leaves a shallow hole at the muzzle. The length therefore has to exceed 0.02.
  s.lathe(p, back, kAlongX,
          {{0, 0},
           {0, rBack},
           {length, rFront},
           {length, bore},
           {length - 0.02f, bore},
           {length - 0.02f, 0}});
}

// A small ball (a bolt knob, a bead sight).
void knob(ShapeSheets& s, Paint p, Vec3 at, float r) {
  // The profile runs from pole to pole through the centre, so `at` is the ball's middle. The
  // points at 0.7 r lie about 0.99 r from it, close enough to a circle.
  s.lathe(p, at, kAlongZ, {{-r, 0}, {-r * 0.7f, r * 0.7f}, {0, r}, {r * 0.7f, r * 0.7f}, {r, 0}},
          10);
}

// A scope along x from `back`: eyepiece, tube, objective bell, lenses at both ends, turrets.
void scope(ShapeSheets& s, Paint body, Vec3 back, float length, float eye, float tube, float bell) {
  // The last 0.14 is the bell: 0.07 of flare, then 0.07 straight. The eyepiece takes the first
  // 0.12, so a length of 0.26 or less would leave no straight tube and make the profile fold back
  // on itself.
  const float bellStart = length - 0.14f;
  // Unlike the other turned parts this profile does not start or end on the axis. It begins just
  // inside the eyepiece rim and ends 0.015 inside the bell, leaving two recesses that the lenses
  // close.
  s.lathe(body, back, kAlongX,
          {{0.005f, eye - 0.004f},
           {0, eye - 0.004f},
           {0, eye},
           {0.025f, eye + 0.004f},
           {0.09f, eye + 0.004f},
           {0.12f, tube},
           {bellStart, tube},
           {bellStart + 0.07f, bell},
           {length, bell},
           {length, bell - 0.005f},
           {length - 0.015f, bell - 0.005f}},
          14);
  // Position and radius repeat the first point of the body's profile, so the disc meets the rim
  // without a gap. Change both together.
  s.lathe(kLens, back + kAlongX * 0.005f, kAlongX, {{0, 0}, {0, eye - 0.004f}}, 14);
  // The front disc runs from rim to centre, the reverse of the eyepiece's, in the same order as
  // the front caps of the other turned parts, so that it faces forward.
  s.lathe(kLens, back + kAlongX * (length - 0.015f), kAlongX, {{0, bell - 0.005f}, {0, 0}}, 14);
  // Elevation on top, windage on the right.
  const Vec3 mid = back + kAlongX * (0.12f + (bellStart - 0.12f) * 0.45f);
  // Turret radius and height follow the tube. The height counts from the tube's axis, not its
  // surface: a tube of 0.019 gives 0.038, plus the 0.004 cap, so the top turret shows 0.023 above
  // the tube.
  const float tr = tube * 0.8f, th = tube * 2;
  s.lathe(body, mid, kAlongY,
          {{0, 0}, {0, tr}, {th, tr}, {th + 0.004f, tr * 0.8f}, {th + 0.004f, 0}}, 10);
  s.lathe(body, mid, -kAlongZ, {{0, 0}, {0, tr}, {th * 0.8f, tr}, {th * 0.8f, 0}}, 10);
  // A collar slightly wider than the tube. It reaches 1.3 turret radii each way along x, so both
  // turrets rise out of it.
  s.lathe(body, mid, kAlongX,
          {{-tr * 1.3f, 0}, {-tr * 1.3f, tube * 1.1f}, {tr * 1.3f, tube * 1.1f}, {tr * 1.3f, 0}},
          14);
}

// A ring round a scope tube on a block down to the rail below.
void scopeRing(ShapeSheets& s, Paint p, Vec3 at, float tube, float railTop) {
  // `at` lies on the scope's axis, and `tube` has to be the radius given to scope(). The ring is a
  // solid disc, with the tube passing through it and hiding its middle.
  s.lathe(p, at, kAlongX,
          {{-0.012f, 0}, {-0.012f, tube + 0.005f}, {0.012f, tube + 0.005f}, {0.012f, 0}}, 14);
  // The block spans from the rail up to the scope's axis, so its upper end is buried in the tube.
  // With the axis at 0.165 and the rail at 0.085 it is 0.08 high and centred at 0.125. `at.y` must
  // be above railTop.
  const float h = at.y - railTop;
  s.box(p, {at.x, railTop + h * 0.5f, 0}, {0.026f, h, tube * 1.3f}, 0.004f);
}

// A looped trigger guard along `path` (x, y at z 0) and the trigger inside it.
void triggerGroup(ShapeSheets& s, Paint p, const std::vector<Vec2>& guard, Vec2 trigger, float r) {
  // The guard is drawn as a side view, and its points are lifted into the plane z = 0 because
  // tubes take 3D paths.
  std::vector<Vec3> g;
  for (Vec2 q : guard) g.push_back({q.x, q.y, 0});
  s.tube(p, g, r, 8);
  // The trigger keeps one shape for all weapons, hanging 0.058 below its given point and curling
  // back at the tip. Only its thickness follows the guard's.
  s.tube(p,
         {{trigger.x, trigger.y, 0},
          {trigger.x + 0.006f, trigger.y - 0.025f, 0},
          {trigger.x - 0.002f, trigger.y - 0.045f, 0},
          {trigger.x - 0.014f, trigger.y - 0.058f, 0}},
         r * 0.85f, 8);
}

// Both sides of a part at ±z.
template <typename F>
void bothSides(F&& f) {
  // The callback gets +1 and then -1 to multiply into its z offsets. Extrusions need their lower z
  // first, and a plain sign flip would swap the ends, so callers work out such spans separately.
  f(1.0f);
  f(-1.0f);
}

// M9 pistol: slide with serrations and sights over a bored barrel, frame with trigger guard,
// checkered grip panels, hammer, levers, magazine base.
void buildPistol(ShapeSheets& s) {
  // Extruded parts are side views in x and y, stretched between two z values. The slide's faces at
  // z ±0.048 are what the serrations, port and levers below are placed against.
  s.extrude(kBlued,
            {{-0.27f, 0.065f},
             {0.355f, 0.065f},
             {0.362f, 0.10f},
             {0.352f, 0.172f},
             {0.332f, 0.185f},
             {-0.25f, 0.185f},
             {-0.27f, 0.168f}},
            -0.048f, 0.048f, 0.01f);
  for (int k = 0; k < 7; ++k)
    bothSides([&](float z) {
      // Boxes are given by centre and full size. Each serration is centred on the slide's face, so
      // half of its 0.006 thickness is sunk and 0.003 stands out. The step of 0.017 less the width
      // of 0.007 leaves gaps of 0.01.
      s.box(kDarkSteel, {-0.238f + float(k) * 0.017f, 0.125f, z * 0.048f}, {0.007f, 0.09f, 0.006f});
    });
  // The port is not cut into the slide: it is a dark plate whose outer face, at z -0.050, lies
  // 0.002 beyond the slide's, enough to cover it without the two surfaces coinciding.
  s.box(kBore, {0.06f, 0.15f, -0.047f}, {0.11f, 0.04f, 0.006f});
  // The front end, 0.30 + 0.078 = 0.378 at height 0.125, is the pistol's entry in kMuzzles. Moving
  // the barrel means changing that entry too.
  barrel(s, kBright, {0.30f, 0.125f, 0}, 0.078f, 0.027f, 0.027f, 0.017f);
  // Frame and grip.
  s.extrude(kDarkSteel,
            {{0.345f, 0.068f},
             {0.345f, 0.025f},
             {0.32f, 0.005f},
             {-0.03f, 0.005f},
             {-0.05f, -0.03f},
             {-0.075f, -0.12f},
             {-0.10f, -0.22f},
             {-0.115f, -0.285f},
             {-0.26f, -0.285f},
             {-0.24f, -0.20f},
             {-0.22f, -0.08f},
             {-0.215f, -0.02f},
             {-0.235f, 0.02f},
             {-0.27f, 0.04f},
             {-0.27f, 0.068f}},
            -0.042f, 0.042f, 0.008f);
  bothSides([&](float z) {
    // The panel spans 0.038 to 0.052 on one side and -0.052 to -0.038 on the other. Both overlap
    // the frame, whose faces are at ±0.042, by 0.004 and stand 0.01 proud.
    const float z0 = z > 0 ? 0.038f : -0.052f;
    s.extrude(grip(66, 56, 48),
              {{-0.065f, -0.04f},
               {-0.088f, -0.13f},
               {-0.11f, -0.25f},
               {-0.24f, -0.25f},
               {-0.222f, -0.14f},
               {-0.207f, -0.04f}},
              z0, z0 + 0.014f, 0.004f);
    // Multiplying the axis by the side's sign makes the screw head grow outwards on both sides. It
    // starts inside the panel, at 0.05, and ends at 0.053, just beyond its face.
    s.lathe(kBright, {-0.15f, -0.2f, z * 0.05f}, kAlongZ * z,
            {{0, 0}, {0, 0.009f}, {0.003f, 0.007f}, {0.003f, 0}}, 10);
    s.lathe(kBright, {-0.15f, -0.08f, z * 0.05f}, kAlongZ * z,
            {{0, 0}, {0, 0.009f}, {0.003f, 0.007f}, {0.003f, 0}}, 10);
    // Safety lever on the slide, slide stop on the frame.
    s.box(kDarkSteel, {-0.205f, 0.152f, z * 0.051f}, {0.045f, 0.02f, 0.008f});
    s.box(kDarkSteel, {0.03f, 0.06f, z * 0.045f}, {0.075f, 0.014f, 0.008f});
  });
  triggerGroup(s, kDarkSteel,
               {{0.135f, 0.008f},
                {0.145f, -0.035f},
                {0.132f, -0.07f},
                {0.095f, -0.088f},
                {0.0f, -0.09f},
                {-0.04f, -0.078f},
                {-0.058f, -0.045f},
                {-0.058f, -0.02f}},
               {0.035f, 0.004f}, 0.009f);
  s.extrude(
      kDarkSteel,
      {{-0.265f, 0.105f}, {-0.29f, 0.148f}, {-0.305f, 0.16f}, {-0.31f, 0.138f}, {-0.292f, 0.1f}},
      -0.014f, 0.014f, 0.004f);
  // Sights: a notched rear blade with two white dots, a front blade with one.
  bothSides([&](float z) {
    // The two blades cover 0.009 to 0.035 on either side of the centre, leaving a notch 0.018
    // wide, the same as the width of the front blade below.
    s.box(kDarkSteel, {-0.225f, 0.196f, z * 0.022f}, {0.026f, 0.024f, 0.026f}, 0.003f);
    // The blade's rear face is at x -0.238. The dot is centred just behind it, so a sliver of it
    // stays embedded and the rest shows to the shooter.
    s.box(kSightDot, {-0.2385f, 0.199f, z * 0.021f}, {0.002f, 0.007f, 0.007f});
  });
  s.extrude(kDarkSteel, {{0.305f, 0.183f}, {0.34f, 0.183f}, {0.334f, 0.206f}, {0.318f, 0.206f}},
            -0.009f, 0.009f, 0.002f);
  s.box(kSightDot, {0.311f, 0.197f, 0}, {0.002f, 0.007f, 0.007f});
  // The top of the base reaches -0.284, just inside the frame's bottom at -0.285, so no gap opens
  // between them. Its underside, at -0.302, is the lowest point of the pistol, and so what it
  // rests on.
  s.box(kRubber, {-0.188f, -0.293f, 0}, {0.16f, 0.018f, 0.08f}, 0.005f);
}

// Pump shotgun: long bored barrel with a bead, magazine tube, ribbed pump, receiver with its
// port, wooden stock with a rubber pad.
void buildShotgun(ShapeSheets& s) {
  const Paint stock = wood(156, 98, 52);
  // It ends at -0.08 + 0.9 = 0.82, height 0.085, the shotgun's entry in kMuzzles.
  barrel(s, kBlued, {-0.08f, 0.085f, 0}, 0.9f, 0.031f, 0.028f, 0.02f);
  // The bead starts at 0.112, slightly below the barrel's top, which is about 0.113 here after the
  // taper, so it does not float.
  s.lathe(metal(205, 172, 92), {0.79f, 0.112f, 0}, kAlongY,
          {{0, 0}, {0, 0.005f}, {0.006f, 0.007f}, {0.012f, 0.004f}, {0.014f, 0}}, 8);
  s.lathe(kDarkSteel, {-0.06f, 0.025f, 0}, kAlongX,
          {{0, 0}, {0, 0.026f}, {0.77f, 0.026f}, {0.78f, 0.029f}, {0.8f, 0.029f}, {0.8f, 0}}, 14);
  // This clamp fills the gap between the barrel and the magazine tube, overlapping both.
  s.box(kDarkSteel, {0.66f, 0.056f, 0}, {0.03f, 0.05f, 0.036f}, 0.005f);
  // The pump: rings of grip round the magazine tube.
  std::vector<Vec2> pump{{0, 0}, {0, 0.036f}, {0.02f, 0.045f}};
  // Five grooves are spliced into the middle of the profile. Each is 0.012 long and dips from
  // radius 0.045 to 0.04. They start at 0.045 to 0.205, so the last ends at 0.217, short of the
  // closing points at 0.27; more or wider grooves must stay below that for distances to keep
  // rising.
  for (int k = 0; k < 5; ++k) {
    const float x = 0.045f + float(k) * 0.04f;
    pump.insert(pump.end(), {{x, 0.045f}, {x + 0.006f, 0.04f}, {x + 0.012f, 0.045f}});
  }
  pump.insert(pump.end(), {{0.27f, 0.045f}, {0.29f, 0.036f}, {0.29f, 0}});
  s.lathe(stock, {0.16f, 0.028f, 0}, kAlongX, pump, 16);
  // Receiver.
  s.extrude(kBlued,
            {{-0.3f, -0.03f},
             {0.0f, -0.03f},
             {0.0f, 0.07f},
             {-0.02f, 0.115f},
             {-0.05f, 0.125f},
             {-0.27f, 0.125f},
             {-0.3f, 0.11f}},
            -0.042f, 0.042f, 0.009f);
  s.box(kBore, {-0.13f, 0.078f, -0.041f}, {0.12f, 0.045f, 0.006f});
  s.lathe(kDarkSteel, {-0.05f, 0.08f, -0.04f}, -kAlongZ,
          {{0, 0}, {0, 0.008f}, {0.006f, 0.008f}, {0.006f, 0}}, 8);
  triggerGroup(s, kDarkSteel,
               {{-0.06f, -0.028f},
                {-0.065f, -0.07f},
                {-0.09f, -0.095f},
                {-0.16f, -0.1f},
                {-0.21f, -0.085f},
                {-0.232f, -0.05f},
                {-0.236f, -0.028f}},
               {-0.12f, -0.03f}, 0.008f);
  // The stock's front edge at -0.28 lies inside the receiver, which ends at -0.3, so the receiver
  // hides the joint.
  s.extrude(stock,
            {{-0.28f, 0.115f},
             {-0.36f, 0.095f},
             {-0.45f, 0.085f},
             {-0.7f, 0.095f},
             {-1.02f, 0.115f},
             {-1.06f, 0.115f},
             {-1.065f, -0.13f},
             {-1.03f, -0.145f},
             {-0.8f, -0.1f},
             {-0.55f, -0.06f},
             {-0.42f, -0.05f},
             {-0.34f, -0.045f},
             {-0.28f, -0.025f}},
            -0.038f, 0.038f, 0.016f);
  s.box(kRubber, {-1.075f, -0.015f, 0}, {0.03f, 0.265f, 0.074f}, 0.008f);
}

// Assault rifle: stamped receiver and dust cover, barrel with front sight and slant brake, gas
// tube, wooden handguards and stock, curved magazine, pistol grip, levers.
void buildRifle(ShapeSheets& s) {
  const Paint stock = wood(140, 66, 34);
  s.extrude(kBlued,
            {{-0.34f, 0.0f}, {0.2f, 0.0f}, {0.2f, 0.095f}, {-0.32f, 0.095f}, {-0.34f, 0.085f}},
            -0.036f, 0.036f, 0.006f);
  // The cover begins at 0.088, below the receiver's top edge at 0.095, and is a little narrower,
  // so the receiver's rim shows as a step along both sides.
  s.extrude(metal(84, 88, 96),
            {{-0.33f, 0.088f},
             {0.18f, 0.088f},
             {0.18f, 0.112f},
             {0.1f, 0.12f},
             {-0.22f, 0.122f},
             {-0.3f, 0.116f},
             {-0.33f, 0.104f}},
            -0.032f, 0.032f, 0.012f);
  s.box(kBlued, {0.235f, 0.082f, 0}, {0.08f, 0.05f, 0.05f}, 0.006f);
  s.box(kDarkSteel, {0.22f, 0.114f, 0}, {0.075f, 0.012f, 0.03f}, 0.003f);
  // The barrel stops at 0.82, exactly where the brake begins, and its own bore is hidden behind
  // the brake's closed back.
  barrel(s, kDarkSteel, {0.2f, 0.06f, 0}, 0.62f, 0.017f, 0.016f, 0.011f);
  // The visible hole belongs to the brake, whose profile turns back 0.02 from the front as
  // barrel() does. Its end at 0.82 + 0.08 = 0.90 is the rifle's entry in kMuzzles.
  s.lathe(kBlued, {0.82f, 0.06f, 0}, kAlongX,
          {{0, 0},
           {0, 0.022f},
           {0.07f, 0.022f},
           {0.08f, 0.017f},
           {0.08f, 0.011f},
           {0.06f, 0.011f},
           {0.06f, 0}},
          14);
  s.extrude(kBlued,
            {{0.70f, 0.04f},
             {0.76f, 0.04f},
             {0.76f, 0.085f},
             {0.745f, 0.128f},
             {0.733f, 0.128f},
             {0.72f, 0.085f}},
            -0.016f, 0.016f, 0.004f);
  // This block carries the front end of the gas tube, which stops at x 0.56, inside the block's
  // 0.535 to 0.575.
  s.box(kBlued, {0.555f, 0.082f, 0}, {0.04f, 0.06f, 0.036f}, 0.006f);
  s.lathe(kBlued, {0.25f, 0.112f, 0}, kAlongX, {{0, 0}, {0, 0.016f}, {0.3f, 0.016f}, {0.31f, 0}},
          12);
  s.extrude(stock,
            {{0.25f, 0.1f},
             {0.54f, 0.1f},
             {0.54f, 0.125f},
             {0.53f, 0.137f},
             {0.26f, 0.137f},
             {0.25f, 0.125f}},
            -0.024f, 0.024f, 0.01f);
  s.extrude(stock,
            {{0.245f, 0.012f},
             {0.3f, 0.008f},
             {0.5f, 0.018f},
             {0.53f, 0.034f},
             {0.53f, 0.095f},
             {0.245f, 0.095f}},
            -0.04f, 0.04f, 0.016f);
  s.box(kBlued, {0.24f, 0.055f, 0}, {0.015f, 0.095f, 0.086f}, 0.003f);
  // The curved magazine and its catch.
  s.extrude(metal(46, 44, 44),
            {{0.18f, 0.0f},
             {0.195f, -0.07f},
             {0.225f, -0.14f},
             {0.27f, -0.21f},
             {0.33f, -0.27f},
             {0.272f, -0.318f},
             {0.215f, -0.255f},
             {0.17f, -0.185f},
             {0.135f, -0.1f},
             {0.11f, 0.0f}},
            -0.028f, 0.028f, 0.008f);
  s.box(kDarkSteel, {0.098f, -0.02f, 0}, {0.02f, 0.03f, 0.03f}, 0.004f);
  s.extrude(stock,
            {{-0.23f, 0.0f},
             {-0.13f, 0.0f},
             {-0.16f, -0.08f},
             {-0.188f, -0.19f},
             {-0.2f, -0.202f},
             {-0.25f, -0.192f},
             {-0.258f, -0.178f},
             {-0.225f, -0.05f}},
            -0.028f, 0.028f, 0.01f);
  triggerGroup(s, kBlued,
               {{-0.12f, 0.0f},
                {-0.125f, -0.035f},
                {-0.105f, -0.065f},
                {-0.04f, -0.072f},
                {0.07f, -0.066f},
                {0.1f, -0.04f},
                {0.108f, 0.0f}},
               {-0.03f, 0.0f}, 0.007f);
  // Selector on the right, charging handle.
  s.box(kDarkSteel, {-0.12f, 0.065f, -0.038f}, {0.2f, 0.018f, 0.006f});
  s.box(kDarkSteel, {-0.03f, 0.042f, -0.038f}, {0.03f, 0.03f, 0.006f});
  // The handle starts at z -0.03, inside the receiver's wall, and runs out to -0.08 on the right,
  // with its wider end as the knob.
  s.lathe(kBlued, {0.12f, 0.078f, -0.03f}, -kAlongZ,
          {{0, 0}, {0, 0.008f}, {0.035f, 0.008f}, {0.04f, 0.012f}, {0.05f, 0.012f}, {0.05f, 0}},
          10);
  s.extrude(stock,
            {{-0.33f, 0.095f},
             {-0.42f, 0.075f},
             {-0.88f, 0.035f},
             {-0.89f, 0.02f},
             {-0.89f, -0.14f},
             {-0.87f, -0.15f},
             {-0.6f, -0.085f},
             {-0.4f, -0.03f},
             {-0.33f, 0.0f}},
            -0.032f, 0.032f, 0.014f);
  s.box(kBlued, {-0.898f, -0.058f, 0}, {0.016f, 0.2f, 0.066f}, 0.004f);
}

// Hunting rifle: walnut stock with checkered grip and forend, round receiver and tapered
// barrel, bolt with its knob, scope on two rings, trigger guard, rubber pad.
void buildHunting(ShapeSheets& s) {
  const Paint stock = wood(108, 60, 30);
  // One outline forms forend, grip and butt: back along the top from the front, then forward along
  // the underside. The dip to -0.12 near x -0.24 is the grip that the checkered panels below
  // cover.
  s.extrude(stock, {{0.52f, 0.04f},   {-0.18f, 0.04f},   {-0.26f, 0.035f}, {-0.34f, 0.055f},
                    {-0.5f, 0.075f},  {-0.86f, 0.085f},  {-0.9f, 0.08f},   {-0.9f, -0.15f},
                    {-0.86f, -0.16f}, {-0.55f, -0.085f}, {-0.36f, -0.07f}, {-0.29f, -0.09f},
                    {-0.24f, -0.12f}, {-0.2f, -0.115f},  {-0.17f, -0.07f}, {-0.15f, -0.035f},
                    {0.12f, -0.035f}, {0.35f, -0.02f},   {0.5f, 0.0f},     {0.52f, 0.02f}},
            -0.038f, 0.038f, 0.016f);
  bothSides([&](float z) {
    // As on the pistol, the span is worked out for each side. The panels reach 0.0395 against the
    // stock's 0.038, so they are sunk for most of their thickness and stand out by 0.0015.
    const float z0 = z > 0 ? 0.031f : -0.0395f;
    s.extrude(grip(96, 54, 28),
              {{-0.32f, 0.022f},
               {-0.21f, 0.02f},
               {-0.185f, -0.045f},
               {-0.215f, -0.095f},
               {-0.28f, -0.07f}},
              z0, z0 + 0.0085f, 0.002f);
    s.extrude(grip(96, 54, 28),
              {{0.16f, 0.025f}, {0.38f, 0.025f}, {0.38f, -0.012f}, {0.16f, -0.022f}}, z0,
              z0 + 0.0085f, 0.002f);
  });
  s.lathe(kBlued, {-0.24f, 0.06f, 0}, kAlongX,
          {{0, 0}, {0, 0.025f}, {0.012f, 0.03f}, {0.34f, 0.03f}, {0.36f, 0.022f}, {0.36f, 0}}, 16);
  s.lathe(kDarkSteel, {-0.3f, 0.06f, 0}, kAlongX,
          {{0, 0}, {0, 0.016f}, {0.06f, 0.022f}, {0.06f, 0}}, 12);
  // Barrel and receiver share the axis at y 0.06, and the barrel starts where the receiver ends,
  // at 0.12. Its front, 0.12 + 0.83 = 0.95, is this weapon's entry in kMuzzles.
  barrel(s, kBlued, {0.12f, 0.06f, 0}, 0.83f, 0.021f, 0.014f, 0.009f);
  s.tube(kBright, {{-0.16f, 0.07f, -0.02f}, {-0.16f, 0.055f, -0.06f}, {-0.168f, 0.035f, -0.085f}},
         0.007f, 8);
  // The centre is about 0.009 from the end of the handle's path, less than the knob's radius, so
  // the handle ends inside the ball. Move the two together.
  knob(s, kBright, {-0.17f, 0.03f, -0.092f}, 0.013f);
  scope(s, kDarkSteel, {-0.35f, 0.165f, 0}, 0.58f, 0.026f, 0.019f, 0.034f);
  // Axis height and tube radius repeat those of the scope above. The straight tube covers x -0.23
  // to 0.09, and the rings have to stay within it to fit. The blocks end at 0.085, slightly inside
  // the round receiver, whose top is at 0.09.
  for (float x : {-0.2f, 0.0f}) scopeRing(s, kBlued, {x, 0.165f, 0}, 0.019f, 0.085f);
  triggerGroup(s, kBlued,
               {{0.0f, -0.035f},
                {0.005f, -0.06f},
                {-0.02f, -0.085f},
                {-0.08f, -0.085f},
                {-0.12f, -0.06f},
                {-0.14f, -0.035f}},
               {-0.05f, -0.035f}, 0.008f);
  s.box(kBlued, {0.06f, -0.038f, 0}, {0.1f, 0.01f, 0.045f}, 0.003f);
  s.box(polymer(64, 30, 24), {-0.911f, -0.035f, 0}, {0.022f, 0.245f, 0.076f}, 0.008f);
}

// Sniper rifle: olive polymer chassis and stock with a cheek riser, heavy barrel with a ported
// brake, railed receiver, large scope, box magazine, textured grip, bolt, bipod.
void buildSniper(ShapeSheets& s) {
  const Paint olive = polymer(98, 104, 70), black = polymer(40, 40, 42);
  s.lathe(kDarkSteel, {-0.26f, 0.06f, 0}, kAlongX,
          {{0, 0}, {0, 0.034f}, {0.42f, 0.034f}, {0.42f, 0}}, 16);
  s.box(kDarkSteel, {-0.05f, 0.098f, 0}, {0.5f, 0.016f, 0.036f}, 0.003f);
  // The rail's teeth are 0.022 wide at a step of 0.046, from x -0.28 to 0.18. Their tops, at 0.109
  // + 0.004 = 0.113, are the height the scope rings stand on.
  for (int k = 0; k < 11; ++k)
    s.box(kDarkSteel, {-0.28f + float(k) * 0.046f, 0.109f, 0}, {0.022f, 0.008f, 0.036f});
  barrel(s, kDarkSteel, {0.16f, 0.06f, 0}, 0.95f, 0.026f, 0.021f, 0.012f);
  // The brake takes over where the barrel ends, 0.16 + 0.95 = 1.11, and its front at 1.28 is this
  // weapon's entry in kMuzzles.
  s.lathe(metal(36, 36, 38), {1.11f, 0.06f, 0}, kAlongX,
          {{0, 0}, {0, 0.032f}, {0.17f, 0.032f}, {0.17f, 0.013f}, {0.15f, 0.013f}, {0.15f, 0}}, 16);
  bothSides([&](float z) {
    // The ports are dark plates reaching z ±0.034, just outside the brake's radius of 0.032. The
    // forend's vents below are made the same way.
    for (float x : {1.155f, 1.215f}) s.box(kBore, {x, 0.06f, z * 0.03f}, {0.032f, 0.034f, 0.008f});
  });
  // Forend with vents, the chassis under the receiver, the stock and its riser and pad.
  s.extrude(olive,
            {{0.1f, -0.04f},
             {0.62f, -0.03f},
             {0.645f, -0.01f},
             {0.645f, 0.06f},
             {0.62f, 0.078f},
             {0.1f, 0.078f}},
            -0.042f, 0.042f, 0.012f);
  bothSides([&](float z) {
    for (int k = 0; k < 4; ++k)
      s.box(black, {0.24f + float(k) * 0.09f, 0.025f, z * 0.041f}, {0.06f, 0.022f, 0.006f});
  });
  s.box(olive, {-0.05f, 0.0f, 0}, {0.42f, 0.08f, 0.074f}, 0.01f);
  s.extrude(olive,
            {{-0.26f, 0.02f},
             {-0.3f, 0.06f},
             {-0.36f, 0.07f},
             {-0.9f, 0.07f},
             {-0.945f, 0.078f},
             {-0.945f, -0.17f},
             {-0.92f, -0.18f},
             {-0.78f, -0.16f},
             {-0.62f, -0.08f},
             {-0.48f, -0.06f},
             {-0.36f, -0.05f},
             {-0.3f, -0.02f}},
            -0.038f, 0.038f, 0.014f);
  s.box(black, {-0.66f, 0.09f, 0}, {0.3f, 0.04f, 0.062f}, 0.012f);
  s.box(kRubber, {-0.957f, -0.05f, 0}, {0.026f, 0.255f, 0.072f}, 0.008f);
  s.extrude(grip(44, 44, 46),
            {{-0.27f, -0.03f},
             {-0.17f, -0.03f},
             {-0.185f, -0.1f},
             {-0.2f, -0.2f},
             {-0.215f, -0.215f},
             {-0.28f, -0.21f},
             {-0.285f, -0.19f},
             {-0.27f, -0.1f}},
            -0.03f, 0.03f, 0.01f);
  s.box(black, {0.04f, -0.1f, 0}, {0.1f, 0.14f, 0.055f}, 0.008f);
  s.box(kDarkSteel, {0.04f, -0.174f, 0}, {0.108f, 0.012f, 0.06f}, 0.004f);
  triggerGroup(s, kDarkSteel,
               {{-0.02f, -0.04f},
                {-0.022f, -0.075f},
                {-0.05f, -0.098f},
                {-0.11f, -0.098f},
                {-0.145f, -0.07f},
                {-0.16f, -0.04f}},
               {-0.08f, -0.04f}, 0.008f);
  s.lathe(kDarkSteel, {-0.32f, 0.06f, 0}, kAlongX,
          {{0, 0}, {0, 0.024f}, {0.06f, 0.028f}, {0.06f, 0}}, 12);
  s.tube(kDarkSteel, {{-0.12f, 0.07f, -0.03f}, {-0.12f, 0.055f, -0.07f}, {-0.13f, 0.04f, -0.095f}},
         0.009f, 8);
  knob(s, black, {-0.132f, 0.035f, -0.102f}, 0.02f);
  scope(s, metal(40, 42, 46), {-0.42f, 0.2f, 0}, 0.7f, 0.032f, 0.023f, 0.05f);
  // The rings sit on the rail's teeth at 0.113, inside the scope's straight tube, which covers x
  // -0.30 to 0.14.
  for (float x : {-0.2f, 0.1f}) scopeRing(s, kDarkSteel, {x, 0.2f, 0}, 0.023f, 0.113f);
  // The bipod, legs out.
  s.box(kDarkSteel, {0.565f, -0.05f, 0}, {0.045f, 0.03f, 0.07f}, 0.006f);
  // Each leg is two tubes meeting at one point, the lower one thinner, and both splay outwards
  // with the side's sign. The feet reach y -0.3, the lowest point of the model, so the weapon
  // stands on them.
  bothSides([&](float z) {
    s.tube(kDarkSteel, {{0.565f, -0.05f, z * 0.025f}, {0.61f, -0.17f, z * 0.05f}}, 0.013f, 8);
    s.tube(kBright, {{0.61f, -0.17f, z * 0.05f}, {0.655f, -0.29f, z * 0.075f}}, 0.009f, 8);
    s.lathe(kRubber, {0.657f, -0.3f, z * 0.076f}, kAlongY,
            {{0, 0}, {0, 0.016f}, {0.012f, 0.012f}, {0.012f, 0}}, 10);
  });
}

// The case numbers have to follow the order of kWeapons and kMuzzles. The default serves index 4,
// but a further row without its own case would also be drawn as the sniper rifle.
void build(int index, ShapeSheets& s) {
  switch (index) {
    case 0:
      buildPistol(s);
      break;
    case 1:
      buildShotgun(s);
      break;
    case 2:
      buildRifle(s);
      break;
    case 3:
      buildHunting(s);
      break;
    default:
      buildSniper(s);
      break;
  }
}

// Indexed by sheet number, so the order must match ShapeSheets::Sheet. The names go into mesh
// keys, material names and the model's child objects.
const char* const kSheetNames[ShapeSheets::kSheetCount] = {"Metal", "Polymer", "Wood", "Grip"};

// ---------------------------------------------------------------------------------------------
// Textures painted in code: light greys that the parts' vertex colours tint.
// ---------------------------------------------------------------------------------------------
float hash(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps, so overflow and negative coordinates are well defined. The result
  // depends on the inputs alone, so the textures come out the same on each run.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The low 16 bits become a value from 0 to 1, both ends included.
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Value noise that tiles over `period` cells.
float noise(float x, float y, int period, uint32_t seed) {
  // floor rather than a plain cast, so that negative positions also round down: -0.5 belongs to
  // cell -1 with a fraction of 0.5.
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float tx = x - float(x0), ty = y - float(y0);
  // Easing the fraction makes the slope zero at the cell borders, which hides the grid: 0.25
  // becomes about 0.156, while 0 and 1 stay put.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto at = [&](int i, int j) {
    // The remainder of a negative number is negative in C++, hence the second step: with a period
    // of 4, cell -1 gives -1, then 3, the last cell. Cell 4 wraps to 0.
    return hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
         (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

constexpr int kTexSize = 64;

// The name alone decides whether a texture exists already. A different paint function under a name
// in use would be ignored, so each painter needs its own name.
render::TextureRef painted(const std::string& name, float (*paint)(int x, int y)) {
  auto& res = engine::resources();
  if (res.has<render::Texture>(name)) return res.load<render::Texture>(name);
  auto t = std::make_shared<render::Texture>(kTexSize, kTexSize);
  t->name = name;
  for (int y = 0; y < kTexSize; ++y)
    for (int x = 0; x < kTexSize; ++x) {
      const float v = std::clamp(paint(x, y), 0.0f, 1.0f);
      t->setPixel(x, y, Color(v, v, v, 1));
    }
  res.add<render::Texture>(name, render::TextureRef(t));
  return t;
}

// Fine streaks along u, as on brushed and blued steel.
float brushed(int x, int y) {
  // The noise changes 15 times faster down the texture than along it, which draws each cell out
  // into a streak. The weights add up to 1, so the grey stays between 0.88 and 1 and only slightly
  // darkens the part's colour.
  return 0.88f + 0.08f * noise(float(x) * 0.06f, float(y) * 0.9f, 4, 3) + 0.04f * hash(x, y, 4);
}
// A fine stipple.
float stipple(int x, int y) {
  // Half a cell per pixel makes 32 cells across the 64 pixels, equal to the period, so the pattern
  // repeats without a seam.
  return 0.86f + 0.1f * noise(float(x) * 0.5f, float(y) * 0.5f, 32, 5) + 0.04f * hash(x, y, 6);
}
// Grain running along u, wavering, with darker lines.
float grain(int x, int y) {
  const float u = float(x) / kTexSize, v = float(y) / kTexSize;
  // The shift of up to 0.8 of a line's spacing bends the grain as it runs along u.
  const float warp = noise(u * 2, v * 4, 2, 7) * 0.8f;
  const float lines = 0.5f + 0.5f * std::sin((v * 12 + warp) * 2 * engine::mathf::kPi);
  // Cubing narrows the light bands and widens the dark ones: a middle value of 0.5 drops to 0.125.
  // The sum stays between 0.66 and 1.
  return 0.66f + 0.24f * lines * lines * lines + 0.1f * noise(u * 4, v * 48, 4, 8);
}
// Diamond checkering: raised points lit from above, grooves between.
float checker(int x, int y) {
  // Diamonds per repeat. It has to be a whole number: one repeat then shifts the sums below by
  // whole steps and leaves their fractions unchanged, so the edges join.
  const float n = 8;
  const float u = float(x) / kTexSize * n, v = float(y) / kTexSize * n;
  // The fractions of the sum and the difference measure the position between two crossing sets of
  // diagonal grooves, which lie where either is 0.
  const float a = u + v - std::floor(u + v), b = u - v - std::floor(u - v);
  const float ridge = std::min({a, 1 - a, b, 1 - b}) * 2;  // 0 in the grooves, 1 at the points
  // Splitting each diamond at the middle of both directions gives four facets with the values 0,
  // 0.5 or 1, which read as light from one side.
  const float up = (a < 0.5f ? 1.0f : 0.0f) * 0.5f + (b < 0.5f ? 0.5f : 0.0f);
  // The factor of 3 with its cap keeps the grooves narrow: brightness levels off once ridge passes
  // a third.
  return 0.5f + 0.35f * std::min(ridge * 3, 1.0f) + 0.15f * up;
}

render::MaterialRef sheetMaterial(int sheet) {
  // Weak references let a material go once no model uses it, and the next request builds it anew.
  // Models alive at the same time share one per sheet.
  static std::array<std::weak_ptr<render::Material>, ShapeSheets::kSheetCount> cache;
  if (auto m = cache[size_t(sheet)].lock()) return m;
  static constexpr const char* kTextures[] = {"GunSteel", "GunPolymer", "GunGrain", "GunChecker"};
  // Both this list and the texture names above run in sheet order; the three have to be kept in
  // step when a sheet is added.
  float (*const paints[])(int, int) = {brushed, stipple, grain, checker};
  auto m = std::make_shared<render::Material>("Standard", Color::white());
  m->name = std::string("Gun") + kSheetNames[sheet];
  m->setMainTexture(painted(kTextures[sheet], paints[sheet]));
  cache[size_t(sheet)] = m;
  return m;
}

// The key holds the weapon's object name rather than its index, so two rows with the same name
// would end up sharing the meshes of whichever was built first.
std::string meshName(int index, int sheet) {
  return std::string("Weapon/") + kWeapons[size_t(index)].objectName + "/" + kSheetNames[sheet];
}

// The weapon's meshes, built the first time and kept with the resources (a mesh holds the
// drawing device's copy of it, which must not outlive that device).
std::array<render::MeshRef, ShapeSheets::kSheetCount> weaponMeshes(int index) {
  auto& res = engine::resources();
  std::array<render::MeshRef, ShapeSheets::kSheetCount> out;
  // The metal sheet stands for the whole set. This works because every builder above uses metal; a
  // weapon without it would be rebuilt on each call.
  if (!res.has<render::Mesh>(meshName(index, ShapeSheets::Metal))) {
    // Texture repeats per unit: streaks along the length, fine stipple, grain, checkering.
    ShapeSheets s(std::array<float, ShapeSheets::kSheetCount>{1.5f, 5, 1.2f, 9});
    build(index, s);
    for (int k = 0; k < ShapeSheets::kSheetCount; ++k)
      if (auto m = s.mesh(Sheet(k))) {
        m->name = meshName(index, k);
        res.add<render::Mesh>(m->name, render::MeshRef(m));
      }
  }
  // New and existing meshes are both fetched from the resources here. A sheet the weapon has no
  // mesh for, such as the pistol's wood, leaves a null entry that callers must check.
  for (int k = 0; k < ShapeSheets::kSheetCount; ++k)
    if (res.has<render::Mesh>(meshName(index, k)))
      out[size_t(k)] = res.load<render::Mesh>(meshName(index, k));
  return out;
}

}  // namespace

Vec3 weaponMuzzle(int index) {
  // Out-of-range numbers wrap, so 7 gives entry 2. The point is in the model's own units:
  // weaponModel()'s scale and offset still have to be applied, which for the pistol puts x at
  // 0.378 * 1.5 = 0.567 before the offset.
  return kMuzzles[size_t(index) % kMuzzles.size()];
}

// Each call creates a new object with one child per material, while the meshes and materials
// behind them are shared between calls. Changing one of those through a model therefore changes
// the others too.
Object* weaponModel(int index, Object* parent) {
  // Wraps as weaponMuzzle() does, and both tables have the same size, so one number gives a
  // matching model and muzzle.
  index = int(size_t(index) % kWeapons.size());
  const WeaponRow& row = kWeapons[size_t(index)];
  Object* gun = engine::createObject(row.objectName, parent);
  // The pistol is small: shown larger so it fills the stage like the others.
  const float scale = index == 0 ? 1.5f : 1.0f;
  gun->transform().setLocalScale({scale, scale, scale});
  // Starting from inverted extremes lets the first mesh set both corners. At least one mesh is
  // needed, or these values would reach the position below.
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  const auto meshes = weaponMeshes(index);
  for (int k = 0; k < ShapeSheets::kSheetCount; ++k) {
    const render::MeshRef& m = meshes[size_t(k)];
    if (!m) continue;
    Object* o = engine::createObject(kSheetNames[k], gun);
    auto* mr = o->addComponent<render::MeshRenderer>();
    mr->mesh = m;
    mr->setMaterial(sheetMaterial(k));
    // The bounds are in the mesh's unscaled units, and an object's own scale does not act on its
    // position, so the offset below multiplies them by the scale itself. For the sniper rifle,
    // lowest at -0.3, the origin ends up 0.305 above the parent.
    const Vec3 a = m->bounds().min(), b = m->bounds().max();
    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
  }
  // Resting on its parent's origin (the top of the stand), centred over it.
  gun->transform().setLocalPosition(
      {-(lo.x + hi.x) / 2 * scale, -lo.y * scale + 0.005f, -(lo.z + hi.z) / 2 * scale});
  return gun;
}

}  // namespace content
