/*
 * Replaces the global operator new and delete with wrappers around malloc and free; while Start
 * has turned counting on, each scalar or array new adds one to a shared atomic count, which Stop
 * reads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<int> count{0};
} // namespace

namespace alloc_counter {

void Start() {
  count = 0;
  counting = true;
}

int Stop() {
  counting = false;
  return count.load();
}

} // namespace alloc_counter

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) ++count;
  // A zero-byte request is passed to malloc as one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Array new forwards to scalar new, so it is counted only once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
