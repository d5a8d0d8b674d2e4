#pragma once

#include <cstdint>

#if !defined(_WIN32)
#include <semaphore>
#endif

namespace iplug {

// A count of wake-ups that one thread sleeps on and others post: Post neither
// locks nor allocates, so the audio thread may call it. Windows: a kernel
// semaphore (MinGW's std::counting_semaphore was seen to lose a wake-up, a
// waiter left asleep with the count above zero); elsewhere the standard
// semaphore, which there sleeps on the kernel's futex.
class WakeSignal {
public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // False when the system could not make the semaphore (Windows only);
  // Post and Wait must not be called then.
  bool Ready() const;
  void Post();
  // Sleeps until the count is above zero, then takes one.
  void Wait();

private:
#if defined(_WIN32)
  void* semaphore = nullptr;
#else
  std::counting_semaphore<> count{0};
#endif
};

} // namespace iplug
