#pragma once

// Storage for buffers the audio thread may use that an instance makes when it
// is created: zero-filled, with every page resident when handed out, the pages
// asked of the operating system in one request. Faulting fresh pages in one
// at a time (as a zero-fill of a new vector does) made most of an instance's
// creation time.

#include <cstddef>

namespace iplug {

// `bytes` of zeros, aligned for any type, every page of them resident; throws
// std::bad_alloc when the system refuses.
void* AllocateResidentZeros(std::size_t bytes);
// Gives back what AllocateResidentZeros returned.
void FreeResidentZeros(void* pages, std::size_t bytes) noexcept;

// One block of AllocateResidentZeros, given back when the holder goes: storage
// several objects share (each given its part), made in one request.
class ResidentPages {
public:
  ResidentPages() = default;
  explicit ResidentPages(std::size_t bytes) : pages(AllocateResidentZeros(bytes)), size(bytes) {}
  ~ResidentPages() { FreeResidentZeros(pages, size); }
  ResidentPages(ResidentPages&& other) noexcept;
  ResidentPages& operator=(ResidentPages&& other) noexcept;
  ResidentPages(const ResidentPages&) = delete;
  ResidentPages& operator=(const ResidentPages&) = delete;

  void* data() const { return pages; }
  std::size_t Bytes() const { return size; }

private:
  void* pages = nullptr;
  std::size_t size = 0;
};

// Samples in resident pages, zero when new storage comes (zero-filled only
// where the allocator reuses memory), so making room costs no second fill. Lifecycle: Zero (may allocate) off the
// audio thread for the most it will hold, then Zero within that anywhere.
class ResidentSamples {
public:
  // Samples [0, count) become zeros: new pages when more room is needed (what
  // was held is dropped), else a fill of what is held.
  void Zero(std::size_t count);
  double* data() { return static_cast<double*>(pages.data()); }
  const double* data() const { return static_cast<const double*>(pages.data()); }
  std::size_t Capacity() const { return pages.Bytes() / sizeof(double); }

private:
  ResidentPages pages;
};

} // namespace iplug
