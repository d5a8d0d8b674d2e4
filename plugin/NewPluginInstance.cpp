/*
 * Creates the plug-in instance through the locked construction helper, passing on the instance
 * info and the deliverable profile.
 */
#include "plugin/NewPluginInstance.h"

#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

ZendraCorvaneMK2* NewPluginInstance(const iplug::InstanceInfo& info, const DeliverableProfile& profile) {
  return ConstructUnderInstanceLock<ZendraCorvaneMK2>(info, profile);
}

} // namespace zc
