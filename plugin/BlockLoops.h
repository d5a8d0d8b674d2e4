#pragma once

#include "dspkit/Isa.h"

namespace zc {

// The per-sample passes of a block outside the bands: the input gain, the
// meters' peaks and the analysers' channel means. They run over every sample
// of every block, so they take the widest vector units the processor has
// (chosen when the program starts), with exactly the results of the plain
// loops on every path.

// Largest magnitude in the block (0 for none); a sample that is not a number
// is passed over.
double BlockPeak(const double* samples, int frames);

// Applies the input gain; a sample that is not a finite number becomes
// silence here, so that it can reach neither the filters nor the meters.
void ApplyInputGain(double* const* channels, int channelCount, int frames, double gain);

// SpectrumAnalyser::ChannelMean of frames [first, first + count) into out,
// the same values to the bit.
void ChannelMeans(const double* const* channels, int channelCount, int first, int count, double* out);

// The instruction sets the passes are built for (dspkit/Isa.h).
inline constexpr Dsp::IsaSet kBlockLoopIsas{Dsp::Isa::Plain, Dsp::Isa::Avx, Dsp::Isa::Avx512};

} // namespace zc
