#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace iplug {

// A periodic callback. Tick() runs it once on the calling thread, so a host
// run loop or a test can drive it; Start() runs it from a thread of its own
// every interval until Stop(). The callback must not call Stop().
class Timer {
public:
  static constexpr std::chrono::milliseconds kDefaultInterval{50};

  explicit Timer(std::function<void()> onTick, std::chrono::milliseconds interval = kDefaultInterval);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Tick();
  void Start(); // no effect while running
  void Stop();  // waits for a running tick to finish
  bool IsRunning() const;
  std::chrono::milliseconds Interval() const { return interval; }

private:
  void Run();

  std::function<void()> callback;
  std::chrono::milliseconds interval;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopRequested = false;
  std::thread thread;
};

} // namespace iplug
