#include "framework/ResidentPages.h"

#include <algorithm>
#include <new>
#include <utility>

#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace iplug {
namespace {

std::size_t PageSize() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<std::size_t>(info.dwPageSize);
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Makes every page of [at, at + bytes) resident. The bytes are zeros already
// (calloc), so where the system cannot fill the pages in on request, writing a
// zero into each page does it.
void MakeResident(unsigned char* at, std::size_t bytes) {
  const std::size_t step = PageSize();
#if defined(__linux__)
  // MADV_POPULATE_WRITE (Linux 5.14): the kernel faults the pages in, one
  // request, no fault taken per page; the whole pages around the block are
  // the process's own (the allocator's).
  constexpr int kPopulateWrite = 23;
  const auto first = reinterpret_cast<std::uintptr_t>(at) / step * step;
  const auto end = (reinterpret_cast<std::uintptr_t>(at) + bytes + step - 1) / step * step;
  if (madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite) == 0) return;
#endif
  for (std::size_t offset = 0; offset < bytes; offset += step) static_cast<volatile unsigned char*>(at)[offset] = 0;
}

} // namespace

// calloc, not a mapping of our own: the allocator zero-fills only memory it
// reuses (fresh memory is zero already), and the block takes part in its
// reuse of freed memory like any other.
void* AllocateResidentZeros(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) throw std::bad_alloc();
  MakeResident(static_cast<unsigned char*>(block), bytes);
  return block;
}

void FreeResidentZeros(void* pages, std::size_t) noexcept { std::free(pages); }

ResidentPages::ResidentPages(ResidentPages&& other) noexcept
    : pages(std::exchange(other.pages, nullptr)), size(std::exchange(other.size, 0)) {}

ResidentPages& ResidentPages::operator=(ResidentPages&& other) noexcept {
  if (this != &other) {
    FreeResidentZeros(pages, size);
    pages = std::exchange(other.pages, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

void ResidentSamples::Zero(std::size_t count) {
  if (count <= Capacity()) {
    std::fill(data(), data() + count, 0.0);
    return;
  }
  pages = ResidentPages(count * sizeof(double));
}

} // namespace iplug
