#include "platform/InstanceLock.h"

namespace zc::platform {

std::mutex& InstanceCreationLock() {
  // Initialised at compile time (no first-use race, no construction order
  // between translation units); destroyed at process exit.
  constinit static std::mutex lock;
  return lock;
}

} // namespace zc::platform
