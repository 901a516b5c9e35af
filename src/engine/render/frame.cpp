// One frame's 3D drawing in named parts (see frame.h for the order).
//
// Sections: quality; helpers (frustum, uniforms, material state); the frame (its parts in order);
// cameras and light; the sun's shadow map; the view (viewport, fog, clear, sky); terrains; meshes
// (collect, sort, draw).
#include "engine/render/frame.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/anim/skeleton.h"

namespace engine::render {

// ---------------------------------------------------------------------------------------------
// Quality
// ---------------------------------------------------------------------------------------------
QualityProfile qualityProfile(Quality q) {
  //                    scale draw  terrain clouds trilinear shadows map  casters effects
  return q == Quality::Low ? QualityProfile{0.6f, 0.6f, 48.0f, 2, false, 25.0f, 1024, 16, 0.5f}
                           : QualityProfile{1.0f, 1.0f, 24.0f, 4, true, 80.0f, 2048, 0, 1.0f};
}

QualityProfile currentQuality() {
  return qualityProfile(settings().quality);
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------
Frustum::Frustum(const Mat4& m) {
  auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
  Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Vec4 a, Vec4 b, float s) {
    return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w};
  };
  planes[0] = add(r3, r0, 1);
  planes[1] = add(r3, r0, -1);
  planes[2] = add(r3, r1, 1);
  planes[3] = add(r3, r1, -1);
  planes[4] = add(r3, r2, 1);
  planes[5] = add(r3, r2, -1);
}

bool Frustum::visible(const Bounds& b) const {
  for (const Vec4& p : planes) {
    float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
    float r =
        std::fabs(p.x) * b.extents.x + std::fabs(p.y) * b.extents.y + std::fabs(p.z) * b.extents.z;
    if (d + r < 0) return false;
  }
  return true;
}

namespace {

void setCommon(const Program& p, const FrameContext& f) {
  if (p.viewProj >= 0) glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
  if (p.cameraPos >= 0) glUniform3f(p.cameraPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
  if (p.lightDir >= 0) glUniform3f(p.lightDir, f.lightDir.x, f.lightDir.y, f.lightDir.z);
  if (p.lightColor >= 0) glUniform3f(p.lightColor, f.lightColor.r, f.lightColor.g, f.lightColor.b);
  if (p.ambient >= 0) glUniform3f(p.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
  if (p.fogColor >= 0)
    glUniform4f(p.fogColor, f.fogColor.x, f.fogColor.y, f.fogColor.z, f.fogColor.w);
  if (p.fogParams >= 0)
    glUniform4f(p.fogParams, f.fogParams.x, f.fogParams.y, f.fogParams.z, f.fogParams.w);
  if (p.shadowMatrix >= 0) glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, f.shadowMatrix.m);
  if (p.shadowParams >= 0)
    glUniform4f(p.shadowParams, f.shadowParams.x, f.shadowParams.y, f.shadowParams.z,
                f.shadowParams.w);
}

void setModel(const Program& p, const Mat4& model) {
  if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
  if (p.normalMatrix >= 0) {
    Mat4 n = model.inverse().transposed();
    float m3[9] = {n.m[0], n.m[1], n.m[2], n.m[4], n.m[5], n.m[6], n.m[8], n.m[9], n.m[10]};
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, m3);
  }
}

// Material properties by uniform name: the block's first, then the material's, then defaults
// (white textures and _Color, unit tiling for *_ST, zero otherwise).
void setProperties(const Program& p, const Material& m, const PropertySet* block) {
  int unit = 0;
  for (const Uniform& u : p.uniforms) {
    const PropertySet* from = block && block->has(u.name) ? block : &m;
    if (u.type == GL_SAMPLER_2D || u.type == GL_UNSIGNED_INT_SAMPLER_2D) {
      TextureRef t = from->getTexture(u.name);
      if (!t && from != &m) t = m.getTexture(u.name);
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, textureName(t ? *t : *Texture::whiteTexture()));
      glUniform1i(u.location, unit++);
    } else if (u.type == GL_FLOAT) {
      glUniform1f(u.location, from->getFloat(u.name, 0));
    } else if (u.type == GL_FLOAT_VEC4 || u.type == GL_FLOAT_VEC3 || u.type == GL_FLOAT_VEC2) {
      bool st = u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "_ST") == 0;
      Vec4 def = st ? Vec4{1, 1, 0, 0} : (u.name == "_Color" ? Vec4{1, 1, 1, 1} : Vec4{});
      Vec4 v = from->getVector(u.name, def);
      if (u.type == GL_FLOAT_VEC4)
        glUniform4f(u.location, v.x, v.y, v.z, v.w);
      else if (u.type == GL_FLOAT_VEC3)
        glUniform3f(u.location, v.x, v.y, v.z);
      else
        glUniform2f(u.location, v.x, v.y);
    }
  }
  glActiveTexture(GL_TEXTURE0);
}

void applyState(const Material& m) {
  if (m.doubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  if (m.blend == BlendMode::Opaque) {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  } else {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (m.blend == BlendMode::Alpha)
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
}

// Channels a mesh lacks read constants: an up normal, zero coordinates, white.
void setMissingChannels(const Mesh& mesh) {
  const size_t n = mesh.vertices().size();
  if (mesh.normals().size() != n) glVertexAttrib3f(1, 0, 1, 0);
  if (mesh.tangents().size() != n) glVertexAttrib4f(2, 1, 0, 0, 1);
  if (mesh.uv(0).size() != n) glVertexAttrib2f(3, 0, 0);
  if (mesh.uv(1).size() != n) glVertexAttrib2f(4, 0, 0);
  if (mesh.colors().size() != n) glVertexAttrib4f(5, 1, 1, 1, 1);
}

// Three rows of each skin matrix into u_bones (the last row of an affine matrix is 0 0 0 1).
void setBones(const Program& p, const std::vector<Mat4>& skin, std::vector<float>& rows) {
  static_assert(anim::Skeleton::kMaxBones * 3 == 192, "u_bones of the skinned vertex stage");
  if (p.bones < 0) return;
  const size_t n = std::min<size_t>(skin.size(), anim::Skeleton::kMaxBones);
  rows.resize(n * 12);
  for (size_t b = 0; b < n; ++b)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) rows[b * 12 + size_t(r) * 4 + size_t(c)] = skin[b].at(r, c);
  glUniform4fv(p.bones, GLsizei(n * 3), rows.data());
}

// The mesh a renderer draws for a view whose height at unit distance is `viewHeight`: its far
// one while its world box spans less than its share of the view.
const Mesh& meshFor(const MeshRenderer& r, const Bounds& world, Vec3 eye, float viewHeight) {
  if (!r.farMesh) return *r.mesh;
  const float size = 2.0f * world.extents.length();
  const float distance = std::max(Vec3::distance(world.center, eye), 1e-3f);
  return size < r.farBelow * viewHeight * distance ? *r.farMesh : *r.mesh;
}

float viewHeight(const Camera& cam) {
  return 2.0f * std::tan(mathf::clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * mathf::kDeg2Rad);
}

// How many pixels a unit across at unit distance covers in the camera's view.
float pixelsPerUnit(const Camera& cam) {
  return cam.pixelRect().w / (2.0f * std::tan(cam.fieldOfView * 0.5f * mathf::kDeg2Rad));
}

void drawRange(const GpuMesh::Range& range) {
  glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(uintptr_t(range.offset)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The frame: its parts in order
// ---------------------------------------------------------------------------------------------
FrameRenderer::FrameRenderer(Device& device, const RenderSettings& settings,
                             const std::vector<PendingDraw>& pending, FrameStats& stats)
    : dev_(device),
      rs_(settings),
      pending_(pending),
      stats_(stats),
      quality_(qualityProfile(settings.quality)) {}

void FrameRenderer::draw(int w, int h) {
  width_ = w;
  height_ = h;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glDisable(GL_SCISSOR_TEST);
  const std::vector<Camera*> views = cameras();
  if (views.empty()) {
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  chooseLight();
  gTrilinear = quality_.trilinear;
  Camera* main = Camera::main();
  if (!main && !views.empty()) main = views.front();
  if (main)
    drawShadowMap(*main);
  else
    dev_.shadowMap(1, false);
  scale_ = views.empty() ? 1.0f : dev_.beginScene(quality_.renderScale);
  for (Camera* cam : views) {
    if (!beginView(*cam)) continue;
    const bool sky = clearView(*cam);
    collectDraws(*cam);
    sortDraws();
    // The opaque meshes first (the nearest of each material first), then the terrains and the
    // sky behind them: what the meshes cover fails the depth test before it is shaded.
    const auto opaque = std::partition_point(
        items_.begin(), items_.end(), [](const DrawItem& d) { return d.material->queue() < 2500; });
    drawItems(items_.begin(), opaque);
    drawTerrains(*cam);
    if (sky) drawSky();
    drawItems(opaque, items_.end());
    glDisable(GL_SCISSOR_TEST);
  }
  dev_.endScene();
  glViewport(0, 0, w, h);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// ---------------------------------------------------------------------------------------------
// Cameras and light
// ---------------------------------------------------------------------------------------------
std::vector<Camera*> FrameRenderer::cameras() const {
  std::vector<Camera*> out(liveComponents<Camera>().begin(), liveComponents<Camera>().end());
  std::stable_sort(out.begin(), out.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

// The brightest enabled light.
void FrameRenderer::chooseLight() {
  for (Light* l : liveComponents<Light>()) {
    Color c{l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity};
    if (c.r + c.g + c.b <= f_.lightColor.r + f_.lightColor.g + f_.lightColor.b) continue;
    f_.lightColor = c;
    f_.lightDir = -l->direction().normalized();
    sunShadows_ = l->shadows;
  }
  f_.ambient = rs_.ambientLight;
  f_.fogColor = {rs_.fogColor.r, rs_.fogColor.g, rs_.fogColor.b, 1};
}

// ---------------------------------------------------------------------------------------------
// The sun's shadow map
// ---------------------------------------------------------------------------------------------
// The map covers a sphere around the part of the main camera's view within the shadow
// distance, seen along the sun's direction; its centre moves in whole texels, so shadow edges
// hold still while the camera moves.
void FrameRenderer::drawShadowMap(const Camera& cam) {
  const float reach = std::min(quality_.shadowDistance, cam.farClipPlane);
  const bool lit = f_.lightColor.r + f_.lightColor.g + f_.lightColor.b > 0;
  if (!(reach > 0) || !sunShadows_ || !lit || quality_.shadowMapSize <= 0) {
    f_.shadowParams = {};
    dev_.shadowMap(1, false);
    return;
  }
  const int size = quality_.shadowMapSize;
  const Vec3 eye = cam.transform().position(), ahead = cam.transform().forward();
  const float halfH =
      std::tan(mathf::clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * mathf::kDeg2Rad);
  const float halfW = halfH * std::max(cam.aspect(), 1e-3f);
  // The sphere through the apex and the far corners of the slice [0, reach] of the view.
  const float radius = 0.5f * reach * std::sqrt(1.0f + 4.0f * (halfW * halfW + halfH * halfH));
  Vec3 centre = eye + ahead * (reach * 0.5f);
  const Vec3 towards = f_.lightDir;  // towards the sun
  const Vec3 up = std::fabs(towards.y) > 0.99f ? Vec3{0, 0, 1} : Vec3::up();
  const Mat4 rotation = Mat4::rotate(Quat::lookRotation(-towards, up));
  const Mat4 toLight = rotation.inverse();
  // Snap the centre to the map's texel grid (in the sun's view).
  const float texel = 2.0f * radius / float(size);
  Vec4 c = toLight * Vec4(centre, 1.0f);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  const Vec4 snapped = rotation * Vec4(c.x, c.y, c.z, 1.0f);
  centre = {snapped.x, snapped.y, snapped.z};
  // Casters up to kAbove beyond the sphere towards the sun still shade it (tall trees, hills).
  constexpr float kAbove = 60.0f;
  constexpr float kCasterHeight = 12.0f;  // of the tallest casters that matter (trees)
  const Vec3 from = centre + towards * (radius + kAbove);
  const Mat4 view = Mat4::trs(from, Quat::lookRotation(-towards, up), Vec3::one()).inverse();
  const float depth = 2.0f * radius + kAbove;
  const Mat4 lightViewProj =
      Mat4::orthographic(-radius, radius, -radius, radius, 0.0f, depth) * view;
  // Clip space [-1, 1] to the map's [0, 1].
  Mat4 bias = Mat4::scale({0.5f, 0.5f, 0.5f});
  bias.at(0, 3) = bias.at(1, 3) = bias.at(2, 3) = 0.5f;
  f_.shadowMatrix = bias * lightViewProj;
  f_.shadowViewProj = lightViewProj;
  f_.shadowParams = {1.0f, texel * 1.5f, reach * 0.8f, reach};

  dev_.shadowMap(size, true);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);  // thin and open meshes cast from both sides
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  const Frustum box(lightViewProj), seen(cam.viewProjection());
  // How far the shadow of a caster of kCasterHeight falls [world units]: casters whose shadows
  // cannot land in the view are left out.
  const float sinE = std::max(towards.y, 0.0f),
              cosE = std::sqrt(std::max(1.0f - sinE * sinE, 0.0f));
  const float fall = sinE > 1e-3f ? std::min(kCasterHeight * cosE / sinE, kAbove) : kAbove;
  FrameContext lightView = f_;
  lightView.viewProj = lightViewProj;
  // Casters whose shadows could reach the shaded part of the view, nearest first when the
  // quality limits their number.
  struct Caster {
    MeshRenderer* renderer;
    Mat4 model;
    const Pose* pose;
    float distance;
  };
  std::vector<Caster> casters;
  for (MeshRenderer* r : liveComponents<MeshRenderer>()) {
    if (!r->castShadows || !r->visible || !r->mesh || r->materials.empty()) continue;
    if (!(cam.cullingMask & (1u << r->object().layer()))) continue;
    const Mat4 model = r->transform().localToWorldMatrix();
    const SkinnedMeshRenderer* sk = r->skinned();
    const Pose* pose = sk ? &poseOf(*sk) : nullptr;
    if (pose && !pose->ok) pose = nullptr;
    const Bounds world = pose ? pose->world : r->mesh->bounds().transformed(model);
    const float distance = distanceTo(world, eye);
    if (distance > reach + fall || !box.visible(world)) continue;
    Bounds shadow = world;
    shadow.encapsulate(world.min() - towards * fall);
    shadow.encapsulate(world.max() - towards * fall);
    if (seen.visible(shadow)) casters.push_back({r, model, pose, distance});
  }
  const size_t limit = quality_.shadowCasters > 0 ? size_t(quality_.shadowCasters) : casters.size();
  if (casters.size() > limit) {
    std::nth_element(casters.begin(), casters.begin() + std::ptrdiff_t(limit), casters.end(),
                     [](const Caster& a, const Caster& b) { return a.distance < b.distance; });
    casters.resize(limit);
  }
  const Program* bound = nullptr;
  for (const Caster& caster : casters) {
    MeshRenderer* r = caster.renderer;
    const Mat4& model = caster.model;
    const Pose* pose = caster.pose;
    const bool posed = pose != nullptr;
    Program& p = dev_.program("hidden/ShadowCaster", posed);
    if (&p != bound) {
      glUseProgram(p.id);
      setCommon(p, lightView);
      bound = &p;
    }
    setModel(p, model);
    if (posed) setBones(p, pose->skin, boneRows_);
    // The coarse mesh where there is one: a shadow shows only the outline, and the coarse
    // surface lies within the fine one, so it never shades the fine one's lit side.
    const Mesh& mesh = r->farMesh ? *r->farMesh : *r->mesh;
    GpuMesh* g = meshBuffers(mesh);
    glBindVertexArray(g->vao);
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
      const auto& m = r->materials[size_t(std::min<int>(s, int(r->materials.size()) - 1))];
      if (!m || m->blend != BlendMode::Opaque || mesh.triangles(s).empty()) continue;
      drawRange(g->subMeshes[size_t(s)]);
      ++stats_.drawCalls;
      ++stats_.shadowCasters;
      stats_.triangles += g->subMeshes[size_t(s)].count / 3;
    }
  }
  drawTerrainCasters(cam, box, seen, towards, reach + kAbove);
  glDisable(GL_POLYGON_OFFSET_FILL);
  dev_.shadowMap(size, false);
  dev_.beginFrame(width_, height_);
}

// Hills and ridges: each terrain chunk in the map's box whose shadow can reach the view, at the
// level of detail the view draws it with (the surface that casts is the one that receives).
void FrameRenderer::drawTerrainCasters(const Camera& cam, const Frustum& box, const Frustum& seen,
                                       Vec3 towards, float fall) {
  const Vec3 eye = cam.transform().position();
  const float ppu = pixelsPerUnit(cam);
  const float reach = cam.farClipPlane * quality_.drawDistance;
  bool bound = false;
  for (TerrainRenderer* t : liveComponents<TerrainRenderer>()) {
    if (!t->surface || !(cam.cullingMask & (1u << t->object().layer()))) continue;
    GpuTerrain* g = terrainBuffers(*t);
    Program& p = dev_.program("hidden/ShadowCaster");
    if (!bound) {
      glUseProgram(p.id);
      FrameContext lightView = f_;
      lightView.viewProj = f_.shadowViewProj;
      setCommon(p, lightView);
      bound = true;
    }
    const Mat4 model = Mat4::translate(t->transform().position());
    setModel(p, model);
    for (auto& c : g->chunks) {
      const Bounds wb = c->bounds.transformed(model);
      const float distance = distanceTo(wb, eye);
      if (distance > reach || !box.visible(wb)) continue;
      Bounds shadow = wb;
      shadow.encapsulate(wb.min() - towards * fall);
      if (!seen.visible(shadow)) continue;
      const int lod = terrainLod(distance, c->cellSize, ppu, quality_.terrainPixels,
                                 int(c->mesh.subMeshes.size()));
      const auto& range = c->mesh.subMeshes[size_t(lod)];
      glBindVertexArray(c->mesh.vao);
      drawRange(range);
      ++stats_.drawCalls;
      ++stats_.shadowCasters;
      stats_.triangles += range.count / 3;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------------------------
bool FrameRenderer::beginView(Camera& cam) {
  const Vec4 vp = cam.pixelRect();
  if (vp.z < 1 || vp.w < 1) return false;
  f_.viewProj = cam.viewProjection();
  f_.cameraPos = cam.transform().position();
  forward_ = cam.transform().forward();
  frustum_ = Frustum(f_.viewProj);
  // What the quality setting leaves out lies beyond the fog's end.
  drawDistance_ = cam.farClipPlane * quality_.drawDistance;
  const float fogEnd = std::min(rs_.fogEndDistance, drawDistance_);
  f_.fogParams = {rs_.fog ? float(int(rs_.fogMode) + 1) : 0.0f, rs_.fogDensity,
                  std::min(rs_.fogStartDistance, fogEnd * 0.5f), fogEnd};
  pixelsPerUnit_ = pixelsPerUnit(cam);
  viewHeight_ = viewHeight(cam);
  const bool partial = vp.x > 0 || vp.y > 0 || vp.z < float(width_) || vp.w < float(height_);
  const Vec4 sv{vp.x * scale_, vp.y * scale_, vp.z * scale_, vp.w * scale_};  // in the 3D target
  glViewport(GLint(sv.x), GLint(sv.y), GLsizei(sv.z), GLsizei(sv.w));
  if (partial) {
    glEnable(GL_SCISSOR_TEST);  // clears stay inside the viewport
    glScissor(GLint(sv.x), GLint(sv.y), GLsizei(sv.z), GLsizei(sv.w));
  }
  return true;
}

bool FrameRenderer::clearView(const Camera& cam) {
  glDepthMask(GL_TRUE);
  const bool sky = cam.clearFlags == Camera::ClearFlags::Sky;
  if (cam.clearFlags == Camera::ClearFlags::SolidColor || sky) {
    const Color bg = sky ? rs_.skyColor : cam.backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (cam.clearFlags == Camera::ClearFlags::Depth) {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  return sky && rs_.sky == SkyMode::Gradient;
}

// The gradient and its clouds, one triangle over the view at the far plane: drawn where the
// depth is still the clear value.
void FrameRenderer::drawSky() {
  Program& sky = dev_.program("hidden/Sky");
  glUseProgram(sky.id);
  const Mat4 inv = f_.viewProj.inverse();
  glUniformMatrix4fv(sky.invViewProj, 1, GL_FALSE, inv.m);
  glUniform4f(sky.skyTop, rs_.skyTop.r, rs_.skyTop.g, rs_.skyTop.b, 1);
  glUniform4f(sky.skyHorizon, rs_.skyColor.r, rs_.skyColor.g, rs_.skyColor.b, 1);
  glUniform4f(sky.skyBottom, rs_.skyBottom.r, rs_.skyBottom.g, rs_.skyBottom.b, 1);
  glUniform4f(sky.clouds, rs_.cloudCover, std::max(rs_.cloudSize, 1e-3f),
              float(std::clamp(quality_.cloudOctaves, 2, 4)), 0);
  glUniform4f(sky.cloudColor, rs_.cloudColor.r, rs_.cloudColor.g, rs_.cloudColor.b, 1);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glBindVertexArray(dev_.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glDepthMask(GL_TRUE);
}

// ---------------------------------------------------------------------------------------------
// Terrains (opaque and large: after the opaque meshes, which hide parts of them)
// ---------------------------------------------------------------------------------------------
void FrameRenderer::drawTerrains(const Camera& cam) {
  for (TerrainRenderer* t : liveComponents<TerrainRenderer>()) {
    if (!t->surface || !(cam.cullingMask & (1u << t->object().layer()))) continue;
    GpuTerrain* g = terrainBuffers(*t);
    Program& p = dev_.program("hidden/Terrain");
    glUseProgram(p.id);
    setCommon(p, f_);
    const Mat4 model = Mat4::translate(t->transform().position());
    setModel(p, model);
    glVertexAttrib4f(5, 1, 1, 1, 1);  // its vertices' colour
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    int unit = 0;
    for (int m = 0; m < 2; ++m) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, textureName(*g->splat[m]));
      glUniform1i(p.splat[m], unit++);
    }
    for (int l = 0; l < 8; ++l) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, textureName(*g->layers[size_t(l)]));
      glUniform1i(p.layer[l], unit++);
    }
    glActiveTexture(GL_TEXTURE0);
    float tiles[16];
    for (int l = 0; l < 8; ++l) {
      tiles[l * 2] = g->tiles[size_t(l)].x;
      tiles[l * 2 + 1] = g->tiles[size_t(l)].y;
    }
    glUniform2fv(p.tile, 8, tiles);
    glUniform1i(p.layerCount, g->layerCount);
    // Nearest first, so that hills behind hills fail the depth test before they are shaded.
    chunks_.clear();
    for (auto& c : g->chunks) {
      const Bounds wb = c->bounds.transformed(model);
      const float distance = frustum_.visible(wb) ? distanceTo(wb, f_.cameraPos) : 1e30f;
      if (distance > drawDistance_)
        ++stats_.meshesCulled;
      else
        chunks_.push_back({c.get(), distance});
    }
    std::sort(chunks_.begin(), chunks_.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [c, distance] : chunks_) {
      const int lod = terrainLod(distance, c->cellSize, pixelsPerUnit_, quality_.terrainPixels,
                                 int(c->mesh.subMeshes.size()));
      const auto& range = c->mesh.subMeshes[size_t(lod)];
      glBindVertexArray(c->mesh.vao);
      drawRange(range);
      ++stats_.drawCalls;
      stats_.triangles += range.count / 3;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Meshes: collect, cull, sort (opaque front to back, transparent back to front), draw
// ---------------------------------------------------------------------------------------------
void FrameRenderer::collectDraws(const Camera& cam) {
  items_.clear();
  auto add = [&](const Mesh& mesh, int sub, const Mat4& model, const Material* mat,
                 const PropertySet* block, const Bounds& world,
                 const std::vector<Mat4>* skin = nullptr, bool cull = true, int triangles = -1) {
    if (cull && (!frustum_.visible(world) || distanceTo(world, f_.cameraPos) > drawDistance_)) {
      ++stats_.meshesCulled;
      return;
    }
    if (sub >= mesh.subMeshCount() || mesh.triangles(sub).empty() || triangles == 0) return;
    const float dist = Vec3::dot(world.center - f_.cameraPos, forward_);
    items_.push_back({&mesh, sub, model, mat, block, dist, skin, triangles});
  };
  for (MeshRenderer* r : liveComponents<MeshRenderer>()) {
    if (!r->visible || !r->mesh || r->materials.empty()) continue;
    if (!(cam.cullingMask & (1u << r->object().layer()))) continue;
    const Mat4 model = r->transform().localToWorldMatrix();
    Bounds world;
    const std::vector<Mat4>* skin = nullptr;
    if (const SkinnedMeshRenderer* sk = r->skinned()) {
      const Pose& pose = poseOf(*sk);
      world = pose.world;
      if (pose.ok) skin = &pose.skin;
    } else {
      world = r->mesh->bounds().transformed(model);
    }
    const Mesh& mesh = meshFor(*r, world, f_.cameraPos, viewHeight_);
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
      const auto& m = r->materials[size_t(std::min<int>(s, int(r->materials.size()) - 1))];
      if (m) add(mesh, s, model, m.get(), nullptr, world, skin);
    }
  }
  for (const PendingDraw& p : pending_) {
    if (!p.anyCamera && p.camera.get() != &cam) continue;
    add(*p.mesh, p.subMesh, p.matrix, p.material.get(), p.block.empty() ? nullptr : &p.block,
        p.mesh->bounds().transformed(p.matrix), nullptr, p.culling == Culling::Bounds, p.triangles);
  }
}

const Pose& FrameRenderer::poseOf(const SkinnedMeshRenderer& r) {
  auto [it, added] = poseIndex_.try_emplace(&r, poses_.size());
  if (!added) return poses_[it->second];
  Pose& p = poses_.emplace_back();
  p.ok = r.pose(p.skin, p.world);
  return p;
}

void FrameRenderer::sortDraws() {
  std::stable_sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
    const int qa = a.material->queue(), qb = b.material->queue();
    if (qa != qb) return qa < qb;
    if (qa >= 2500) return a.distance > b.distance;
    if (a.material != b.material) return a.material < b.material;
    return a.distance < b.distance;
  });
}

void FrameRenderer::drawItems(std::vector<DrawItem>::const_iterator from,
                              std::vector<DrawItem>::const_iterator to) {
  const Program* bound = nullptr;
  const Material* lastMat = nullptr;
  const PropertySet* lastBlock = nullptr;
  for (const DrawItem& it : std::span(from, to)) {
    Program& p = dev_.program(it.material->shader, it.skin != nullptr);
    if (&p != bound) {
      glUseProgram(p.id);
      setCommon(p, f_);
      bound = &p;
      lastMat = nullptr;
    }
    if (it.material != lastMat || it.block != lastBlock) {
      setProperties(p, *it.material, it.block);
      applyState(*it.material);
      lastMat = it.material;
      lastBlock = it.block;
    }
    setModel(p, it.model);
    if (it.skin) setBones(p, *it.skin, boneRows_);
    GpuMesh* g = meshBuffers(*it.mesh);
    glBindVertexArray(g->vao);
    setMissingChannels(*it.mesh);
    GpuMesh::Range range = g->subMeshes[size_t(it.subMesh)];
    if (it.triangles >= 0) range.count = std::min<GLsizei>(range.count, GLsizei(it.triangles) * 3);
    drawRange(range);
    ++stats_.drawCalls;
    ++stats_.meshesDrawn;
    stats_.triangles += range.count / 3;
  }
}

}  // namespace engine::render
