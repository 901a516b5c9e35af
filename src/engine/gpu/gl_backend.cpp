// The GL ES 3.1 backend: buffers are shader storage buffers (an Append buffer's counter is a
// second, one-word buffer), each kernel is a compute program. Every dispatch is followed by a
// memory barrier over the ways later work reads buffers (kernels, read-backs, copies, texture
// uploads, draws), which makes reads after writes safe in call order.
#include <GLES3/gl31.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/core/log.h"
#include "engine/gpu/device.h"
#include "engine/gpu/glsl_helpers.h"
#include "engine/render/data_texture.h"
#include "engine/render/render_system.h"

namespace engine::gpu {
namespace {

// Runs kernels as GL programs over storage buffers. createGlDevice checks the context and makes
// the device, which hands out buffers and shaders. createShader expands the append-buffer macros,
// builds one program per kernel and records its active uniforms and storage blocks under property
// ids. A dispatch looks values and buffers up by those ids, binds them, starts the groups and
// issues this barrier. Buffers and shaders remember the context generation they were made in and
// delete their GL names only while it is current.
constexpr GLbitfield kAfterDispatch = GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT |
                                      GL_PIXEL_BUFFER_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT |
                                      GL_COMMAND_BARRIER_BIT | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT |
                                      GL_ELEMENT_ARRAY_BARRIER_BIT | GL_UNIFORM_BARRIER_BIT;

// GL names of one buffer; deleted only under the context that made them.
struct GlStorage {
  // 0 stands for no GL name; counter stays 0 unless the buffer is an Append one.
  GLuint data = 0, counter = 0;
  uint64_t generation = render::glContextGeneration();
  GlStorage() = default;
  // Not copyable: two copies would each delete the same names.
  GlStorage(const GlStorage&) = delete;
  GlStorage& operator=(const GlStorage&) = delete;
  ~GlStorage() {
    // Names die with their context, and a newer context may have given the same numbers to other
    // objects, which a delete here would destroy.
    if (generation != render::glContextGeneration()) return;
    if (data) glDeleteBuffers(1, &data);
    if (counter) glDeleteBuffers(1, &counter);
  }
};

class GlBuffer : public ComputeBuffer {
 public:
  GlBuffer(uint32_t count, uint32_t stride, ComputeBufferType type)
      : ComputeBuffer(count, stride, type), storage_(std::make_shared<GlStorage>()) {
    // glBufferData with a null pointer leaves the contents undefined, so the promised zeroes are
    // uploaded explicitly.
    std::vector<uint8_t> zero(bytes());
    glGenBuffers(1, &storage_->data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, storage_->data);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes()), zero.data(), GL_DYNAMIC_COPY);
    if (type == ComputeBufferType::Append) {
      int32_t c = 0;
      glGenBuffers(1, &storage_->counter);
      glBindBuffer(GL_COPY_WRITE_BUFFER, storage_->counter);
      glBufferData(GL_COPY_WRITE_BUFFER, 4, &c, GL_DYNAMIC_COPY);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  GLuint data() const { return storage_->data; }
  GLuint counter() const { return storage_->counter; }
  // Passes the shared storage along with the name, so a holder of it keeps the GL buffer alive
  // after this object is gone. The size counts whole 16-byte texels: 1024 bytes give 64.
  void attachTo(render::DataTexture& texture) override {
    texture.setBuffer(storage_, storage_->data, bytes() / 16);
  }

 protected:
  void write(const void* src, size_t n, size_t offset) override {
    // The copy targets are used for transfers because binding them leaves the vertex and index
    // bindings alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, storage_->data);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(n), src);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  void read(void* out, size_t n, size_t offset) const override {
    readBuffer(data(), out, n, offset);
  }
  // Needs an Append buffer, the type for which the constructor makes a counter.
  void writeCounter(uint32_t value) override {
    glBindBuffer(GL_COPY_WRITE_BUFFER, storage_->counter);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, 4, &value);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }

 public:
  // Mapping waits for the work that writes the buffer.
  static void readBuffer(GLuint name, void* out, size_t n, size_t offset) {
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    const void* p =
        glMapBufferRange(GL_COPY_READ_BUFFER, GLintptr(offset), GLsizeiptr(n), GL_MAP_READ_BIT);
    // A failed map gives null; the output is then zeroed so the caller does not read uninitialised
    // memory.
    if (p)
      std::memcpy(out, p, n);
    else
      std::memset(out, 0, n);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
  }

 private:
  std::shared_ptr<GlStorage> storage_;
};

struct GlUniform {
  int id;
  GLenum type;
  // size is the number of array elements, 1 for a uniform that is not an array.
  GLint location, size;
};
struct GlBlock {
  int id;  // property bound here
  // True for the block that takes the property's counter buffer, false for the one that takes its
  // items.
  bool counter;
  GLuint binding;
};
struct GlKernel {
  // Stays 0 until a build succeeds; the clean-up loops rely on that to skip unbuilt kernels.
  GLuint program = 0;
  std::vector<GlUniform> uniforms;
  std::vector<GlBlock> blocks;
};

std::string kernelSource(const ComputeProgram& p, const KernelDesc& k) {
  return fmt::format(
      "#version 310 es\nprecision highp float;\nprecision highp int;\n#define KERNEL_{}\n"
      "layout(local_size_x = {}, local_size_y = {}, local_size_z = {}) in;\n#line 1\n{}",
      k.name, k.groupSize[0], k.groupSize[1], k.groupSize[2], expandGlslHelpers(p.glsl));
}

// Compiles, links, then asks the linked program what it uses. On failure it logs, returns false
// and leaves out.program at 0 with its GL objects deleted.
bool buildKernel(GlKernel& out, const ComputeProgram& p, const KernelDesc& k) {
  std::string src = kernelSource(p, k);
  const char* text = src.c_str();
  GLuint s = glCreateShader(GL_COMPUTE_SHADER);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  char buf[4096] = {};
  if (!ok) {
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log::error("Compute shader \"{}\": kernel \"{}\" does not compile: {}", p.name, k.name, buf);
    glDeleteShader(s);
    return false;
  }
  out.program = glCreateProgram();
  glAttachShader(out.program, s);
  glLinkProgram(out.program);
  // The shader is attached, so this only marks it; GL frees it together with the program.
  glDeleteShader(s);
  glGetProgramiv(out.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glGetProgramInfoLog(out.program, sizeof buf - 1, nullptr, buf);
    log::error("Compute shader \"{}\": kernel \"{}\" does not link: {}", p.name, k.name, buf);
    glDeleteProgram(out.program);
    out.program = 0;
    return false;
  }
  GLint count = 0;
  glGetProgramiv(out.program, GL_ACTIVE_UNIFORMS, &count);
  // Only active uniforms are listed, so one the linker dropped costs nothing at dispatch.
  for (GLint i = 0; i < count; ++i) {
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(out.program, GLuint(i), sizeof buf, &len, &size, &type, buf);
    std::string n(buf, size_t(len));
    GLint loc = glGetUniformLocation(out.program, n.c_str());
    // GL reports an array as "weights[0]" while the property is set as "weights", so the id is
    // made from the name without its subscript.
    if (auto b = n.find('['); b != std::string::npos) n = n.substr(0, b);
    out.uniforms.push_back({propertyToId(n), type, loc, size});
  }
  glGetProgramInterfaceiv(out.program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
  for (GLint i = 0; i < count; ++i) {
    GLsizei len = 0;
    glGetProgramResourceName(out.program, GL_SHADER_STORAGE_BLOCK, GLuint(i), sizeof buf, &len,
                             buf);
    std::string n(buf, size_t(len));
    const GLenum prop = GL_BUFFER_BINDING;
    GLint binding = 0;
    glGetProgramResourceiv(out.program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &prop, 1, nullptr,
                           &binding);
    // "Items_Counter" becomes property "Items" with counter set, so a single buffer set under
    // "Items" serves both blocks. A block called just "_Counter" is 8 characters long and keeps
    // its name.
    bool counter = n.size() > 8 && n.compare(n.size() - 8, 8, "_Counter") == 0;
    if (counter) n.resize(n.size() - 8);
    out.blocks.push_back({propertyToId(n), counter, GLuint(binding)});
  }
  return true;
}

class GlShader : public ComputeShader {
 public:
  GlShader(std::shared_ptr<const ComputeProgram> program, std::vector<GlKernel> kernels,
           uint32_t maxGroups)
      : ComputeShader(std::move(program)),
        kernels_(std::move(kernels)),
        maxGroups_(maxGroups),
        generation_(render::glContextGeneration()) {}
  ~GlShader() override {
    if (generation_ != render::glContextGeneration()) return;
    for (auto& k : kernels_)
      if (k.program) glDeleteProgram(k.program);
  }
  uint32_t maxGroups() const override { return maxGroups_; }

 protected:
  void run(int kernel, std::array<uint32_t, 3> groups) override {
    const GlKernel& k = kernels_[size_t(kernel)];
    glUseProgram(k.program);
    for (const GlUniform& u : k.uniforms) setUniform(u);
    for (const GlBlock& b : k.blocks) {
      // Null both when nothing is set for this property and when the buffer belongs to another
      // backend.
      auto* buf = dynamic_cast<GlBuffer*>(binding(kernel, b.id));
      GLuint name = buf ? (b.counter ? buf->counter() : buf->data()) : 0;
      // Logged once per shader object, so a kernel dispatched every frame does not flood the log.
      if (!name && !warned_) {
        log::error("Compute shader \"{}\": kernel \"{}\" runs without a buffer for \"{}\"", name_(),
                   program().kernels[size_t(kernel)].name, propertyName(b.id));
        warned_ = true;
      }
      // Done even for name 0, which clears the binding point instead of leaving the buffer of an
      // earlier dispatch there.
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b.binding, name);
    }
    glDispatchCompute(groups[0], groups[1], groups[2]);
    glMemoryBarrier(kAfterDispatch);
    glUseProgram(0);
  }

 private:
  const std::string& name_() const { return name(); }
  // Flattens the property into up to 16 floats, then uploads as many as the uniform's GL type
  // takes. Components without a value stay 0: a float 2.5 set on a vec4 arrives as (2.5, 0, 0, 0).
  void setUniform(const GlUniform& u) {
    const PropertyValue& v = value(u.id);
    float f[16] = {};
    int n = 0;
    if (auto* i = std::get_if<int>(&v)) f[n++] = float(*i);
    if (auto* x = std::get_if<float>(&v)) f[n++] = *x;
    if (auto* p = std::get_if<Vec4>(&v)) {
      f[0] = p->x, f[1] = p->y, f[2] = p->z, f[3] = p->w;
      n = 4;
    }
    if (auto* a = std::get_if<std::vector<float>>(&v))
      for (float x : *a)
        if (n < 16) f[n++] = x;
    switch (u.type) {
      case GL_INT:
      case GL_BOOL:
        // An int is passed on directly, because a float holds whole numbers exactly only up to
        // 2^24: 16777217 would arrive as 16777216.
        glUniform1i(u.location, std::get_if<int>(&v) ? *std::get_if<int>(&v) : int(f[0]));
        break;
      case GL_UNSIGNED_INT:
        glUniform1ui(u.location, GLuint(f[0]));
        break;
      case GL_FLOAT:
        // Capped at the 16 floats in f: a 20-element array gets its first 16 set, a 4-element one
        // given two values gets zeroes for the rest.
        glUniform1fv(u.location, std::min<GLint>(u.size, 16), f);
        break;
      case GL_FLOAT_VEC2:
        glUniform2f(u.location, f[0], f[1]);
        break;
      case GL_FLOAT_VEC3:
        glUniform3f(u.location, f[0], f[1], f[2]);
        break;
      case GL_FLOAT_VEC4:
        glUniform4f(u.location, f[0], f[1], f[2], f[3]);
        break;
      default:
        break;
    }
  }
  // In the order of program().kernels, so one kernel index addresses both.
  std::vector<GlKernel> kernels_;
  uint32_t maxGroups_;
  uint64_t generation_;
  bool warned_ = false;
};

class GlDevice : public Device {
 public:
  GlDevice(std::string version, std::string renderer)
      : version_(std::move(version)), renderer_(std::move(renderer)) {
    // Index 0 asks for the limit in x; the preset value stays if the query writes nothing.
    GLint groups = 65535;
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &groups);
    maxGroups_ = uint32_t(std::max(groups, 1));
  }
  Backend backend() const override { return Backend::Gl; }
  std::string description() const override {
    return fmt::format("GL compute, {} ({})", renderer_, version_);
  }
  std::unique_ptr<ComputeBuffer> createBuffer(uint32_t count, uint32_t stride,
                                              ComputeBufferType type) override {
    // The same test as in the CPU backend, so a request is accepted or refused alike on both. A
    // stride of 6 is refused, 12 is fine.
    if (count < 1 || stride < 4 || stride % 4) {
      log::error("ComputeBuffer: {} elements of {} bytes cannot be made", count, stride);
      return nullptr;
    }
    return std::make_unique<GlBuffer>(count, stride, type);
  }
  std::unique_ptr<ComputeShader> createShader(
      std::shared_ptr<const ComputeProgram> program) override {
    if (!program) return nullptr;
    std::vector<GlKernel> kernels(program->kernels.size());
    for (size_t i = 0; i < kernels.size(); ++i)
      if (!buildKernel(kernels[i], *program, program->kernels[i])) {
        // GlKernel does not delete its program, so those built before the failure are released
        // here.
        for (auto& k : kernels)
          if (k.program) glDeleteProgram(k.program);
        return nullptr;
      }
    return std::make_unique<GlShader>(std::move(program), std::move(kernels), maxGroups_);
  }
  // Copies between GL buffers without reading the count back to the CPU. The word must fit: in a
  // 16-byte target, offset 12 is accepted and 16 is refused.
  void copyCount(ComputeBuffer& src, ComputeBuffer& dst, uint32_t dstOffset) override {
    auto* s = dynamic_cast<GlBuffer*>(&src);
    auto* d = dynamic_cast<GlBuffer*>(&dst);
    if (!s || !d || src.type() != ComputeBufferType::Append || dstOffset + 4 > dst.bytes()) {
      log::error("copyCount: needs an Append source and room for a word in the target");
      return;
    }
    glBindBuffer(GL_COPY_READ_BUFFER, s->counter());
    glBindBuffer(GL_COPY_WRITE_BUFFER, d->data());
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, GLintptr(dstOffset), 4);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  void finish() override { glFinish(); }

 private:
  std::string version_, renderer_;
  uint32_t maxGroups_ = 65535;
};

}  // namespace

// Copies the source piece by piece, replacing each macro call with its declarations. The search
// runs over the source, not the output, so expanded text is not scanned again.
std::string expandGlslHelpers(const std::string& source) {
  static const std::string kMacro = "DH_APPEND_BUFFER(";
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t m = source.find(kMacro, at);
    size_t close = m == std::string::npos ? m : source.find(')', m);
    // With no further macro, or one without a closing parenthesis, the rest is copied unchanged.
    if (close == std::string::npos) {
      out += source.substr(at);
      return out;
    }
    out += source.substr(at, m - at);
    std::string args = source.substr(m + kMacro.size(), close - m - kMacro.size());
    std::string part[3];
    int n = 0;
    // Splits at commas and drops blanks, so line breaks between arguments do no harm; anything
    // after a third comma is ignored.
    for (char c : args) {
      if (c == ',') {
        if (++n > 2) break;
      } else if (c != ' ' && c != '\t' && c != '\n') {
        part[n] += c;
      }
    }
    // The generated functions move the counter first and undo that on failure. With room for 4 and
    // a count of 4, append gets c = 4, steps back and returns false; with a count of 3, consume
    // gets c = 3 and takes item 2.
    const std::string &name = part[0], &type = part[1];
    // Each macro takes two binding points: BINDING 2 puts the items at 2 and the counter at 3, so
    // the next buffer can start at 4.
    int binding = std::atoi(part[2].c_str());
    // One line, so the source's line numbers stay those of its author.
    out += fmt::format(
        "layout(std430, binding = {2}) buffer {0} {{ {1} {0}_items[]; }}; "
        "layout(std430, binding = {3}) buffer {0}_Counter {{ int {0}_count; }}; "
        "bool {0}_append({1} v) {{ int c = atomicAdd({0}_count, 1); "
        "if (c >= {0}_items.length()) {{ atomicAdd({0}_count, -1); return false; }} "
        "{0}_items[c] = v; return true; }} "
        "bool {0}_consume(out {1} v) {{ int c = atomicAdd({0}_count, -1); "
        "if (c <= 0) {{ atomicAdd({0}_count, 1); v = {1}(0); return false; }} "
        "v = {0}_items[c - 1]; return true; }}",
        name, type, binding, binding + 1);
    at = close + 1;
  }
}

std::unique_ptr<Device> createGlDevice(std::string& error) {
  // Encoded as major times ten plus minor, so 30 prints as 3.0; 0 means there is no context.
  int version = render::glesVersion();
  if (version == 0) {
    error = "no GL ES context";
    return nullptr;
  }
  if (version < 31) {
    error = fmt::format("the GL ES context is {}.{}", version / 10, version % 10);
    return nullptr;
  }
  auto text = [](GLenum e) {
    // glGetString returns null on an error, and a std::string must not be built from null.
    const GLubyte* s = glGetString(e);
    return std::string(s ? reinterpret_cast<const char*>(s) : "?");
  };
  return std::make_unique<GlDevice>(text(GL_VERSION), text(GL_RENDERER));
}

}  // namespace engine::gpu
