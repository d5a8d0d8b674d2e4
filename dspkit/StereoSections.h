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
#include "dspkit/Isa.h"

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
// Samples `offset` + 1 .. `offset` + `frames` of such a ramp `length` samples
// long, each with the coefficients the whole ramp gives it: the samples
// RampSectionsStereo over the whole ramp would give them. For a piece that
// starts or ends inside a control step; one section and channel at a time.
void RampSectionsStereoPart(const StereoSection* sections, int count, int frames, int length, int offset, double* left,
                            double* right);

// The instruction sets the kernels are built for, each giving the samples of
// the plain one (dspkit/Isa.h). A series runs with the widest of them the
// processor has where it suits that set's kernels, otherwise with a
// narrower one: AVX-512 runs it as one wave, AVX as groups side by side.
inline constexpr IsaSet kStereoSectionsIsas{Isa::Plain, Isa::Avx, Isa::Avx512};

// Sections whose coefficients move through several control steps, run in one
// pass over the samples of all the steps: segment m covers the next
// `frames` samples, its coefficients moving as in RampSectionsStereo from
// where the segment before ended (at the start: the sections' `from`) to the
// segment's own. A segment that holds keeps every section's coefficients
// where they are, as a steady run does; a section whose `to` is its `from`
// holds through every segment. One pass fills and drains the wide kernel
// once, where a pass per control step would for each.
class StereoRampSchedule {
public:
  static constexpr int kMaxSections = 24;
  static constexpr int kMaxSegments = 10;
  // Samples every segment but a holding one has at least.
  static constexpr int kMinSegmentFrames = 4;
  static constexpr int kChains = kMaxSections / 4; // of the kernel: four sections, eight lanes
  static constexpr int kLanes = 8;

  // Starts a schedule of `count` sections: their states and the coefficients
  // they start from. False when they do not fit.
  bool Begin(const StereoSection* sections, int count);
  // Appends a segment of `frames` samples ending at the sections' `to`
  // (the same sections, in order, as Begin took). False, nothing appended,
  // when full, after a hold, or shorter than kMinSegmentFrames.
  bool AddSegment(const StereoSection* sections, int frames);
  // Appends a last segment of `frames` samples that holds.
  bool AddHold(int frames);
  // Multiplies the output of `section` by `factor` (a band's level after its
  // sections), as a multiplication of the samples after it would.
  bool ScaleOutput(int section, double factor);
  bool Full() const { return segmentCount_ == kMaxSegments; }
  int Frames() const { return frames_; }
  // Runs every segment through both channels in place. False, having done
  // nothing, where the processor lacks the wide kernel.
  bool Run(double* left, double* right) const;
  // True where Run does its work: the AVX-512 kernels are in use.
  static bool Available();

  // Coefficients of one chain of the kernel: a1, a2, b0, b1, b2 of each lane
  // (lane 2s: section s of the chain, left; 2s + 1: right).
  struct alignas(64) ChainCoefficients {
    double c[5][kLanes];
  };
  struct Segment {
    int frames;
    bool holds;
  };

private:
  DirectFormII* states_[kMaxSections][2]{};
  ChainCoefficients start_[kChains]{};
  ChainCoefficients to_[kMaxSegments][kChains]{};
  unsigned char steadyLanes_[kChains]{};         // lanes whose section holds throughout
  alignas(64) double levels_[kChains][kLanes]{}; // output factors
  unsigned scaledChains_ = 0;                    // chains with a factor other than 1
  Segment segments_[kMaxSegments]{};
  int count_ = 0;
  int segmentCount_ = 0;
  int frames_ = 0;
};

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
