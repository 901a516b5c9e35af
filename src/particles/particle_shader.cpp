// The particle drawing shader. Copy k of the combined mesh (texture channel 1 holds k) is
// particle _IdOffset + k; its record comes from the _Particles data texture (four texels of
// four words a particle, engine/render/data_texture.h). The copy faces the camera at the
// particle's position, sized baseScale * scale and growing by _Growth of that over its life, in
// the particle's colour, fading in over the first 15 % of its life and out over the last 45 %,
// a soft round puff on texture channel 0 (no hard rim). Dead, still-delayed and out-of-range
// particles are moved outside the view.
//
// Light: each particle is shaded as a soft ball (the quad's corners lean away from the view,
// half-Lambert with the sun, plus the ambient light), so smoke and dust take the scene's light.
// A colour above 1 glows instead: its excess (up to 1) is the heat, drawn unlit at the colour's
// hue and cooling to lit soot between 15 % and 70 % of the particle's life (fire, sparks). The
// material's _Color alpha is the effect's opacity.
#include "particles/particle_shader.h"

#include <mutex>

#include "engine/render/material.h"

namespace CurlNoiseParticleSystem {

namespace {

const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec2 a_uv2;
uniform highp usampler2D _Particles;
uniform float _IdOffset;
uniform float _ParticleCount;
uniform mat4 u_viewProj;
uniform vec3 u_cameraPos;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform float _Growth;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_world;
uvec4 word4(int id, int i) {
  int t = id * 4 + i;
  return texelFetch(_Particles, ivec2(t % 1024, t / 1024), 0);
}
void main() {
  int id = int(_IdOffset + 0.5) + int(a_uv2.x + 0.5);
  v_uv = a_uv;
  if (float(id) >= _ParticleCount) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    return;
  }
  uvec4 w0 = word4(id, 0), w1 = word4(id, 1), w2 = word4(id, 2), w3 = word4(id, 3);
  float delay = uintBitsToFloat(w3.w);
  if (w0.y == 0u || delay > 0.0) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    return;
  }
  vec3 pos = uintBitsToFloat(uvec3(w0.z, w0.w, w1.x));
  vec3 color = uintBitsToFloat(w2.xyz);
  float size = uintBitsToFloat(w3.x) * uintBitsToFloat(w2.w);
  float life = max(uintBitsToFloat(w3.z), 1e-4);
  float x = clamp(uintBitsToFloat(w3.y) / life, 0.0, 1.0);
  vec3 fwd = u_cameraPos - pos;
  fwd = dot(fwd, fwd) > 1e-12 ? normalize(fwd) : vec3(0.0, 0.0, -1.0);
  vec3 side = cross(vec3(0.0, 1.0, 0.0), fwd);
  side = dot(side, side) > 1e-8 ? normalize(side) : vec3(1.0, 0.0, 0.0);
  vec3 up = cross(fwd, side);
  size *= 1.0 + _Growth * x;
  vec3 corner = a_position.x * side + a_position.y * up;
  vec3 world = pos + (corner + a_position.z * fwd) * size;
  v_world = world;
  vec3 n = normalize(corner * 1.6 + fwd * 0.7);
  vec3 light = u_ambient + u_lightColor * (0.5 + 0.5 * dot(n, u_lightDir)) * 0.85;
  float peak = max(color.r, max(color.g, color.b));
  float heat = clamp(peak - 1.0, 0.0, 1.0) * (1.0 - smoothstep(0.15, 0.7, x));
  vec3 body = peak > 1.0 ? vec3(0.34, 0.33, 0.32) : color;
  vec3 c = mix(body * light, color / max(peak, 1.0), heat);
  v_color = vec4(c, smoothstep(0.0, 0.15, x) * (1.0 - smoothstep(0.55, 1.0, x)));
  gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

const char* kFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_world;
uniform vec3 u_cameraPos;
uniform vec4 u_fogColor;
uniform vec4 u_fogParams;
uniform vec4 _Color;
out vec4 o_color;
void main() {
  vec2 d = v_uv * 2.0 - 1.0;
  float fall = max(1.0 - dot(d, d), 0.0);
  float a = v_color.a * fall * sqrt(fall) * _Color.a;
  if (a < 0.004) discard;
  vec3 c = v_color.rgb * _Color.rgb;
  if (u_fogParams.x > 0.5) {
    float d = distance(v_world, u_cameraPos);
    float f;
    if (u_fogParams.x < 1.5) f = (u_fogParams.w - d) / max(u_fogParams.w - u_fogParams.z, 1e-4);
    else if (u_fogParams.x < 2.5) f = exp(-u_fogParams.y * d);
    else { float k = u_fogParams.y * d; f = exp(-k * k); }
    c = mix(u_fogColor.rgb, c, clamp(f, 0.0, 1.0));
  }
  o_color = vec4(c, a);
}
)";

}  // namespace

void registerParticleShader() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::render::registerShader("CurlNoiseParticleSystem/CurlParticle", kVertex, kFragment);
  });
}

}  // namespace CurlNoiseParticleSystem
