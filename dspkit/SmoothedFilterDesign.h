#pragma once
// A design of the kit with its own coefficients, state and smoothing.
//
// DesignClass provides: kKind, kMaxStages, kLayout (ParamLayout) and
//   void Compute(const DesignParams&, Cascade<kMaxStages>&) const;
// which computes from its arguments only, its stage count following its
// idOrder setting alone (a fixed count without one). A design that can be compared
// (operator==) lets two equal designs on the same course share each
// evaluation.
//
// Smoothing: during a transition the design is evaluated every
// kControlInterval samples (counted from the transition's start) at the
// linearly interpolated parameters, and the coefficients of every stage move
// linearly from one evaluation to the next, sample by sample. The response
// thus moves continuously from old to new at a small fraction of the cost of
// designing on every sample. A call that ends inside a control step runs
// its part of the step's ramp, and the next call takes the ramp up where it
// stopped: every sample gets the coefficients one call through the whole
// transition would give it, to the bit, whatever the calls' lengths.
#include <algorithm>
#include <array>
#include <concepts>
#include <typeinfo>

#include "dspkit/Biquad.h"
#include "dspkit/Cascade.h"
#include "dspkit/DenormalGuard.h"
#include "dspkit/Filter.h"
#include "dspkit/StereoSections.h"

namespace Dsp {

template <class DesignClass, class StateType = DirectFormII> class SmoothedFilterDesign final : public Filter {
public:
  static_assert(DesignClass::kMaxStages <= kMaxStereoStages);
  static constexpr int kMaxStages = DesignClass::kMaxStages;
  using CascadeType = Cascade<kMaxStages>;

  explicit SmoothedFilterDesign(int transitionSamples, DesignClass design = DesignClass{})
      : Filter(DesignClass::kLayout, DesignClass::kKind, transitionSamples), design_(design) {
    running_ = Designed();
  }

  void ResetDesign() override {
    for (auto& s : state_) s.Reset();
  }

  void ProcessDesign(int frames, double* const* channels) override {
    if (frames <= 0 || channels == nullptr || channels[0] == nullptr) return;
    ScopedFlushDenormals flush;
    double* samples = channels[0];
    int done = 0;
    while (RemainingTransition() > 0 && done < frames) {
      const int offset = ControlStepDone();
      const int length = offset + ControlStepFrames();
      MakeStepEnd(length - offset);
      const int n = TakeStepFrames(frames - done, offset, length);
      const int active = std::max(running_.stageCount, ahead_.stageCount);
      for (int s = 0; s < active; ++s) {
        const auto k = static_cast<std::size_t>(s);
        state_[k].ProcessRampPart(samples + done, n, running_.stages[k], ahead_.stages[k], length, offset);
      }
      EndStep();
      done += n;
    }
    if (done < frames) {
      for (int s = 0; s < running_.stageCount; ++s) {
        const auto k = static_cast<std::size_t>(s);
        state_[k].ProcessBlock(samples + done, frames - done, running_.stages[k]);
      }
    }
  }

  bool ProcessDesignPair(Filter& otherFilter, int frames, double* left, double* right) override {
    SmoothedFilterDesign* other = PairPartner(otherFilter);
    if (other == nullptr) return false;
    if (frames <= 0 || left == nullptr || right == nullptr) return true;
    ScopedFlushDenormals flush;
    StereoSection sections[kMaxStages];
    int done = 0;
    while (RemainingTransition() > 0 && done < frames) {
      const PairStep step = StartPairStep(*other, frames - done, sections);
      if (step.Whole()) {
        RampSectionsStereo(sections, step.sections, step.frames, left + done, right + done);
      } else {
        RampSectionsStereoPart(sections, step.sections, step.frames, step.length, step.offset, left + done,
                               right + done);
      }
      FinishPairStep(*other);
      done += step.frames;
    }
    if (done < frames) {
      const int active = std::max(running_.stageCount, other->running_.stageCount);
      for (int s = 0; s < active; ++s) {
        const auto k = static_cast<std::size_t>(s);
        sections[k] = {&state_[k],          &other->state_[k],         &running_.stages[k], &other->running_.stages[k],
                       &running_.stages[k], &other->running_.stages[k]};
      }
      ProcessSectionsStereo(sections, active, frames - done, left + done, right + done);
    }
    return true;
  }

  PairStep StartPairStep(Filter& otherFilter, int frames, StereoSection* sections) override {
    SmoothedFilterDesign* other = PairPartner(otherFilter);
    if (other == nullptr || RemainingTransition() == 0 || frames <= 0) return {0, 0};
    // Equal transition positions advance in equal steps. A stage beyond one
    // channel's count runs as identity there (exact, and its state is reset
    // before that channel puts it to use).
    // The two channels of a band mostly move alike: one design serves both.
    const bool twins = SameCourse(*other) && SameDesign(*other);
    const int offset = ControlStepDone();
    const int length = offset + ControlStepFrames();
    MakeStepEnd(length - offset);
    if (twins) {
      other->TakeStepEnd(*this);
    } else {
      other->MakeStepEnd(length - offset);
    }
    const int n = TakeStepFrames(frames, offset, length);
    other->TakeStepFrames(n, offset, length);
    const int active =
        std::max({running_.stageCount, ahead_.stageCount, other->running_.stageCount, other->ahead_.stageCount});
    for (int s = 0; s < active; ++s) {
      const auto k = static_cast<std::size_t>(s);
      sections[k] = {&state_[k],        &other->state_[k],       &running_.stages[k], &other->running_.stages[k],
                     &ahead_.stages[k], &other->ahead_.stages[k]};
    }
    return {n, active, length, offset};
  }

  void FinishPairStep(Filter& otherFilter) override {
    EndStep();
    static_cast<SmoothedFilterDesign&>(otherFilter).EndStep();
  }

  bool StepsKeepStages(int& stages) const override {
    stages = running_.stageCount;
    // Every step's parameters lie between where the transition started and
    // its target; with the order fixed, each has the target's stage count.
    if (targetStages_ < 0) Designed();
    return !TransitionMoves(idOrder) && targetStages_ == stages;
  }

  bool AppendSteadyPair(Filter& otherFilter, StereoSectionChain& chain) override {
    SmoothedFilterDesign* other = PairPartner(otherFilter);
    if (other == nullptr || RemainingTransition() > 0) return false;
    return chain.Append(std::max(running_.stageCount, other->running_.stageCount), state_.data(),
                        running_.stages.data(), other->state_.data(), other->running_.stages.data());
  }

  std::complex<double> DesignResponse(double normalisedFrequency) const override {
    return Designed().Response(normalisedFrequency);
  }

  void CopyState(double* values) const override {
    for (const StateType& s : state_) {
      *values++ = s.v1;
      *values++ = s.v2;
    }
  }
  void TakeState(const double* values) override {
    for (StateType& s : state_) {
      s.v1 = *values++;
      s.v2 = *values++;
    }
  }

  // Coefficients processing uses now (mid-transition: those at the start of
  // the control step under way).
  const CascadeType& RunningCascade() const { return running_; }

protected:
  // The target's coefficients are computed when first needed: a burst of
  // settings (frequency, bandwidth, order, gain) costs one design, and a
  // design that is not processed (a listen set out of listen mode) none.
  void OnParamsChanged(bool immediate) override {
    aheadIsTarget_ = false;
    targetStages_ = -1;
    if (immediate) {
      Designed();
      for (int s = running_.stageCount; s < ahead_.stageCount; ++s) state_[static_cast<std::size_t>(s)].Reset();
      running_ = ahead_;
    }
  }

  void OnRestart() override {
    aheadIsTarget_ = false;
    targetStages_ = -1;
    running_ = Designed();
    ResetDesign();
  }

private:
  // The target's coefficients, in ahead_.
  const CascadeType& Designed() const {
    if (!aheadIsTarget_) {
      design_.Compute(target_, ahead_);
      aheadIsTarget_ = true;
      targetStages_ = ahead_.stageCount;
    }
    return ahead_;
  }

  // The other channel's design when the two can run together: the same
  // design at the same point of its transition.
  SmoothedFilterDesign* PairPartner(Filter& otherFilter) const {
    // The class is final: the same type is this class (cheaper than a cast
    // that searches the hierarchy, and asked on every step of a transition).
    if (typeid(otherFilter) != typeid(SmoothedFilterDesign)) return nullptr;
    auto* other = static_cast<SmoothedFilterDesign*>(&otherFilter);
    if (other == this || other->TransitionLength() != TransitionLength() ||
        other->RemainingTransition() != RemainingTransition()) {
      return nullptr;
    }
    return other;
  }

  // Puts the coefficients at the end of the control step processing is in,
  // `stepFrames` (ControlStepFrames) on, into ahead_ (made again in each call:
  // a call that stops inside a step leaves nothing there that the next relies
  // on).
  void MakeStepEnd(int stepFrames) {
    DesignParams params{};
    if (ControlStepEnd(stepFrames, params)) {
      Designed();
    } else {
      design_.Compute(params, ahead_);
      aheadIsTarget_ = false;
    }
  }
  // The same step's end from a twin (SameCourse, SameDesign) that has made it.
  void TakeStepEnd(const SmoothedFilterDesign& twin) {
    ahead_ = twin.ahead_;
    aheadIsTarget_ = twin.aheadIsTarget_;
    targetStages_ = twin.targetStages_;
  }

  // Takes as much of the control step processing is in (`length` samples,
  // `offset` of them taken before, its end in ahead_) as `frames` reaches;
  // running_ holds the step's start until EndStep after its last sample.
  // Returns the samples taken.
  int TakeStepFrames(int frames, int offset, int length) {
    // Stages that come into use start from a clear state.
    if (offset == 0) {
      for (int s = running_.stageCount; s < ahead_.stageCount; ++s) state_[static_cast<std::size_t>(s)].Reset();
    }
    const int n = std::min(frames, length - offset);
    stepEnds_ = offset + n == length;
    AdvanceTransition(n);
    return n;
  }
  // After the samples taken: a step done starts the next from its end.
  void EndStep() {
    if (stepEnds_) running_ = ahead_;
  }

  void OnStepCut() override {
    const int offset = ControlStepDone();
    const int length = offset + ControlStepFrames();
    MakeStepEnd(length - offset);
    const int stages = std::max(running_.stageCount, ahead_.stageCount);
    for (int s = 0; s < stages; ++s) {
      const auto k = static_cast<std::size_t>(s);
      running_.stages[k] = RampPoint(running_.stages[k], ahead_.stages[k], length, offset);
    }
    // Stages on their way out run on until the new transition's steps end.
    running_.stageCount = stages;
  }

  bool SameDesign(const SmoothedFilterDesign& other) const {
    if constexpr (std::equality_comparable<DesignClass>) {
      return design_ == other.design_;
    } else {
      return false;
    }
  }

  DesignClass design_;
  // Where processing is heading: the target's coefficients when
  // aheadIsTarget_, else (during a transition) those at the end of the
  // control step under way, made again in every call that runs part of it.
  mutable CascadeType ahead_;
  mutable bool aheadIsTarget_ = false;
  bool stepEnds_ = false;         // the samples taken last reach their step's end
  mutable int targetStages_ = -1; // the target's stage count; -1 until designed
  CascadeType running_;           // at the start of the control step under way
  std::array<StateType, kMaxStages> state_{};
};

} // namespace Dsp
