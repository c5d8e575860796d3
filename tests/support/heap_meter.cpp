/*
 * Replaces the global operator new and delete so that allocations are counted, and can be refused,
 * per thread. The operators go through Allocate and Free, which keep the thread-local counters;
 * HeapMeter and AllocationRefusal merely set and read those counters. Both classes therefore act
 * on the thread that calls them.
 */
#include "support/heap_meter.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Bytes handed out and not yet freed by this thread (negative when it frees what another
// thread allocated), and the most of them since the last reset.
thread_local long long live = 0;
thread_local long long peak = 0;
// Allocations still handed out before every one is refused; negative: no limit.
thread_local long long allowance = -1;
// Stays set after an AllocationRefusal ends and is cleared when the next one is made.
thread_local bool refused = false;

void* Allocate(std::size_t size, std::size_t alignment) {
  if (allowance == 0) {
    refused = true;
    return nullptr;
  }
  if (allowance > 0) --allowance;
  // operator new must return a non-null pointer even for size 0, which malloc does not promise.
  if (size == 0) size = 1;
  // Plain forms pass alignment 0 and use malloc. For the others the size is rounded up to a
  // multiple of the alignment: 100 at 64 becomes 128.
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) return nullptr;
  // Counts the block's real size, which may exceed the request. Free subtracts the same measure,
  // so the two balance.
  live += static_cast<long long>(malloc_usable_size(p));
  peak = std::max(peak, live);
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace tallimo::test_support {

// Resets the peak for the whole thread, so a meter made earlier loses the peak it had seen;
// PeakBytes then clamps a negative difference to 0.
HeapMeter::HeapMeter() : start_(live) { peak = live; }

std::size_t HeapMeter::PeakBytes() const {
  return static_cast<std::size_t>(std::max(0LL, peak - start_));
}

AllocationRefusal::AllocationRefusal(std::size_t allowed) {
  refused = false;
  allowance = static_cast<long long>(allowed);
}

AllocationRefusal::~AllocationRefusal() { allowance = -1; }

bool AllocationRefusal::Refused() const { return refused; }

}  // namespace tallimo::test_support
