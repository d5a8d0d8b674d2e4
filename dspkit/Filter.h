#pragma once
// A filter of the kit as its users see it: a parameter array addressed by id,
// processing of one channel in place, and the response of its coefficients.
// The parameter handling and transition bookkeeping live here; the design and
// the sample loop live in SmoothedFilterDesign.
#include <algorithm>
#include <complex>

#include "dspkit/DesignParams.h"

namespace Dsp {

class StereoSectionChain;
struct StereoSection;

// During a transition the coefficients are designed anew every
// kControlInterval samples, counted from the transition's start, and at its
// end: the control steps fall on the same samples however the calls cut the
// audio.
inline constexpr int kControlInterval = 64;

class Filter {
public:
  Filter(const ParamLayout& layout, int kind, int transitionSamples);
  virtual ~Filter() = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  int DesignKind() const { return kind_; }
  const ParamLayout& Layout() const { return layout_; }
  DesignParams DefaultDesignParams() const { return DefaultParamsFor(layout_); }
  // Index of the id in this design's parameter array, or -1.
  int FindDesignParam(int id) const { return layout_.IndexOf(id); }
  // Parameters as last set (where a running transition is heading).
  const DesignParams& GetDesignParams() const { return target_; }
  // Parameters where processing is now: during a transition, the point it
  // has reached on the way from the old values to the new.
  DesignParams PresentDesignParams() const;
  // The value of an id as last set; 0 when the design lacks the id.
  double GetDesignParam(int id) const;

  // Sets one value and re-runs the design; nothing when the design lacks the id.
  void SetDesignParam(int id, double value);
  // Takes all values. The first set of a design takes effect at once; every
  // later one starts a transition of TransitionLength() samples from where
  // processing is now to the new values.
  void SetDesignParams(const DesignParams& params);

  int TransitionLength() const { return transitionLength_; }
  int RemainingTransition() const { return remaining_ > 0 ? remaining_ : 0; }
  // Samples from where processing is to the end of the control step it is
  // in (a call may end inside a step: the next call finishes it); 0 when no
  // transition runs.
  int ControlStepFrames() const {
    return remaining_ > 0 ? std::min(kControlInterval - ControlStepDone(), remaining_) : 0;
  }
  // Samples of that step processed already.
  int ControlStepDone() const {
    const auto done = static_cast<unsigned>(transitionLength_ - remaining_);
    return remaining_ > 0 ? static_cast<int>(done % kControlInterval) : 0;
  }

  // Returns the design to the state of a newly made one with the given
  // transition length (default parameters, nothing set yet, clear state)
  // without giving up its storage.
  void Restart(int transitionSamples);

  // Clears the filter state; coefficients and parameters stay.
  virtual void ResetDesign() = 0;
  // Filters channels[0] in place, frames samples.
  virtual void ProcessDesign(int frames, double* const* channels) = 0;
  // Filters `left` with this design and `right` with `other` in one pass, as
  // two ProcessDesign calls would. Returns false, having done nothing, when
  // the two cannot run together (different designs or transition positions).
  virtual bool ProcessDesignPair(Filter& other, int frames, double* left, double* right) = 0;
  // When this design and `other` (of the same kind) are both steady, appends
  // their sections to `chain` as the left and right channel and returns true;
  // the caller then runs the chain in place of ProcessDesignPair. False, and
  // nothing appended, during a transition or when the chain lacks room.
  virtual bool AppendSteadyPair(Filter& other, StereoSectionChain& chain) = 0;
  // One control step of a transition of this design and `other` (the left
  // and right channel, as in ProcessDesignPair), for the caller to run with
  // other pairs' steps: fills `sections` (room for the design's stages) with
  // coefficients moving from the step's start to its end, and takes as much
  // of the step as `frames` reaches. Returns the samples taken and sections,
  // and where they lie in the step: a whole step runs through
  // RampSectionsStereo, a part of one (a piece that starts or ends inside it)
  // through RampSectionsStereoPart. {0, 0, ...} when the two cannot run
  // together or are not in a transition. After running them, the caller
  // calls FinishPairStep with the same `other`.
  struct PairStep {
    int frames;
    int sections;
    int length = 0; // the whole step's samples
    int offset = 0; // samples of it taken before
    bool Whole() const { return offset == 0 && frames == length; }
  };
  virtual PairStep StartPairStep(Filter& other, int frames, StereoSection* sections) = 0;
  virtual void FinishPairStep(Filter& other) = 0;
  // True when every step left of the running transition keeps the stage
  // count processing has now (`stages`): a caller may then work out several
  // steps before running their samples, as no stage comes into use (and has
  // its state cleared) on the way.
  virtual bool StepsKeepStages(int& stages) const = 0;
  // Response of the coefficients of the parameters as last set, at a frequency
  // given as a fraction of the sample rate.
  virtual std::complex<double> DesignResponse(double normalisedFrequency) const = 0;
  // The filter state, two values for every stage the design can have, for
  // an owner that gives the design up and makes it again.
  virtual void CopyState(double* values) const = 0;
  virtual void TakeState(const double* values) = 0;

protected:
  // Designs the coefficients of the latest parameters; `immediate` tells that
  // processing jumps to them at once (no transition).
  virtual void OnParamsChanged(bool immediate) = 0;
  // Designs the default parameters afresh and clears the state (Restart).
  virtual void OnRestart() = 0;
  // A new set arrives inside a control step (ControlStepDone() > 0): the
  // coefficients processing has reached become where the new transition
  // starts. Called before the set changes anything.
  virtual void OnStepCut() = 0;
  // The parameter values at the end of the control step processing is in,
  // `stepFrames` (ControlStepFrames) on; true when that is the transition's
  // end (the values are then the target).
  bool ControlStepEnd(int stepFrames, DesignParams& paramsAtEnd) const;
  // Processing has moved `frames` samples on (within one control step).
  void AdvanceTransition(int frames) {
    remaining_ -= frames;
    if (remaining_ == 0) from_ = target_;
  }
  // True when the running transition moves the parameter `id` (false for
  // an id the design lacks).
  bool TransitionMoves(int id) const {
    const int index = FindDesignParam(id);
    return index >= 0 && RemainingTransition() > 0 &&
           from_[static_cast<std::size_t>(index)] != target_[static_cast<std::size_t>(index)];
  }
  // True when `other` is heading from the same values to the same values at
  // the same point: the two then pass through the same parameters.
  bool SameCourse(const Filter& other) const {
    return target_ == other.target_ && from_ == other.from_ && remaining_ == other.remaining_ &&
           transitionLength_ == other.transitionLength_;
  }

  const ParamLayout& layout_;
  DesignParams target_{};

private:
  int kind_;
  int transitionLength_;
  int remaining_ = -1; // -1: nothing set yet
  DesignParams from_{};
};

} // namespace Dsp
