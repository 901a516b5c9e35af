// The renderer's programs: GLSL ES stages compiled and linked, their uniforms looked up once.
#include <string>

#include "engine/core/log.h"
#include "engine/render/gl_objects.h"

namespace engine::render {

// Returns 0 on failure, after appending the driver's message to log with the stage as prefix. On
// success the caller owns the shader and must delete it.
static GLuint compileStage(GLenum stage, const std::string& src, std::string& log) {
  GLuint s = glCreateShader(stage);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // The zeroed buffer stays a valid string even if the driver writes no message.
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log += std::string(stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Replaces p with a fresh build. On failure p.id is 0 and p.ok is not set here; the old program is
// gone in either case.
bool buildProgram(Program& p, const ShaderSource& src, const std::string& name, bool skinned) {
  if (p.id) glDeleteProgram(p.id);
  p = Program{};
  // Stamped before compiling, so a failed build also records which source it came from.
  p.revision = src.revision;
  std::string errors;
  // Both stages are compiled even if the first fails, so one log message can report the errors of
  // both.
  GLuint vs = compileStage(GL_VERTEX_SHADER, skinned ? src.skinnedVertex : src.vertex, errors);
  GLuint fs = compileStage(GL_FRAGMENT_SHADER, src.fragment, errors);
  if (vs && fs) {
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {};
      glGetProgramInfoLog(p.id, sizeof buf - 1, nullptr, buf);
      errors += std::string("link: ") + buf;
      glDeleteProgram(p.id);
      p.id = 0;
    }
  }
  // Once linked, the program no longer needs the shader objects. GL frees them when the program
  // they are attached to goes.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    log::error("Shader \"{}\" does not compile; its draws are magenta. {}", name, errors);
    return false;
  }
  p.ok = true;
  GLint count = 0;
  glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char buf[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p.id, GLuint(i), sizeof buf, &len, &size, &type, buf);
    std::string n(buf, size_t(len));
    // GL reports an array as "name[0]". The stored name drops the bracket so that it matches a
    // property name, while the location is looked up with the full reported name.
    if (auto b = n.find('['); b != std::string::npos) n = n.substr(0, b);
    // The u_ prefix marks the renderer's own uniforms, which are kept out of the list of material
    // properties.
    if (n.rfind("u_", 0) == 0) continue;
    p.uniforms.push_back({n, type, glGetUniformLocation(p.id, buf), size});
  }
  p.model = p.loc("u_model");
  p.viewProj = p.loc("u_viewProj");
  p.normalMatrix = p.loc("u_normalMatrix");
  p.cameraPos = p.loc("u_cameraPos");
  p.lightDir = p.loc("u_lightDir");
  p.lightColor = p.loc("u_lightColor");
  p.ambient = p.loc("u_ambient");
  p.fogColor = p.loc("u_fogColor");
  p.fogParams = p.loc("u_fogParams");
  p.bones = p.loc("u_bones");
  p.shadowMatrix = p.loc("u_shadowMatrix");
  p.shadowParams = p.loc("u_shadowParams");
  // Samplers keep their unit for the program's life.
  glUseProgram(p.id);
  // glUniform1i writes to the program in use, hence the glUseProgram pair around it.
  if (GLint s = p.loc("u_shadowMap"); s >= 0) glUniform1i(s, kShadowUnit);
  glUseProgram(0);
  p.splat[0] = p.loc("u_splat0");
  p.splat[1] = p.loc("u_splat1");
  for (int l = 0; l < 8; ++l) {
    // Built by hand as a terminated string: l = 3 gives "u_layer3". One digit is enough for 0 to
    // 7.
    const char layerName[] = {'u', '_', 'l', 'a', 'y', 'e', 'r', char('0' + l), 0};
    p.layer[l] = p.loc(layerName);
  }
  p.tile = p.loc("u_tile");
  p.layerCount = p.loc("u_layerCount");
  p.invViewProj = p.loc("u_invViewProj");
  p.skyTop = p.loc("u_skyTop");
  p.skyHorizon = p.loc("u_skyHorizon");
  p.skyBottom = p.loc("u_skyBottom");
  p.clouds = p.loc("u_clouds");
  p.cloudColor = p.loc("u_cloudColor");
  p.sunDir = p.loc("u_sunDir");
  p.screen = p.loc("u_screen");
  p.texture = p.loc("u_texture");
  return true;
}

}  // namespace engine::render
