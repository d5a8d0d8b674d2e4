#pragma once
// Bands moving to new settings at one point of their transitions, with steady
// sections between them, filtered together: each control step runs the
// sections of all of them in one pass (several steps in one sweep where the
// kit has the wide kernel), so that the wide kernels are full even where
// moving and steady bands alternate, and a band's single section does not
// wait on its recursion alone. The samples are those of each band's Process
// (and of a steady run of the sections) in turn. The band chain
// (engine/BandChain.h) decides which bands go together.
#include "dspkit/StereoSections.h"
#include "engine/eqBand.h"

namespace zc::engine {

// One part of a pass through bands in transitions: a band at the point of
// the others' transitions (eqBand::StepsWithOthers), or, with `band` null,
// steady sections (those of bands that are not moving) that run as they are.
struct TogetherPart {
  eqBand* band;
  const Dsp::StereoSection* steady;
  int steadyCount;
};

// Filters both channels through `count` parts, in order. `scratch` holds
// Dsp::kMaxStereoStages sections per band and the steady sections;
// `schedule` holds the coefficients of a sweep through several steps.
// Allocates nothing.
void ProcessTogether(const TogetherPart* parts, int count, double* left, double* right, int frames,
                     Dsp::StereoSection* scratch, Dsp::StereoRampSchedule& schedule);

} // namespace zc::engine
