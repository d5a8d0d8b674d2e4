#include "framework/ResidentPages.h"

#include <algorithm>
#include <new>
#include <utility>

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

// One write per page makes it resident (a zero-filled page of its own); a
// page already resident is not written.
void TouchMissingPages(void* pages, std::size_t bytes) {
  const std::size_t step = PageSize();
  auto* at = static_cast<unsigned char*>(pages);
#if defined(__linux__)
  // Linux fills the pages in as it maps them (MAP_POPULATE), but may leave
  // some out under memory pressure: ask which are resident.
  constexpr std::size_t kPagesAsked = 256;
  unsigned char resident[kPagesAsked];
  for (std::size_t offset = 0; offset < bytes; offset += kPagesAsked * step) {
    const std::size_t length = std::min(bytes - offset, kPagesAsked * step);
    const bool known = mincore(at + offset, length, resident) == 0;
    for (std::size_t page = 0; page * step < length; ++page) {
      if (!known || (resident[page] & 1) == 0) static_cast<volatile unsigned char*>(at)[offset + page * step] = 0;
    }
  }
#else
  for (std::size_t offset = 0; offset < bytes; offset += step) static_cast<volatile unsigned char*>(at)[offset] = 0;
#endif
}

} // namespace

void* MapResidentPages(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
#if defined(_WIN32)
  void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) throw std::bad_alloc();
#else
#if defined(MAP_POPULATE)
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE;
#else
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, kFlags, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
#endif
  TouchMissingPages(pages, bytes);
  return pages;
}

void UnmapResidentPages(void* pages, std::size_t bytes) noexcept {
  if (pages == nullptr) return;
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, std::max<std::size_t>(bytes, 1));
#endif
}

ResidentPages::ResidentPages(ResidentPages&& other) noexcept
    : pages(std::exchange(other.pages, nullptr)), size(std::exchange(other.size, 0)) {}

ResidentPages& ResidentPages::operator=(ResidentPages&& other) noexcept {
  if (this != &other) {
    UnmapResidentPages(pages, size);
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
