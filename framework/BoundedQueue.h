#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace iplug {

// A fixed-capacity FIFO that never allocates or blocks. Any number of threads
// may push (the audio thread and the UI thread both queue values); one thread
// pops. A push onto a full queue is dropped and reported as false.
// Several producers are why this is not an SpscRing, whose write position
// belongs to one thread: here a producer claims a position by
// compare-and-swap, and each cell carries a sequence number that says whose
// turn it is, so that the consumer never reads a cell still being written.
template <typename T, std::size_t Capacity> class BoundedQueue {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
  BoundedQueue() {
    for (std::size_t i = 0; i < Capacity; ++i) {
      cells[i].sequence.store(i, std::memory_order_relaxed);
    }
  }
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  static constexpr std::size_t capacity() { return Capacity; }

  bool Push(const T& item) {
    std::size_t pos = pushPos.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    while (true) {
      cell = &cells[pos & kMask];
      const std::size_t seq = cell->sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
      if (diff == 0) {
        if (pushPos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          break;
        }
      } else if (diff < 0) {
        return false; // full
      } else {
        pos = pushPos.load(std::memory_order_relaxed);
      }
    }
    cell->item = item;
    cell->sequence.store(pos + 1, std::memory_order_release);
    return true;
  }

  // Single consumer only.
  bool Pop(T& out) {
    const std::size_t pos = popPos.load(std::memory_order_relaxed);
    Cell& cell = cells[pos & kMask];
    const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1) < 0) {
      return false; // empty, or the cell's producer has not finished
    }
    out = cell.item;
    cell.sequence.store(pos + Capacity, std::memory_order_release);
    popPos.store(pos + 1, std::memory_order_relaxed);
    return true;
  }

private:
  static constexpr std::size_t kMask = Capacity - 1;
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    T item{};
  };
  std::array<Cell, Capacity> cells;
  alignas(64) std::atomic<std::size_t> pushPos{0};
  alignas(64) std::atomic<std::size_t> popPos{0};
};

} // namespace iplug
