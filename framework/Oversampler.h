#pragma once

// Runs a block callback at the host rate (1x) or at twice the host rate (2x).
// At 2x every input channel is upsampled, the callback runs twice on
// consecutive halves of the upsampled block, and the output channels are
// downsampled back into the caller's outputs. Both directions use the same
// half-band lowpass: two parallel allpass branches, so each host sample costs
// a handful of multiplies per channel and the image/alias rejection stays
// above 90 dB outside the band the host rate can carry.
//
// Lifecycle: construct, SetFactor / Reset whenever the set-up changes (these
// size the buffers and may allocate), then Process on the audio thread, which
// neither allocates nor locks.

#include <algorithm>
#include <array>
#include <vector>

#include "dspkit/Isa.h"
#include "framework/ResidentPages.h"

namespace iplug {

class Oversampler {
public:
  enum class Factor { k1x = 1, k2x = 2 };

  // Block size that SetFactor prepares for.
  static constexpr int kDefaultBlockSize = 512;
  // Delay of the up- and downsampling at 2x, in host samples.
  static constexpr int kLatency2x = 5;

  // nInChannels / nOutChannels: how many channels Process can carry (at
  // least 1 each). With blockProcessing off the callback runs on one host
  // frame at a time.
  Oversampler(Factor factor, bool blockProcessing, int nInChannels, int nOutChannels);

  // Switches the factor, prepares for kDefaultBlockSize-frame blocks and
  // clears the filter history (even when the factor does not change).
  void SetFactor(Factor factor);
  Factor GetFactor() const { return factor; }

  // Clears the filter history and prepares for blocks of blockSize frames
  // (kDefaultBlockSize when blockSize < 1).
  void Reset(int blockSize);
  int GetBlockSize() const { return blockSize; }

  // Host samples by which Process delays the audio: 0 at 1x, kLatency2x at 2x.
  int GetLatency() const { return factor == Factor::k2x ? kLatency2x : 0; }

  // Runs `callback(double** in, double** out, int nFrames)` over one host
  // block. At 1x the callback sees the caller's own buffers; at 2x it sees
  // this object's buffers, which hold every configured channel (channels the
  // caller does not supply read as silence, and the callback must leave them
  // so; output channels start silent).
  // The callback never gets more than GetBlockSize() frames at once: longer
  // blocks are processed in consecutive pieces. Channels beyond the configured
  // counts are not carried at 2x (nor at 1x when a block is split; the
  // pointers of channels the caller does not supply are then null); caller
  // outputs beyond them are written with silence at 2x.
  template <typename Callback>
  void Process(double** inputs, double** outputs, int nFrames, int nInChans, int nOutChans, Callback&& callback) {
    Run<false>(inputs, outputs, nFrames, nInChans, nOutChans, callback);
  }

  // As Process, for a callback that works in place: at 2x each output channel
  // that is also a carried input channel is that input's buffer (out[c] ==
  // in[c]), holding the upsampled input, and what the callback leaves there is
  // the output; the other output channels start silent. Saves copying the
  // result and silencing the outputs each block. At 1x the callback sees the
  // caller's buffers as with Process and must write every out[c] that is not
  // in[c].
  template <typename Callback>
  void ProcessInPlace(double** inputs, double** outputs, int nFrames, int nInChans, int nOutChans,
                      Callback&& callback) {
    Run<true>(inputs, outputs, nFrames, nInChans, nOutChans, callback);
  }

  // The instruction sets the filter's kernels are built for, used as far as
  // the processor has them (dspkit/Isa.h). With AVX2 and FMA the sections
  // run as fused multiply-adds: half the operations and a shorter wait on
  // each section's previous output, rounded differently from the plain and
  // AVX kernels, which give the same samples. The last channel of an odd
  // count has no AVX kernel: there it runs the plain one.
  static constexpr Dsp::IsaSet kKernelIsas{Dsp::Isa::Plain, Dsp::Isa::Avx, Dsp::Isa::Avx2Fma};

private:
  static constexpr int kCoefficientCount = 8; // the kernels (OversamplerKernels.h) assume 4 sections per branch
  static constexpr int kSectionsPerBranch = kCoefficientCount / 2;

  // Previous input of each first-order section of one branch, then the
  // branch's previous output.
  using BranchHistory = std::array<double, kSectionsPerBranch + 1>;
  using BranchCoefficients = std::array<double, kSectionsPerBranch>;

  struct InterpolatorState {
    BranchHistory even{};
    BranchHistory odd{};
  };
  struct DecimatorState {
    BranchHistory even{};
    BranchHistory odd{};
    // Output delay that brings the total delay to kLatency2x: the two latest
    // lowpass outputs, older first.
    std::array<double, 2> delayed{};
  };

  void Prepare(int frames);
  void ClearHistory();
  // Points the 1x piece pointers at frame `start` of the caller's buffers.
  void PointAtCallerFrames(double** inputs, double** outputs, int nInChans, int nOutChans, int start);
  template <bool OutputsOnInputs, typename Callback>
  void Run(double** inputs, double** outputs, int nFrames, int nInChans, int nOutChans, Callback& callback);
  // Upsamples frames [start, start + frames) of the caller's inputs into the
  // 2x buffers and points the 2x outputs at their buffers: the first
  // `sharedOutputs` at the carried inputs' own, the rest at silenced ones.
  void Upsample(double** inputs, int nInChans, int start, int frames, int sharedOutputs);
  // Downsamples the 2x outputs (as Upsample last pointed them) into frames
  // [start, start + frames) of the caller's outputs.
  void Downsample(double** outputs, int nOutChans, int start, int frames);

  Factor factor;
  bool blockProcessing;
  int inChannelCount;
  int outChannelCount;
  int blockSize = kDefaultBlockSize;

  BranchCoefficients evenCoefficients{};
  BranchCoefficients oddCoefficients{};
  std::vector<InterpolatorState> interpolators;
  std::vector<DecimatorState> decimators;

  // 2x buffers: 2 * blockSize frames per channel, one allocation each (the
  // largest block's, often made ahead: resident pages, see ResidentSamples).
  ResidentSamples upsampled;
  ResidentSamples toDownsample;
  // Per input channel: how many 2x frames from the start of its buffer are
  // known to be silence.
  std::vector<std::size_t> silentUpsampled;
  // Channel pointers handed to the callback: first and second half at 2x,
  // the caller's frames at 1x when a block is split.
  std::vector<double*> firstHalfIn, firstHalfOut, secondHalfIn, secondHalfOut;
};

template <bool OutputsOnInputs, typename Callback>
void Oversampler::Run(double** inputs, double** outputs, int nFrames, int nInChans, int nOutChans, Callback& callback) {
  if (nFrames <= 0) return;
  nInChans = std::max(nInChans, 0);
  nOutChans = std::max(nOutChans, 0);
  const int piece = blockProcessing ? std::max(blockSize, 1) : 1;

  if (factor == Factor::k1x) {
    if (nFrames <= piece) {
      callback(inputs, outputs, nFrames);
      return;
    }
    for (int start = 0; start < nFrames; start += piece) {
      PointAtCallerFrames(inputs, outputs, nInChans, nOutChans, start);
      callback(firstHalfIn.data(), firstHalfOut.data(), std::min(piece, nFrames - start));
    }
    return;
  }

  const int sharedOutputs = OutputsOnInputs ? std::min({nInChans, nOutChans, inChannelCount, outChannelCount}) : 0;
  for (int start = 0; start < nFrames; start += piece) {
    const int frames = std::min(piece, nFrames - start);
    Upsample(inputs, nInChans, start, frames, sharedOutputs);
    callback(firstHalfIn.data(), firstHalfOut.data(), frames);
    callback(secondHalfIn.data(), secondHalfOut.data(), frames);
    Downsample(outputs, nOutChans, start, frames);
  }
}

} // namespace iplug
