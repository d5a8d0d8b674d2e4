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
  // Frames the buffers hold at most. Longer host blocks pass through them in
  // pieces, so a host that announces a huge block costs no more memory.
  static constexpr int32_t kMaxPieceFrames = 8192;

  // Not on the audio thread: allocates for the largest layout and one piece
  // of the host's largest block.
  void Prepare(int32_t mainChannels, int32_t sideChainChannels, int32_t outputChannels, int32_t maxFrames);
  bool Prepared() const { return maxFrames > 0; }
  // The host's largest block, and the frames one piece holds.
  int32_t MaxFrames() const { return maxFrames; }
  int32_t PieceFrames() const { return pieceFrames; }

  // True when the main input and every output bus the call announces have
  // their buffers (a side-chain bus is not checked: see ReadInputs).
  static bool BusesValid(const v3_process_data& data);

  // Copies `frames` (at most one piece) of the call's main input and
  // side-chain from frame `first` into our inputs; channels the host does not
  // supply (absent buses, null arrays or channels, or beyond the given
  // counts) become silence.
  void ReadInputs(const v3_process_data& data, int32_t first, int32_t frames, int32_t mainChannels,
                  int32_t sideChainChannels, bool is64Bit);
  // Copies `frames` of our outputs into the host's main output from frame
  // `first`; its extra channels, and further output buses, get silence there.
  void WriteOutputs(v3_process_data& data, int32_t first, int32_t frames, int32_t outputChannels, bool is64Bit) const;
  // Silence in every output bus the call gives buffers for, all its frames:
  // the answer to a call that cannot be processed. Needs no buffers of ours.
  static void WriteSilence(v3_process_data& data);

  // Channel pointer arrays starting at a frame offset (main inputs, then the
  // side-chain; outputs). Valid until the next call.
  double** Inputs(int32_t frameOffset);
  double** Outputs(int32_t frameOffset);
  int32_t InputChannelCount() const { return static_cast<int32_t>(inputs.size()); }

private:
  static void ReadBus(const v3_audio_bus_buffers& bus, double* const* dest, int32_t channels, int32_t first,
                      int32_t frames, bool is64Bit);

  int32_t mainCount = 0;
  int32_t maxFrames = 0;
  int32_t pieceFrames = 0;
  std::vector<std::vector<double>> inputs;
  std::vector<std::vector<double>> outputs;
  std::vector<double*> inputStarts;
  std::vector<double*> outputStarts;
  std::vector<double*> inputPointers;
  std::vector<double*> outputPointers;
};

} // namespace iplug::vst3
