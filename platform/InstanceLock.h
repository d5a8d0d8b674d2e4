#pragma once

#include <mutex>

namespace zc::platform {

// The process-wide lock held while a plug-in instance is constructed. Made on
// first use (thread-safe function-local static) and destroyed at process exit.
std::mutex& InstanceCreationLock();

} // namespace zc::platform
