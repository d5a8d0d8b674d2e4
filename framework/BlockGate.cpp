/*
 * Implements the gate's steps on one atomic word. An audio call enters by adding itself to the
 * count and backs out if it is refused. A set-up sets its flag and clears the open bit in one
 * compare-and-swap, then waits for the count to reach zero. Its end clears the flag and may reopen
 * the gate.
 */
#include "framework/BlockGate.h"

#include <chrono>
#include <thread>

namespace iplug {

bool BlockGate::Enter(Call call) {
  // The call counts itself before it looks at the flags, so a set-up that closes the gate after
  // this add still waits for this call to leave.
  const std::uint32_t before = state.fetch_add(kOneInside, std::memory_order_acquire);
  const bool open = (before & kOpen) != 0;
  if (open || (call == Call::ChangesOnly && (before & kSettingUp) == 0)) return true;
  Leave();
  return false;
}

void BlockGate::BeginSetUp() {
  std::uint32_t current = state.load(std::memory_order_relaxed);
  while (!state.compare_exchange_weak(current, (current | kSettingUp) & ~kOpen, std::memory_order_acq_rel,
                                      std::memory_order_relaxed)) {
  }
  // The call inside finishes its block; one turned away leaves at once.
  for (int round = 0; state.load(std::memory_order_acquire) >= kOneInside; ++round) {
    if (round < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

void BlockGate::EndSetUp(bool open) {
  std::uint32_t current = state.load(std::memory_order_relaxed);
  while (!state.compare_exchange_weak(current, (current & ~kSettingUp) | (open ? kOpen : 0u), std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
}

} // namespace iplug
