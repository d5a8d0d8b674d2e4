#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "framework/InstanceInfo.h"
#include "plugin/DeliverableProfile.h"
#include "platform/InstanceLock.h"

namespace zc {

class ZendraCorvaneMK2;

// Builds one plug-in instance while holding the process-wide instance lock,
// so constructors never run at the same time. If construction throws, the
// memory is freed and the lock released before the exception leaves. A
// bundle passes the deliverable it is built as.
ZendraCorvaneMK2* NewPluginInstance(const iplug::InstanceInfo& info,
                                    const DeliverableProfile& profile = BuildProfile());

// The locked construction itself, for any type.
template <typename T, typename... Args> T* ConstructUnderInstanceLock(Args&&... args) {
  std::lock_guard lock(platform::InstanceCreationLock());
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}

} // namespace zc
