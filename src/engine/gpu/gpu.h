// GPU compute: structured and append/consume buffers, kernels by name with their thread-group
// size, properties by name, dispatch in call order, on a CPU and a GL ES 3.1 backend that give
// the same results.
//
// The contract
// - Buffers (compute_buffer.h): structured, append/consume with a hidden counter, indirect
//   arguments; setData and getData (a read waits for the work queued before it); the counter
//   copied into another buffer with Device::copyCount. Adding to a full Append buffer or taking
//   from an empty one does nothing, on both backends.
// - Kernels (compute_shader.h): a ComputeProgram holds named kernels with their group size, a
//   C++ body and a GLSL ES 3.10 body; findKernel gives the index, threadGroupSize its size.
//   int, bool, float, float-array and vector properties are set by name (or id) for the whole
//   shader; buffers per kernel. A dispatch sees every write before it and is seen by every
//   later dispatch, read-back, counter copy and draw. A kernel's optional prepare step runs on
//   the host before each of its dispatches, on both backends, and may set further properties
//   derived from the ones set (values every invocation shares, computed once, not per
//   invocation).
// - Backends (device.h): the CPU one runs groups on a thread pool over the cores; the GL one
//   needs a GL ES 3.1 context (the renderer asks for 3.1 and falls back to 3.0; compute then
//   runs on the CPU with one log line). Append order under concurrent kernels is not fixed on
//   either backend: compare results as sets.
// - Drawing: a buffer attached to a render::DataTexture (ComputeBuffer::attachTo) is read by
//   vertex shaders with texelFetch on GL ES 3.0 and later, from either backend.
// - GLSL helpers (glsl_helpers.h): an Append buffer bound as property NAME is the storage
//   blocks NAME (its items) and NAME_Counter; DH_APPEND_BUFFER declares both with the functions
//   NAME_append and NAME_consume, which keep the counter's protocol.
#pragma once

#include "engine/gpu/compute_buffer.h"
#include "engine/gpu/compute_shader.h"
#include "engine/gpu/device.h"
#include "engine/gpu/glsl_helpers.h"
