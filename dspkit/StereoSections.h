#pragma once
// Two channels of a cascade filtered together, one channel per SIMD lane, so
// the two recursions share every instruction. Each channel keeps its own
// coefficients and direct-form-II state; the arithmetic is the same as that
// of DirectFormII, so a channel gives the same samples on either path.
#include "dspkit/Biquad.h"

namespace Dsp {

inline constexpr int kMaxStereoStages = 8;

// The state and coefficients of one channel of a cascade.
struct SectionRun {
  DirectFormII* state;   // stages states
  const Biquad* from;    // coefficients at the start (steady runs: the only ones)
  const Biquad* to;      // coefficients reached on the last sample (ramps only)
  double* samples;
};

// Filters `frames` samples of both channels through `stages` sections with
// fixed coefficients (the `from` sets).
void ProcessSectionsStereo(int stages, int frames, const SectionRun& left, const SectionRun& right);
// The same while the coefficients move linearly from `from` (exclusive) to
// `to` (reached on the last sample), as DirectFormII::ProcessRamp does.
void RampSectionsStereo(int stages, int frames, const SectionRun& left, const SectionRun& right);

}  // namespace Dsp
