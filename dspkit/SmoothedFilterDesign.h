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
// designing on every sample. A call that ends inside a control step stops on
// the straight way to the step's end, and the next call goes on from there:
// the coefficients of every sample are those of one call through the whole
// transition, whatever the calls' lengths.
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
      const int stepFrames = ControlStepFrames();
      MakeStepEnd(stepFrames);
      const int n = TakeStep(frames - done, stepFrames);
      const int active = std::max(running_.stageCount, ahead_.stageCount);
      for (int s = 0; s < active; ++s) {
        const auto k = static_cast<std::size_t>(s);
        state_[k].ProcessRamp(samples + done, n, running_.stages[k], ahead_.stages[k]);
      }
      running_ = ahead_;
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
      RampSectionsStereo(sections, step.sections, step.frames, left + done, right + done);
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
    const int stepFrames = ControlStepFrames();
    MakeStepEnd(stepFrames);
    if (twins) {
      other->ahead_ = ahead_;
      other->aheadIsTarget_ = aheadIsTarget_;
      other->targetStages_ = targetStages_;
    } else {
      other->MakeStepEnd(stepFrames);
    }
    const int n = TakeStep(frames, stepFrames);
    other->TakeStep(frames, stepFrames);
    const int active =
        std::max({running_.stageCount, ahead_.stageCount, other->running_.stageCount, other->ahead_.stageCount});
    for (int s = 0; s < active; ++s) {
      const auto k = static_cast<std::size_t>(s);
      sections[k] = {&state_[k],        &other->state_[k],       &running_.stages[k], &other->running_.stages[k],
                     &ahead_.stages[k], &other->ahead_.stages[k]};
    }
    return {n, active};
  }

  void FinishPairStep(Filter& otherFilter) override {
    auto& other = static_cast<SmoothedFilterDesign&>(otherFilter);
    running_ = ahead_;
    other.running_ = other.ahead_;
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

  // Coefficients processing uses now (mid-transition: the latest evaluation).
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
  // `stepFrames` on, into ahead_.
  void MakeStepEnd(int stepFrames) {
    DesignParams params{};
    if (ControlStepEnd(stepFrames, params)) {
      Designed();
    } else {
      design_.Compute(params, ahead_);
      aheadIsTarget_ = false;
    }
  }

  // Processing takes `frames` samples at most of the control step under way,
  // `stepFrames` long and ending at ahead_. Where the piece ends first,
  // ahead_ becomes the point that far along the straight way from the
  // coefficients now to the step's end: the ramp there and the next call's
  // ramp on from it give each sample the coefficients one ramp over the whole
  // step would. Stages that come into use have their state cleared. Returns
  // the samples taken.
  int TakeStep(int frames, int stepFrames) {
    for (int s = running_.stageCount; s < ahead_.stageCount; ++s) state_[static_cast<std::size_t>(s)].Reset();
    const int n = std::min(frames, stepFrames);
    if (n < stepFrames) {
      const double part = static_cast<double>(n) / stepFrames;
      const int stages = std::max(running_.stageCount, ahead_.stageCount);
      for (int s = 0; s < stages; ++s) {
        const auto k = static_cast<std::size_t>(s);
        const Biquad& from = running_.stages[k];
        Biquad& to = ahead_.stages[k];
        to.a0 = from.a0 + (to.a0 - from.a0) * part;
        to.a1 = from.a1 + (to.a1 - from.a1) * part;
        to.a2 = from.a2 + (to.a2 - from.a2) * part;
        to.b0 = from.b0 + (to.b0 - from.b0) * part;
        to.b1 = from.b1 + (to.b1 - from.b1) * part;
        to.b2 = from.b2 + (to.b2 - from.b2) * part;
      }
      // Stages on their way out run until the step's end.
      ahead_.stageCount = stages;
      aheadIsTarget_ = false;
    }
    AdvanceTransition(n);
    return n;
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
  // control step under way. A step's end is made at its start, so ahead_
  // holds nothing a later call relies on.
  mutable CascadeType ahead_;
  mutable bool aheadIsTarget_ = false;
  mutable int targetStages_ = -1; // the target's stage count; -1 until designed
  CascadeType running_;           // coefficients processing has reached
  std::array<StateType, kMaxStages> state_{};
};

} // namespace Dsp
