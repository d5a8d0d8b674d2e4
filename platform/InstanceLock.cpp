#include "platform/InstanceLock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zc::platform {

#if defined(_WIN32)

InstanceLock::InstanceLock() : section(new CRITICAL_SECTION) {
  InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(section));
}

InstanceLock::~InstanceLock() {
  DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(section));
  delete static_cast<CRITICAL_SECTION*>(section);
}

void InstanceLock::lock() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(section)); }
void InstanceLock::unlock() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(section)); }

InstanceLock& InstanceCreationLock() {
  // Made on the first call, thread-safely (guarded static initialisation);
  // destroyed at process exit.
  static InstanceLock lock;
  return lock;
}

#else

InstanceLock& InstanceCreationLock() {
  // Initialised at compile time (no first-use race, no construction order
  // between translation units); destroyed at process exit.
  constinit static InstanceLock lock;
  return lock;
}

#endif

} // namespace zc::platform
