#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace iplug {

// How often a helper that keeps failing is started again: after kFailures
// failures within kWindow no further start is allowed until Reset().
class RestartBudget {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kFailures = 3;
  static constexpr std::chrono::seconds kWindow{10};

  void RecordFailure(Clock::time_point when) {
    failures[next] = when;
    next = (next + 1) % kFailures;
    if (recorded < kFailures) ++recorded;
  }
  // Whether another start may follow the failures recorded so far.
  bool AllowsRestart(Clock::time_point now) const {
    if (recorded < kFailures) return true;
    // failures[next] is the oldest of the last kFailures.
    return now - failures[next] > kWindow;
  }
  void Reset() { recorded = 0; }

private:
  std::array<Clock::time_point, kFailures> failures{};
  std::size_t next = 0;
  std::size_t recorded = 0;
};

} // namespace iplug
