/*
 * Replaces the global allocation operators so that requests made on a thread are tallied while a
 * counter is alive there. The `new` forms end in one of two helpers that note the request and then
 * call malloc or aligned_alloc, while the `delete` forms just free. The state is thread-local and
 * needs no lock. A counter keeps a snapshot of the running totals and reports the difference.
 */
#include "tracking/testing/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace vantorel::tracking::testing_support {
namespace {

// Every allocation of the thread while at least one counter is alive.
thread_local int active = 0;
// Not reset between counters, which is what lets them nest: one that started at 10 calls reports 4
// when the total is 14.
thread_local AllocationTally totals;

// Must not allocate, or it would re-enter itself through operator new. It runs before the memory
// is obtained, so failed requests count too.
void note(std::size_t size) {
  if (active == 0) return;
  ++totals.calls;
  totals.bytes += size;
}

void* allocate(std::size_t size) {
  note(size);
  // malloc(0) may return null, which would look like a failure here, so one byte is requested. The
  // tally still records 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  note(size);
  const auto a = static_cast<std::size_t>(align);
  // Rounds up to a multiple of the alignment for aligned_alloc: 40 bytes at alignment 32 become
  // 64, while the tally records 40.
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

AllocationCounter::AllocationCounter() : start_(totals) { ++active; }
// Has to run on the thread that constructed the counter, because `active` is per thread.
AllocationCounter::~AllocationCounter() { --active; }

AllocationTally AllocationCounter::tally() const {
  return {totals.calls - start_.calls, totals.bytes - start_.bytes};
}

}  // namespace vantorel::tracking::testing_support

using vantorel::tracking::testing_support::allocate;
using vantorel::tracking::testing_support::allocate_aligned;

// Every replaceable form, so that no allocation bypasses the count and every pointer is freed by
// the function family that made it.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocate_aligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return operator new(size, align, std::nothrow);
}

// free() accepts null and the pointers of both malloc and aligned_alloc, so the forms below can
// ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
