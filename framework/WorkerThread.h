#pragma once

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/WakeSignal.h"

namespace iplug {

// A thread that sleeps until it is woken, for work handed over from the audio
// thread: Wake neither blocks, locks nor allocates. The body loops on
// WaitForWake and returns once it reads false. The owner calls Stop (ask,
// wake, join) in its own destructor, before the members the body uses are
// gone; a thread that could not be made leaves the owner without a worker.
// An owner may start the thread late, on a thread of its own (never the
// audio thread), while another thread already wakes it or asks Running.
class WorkerThread {
public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { Stop(); }

  // False when no thread could be made. Once a thread runs, further calls
  // only return true.
  template <typename Body> bool Start(Body&& body) {
    if (Running()) {
      return true;
    }
    if (!wake.Ready()) return false;
    try {
      thread = std::thread(std::forward<Body>(body));
    } catch (const std::system_error&) {
      return false;
    }
    running.store(true, std::memory_order_release);
    return true;
  }
  bool Running() const { return running.load(std::memory_order_acquire); }

  void Wake() { wake.Post(); }
  // In the body: sleeps until woken; false once a stop has been asked.
  bool WaitForWake() {
    wake.Wait();
    return !StopRequested();
  }
  bool StopRequested() const { return stopRequested.load(std::memory_order_relaxed); }

  void Stop() {
    stopRequested.store(true, std::memory_order_relaxed);
    if (thread.joinable()) {
      wake.Post();
      thread.join();
    }
    running.store(false, std::memory_order_release);
  }

private:
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  WakeSignal wake;
  std::thread thread;
};

} // namespace iplug
