#pragma once

#if !defined(_WIN32)
#include <mutex>
#endif

namespace zc::platform {

// The process-wide lock held while a plug-in instance is constructed
// (lock/unlock, for std::lock_guard). Windows: a critical section made on
// first use; elsewhere a statically initialised mutex. Ready on first use
// from any thread, destroyed at process exit.
class InstanceLock {
public:
#if defined(_WIN32)
  InstanceLock();
  ~InstanceLock();
  void lock();
  void unlock();
#else
  constexpr InstanceLock() = default;
  void lock() { mutex.lock(); }
  void unlock() { mutex.unlock(); }
#endif
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

private:
#if defined(_WIN32)
  void* section; // the CRITICAL_SECTION, kept out of this header's includes
#else
  std::mutex mutex;
#endif
};

InstanceLock& InstanceCreationLock();

} // namespace zc::platform
