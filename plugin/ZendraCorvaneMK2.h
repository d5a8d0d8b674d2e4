#pragma once

#include "framework/IPlugVST3.h"
#include "plugin/DeliverableProfile.h"
#include "plugin/Parameters.h"

namespace zc {

// The plug-in: one object per instance. For now it defines its identity and
// its 585 parameters; the engine objects and the callbacks that drive them
// are added where marked.
class ZendraCorvaneMK2 : public iplug::IPlugVST3 {
public:
  explicit ZendraCorvaneMK2(const iplug::InstanceInfo& info, const DeliverableProfile& profile = BuildProfile());
  ~ZendraCorvaneMK2() override = default;

  const DeliverableProfile& Profile() const { return profile; }

  // [engine] ProcessBlock, HandleReset, HandleParameterChange, HandleEditorOpened,
  // HandleEditorClosed, HandleUiMessage, WriteStateChunk, ReadStateChunk and
  // HandleIdleTick overrides go here.

private:
  DeliverableProfile profile;
  // [engine] Members in declaration order (channelCount ... peakLearnCountdown),
  // including dynamicsOn[kBandCount], go here.
};

} // namespace zc
