// The AAX library's call into the plug-in at registration: the module's one
// exported entry.

#include "builds/aax/AaxDescription.h"

// module.def decides what the Windows DLL exports.
#if defined(_WIN32)
extern "C" iplug::aax::Result
#else
extern "C" __attribute__((visibility("default"))) iplug::aax::Result
#endif
GetEffectDescriptions(iplug::aax::AAX_ICollection* collection) {
  if (collection == nullptr) {
    return iplug::aax::kErrorNullObject;
  }
  return zc::DescribeAaxEffect(*collection);
}
