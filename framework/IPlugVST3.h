#pragma once

#include "framework/IPlugBase.h"
#include "framework/InstanceInfo.h"

namespace iplug {

// The base a VST3 plug-in class derives from. The VST3 binary layer wraps it
// by composition; the instance information carries nothing for VST3.
class IPlugVST3 : public IPlugBase {
public:
  IPlugVST3(const PluginConfiguration& config, const InstanceInfo& /*info*/) : IPlugBase(config) {}
};

} // namespace iplug
