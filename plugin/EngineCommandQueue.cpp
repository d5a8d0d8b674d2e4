/*
 * Producer push: flags a dropped command and records the ring's highest fill.
 */
#include "plugin/EngineCommandQueue.h"

namespace zc {

bool EngineCommandQueue::Push(const EngineCommand& command) {
  if (!ring.Push(command)) {
    overflowed.store(true, std::memory_order_release);
    return false;
  }
  const auto held = static_cast<std::size_t>(ring.Unread());
  // Only the producer writes this, so a plain load and store suffice.
  if (held > mostHeld.load(std::memory_order_relaxed)) {
    mostHeld.store(held, std::memory_order_relaxed);
  }
  return true;
}

} // namespace zc
