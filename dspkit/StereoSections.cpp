/*
 * Runs two-channel series of second-order sections through the widest kernel that ChooseIsa
 * allows, stepping down when a wide kernel returns false and ending at the plain groups.
 * StereoRampSchedule gathers the start coefficients, each segment's targets and the output levels
 * in chain-and-lane order, then hands them to the AVX-512 schedule kernel in one pass.
 * StereoSectionChain copies each appended section's coefficients and runs them steady.
 */
#include "dspkit/StereoSections.h"

#include <algorithm>

#include "dspkit/DenormalGuard.h"
#include "dspkit/StereoSectionsKernels.h"

namespace Dsp {

using namespace stereo_kernels;

// This follows the current state, so a test's IsaLimit below AVX-512 makes Run return false.
bool StereoRampSchedule::Available() { return ChooseIsa(kStereoSectionsIsas) == Isa::Avx512; }

void ProcessSectionsStereo(const StereoSection* sections, int count, int frames, double* left, double* right) {
#if ZC_STEREO_SECTIONS_WIDE
  const Isa isa = ChooseIsa(kStereoSectionsIsas);
  // A wide kernel may decline a series by returning false; the next narrower one is then tried.
  if (isa == Isa::Avx512 && RunSteadyWave(sections, count, frames, left, right)) return;
  if (isa >= Isa::Avx && RunSteadyGroupPairs(sections, count, frames, left, right)) return;
#endif
  RunGroups(kProcessKernels, sections, count, frames, left, right);
}

void RampSectionsStereo(const StereoSection* sections, int count, int frames, double* left, double* right) {
#if ZC_STEREO_SECTIONS_WIDE
  const Isa isa = ChooseIsa(kStereoSectionsIsas);
  if (isa == Isa::Avx512 && RunRampWave(sections, count, frames, left, right)) return;
  if (isa >= Isa::Avx && RunRampGroupPairs(sections, count, frames, left, right)) return;
#endif
  RunGroups(kRampKernels, sections, count, frames, left, right);
}

void RampSectionsStereoPart(const StereoSection* sections, int count, int frames, int length, int offset, double* left,
                            double* right) {
  if (count <= 0 || frames <= 0 || left == nullptr || right == nullptr) return;
  // Section by section over the whole piece gives each sample the same operations, in the same
  // order, as running every section per sample.
  for (int s = 0; s < count; ++s) {
    const StereoSection& section = sections[s];
    section.leftState->ProcessRampPart(left, frames, *section.leftFrom, *section.leftTo, length, offset);
    section.rightState->ProcessRampPart(right, frames, *section.rightFrom, *section.rightTo, length, offset);
  }
}

namespace {

// The five coefficients of a section's channel into its lane.
void PutLane(StereoRampSchedule::ChainCoefficients& chain, int lane, const Biquad& q) {
  const double values[5] = {q.a1, q.a2, q.b0, q.b1, q.b2};
  for (int c = 0; c < 5; ++c) chain.c[c][lane] = values[c];
}

} // namespace

bool StereoRampSchedule::Begin(const StereoSection* sections, int count) {
  count_ = segmentCount_ = frames_ = 0;
  if (count <= 0 || count > kMaxSections) return false;
  const Biquad identity{};
  for (int k = 0; k < kChains; ++k) {
    steadyLanes_[k] = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      // Chain k holds sections 4k to 4k+3, left in even lanes: section 5 gives k = 1, lanes 2 and
      // 3.
      const int g = k * 4 + lane / 2;
      const bool left = lane % 2 == 0;
      // Past the series: identity sections, holding.
      const bool steady = g >= count || (left ? sections[g].leftTo == sections[g].leftFrom
                                              : sections[g].rightTo == sections[g].rightFrom);
      if (steady) steadyLanes_[k] = static_cast<unsigned char>(steadyLanes_[k] | 1u << lane);
      PutLane(start_[k], lane, g >= count ? identity : left ? *sections[g].leftFrom : *sections[g].rightFrom);
    }
  }
  // A level of 1 passes an output unchanged, so only sections given to ScaleOutput are scaled.
  std::fill(&levels_[0][0], &levels_[0][0] + kChains * kLanes, 1.0);
  scaledChains_ = 0;
  for (int g = 0; g < count; ++g) {
    states_[g][0] = sections[g].leftState;
    states_[g][1] = sections[g].rightState;
  }
  count_ = count;
  return true;
}

bool StereoRampSchedule::AddSegment(const StereoSection* sections, int frames) {
  // Segments are refused before a successful Begin and after a hold, so a hold can only come last.
  if (Full() || count_ == 0 || frames < kMinSegmentFrames ||
      (segmentCount_ > 0 && segments_[segmentCount_ - 1].holds)) {
    return false;
  }
  ChainCoefficients* to = to_[segmentCount_];
  const Biquad identity{};
  for (int k = 0; k < kChains; ++k) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const int g = k * 4 + lane / 2;
      // Lanes past count_ get identity targets, so padding sections stay identity in every
      // segment.
      PutLane(to[k], lane, g >= count_ ? identity : lane % 2 == 0 ? *sections[g].leftTo : *sections[g].rightTo);
    }
  }
  segments_[segmentCount_++] = {frames, false};
  frames_ += frames;
  return true;
}

bool StereoRampSchedule::AddHold(int frames) {
  // A hold may be shorter than kMinSegmentFrames; any positive length is accepted.
  if (Full() || count_ == 0 || frames <= 0 || (segmentCount_ > 0 && segments_[segmentCount_ - 1].holds)) {
    return false;
  }
  segments_[segmentCount_++] = {frames, true};
  frames_ += frames;
  return true;
}

bool StereoRampSchedule::ScaleOutput(int section, double factor) {
  if (section < 0 || section >= count_) return false;
  // Section 6 gives chain 1 and lanes 4 and 5, its left and right channels.
  const int k = section / 4, lane = 2 * (section % 4);
  levels_[k][lane] = levels_[k][lane + 1] = factor;
  scaledChains_ |= 1u << k;
  return true;
}

bool StereoRampSchedule::Run(double* left, double* right) const {
  if (!Available()) return false;
#if ZC_STEREO_SECTIONS_WIDE
  // An empty schedule counts as done: true with nothing run.
  if (count_ == 0 || segmentCount_ == 0 || left == nullptr || right == nullptr) return true;
  const SweepPlan plan{states_, count_,        start_,    to_,           steadyLanes_,
                       levels_, scaledChains_, segments_, segmentCount_, frames_};
  ScopedFlushDenormals flush;
  RunSchedule(plan, left, right);
#endif
  return true;
}

bool StereoSectionChain::Append(int stages, DirectFormII* leftStates, const Biquad* leftCoefficients,
                                DirectFormII* rightStates, const Biquad* rightCoefficients) {
  // The room check comes first, so a cascade is appended whole or not at all.
  if (stages < 0 || stages > Room()) return false;
  for (int s = 0; s < stages; ++s) {
    const int k = count_++;
    left_[k] = leftCoefficients[s];
    right_[k] = rightCoefficients[s];
    // From and to both point at this chain's copies, which stay valid until the chain's count is
    // reset.
    sections_[k] = {leftStates + s, rightStates + s, &left_[k], &right_[k], &left_[k], &right_[k]};
  }
  return true;
}

void StereoSectionChain::ScaleLastOutput(double factor) {
  if (count_ == 0) return;
  for (Biquad* c : {&left_[count_ - 1], &right_[count_ - 1]}) {
    // Scaling b0, b1 and b2 multiplies the section's output by factor, while its state, driven by
    // a1, a2 and the input alone, is unchanged.
    c->b0 *= factor;
    c->b1 *= factor;
    c->b2 *= factor;
  }
}

void StereoSectionChain::Run(int frames, double* left, double* right) {
  ScopedFlushDenormals flush;
  ProcessSectionsStereo(sections_, count_, frames, left, right);
  // The filters' states advanced in place through their pointers; the chain must be refilled
  // before the next Run.
  count_ = 0;
}

} // namespace Dsp
