#pragma once
// The layer's own audio buffers for one process call: the host's input buses are
// copied (or converted from 32-bit) into them, the plug-in processes them, and
// the result is copied (or converted) into the host's output bus. The host's
// input buffers are never written, and in-place hosts are safe.

#include "framework/vst3/Vst3Api.h"

#include <vector>

namespace iplug::vst3 {

class Vst3AudioBuffers {
 public:
  // Not on the audio thread: allocates for the largest layout and block.
  void Prepare(int32_t mainChannels, int32_t sideChainChannels, int32_t outputChannels, int32_t maxFrames);
  bool Prepared() const { return maxFrames > 0; }
  int32_t MaxFrames() const { return maxFrames; }

  // True when every bus and channel the call announces has its buffers.
  static bool BusesValid(const v3_process_data& data);

  // Copies the call's main input and side-chain into our inputs; channels the
  // host does not supply (or that exceed the given counts) become silence.
  void ReadInputs(const v3_process_data& data, int32_t mainChannels, int32_t sideChainChannels, bool is64Bit);
  // Copies our outputs into the host's main output; its extra channels get silence.
  void WriteOutputs(v3_process_data& data, int32_t outputChannels, bool is64Bit) const;

  // Channel pointer arrays starting at a frame offset (main inputs, then the
  // side-chain; outputs). Valid until the next call.
  double** Inputs(int32_t frameOffset);
  double** Outputs(int32_t frameOffset);
  int32_t InputChannelCount() const { return static_cast<int32_t>(inputs.size()); }

 private:
  static void ReadBus(const v3_audio_bus_buffers& bus, double* const* dest, int32_t channels, int32_t frames,
                      bool is64Bit);

  int32_t mainCount = 0;
  int32_t maxFrames = 0;
  std::vector<std::vector<double>> inputs;
  std::vector<std::vector<double>> outputs;
  std::vector<double*> inputStarts;
  std::vector<double*> outputStarts;
  std::vector<double*> inputPointers;
  std::vector<double*> outputPointers;
};

}  // namespace iplug::vst3
