/*
 * Tick runs the callback on the caller's thread, while Start runs a worker that sleeps one
 * interval at a time on the condition variable until Stop sets the flag, wakes it and joins it.
 */
#include "framework/Timer.h"

namespace iplug {

Timer::Timer(std::function<void()> onTick, std::chrono::milliseconds tickInterval)
    : callback(std::move(onTick)), interval(tickInterval) {}

Timer::~Timer() { Stop(); }

void Timer::Tick() {
  if (callback) {
    callback();
  }
}

void Timer::Start() {
  std::lock_guard lock(mutex);
  if (thread.joinable()) {
    return;
  }
  stopRequested = false;
  thread = std::thread([this] { Run(); });
}

void Timer::Stop() {
  std::thread finished;
  {
    std::lock_guard lock(mutex);
    if (!thread.joinable()) {
      return;
    }
    stopRequested = true;
    finished = std::move(thread);
  }
  wake.notify_all();
  finished.join();
}

bool Timer::IsRunning() const {
  std::lock_guard lock(mutex);
  return thread.joinable();
}

void Timer::Run() {
  std::unique_lock lock(mutex);
  while (!wake.wait_for(lock, interval, [this] { return stopRequested; })) {
    // Unlocked around the callback so that Stop can set the flag meanwhile.
    lock.unlock();
    Tick();
    lock.lock();
  }
}

} // namespace iplug
