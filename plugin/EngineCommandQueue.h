#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "plugin/EngineCommand.h"

namespace zc {

// A bounded single-producer, single-consumer ring of engine commands. The
// storage is allocated once by the constructor; Push and Pop never allocate,
// lock or wait. A push onto a full ring drops the command and raises the
// overflow flag, which tells the consumer to rebuild its objects from the
// parameter values instead of trusting the ring.
class EngineCommandQueue {
public:
  // Capacity is rounded up to a power of two (at least 2).
  explicit EngineCommandQueue(std::size_t capacity);
  EngineCommandQueue(const EngineCommandQueue&) = delete;
  EngineCommandQueue& operator=(const EngineCommandQueue&) = delete;

  std::size_t Capacity() const { return slots.size(); }

  // Producer side. False (and the overflow flag raised) when the ring is full.
  bool Push(const EngineCommand& command);

  // Consumer side. False when the ring is empty.
  bool Pop(EngineCommand& command);

  // Consumer side: whether a push was dropped since the last call; clears it.
  bool TakeOverflow() { return overflowed.exchange(false, std::memory_order_acq_rel); }

  // Any thread: the most commands the ring has held at once (the capacity
  // once a push was dropped).
  std::size_t MostHeld() const { return mostHeld.load(std::memory_order_relaxed); }

private:
  std::vector<EngineCommand> slots;
  std::size_t mask = 0;
  alignas(64) std::atomic<std::size_t> writePos{0};
  alignas(64) std::atomic<std::size_t> readPos{0};
  alignas(64) std::atomic<bool> overflowed{false};
  std::atomic<std::size_t> mostHeld{0}; // written by the producer only
};

} // namespace zc
