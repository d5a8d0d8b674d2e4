#pragma once
// Second-order sections of two channels filtered together, one channel per
// SIMD lane, so the two recursions share every instruction. Each channel
// keeps its own coefficients and direct-form-II state; the arithmetic is the
// same as that of DirectFormII, so a channel gives the same samples on
// either path.
//
// The sections of a list run in series, all of them per sample: the
// recursion of one section then overlaps the work of the others, which is
// what lets several bands in a row run at the machine's throughput rather
// than at the latency of one recursion.
#include "dspkit/Biquad.h"

namespace Dsp {

inline constexpr int kMaxStereoStages = 8;

struct StereoSection {
  DirectFormII* leftState;
  DirectFormII* rightState;
  const Biquad* leftFrom; // coefficients at the start (steady runs: the only ones)
  const Biquad* rightFrom;
  const Biquad* leftTo; // coefficients reached on the last sample (ramps only)
  const Biquad* rightTo;
};

// Filters `frames` samples of both channels in place through `count`
// sections in series with fixed coefficients (the `from` sets).
void ProcessSectionsStereo(const StereoSection* sections, int count, int frames, double* left, double* right);
// The same while the coefficients move linearly from `from` (exclusive) to
// `to` (reached on the last sample), as DirectFormII::ProcessRamp does.
void RampSectionsStereo(const StereoSection* sections, int count, int frames, double* left, double* right);

// True where the processor has AVX-512F: steady series then run through the
// 512-bit kernel.
bool StereoSectionsUseAvx512();

// A list of sections gathered from several filters to run in one pass.
class StereoSectionChain {
public:
  static constexpr int kCapacity = 48;

  int Room() const { return kCapacity - count_; }
  bool Empty() const { return count_ == 0; }
  int Size() const { return count_; }
  // The sections gathered; their coefficients point into this chain.
  const StereoSection* Sections() const { return sections_; }
  void Clear() { count_ = 0; }
  // Appends a cascade of each channel, `stages` sections long; false (nothing
  // appended) when there is no room.
  bool Append(int stages, DirectFormII* leftStates, const Biquad* leftCoefficients, DirectFormII* rightStates,
              const Biquad* rightCoefficients);
  // Multiplies the output of the section appended last by `factor`: its
  // numerator scales, its state stays what it would be without.
  void ScaleLastOutput(double factor);
  // Filters both channels through every section gathered, then empties.
  void Run(int frames, double* left, double* right);

private:
  StereoSection sections_[kCapacity]{};
  Biquad left_[kCapacity]; // copies, so that one may be scaled
  Biquad right_[kCapacity];
  int count_ = 0;
};

} // namespace Dsp
