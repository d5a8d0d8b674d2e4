#pragma once
// The audio buses a host sees, derived from the plug-in's channel-I/O
// configurations: a main input, a side-chain input when any configuration has
// one, and one output. Arrangements are accepted only as one of those
// configurations.

#include "framework/PluginConfiguration.h"
#include "framework/vst3/Vst3Api.h"

#include <vector>

namespace iplug::vst3 {

class Vst3BusLayout {
public:
  explicit Vst3BusLayout(std::vector<ChannelIOConfig> configs);

  int32_t BusCount(int32_t mediaType, int32_t direction) const;
  bool Info(int32_t mediaType, int32_t direction, int32_t index, v3_bus_info& info) const;
  bool Arrangement(int32_t direction, int32_t index, v3_speaker_arrangement& arrangement) const;

  // Takes the arrangements when they form one of the configurations; otherwise
  // keeps the current ones and returns false.
  bool Negotiate(const v3_speaker_arrangement* inputs, int32_t numInputs, const v3_speaker_arrangement* outputs,
                 int32_t numOutputs);
  bool SetBusActive(int32_t mediaType, int32_t direction, int32_t index, bool active);

  // Channel counts of the current configuration, as processing sees them.
  // A bus the host has deactivated counts as no channels.
  int32_t MainInputChannels() const { return mainInputActive ? mainInputs : 0; }
  int32_t SideChainChannels() const { return sideChainActive ? sideChainInputs : 0; }
  int32_t OutputChannels() const { return outputActive ? outputs : 0; }
  // Largest counts over all configurations, for buffer sizing.
  int32_t MaxMainInputChannels() const { return maxMainInputs; }
  int32_t MaxSideChainChannels() const { return maxSideChainInputs; }
  int32_t MaxOutputChannels() const { return maxOutputs; }
  bool HasSideChain() const { return maxSideChainInputs > 0; }

private:
  const ChannelIOConfig* Find(int32_t main, int32_t side, int32_t out) const;

  std::vector<ChannelIOConfig> configs;
  int32_t maxMainInputs = 0;
  int32_t maxSideChainInputs = 0;
  int32_t maxOutputs = 0;

  int32_t mainInputs = 0;
  int32_t sideChainInputs = 0;
  int32_t outputs = 0;
  v3_speaker_arrangement mainArrangement = kArrangementEmpty;
  v3_speaker_arrangement sideChainArrangement = kArrangementEmpty;
  v3_speaker_arrangement outputArrangement = kArrangementEmpty;
  bool mainInputActive = true;
  bool sideChainActive = false;
  bool outputActive = true;
};

} // namespace iplug::vst3
