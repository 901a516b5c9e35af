// The compute module on both backends: the append/consume counter, data round trips, kernels
// by name with their group size, properties and call order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gpu/gpu.h"
#include "engine/render/render_system.h"

using namespace engine;
using namespace engine::gpu;

namespace {

// Push: thread i appends i + _Base. Pop: thread i consumes one item into _Out[i] (+1, so 0
// means nothing taken).
void registerTestProgram() {
  // SetUp calls this before each test; the flag keeps the program from being registered more than
  // once in the process.
  static bool done = false;
  if (done) return;
  done = true;
  ComputeProgram p;
  p.name = "test/AppendConsume";
  // KERNEL_Push or KERNEL_Pop selects which main is compiled. These bodies must do the same as the
  // C++ kernels below, since the same tests run on both backends.
  p.glsl = R"(
uniform int _Base;
#ifdef KERNEL_Push
DH_APPEND_BUFFER(_Items, uint, 0)
void main() { _Items_append(gl_GlobalInvocationID.x + uint(_Base)); }
#endif
#ifdef KERNEL_Pop
DH_APPEND_BUFFER(_Items, uint, 0)
layout(std430, binding = 2) buffer _Out { uint _Out_items[]; };
void main() {
  uint v;
  if (_Items_consume(v)) _Out_items[gl_GlobalInvocationID.x] = v + 1u;
}
#endif
)";
  int items = propertyToId("_Items"), out = propertyToId("_Out"), base = propertyToId("_Base");
  // The C++ kernels get a range of groups, not threads, and multiply by the group size to find
  // thread ids: for Push, groups 1 to 3 (end excluded) are threads 8 to 23.
  p.kernels = {
      {"Push",
       {8, 1, 1},
       [=](const KernelContext& c, uint32_t b, uint32_t e) {
         BufferView v = c.buffer(items);
         for (uint32_t i = b * 8; i < e * 8; ++i) v.append(i + uint32_t(c.getInt(base)));
       }},
      {"Pop",
       {4, 1, 1},
       [=](const KernelContext& c, uint32_t b, uint32_t e) {
         BufferView v = c.buffer(items), o = c.buffer(out);
         for (uint32_t i = b * 4; i < e * 4; ++i) {
           uint32_t x;
           // Each thread writes only the slot of its own id, and an empty buffer leaves that slot
           // as it was.
           if (v.consume(x)) o.as<uint32_t>()[i] = x + 1;
         }
       }},
  };
  registerProgram(std::move(p));
}

class GpuTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    registerTestProgram();
    if (GetParam() == Backend::Gl) {
      engine.app().setScreenSize(64, 64);
      auto& r = render::install(engine);
      std::string error;
      // The skip leaves SetUp and keeps the test body from running, so the tests can use dev
      // without checking it. The message is empty after the colon when the renderer itself was not
      // available, as no device was tried.
      if (!r.available() || !(dev = createGlDevice(error)))
        GTEST_SKIP() << "no GL ES 3.1 context here: " << error;
    } else {
      dev = createCpuDevice(4);
    }
  }
  // Reads a buffer's hidden counter by copying it into the second word of a small argument buffer,
  // at byte offset 4, and reading that back.
  uint32_t counter(ComputeBuffer& b) {
    auto args = dev->createBuffer(4, 4, ComputeBufferType::IndirectArguments);
    int32_t init[4] = {7, 1, 0, 0};
    args->setData(std::span<const int32_t>(init));
    dev->copyCount(b, *args, 4);
    int32_t back[4] = {};
    args->getData(std::span<int32_t>(back));
    EXPECT_EQ(back[0], 7);  // only the word at the offset changes
    return uint32_t(back[1]);
  }
  // Declared before dev so that the device is destroyed first, while the engine is still there.
  Engine engine;
  std::unique_ptr<Device> dev;
};

TEST_P(GpuTest, AppendStopsWhenFullAndConsumeWhenEmpty) {
  auto sh = dev->loadShader("test/AppendConsume");
  ASSERT_TRUE(sh);
  int push = sh->findKernel("Push"), pop = sh->findKernel("Pop");
  EXPECT_EQ(sh->threadGroupSize(push)[0], 8u);
  EXPECT_EQ(sh->threadGroupSize(pop)[0], 4u);
  auto items = dev->createBuffer(20, 4, ComputeBufferType::Append);
  auto out = dev->createBuffer(32, 4, ComputeBufferType::Structured);
  sh->setBuffer(push, "_Items", *items);
  sh->setBuffer(pop, "_Items", *items);
  sh->setBuffer(pop, "_Out", *out);
  sh->setInt("_Base", 100);
  sh->dispatch(push, 4);  // 32 appends into 20 places
  EXPECT_EQ(counter(*items), 20u);
  sh->dispatch(pop, 8);  // 32 takes from 20 items
  EXPECT_EQ(counter(*items), 0u);
  std::vector<uint32_t> got(32);
  out->getData(std::span<uint32_t>(got));
  std::vector<uint32_t> taken;
  // 12 of the 32 slots get no item and must still read 0, so the test relies on a new buffer being
  // zeroed.
  for (uint32_t v : got)
    if (v) taken.push_back(v - 1);
  std::sort(taken.begin(), taken.end());
  ASSERT_EQ(taken.size(), 20u);
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());  // no item twice
  // Which 20 of the 32 appends find room is left open, so only the range 100 to 131 is checked.
  for (uint32_t v : taken) EXPECT_TRUE(v >= 100 && v < 132) << v;

  items->setCounterValue(50);  // clamped to the size
  EXPECT_EQ(counter(*items), 20u);
}

// Each dispatch runs its groups' invocations, no more and no fewer, under their own ids.
TEST_P(GpuTest, ADispatchRunsExactlyItsInvocations) {
  auto sh = dev->loadShader("test/AppendConsume");
  ASSERT_TRUE(sh);
  int push = sh->findKernel("Push");
  sh->setInt("_Base", 0);
  for (uint32_t groups : {1u, 3u, 9u, 17u}) {
    SCOPED_TRACE(groups);
    // A new buffer each round starts the counter from zero. Its 400 places exceed the largest
    // round, 17 * 8 = 136, so no append is dropped.
    auto items = dev->createBuffer(400, 4, ComputeBufferType::Append);
    sh->setBuffer(push, "_Items", *items);
    sh->dispatch(push, groups);
    const uint32_t n = counter(*items);
    ASSERT_EQ(n, groups * 8);
    std::vector<uint32_t> got(n);
    items->getData(std::span<uint32_t>(got));
    // Threads append in no fixed order; once sorted, got[i] == i holds only if each id from 0 to n
    // - 1 came exactly once.
    std::sort(got.begin(), got.end());
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(got[i], i);
  }
}

TEST_P(GpuTest, DataRoundTripsAndBadRequestsAreRefused) {
  // 8 elements of 8 bytes: 64 bytes, or the 16 words used below.
  auto b = dev->createBuffer(8, 8, ComputeBufferType::Structured);
  std::vector<uint32_t> in(16);
  std::iota(in.begin(), in.end(), 1u);
  EXPECT_TRUE(b->setData(std::span<const uint32_t>(in)));
  uint32_t two[2] = {90, 91};
  // With a span the offset counts its elements, so this replaces words 5 and 6.
  EXPECT_TRUE(b->setData(std::span<const uint32_t>(two), 5));
  std::vector<uint32_t> back(16);
  EXPECT_TRUE(b->getData(std::span<uint32_t>(back)));
  in[5] = 90;
  in[6] = 91;
  EXPECT_EQ(back, in);

  LogCapture log;
  // 64 bytes from offset 8 would end at 72, past the buffer's 64.
  EXPECT_FALSE(b->setData(in.data(), 64, 8));
  EXPECT_FALSE(b->getData(back.data(), 4, 64));
  EXPECT_FALSE(dev->createBuffer(0, 4, ComputeBufferType::Structured));
  auto sh = dev->loadShader("test/AppendConsume");
  EXPECT_EQ(sh->findKernel("Missing"), -1);
  EXPECT_FALSE(sh->dispatch(sh->findKernel("Push"), 70000));
  EXPECT_FALSE(dev->loadShader("test/NoSuchProgram"));
  // One error for each of the six bad requests: the write, the read, the empty buffer, the missing
  // kernel, the oversized dispatch and the unknown program.
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 6);
}

INSTANTIATE_TEST_SUITE_P(Backends, GpuTest, ::testing::Values(Backend::Cpu, Backend::Gl),
                         [](const auto& i) { return i.param == Backend::Cpu ? "Cpu" : "Gl"; });

TEST(GpuDevice, TheEngineGetsGlWhereTheContextHasComputeAndTheCpuOtherwise) {
  {
    // The inner scope ends this engine before the bare one is made; device() takes no engine, so
    // the two must not overlap.
    Engine e;
    e.app().setScreenSize(64, 64);
    render::install(e);
    if (render::glesVersion() >= 31) {
      EXPECT_EQ(device().backend(), Backend::Gl);
    }
  }
  Engine bare;  // no renderer: no context
  EXPECT_EQ(device().backend(), Backend::Cpu);
}

TEST(GpuDevice, AGlEs30ContextFallsBackToTheCpuWithOneLine) {
  // Set before the renderer is installed, as the context is made with it.
  setenv("DH_GLES_30", "1", 1);
  {
    LogCapture log;
    Engine e;
    e.app().setScreenSize(64, 64);
    auto& r = render::install(e);
    if (!r.available()) GTEST_SKIP() << "no GL ES context here";
    EXPECT_EQ(r.glesVersion(), 30);
    EXPECT_EQ(device().backend(), Backend::Cpu);
    // Asked twice to show that the fallback is logged once and not on each request.
    EXPECT_EQ(device().backend(), Backend::Cpu);
    EXPECT_EQ(log.count("GPU compute: the GL ES context is 3.0; kernels run on the CPU"), 1);
    // A wider pattern than the line before, so any other message about GPU compute would fail the
    // test.
    EXPECT_EQ(log.count("GPU compute"), 1);
  }
  unsetenv("DH_GLES_30");
}

}  // namespace
