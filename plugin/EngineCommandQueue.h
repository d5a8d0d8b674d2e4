#pragma once

#include <atomic>
#include <cstddef>

#include "framework/SpscRing.h"
#include "plugin/EngineCommand.h"

namespace zc {

// Engine commands from one thread to the other over a ring whose storage the
// constructor makes; Push and Pop never allocate, lock or wait. A push onto a
// full ring drops the command and raises the overflow flag, which tells the
// consumer to rebuild its objects from the parameter values instead of
// trusting the ring.
class EngineCommandQueue {
public:
  // Capacity is rounded up to a power of two (at least 2).
  explicit EngineCommandQueue(std::size_t capacity) : ring(capacity) {}

  std::size_t Capacity() const { return ring.Capacity(); }

  // Producer side. False (and the overflow flag raised) when the ring is full.
  bool Push(const EngineCommand& command);

  // Consumer side. False when the ring is empty.
  bool Pop(EngineCommand& command) { return ring.Pop(command); }

  // Consumer side: whether a push was dropped since the last call; clears it.
  bool TakeOverflow() { return overflowed.exchange(false, std::memory_order_acq_rel); }

  // Any thread: the most commands the ring has held at once (the capacity
  // once a push was dropped).
  std::size_t MostHeld() const { return mostHeld.load(std::memory_order_relaxed); }

private:
  iplug::SpscRing<EngineCommand> ring;
  alignas(64) std::atomic<bool> overflowed{false};
  std::atomic<std::size_t> mostHeld{0}; // written by the producer only
};

} // namespace zc
