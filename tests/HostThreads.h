#pragma once
// Two threads as hosts have them: the audio thread runs blocks without pause
// while another thread makes its own calls over and over. A case runs for
// ZC_HOST_THREAD_SECONDS seconds (default 1): short in CI, and as long as
// wanted by hand (a minute in the sanitizer trees, say).

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace zc_test {

inline double HostThreadSeconds() {
  const char* text = std::getenv("ZC_HOST_THREAD_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0.0;
  return seconds > 0.0 ? seconds : 1.0;
}

// Waits until `count` has grown by `by`, or a second has passed: a host's
// other thread lets some audio through between its calls, as hosts do, so
// that its next call meets a block in progress.
inline void LetAudioThrough(const std::atomic<long long>& count, long long by) {
  const long long until = count.load() + by;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (count.load() < until && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

// Runs block() on a thread of its own and call() on this one until the time
// is up, then waits for the block in progress.
template <class Block, class Call> void RunBesideAudio(Block&& block, Call&& call) {
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_acquire)) block();
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(HostThreadSeconds());
  while (std::chrono::steady_clock::now() < end) call();
  stop.store(true, std::memory_order_release);
  audio.join();
}

} // namespace zc_test
