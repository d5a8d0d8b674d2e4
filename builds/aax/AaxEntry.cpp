// The AAX library's call into the plug-in at registration: the module's one
// exported entry.

#include "builds/aax/AaxDescription.h"

extern "C" __attribute__((visibility("default"))) iplug::aax::Result
GetEffectDescriptions(iplug::aax::AAX_ICollection* collection) {
  if (collection == nullptr) {
    return iplug::aax::kErrorNullObject;
  }
  return zc::DescribeAaxEffect(*collection);
}
