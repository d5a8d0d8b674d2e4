#pragma once
// The series kernels behind StereoSections.cpp, one file per instruction set:
// StereoSectionsPlain.cpp (every processor), StereoSectionsAvx.cpp and
// StereoSectionsAvx512.cpp (x86-64). StereoSections.cpp picks among them
// (dspkit/Isa.h); each tells NoteKernelRan when it runs. Every build gives
// the samples of the plain one.
#include "dspkit/StereoSections.h"

namespace Dsp::stereo_kernels {

// Sections per pass: enough independent recursions to keep the arithmetic
// units busy, few enough that every state stays in a register (a state in
// memory would put a store and a load into each sample's recursion).
constexpr int kGroup = 4;

using Kernel = void (*)(const StereoSection*, int, double*, double*);
// The plain kernels of a group of n sections, at n - 1.
extern const Kernel kProcessKernels[kGroup];
extern const Kernel kRampKernels[kGroup];

// Size of group g of `groups` near-equal groups for `count` sections, the
// groups before it holding `first`: larger groups first.
inline int GroupSize(int count, int groups, int g, int first) {
  const int left = groups - g;
  return (count - first + left - 1) / left;
}

// The sections in near-equal groups, one group at a time (plain kernels).
void RunGroups(const Kernel* kernels, const StereoSection* sections, int count, int frames, double* l, double* r);

// What a sweep reads: the states, where the lanes start, each segment's end
// coefficients and length.
struct SweepPlan {
  DirectFormII* const (*states)[2];
  int count;
  const StereoRampSchedule::ChainCoefficients* start;
  const StereoRampSchedule::ChainCoefficients (*to)[StereoRampSchedule::kChains];
  const unsigned char* steadyLanes;
  const double (*levels)[StereoRampSchedule::kLanes];
  unsigned scaledChains;
  const StereoRampSchedule::Segment* segments;
  int segmentCount;
  int frames;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZC_STEREO_SECTIONS_WIDE 1

// AVX: groups two at a time side by side. False, having done nothing, where
// the series is too short for them.
bool RunSteadyGroupPairs(const StereoSection* sections, int count, int frames, double* l, double* r);
bool RunRampGroupPairs(const StereoSection* sections, int count, int frames, double* l, double* r);

// AVX-512: the series as one wave. False, having done nothing, where it does
// not fit.
bool RunSteadyWave(const StereoSection* sections, int count, int frames, double* l, double* r);
bool RunRampWave(const StereoSection* sections, int count, int frames, double* l, double* r);
// A schedule's sweep (StereoRampSchedule::Run).
void RunSchedule(const SweepPlan& plan, double* l, double* r);
#endif

} // namespace Dsp::stereo_kernels
