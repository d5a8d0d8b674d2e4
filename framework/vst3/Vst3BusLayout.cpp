/*
 * Keeps the list of channel configurations and the currently chosen one, and answers the host's
 * bus queries from them. The constructor records the largest count of each kind and starts from
 * the widest configuration. BusCount decides which buses exist from those maxima; Info,
 * Arrangement and SetBusActive all check their index against it, so a direction other than input
 * or output is refused. Negotiate changes the current configuration only to an exact match from
 * the list.
 */
#include "framework/vst3/Vst3BusLayout.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace iplug::vst3 {
namespace {

// A configuration without a side-chain count counts as zero side-chain channels.
int32_t SideOf(const ChannelIOConfig& c) { return c.sideChainInputs.value_or(0); }

} // namespace

Vst3BusLayout::Vst3BusLayout(std::vector<ChannelIOConfig> channelConfigs) : configs(std::move(channelConfigs)) {
  const ChannelIOConfig* widest = nullptr;
  for (const ChannelIOConfig& c : configs) {
    maxMainInputs = std::max(maxMainInputs, c.mainInputs);
    maxSideChainInputs = std::max(maxSideChainInputs, SideOf(c));
    maxOutputs = std::max(maxOutputs, c.outputs);
    // Start from the widest configuration: most outputs, then inputs, then side-chain.
    if (widest == nullptr || std::tuple(c.outputs, c.mainInputs, SideOf(c)) >
                                 std::tuple(widest->outputs, widest->mainInputs, SideOf(*widest))) {
      widest = &c;
    }
  }
  // With no configurations every count stays zero and the arrangements are derived from zero
  // channels.
  if (widest != nullptr) {
    mainInputs = widest->mainInputs;
    sideChainInputs = SideOf(*widest);
    outputs = widest->outputs;
  }
  mainArrangement = ArrangementFor(mainInputs);
  sideChainArrangement = ArrangementFor(sideChainInputs);
  outputArrangement = ArrangementFor(outputs);
}

int32_t Vst3BusLayout::BusCount(int32_t mediaType, int32_t direction) const {
  if (mediaType != V3_AUDIO || configs.empty()) return 0;
  // The side-chain sits at index 1, so a main bus at index 0 is offered whenever a side-chain
  // exists. Example: max main 0 and max side-chain 1 gives 2 input buses.
  if (direction == V3_INPUT) return (maxMainInputs > 0 || HasSideChain() ? 1 : 0) + (HasSideChain() ? 1 : 0);
  if (direction == V3_OUTPUT) return maxOutputs > 0 ? 1 : 0;
  return 0;
}

bool Vst3BusLayout::Info(int32_t mediaType, int32_t direction, int32_t index, v3_bus_info& info) const {
  if (index < 0 || index >= BusCount(mediaType, direction)) return false;
  info = v3_bus_info{};
  info.media_type = V3_AUDIO;
  info.direction = direction;
  if (direction == V3_OUTPUT) {
    info.channel_count = outputs;
    CopyText(info.bus_name, 128, "Output");
    info.bus_type = V3_MAIN;
    // The main buses start active; the side-chain's zero flags match sideChainActive starting
    // false.
    info.flags = V3_DEFAULT_ACTIVE;
  } else if (index == 0) {
    info.channel_count = mainInputs;
    CopyText(info.bus_name, 128, "Input");
    info.bus_type = V3_MAIN;
    info.flags = V3_DEFAULT_ACTIVE;
  } else {
    info.channel_count = sideChainInputs;
    CopyText(info.bus_name, 128, "Sidechain");
    info.bus_type = V3_AUX;
    info.flags = 0;
  }
  return true;
}

bool Vst3BusLayout::Arrangement(int32_t direction, int32_t index, v3_speaker_arrangement& arrangement) const {
  if (index < 0 || index >= BusCount(V3_AUDIO, direction)) return false;
  if (direction == V3_OUTPUT) {
    arrangement = outputArrangement;
  } else {
    arrangement = index == 0 ? mainArrangement : sideChainArrangement;
  }
  return true;
}

const ChannelIOConfig* Vst3BusLayout::Find(int32_t main, int32_t side, int32_t out) const {
  for (const ChannelIOConfig& c : configs) {
    if (c.mainInputs == main && SideOf(c) == side && c.outputs == out) return &c;
  }
  return nullptr;
}

// Only the first two input arrangements and the first output are read, matching the buses BusCount
// offers.
bool Vst3BusLayout::Negotiate(const v3_speaker_arrangement* ins, int32_t numInputs, const v3_speaker_arrangement* outs,
                              int32_t numOutputs) {
  if (numInputs < 0 || numOutputs < 0) return false;
  if (numInputs > BusCount(V3_AUDIO, V3_INPUT) || numOutputs > BusCount(V3_AUDIO, V3_OUTPUT)) return false;
  if ((numInputs > 0 && ins == nullptr) || (numOutputs > 0 && outs == nullptr)) return false;
  const int32_t main = numInputs > 0 ? ChannelCountOf(ins[0]) : 0;
  const int32_t side = numInputs > 1 ? ChannelCountOf(ins[1]) : 0;
  const int32_t out = numOutputs > 0 ? ChannelCountOf(outs[0]) : 0;
  // Example: mono main input, no side-chain bus and a stereo output look up Find(1, 0, 2); no
  // match leaves every current value unchanged.
  if (Find(main, side, out) == nullptr) return false;
  mainInputs = main;
  sideChainInputs = side;
  outputs = out;
  // Arrangements are stored as the host gave them, not rebuilt from the channel counts.
  mainArrangement = numInputs > 0 ? ins[0] : kArrangementEmpty;
  sideChainArrangement = numInputs > 1 ? ins[1] : kArrangementEmpty;
  outputArrangement = numOutputs > 0 ? outs[0] : kArrangementEmpty;
  return true;
}

// The flags only change what MainInputChannels, SideChainChannels and OutputChannels report; the
// negotiated counts are kept.
bool Vst3BusLayout::SetBusActive(int32_t mediaType, int32_t direction, int32_t index, bool active) {
  if (index < 0 || index >= BusCount(mediaType, direction)) return false;
  if (direction == V3_OUTPUT) {
    outputActive = active;
  } else if (index == 0) {
    mainInputActive = active;
  } else {
    sideChainActive = active;
  }
  return true;
}

} // namespace iplug::vst3
