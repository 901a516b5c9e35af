// Heap memory made ready ahead of a burst of allocations.
//
// The first touch of each fresh page of memory costs the kernel a fault (a few microseconds
// each; tens of milliseconds for the buffers of a frame drawn in software). prefaultHeap() takes
// that cost on a thread of its own, beside the caller's work, for the pages the caller's next
// allocations will be given.
#pragma once

#include <cstddef>
#include <thread>

namespace engine {

// Takes `bytes` of the calling thread's heap, faults them in on a new thread and gives them
// back to the allocator, which keeps them for the calling thread's next allocations rather than
// mapping fresh pages. Allocations of up to 32 MiB then come from the heap, and the heap is
// trimmed only once more than twice `bytes` lies free at its top.
//
// Returns that thread (its work is done when it ends: join it, or detach it), or no thread where
// the C library offers no such control of its heap (nothing is changed there) or where no thread
// can be made (the memory is given back untouched).
[[nodiscard]] std::thread prefaultHeap(std::size_t bytes);

}  // namespace engine
