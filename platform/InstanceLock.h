#pragma once

#include <mutex>

namespace zc::platform {

// The process-wide lock held while a plug-in instance is constructed: a
// statically initialised mutex inside the function, ready on first use and
// destroyed at process exit.
std::mutex& InstanceCreationLock();

} // namespace zc::platform
