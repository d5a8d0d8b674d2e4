#include "plugin/NewPluginInstance.h"

#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

ZendraCorvaneMK2* NewPluginInstance(const iplug::InstanceInfo& info) {
  return ConstructUnderInstanceLock<ZendraCorvaneMK2>(info);
}

} // namespace zc
