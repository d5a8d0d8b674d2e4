#include "platform/InstanceLock.h"

namespace zc::platform {

std::mutex& InstanceCreationLock() {
  static std::mutex lock;
  return lock;
}

} // namespace zc::platform
