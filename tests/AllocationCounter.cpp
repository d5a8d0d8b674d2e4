#include "tests/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
} // namespace

namespace zc_test {

void StartCountingAllocations() {
  allocations = 0;
  counting = true;
}

long StopCountingAllocations() {
  counting = false;
  return allocations;
}

// Out of line so that a debugger can stop on it to show who allocated.
[[gnu::noinline]] void NoteAllocation() {
  if (counting) ++allocations;
}

} // namespace zc_test

void* operator new(std::size_t size) {
  zc_test::NoteAllocation();
  // The C library's allocation below is this one, already counted.
  const bool wasCounting = counting;
  counting = false;
  void* p = std::malloc(size == 0 ? 1 : size);
  counting = wasCounting;
  if (p != nullptr) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
