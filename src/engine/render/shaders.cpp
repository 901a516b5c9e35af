/*
 * Holds the GLSL ES 3.00 source of the built-in programs and gathers it into a library keyed by
 * shader name. Vertex and fragment stages are separate strings that must agree on the names and
 * types of what they pass on. The fog, shadow and skinning pieces are pasted into several stages,
 * so a change to one reaches every program that includes it. Callers either share one library that
 * lasts for the process or take a fresh copy of the built-in set.
 */
#include "engine/render/shaders.h"

namespace engine::render {
namespace {

// Shared by the lit shaders: fog by distance from the camera.
// u_fogParams: x mode (0 none, 1 linear, 2 exponential, 3 exponential squared), y density,
// z start, w end.
const char* kFog = R"(
uniform vec3 u_cameraPos;
uniform vec4 u_fogColor;
uniform vec4 u_fogParams;
vec3 applyFog(vec3 c, vec3 world) {
  if (u_fogParams.x < 0.5) return c;
  float d = distance(world, u_cameraPos);
  float f;
  if (u_fogParams.x < 1.5) f = (u_fogParams.w - d) / max(u_fogParams.w - u_fogParams.z, 1e-4);
  else if (u_fogParams.x < 2.5) f = exp(-u_fogParams.y * d);
  else { float k = u_fogParams.y * d; f = exp(-k * k); }
  return mix(u_fogColor.rgb, c, clamp(f, 0.0, 1.0));
}
)";

// Shared by the lit shaders: the sun's shadow from its shadow map, 1 lit .. 0 in shadow.
// u_shadowMatrix takes a world point to the map's [0, 1] coordinates and depth; u_shadowParams:
// x strength (0: no shadows), y the offset along the normal [world units] that keeps a surface
// off its own shadow, z and w the distance from the camera over which shadows fade out.
const char* kShadow = R"(
uniform highp sampler2DShadow u_shadowMap;
uniform mat4 u_shadowMatrix;
uniform vec4 u_shadowParams;
float sunShadow(vec3 world, vec3 n, float facing) {
  if (u_shadowParams.x <= 0.0) return 1.0;
  float fade = smoothstep(u_shadowParams.z, u_shadowParams.w, distance(world, u_cameraPos));
  if (fade >= 1.0) return 1.0;
  // Offset more where the light grazes the surface.
  vec3 p = (u_shadowMatrix * vec4(world + n * u_shadowParams.y * (2.0 - facing), 1.0)).xyz;
  if (p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // Four bilinear compares half a texel apart: a 3 x 3 texel filtered edge.
  vec2 t = 0.5 / vec2(textureSize(u_shadowMap, 0));
  float lit = texture(u_shadowMap, vec3(p.xy + vec2(-t.x, -t.y), p.z)) +
              texture(u_shadowMap, vec3(p.xy + vec2(t.x, -t.y), p.z)) +
              texture(u_shadowMap, vec3(p.xy + vec2(-t.x, t.y), p.z)) +
              texture(u_shadowMap, vec3(p.xy + vec2(t.x, t.y), p.z));
  return mix(1.0 - u_shadowParams.x * (1.0 - lit * 0.25), 1.0, fade);
}
)";

// Also the vertex stage of the error program, so its outputs serve three fragment stages. The
// attribute locations are fixed in the text and must match the vertex layout that the drawing code
// binds; the skinned stages add 6 and 7. _MainTex_ST scales by xy, then shifts by zw: with (2, 2,
// 0.5, 0), the coordinate (0.25, 1) becomes (1, 2). The normal is not unit length after
// u_normalMatrix and interpolation, so the fragment stage normalises it.
const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec2 a_uv;
layout(location = 5) in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform mat3 u_normalMatrix;
uniform vec4 _MainTex_ST;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec4 w = u_model * vec4(a_position, 1.0);
  v_world = w.xyz;
  v_normal = u_normalMatrix * a_normal;
  v_uv = a_uv * _MainTex_ST.xy + _MainTex_ST.zw;
  v_color = a_color;
  gl_Position = u_viewProj * w;
}
)";

// Shared by the skinned vertex stages: the blend of up to four bones' matrices.
const char* kSkin = R"(
layout(location = 6) in vec4 a_bones;
layout(location = 7) in vec4 a_weights;
uniform vec4 u_bones[192];
mat4 bone(float i) {
  int b = 3 * int(i + 0.5);
  // Rows of the 3x4 matrix; GLSL matrices are built from columns.
  return transpose(mat4(u_bones[b], u_bones[b + 1], u_bones[b + 2], vec4(0.0, 0.0, 0.0, 1.0)));
}
mat4 skinMatrix() {
  return bone(a_bones.x) * a_weights.x + bone(a_bones.y) * a_weights.y +
         bone(a_bones.z) * a_weights.z + bone(a_bones.w) * a_weights.w;
}
)";

// The same outputs, with the position and normal first moved by up to four bones.
std::string skinnedMeshVertex() {
  // Each bone takes three vec4 rows, so the 192 entries hold 64 bones, and indices must stay
  // within 0 to 63: bone 5 reads entries 15, 16 and 17. The four weights should add up to 1.
  // Nothing here normalises them, and since only xyz of the blended position is kept, a sum of 0.5
  // would pull the vertex halfway to the mesh's origin. Skinning happens in mesh space, before
  // u_model.
  return std::string(R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec2 a_uv;
layout(location = 5) in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform mat3 u_normalMatrix;
uniform vec4 _MainTex_ST;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
)") + kSkin +
         R"(
void main() {
  mat4 skin = skinMatrix();
  vec4 local = skin * vec4(a_position, 1.0);
  vec4 w = u_model * vec4(local.xyz, 1.0);
  v_world = w.xyz;
  v_normal = u_normalMatrix * (mat3(skin) * a_normal);
  v_uv = a_uv * _MainTex_ST.xy + _MainTex_ST.zw;
  v_color = a_color;
  gl_Position = u_viewProj * w;
}
)";
}

// Diffuse sunlight plus ambient, with u_lightDir pointing towards the sun. The shadow scales only
// the sun's part: albedo 0.5, ambient 0.2, white light and lambert 0.6 give 0.5 * 0.8 = 0.4 when
// lit and 0.5 * 0.2 = 0.1 in full shadow. Surfaces turned away skip the shadow lookup, as they get
// no sunlight to remove. Emission is added before the fog, so distance fades it too.
std::string standardFragment() {
  // The order of the pieces matters. The #version line has to come first, the default float
  // precision must precede any float declaration in a fragment stage, and kFog must precede
  // kShadow, which reads the u_cameraPos declared there. The first literal is wrapped in
  // std::string because two character pointers cannot be added.
  return std::string(R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _EmissionColor;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
out vec4 o_color;
)") + kFog +
         kShadow +
         R"(
void main() {
  vec4 albedo = texture(_MainTex, v_uv) * _Color * v_color;
  vec3 n = normalize(v_normal);
  float lambert = max(dot(n, u_lightDir), 0.0);
  if (lambert > 0.0) lambert *= sunShadow(v_world, n, lambert);
  vec3 lit = albedo.rgb * (u_ambient + u_lightColor * lambert) + _EmissionColor.rgb;
  o_color = vec4(applyFog(lit, v_world), albedo.a);
}
)";
}

// Takes neither sun nor ambient, but fog still applies. v_normal is declared though not read,
// which keeps the inputs the same as those of the lit stage.
std::string unlitFragment() {
  return std::string(R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 o_color;
)") + kFog +
         R"(
void main() {
  vec4 c = texture(_MainTex, v_uv) * _Color * v_color;
  o_color = vec4(applyFog(c.rgb, v_world), c.a);
}
)";
}

// The terrain's stages pass on the lit meshes' outputs, its vertices' colour (white: they have
// none) included: a software rasteriser builds code for each set of fragment inputs at its
// first draw in every run, and one set serves both.
const char* kTerrainVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec2 a_uv;
layout(location = 5) in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_viewProj;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec4 w = u_model * vec4(a_position, 1.0);
  v_world = w.xyz;
  v_normal = a_normal;
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_viewProj * w;
}
)";

// Up to eight layers, weighted by two splat maps (layers 0-3 and 4-7 in r, g, b, a).
std::string terrainFragment() {
  std::string s = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform mat4 u_model;  // a translation: the terrain's position
uniform sampler2D u_splat0;
uniform sampler2D u_splat1;
uniform sampler2D u_layer0, u_layer1, u_layer2, u_layer3, u_layer4, u_layer5, u_layer6, u_layer7;
uniform vec2 u_tile[8];
uniform int u_layerCount;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
out vec4 o_color;
)";
  // Fog goes in before shadow here too, for the camera position they share.
  s += kFog;
  s += kShadow;
  // Texture tiles are counted from the terrain's own position, so moving the terrain does not
  // slide its layers: 10 units along x with a tile of 4 is 2.5 repeats. The sum is divided by the
  // total weight, so weights need not add up to 1: 0.5 and 0.25 blend as two thirds and one third.
  // Where the weights are all but zero, layer 0 is used alone, which avoids dividing by zero.
  // Weights of layers beyond the count should be zero, because the total still includes them.
  s += R"(
void main() {
  // Layers beyond the terrain's count are not sampled (a uniform branch: cheap everywhere).
  vec4 w0 = texture(u_splat0, v_uv);
  vec4 w1 = vec4(0.0);
  vec2 p = v_world.xz - u_model[3].xz;
  vec3 c = texture(u_layer0, p / u_tile[0]).rgb * w0.r;
  if (u_layerCount > 1) c += texture(u_layer1, p / u_tile[1]).rgb * w0.g;
  if (u_layerCount > 2) c += texture(u_layer2, p / u_tile[2]).rgb * w0.b;
  if (u_layerCount > 3) c += texture(u_layer3, p / u_tile[3]).rgb * w0.a;
  if (u_layerCount > 4) {
    w1 = texture(u_splat1, v_uv);
    c += texture(u_layer4, p / u_tile[4]).rgb * w1.r + texture(u_layer5, p / u_tile[5]).rgb * w1.g
       + texture(u_layer6, p / u_tile[6]).rgb * w1.b + texture(u_layer7, p / u_tile[7]).rgb * w1.a;
  }
  float total = dot(w0, vec4(1.0)) + dot(w1, vec4(1.0));
  if (total < 1e-4) c = texture(u_layer0, p / u_tile[0]).rgb;
  else c /= total;
  vec3 n = normalize(v_normal);
  float lambert = max(dot(n, u_lightDir), 0.0);
  if (lambert > 0.0) lambert *= sunShadow(v_world, n, lambert);
  vec3 lit = c * v_color.rgb * (u_ambient + u_lightColor * lambert);
  o_color = vec4(applyFog(lit, v_world), v_color.a);
}
)";
  return s;
}

// One triangle covers the screen without any vertex buffer: vertex ids 0, 1 and 2 give (-1, -1),
// (3, -1) and (-1, 3), to be drawn as three vertices. The view ray is the far point minus the near
// point under each corner, both divided by w to undo the perspective. Depth 1 puts the sky on the
// far plane.
const char* kSkyVertex = R"(#version 300 es
uniform mat4 u_invViewProj;
out vec3 v_dir;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 a = u_invViewProj * vec4(p, -1.0, 1.0);
  vec4 b = u_invViewProj * vec4(p, 1.0, 1.0);
  v_dir = b.xyz / b.w - a.xyz / a.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec3 v_dir;
uniform vec4 u_skyTop;
uniform vec4 u_skyHorizon;
uniform vec4 u_skyBottom;
// Clouds: x cover (0 none .. 1 overcast), y size [world units per puff, on a plane], z octaves
// of their noise (2 .. 4), rgb of u_cloudColor their lit tops (their undersides darker).
uniform vec4 u_clouds;
uniform vec4 u_cloudColor;
out vec4 o_color;
// Multiplies and fractions only: no sine per lattice point.
float hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x),
             mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x), f.y);
}
void main() {
  vec3 d = normalize(v_dir);
  float t = d.y;
  vec3 c = t >= 0.0 ? mix(u_skyHorizon.rgb, u_skyTop.rgb, pow(t, 0.6))
                    : mix(u_skyHorizon.rgb, u_skyBottom.rgb, pow(-t, 0.6));
  if (u_clouds.x > 0.0 && t > 0.0) {
    // A layer of cloud over the view, thinning into the haze towards the horizon.
    vec2 p = d.xz / (t + 0.08) / u_clouds.y;
    // Each octave left out leaves its share of the average: the cover stays as it was.
    float n = 0.5 * noise(p) + 0.25 * noise(p * 2.03 + 7.1);
    n += u_clouds.z > 2.5 ? 0.125 * noise(p * 4.1 + 3.3) : 0.0625;
    n += u_clouds.z > 3.5 ? 0.0625 * noise(p * 8.3 + 1.7) : 0.03125;
    float k = smoothstep(1.0 - u_clouds.x, 1.05 - u_clouds.x * 0.6, n) * smoothstep(0.02, 0.25, t);
    vec3 cloud = mix(u_cloudColor.rgb * 0.72, u_cloudColor.rgb, smoothstep(0.45, 0.9, n));
    c = mix(c, cloud, k * 0.9);
  }
  o_color = vec4(c, 1.0);
}
)";

// Turns pixels counted from the top left into clip space, where y points up: on an 800 x 600
// screen, pixel (200, 150) becomes (-0.5, 0.5). The v coordinate is flipped as well, so callers
// give texture coordinates from the top. The locations belong to OverlayVertex and differ from the
// meshes', with colour at 2 instead of 5.
const char* kOverlayVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = vec2(a_uv.x, 1.0 - a_uv.y);
  v_color = a_color;
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// Commands without a texture get the white one from drawOverlay, so the product is then the plain
// vertex colour. The colour is not multiplied by alpha here, because the blend function set there
// does that.
const char* kOverlayFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

// Depth only, into the sun's shadow map.
const char* kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_viewProj;
void main() { gl_Position = u_viewProj * (u_model * vec4(a_position, 1.0)); }
)";

// Must move positions exactly as skinnedMeshVertex does, or a character's shadow would part from
// its body. Normals and texture coordinates are left out, as only depth is wanted.
std::string skinnedShadowVertex() {
  return std::string(R"(#version 300 es
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_viewProj;
)") + kSkin +
         R"(
void main() {
  gl_Position = u_viewProj * (u_model * vec4((skinMatrix() * vec4(a_position, 1.0)).xyz, 1.0));
}
)";
}

// The body is empty because depth is written without it. No texture is read, so a caster's
// transparent texels still cast a shadow.
const char* kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Opaque magenta, with no uniforms or inputs that could be missing or mismatched.
const char* kErrorFragment = R"(#version 300 es
precision mediump float;
out vec4 o_color;
void main() { o_color = vec4(1.0, 0.0, 1.0, 1.0); }
)";

// Builds everything anew on each call, so the libraries it returns share no state.
ShaderLibrary makeLibrary() {
  ShaderLibrary lib;
  // Replaces the whole entry of that name, so anything else set on an entry has to come after its
  // add.
  auto add = [&](const char* name, std::string vs, std::string fs) {
    lib.sources[name] = ShaderSource{std::move(vs), std::move(fs), 1};
  };
  add("Standard", kMeshVertex, standardFragment());
  add("Unlit", kMeshVertex, unlitFragment());
  // Set after the adds above, which would otherwise overwrite it. The fragment stage is shared
  // with the rigid version, so both vertex stages must declare the same outputs. Terrain, sky,
  // overlay and error entries get no skinned stage.
  lib.sources["Standard"].skinnedVertex = skinnedMeshVertex();
  lib.sources["Unlit"].skinnedVertex = skinnedMeshVertex();
  add("hidden/Terrain", kTerrainVertex, terrainFragment());
  add("hidden/ShadowCaster", kShadowVertex, kShadowFragment);
  lib.sources["hidden/ShadowCaster"].skinnedVertex = skinnedShadowVertex();
  add("hidden/Sky", kSkyVertex, kSkyFragment);
  add("hidden/Overlay", kOverlayVertex, kOverlayFragment);
  add("hidden/Error", kMeshVertex, kErrorFragment);
  lib.revision = 1;
  return lib;
}

}  // namespace

// Built on the first call, which the language makes safe against concurrent first calls. The
// reference is mutable and shared by all callers, and later changes to the library are not locked
// here.
ShaderLibrary& shaderLibrary() {
  static ShaderLibrary lib = makeLibrary();
  return lib;
}

// Returns a separate copy by value. The warm-up in prepareOffscreen runs on its own thread and
// uses this, so it does not read the shared library while another thread may be changing it.
ShaderLibrary builtinShaders() {
  return makeLibrary();
}

}  // namespace engine::render
