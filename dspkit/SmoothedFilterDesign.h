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
// kControlInterval samples at the linearly interpolated parameters, and the
// coefficients of every stage move linearly from one evaluation to the next,
// sample by sample. The response thus moves continuously from old to new at
// a small fraction of the cost of designing on every sample.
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

inline constexpr int kControlInterval = 64;

template <class DesignClass, class StateType = DirectFormII> class SmoothedFilterDesign final : public Filter {
public:
  static_assert(DesignClass::kMaxStages <= kMaxStereoStages);
  static constexpr int kMaxStages = DesignClass::kMaxStages;
  using CascadeType = Cascade<kMaxStages>;

  explicit SmoothedFilterDesign(int transitionSamples, DesignClass design = DesignClass{})
      : Filter(DesignClass::kLayout, DesignClass::kKind, transitionSamples), design_(design) {
    design_.Compute(target_, designed_);
    running_ = designed_;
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
      CascadeType next;
      const int n = NextTransitionStep(frames - done, next);
      const int active = std::max(running_.stageCount, next.stageCount);
      for (int s = 0; s < active; ++s) {
        const auto k = static_cast<std::size_t>(s);
        state_[k].ProcessRamp(samples + done, n, running_.stages[k], next.stages[k]);
      }
      running_ = next;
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
    const int n = NextTransitionStep(frames, stepEnd_);
    if (twins) {
      other->FollowStep(frames, stepEnd_);
    } else {
      other->NextTransitionStep(frames, other->stepEnd_);
    }
    const int active =
        std::max({running_.stageCount, stepEnd_.stageCount, other->running_.stageCount, other->stepEnd_.stageCount});
    for (int s = 0; s < active; ++s) {
      const auto k = static_cast<std::size_t>(s);
      sections[k] = {&state_[k],          &other->state_[k],         &running_.stages[k], &other->running_.stages[k],
                     &stepEnd_.stages[k], &other->stepEnd_.stages[k]};
    }
    return {n, active};
  }

  void FinishPairStep(Filter& otherFilter) override {
    auto& other = static_cast<SmoothedFilterDesign&>(otherFilter);
    running_ = stepEnd_;
    other.running_ = other.stepEnd_;
  }

  bool StepsKeepStages(int& stages) const override {
    stages = running_.stageCount;
    // Every step's parameters lie between where the transition started and
    // its target; with the order fixed, each has the target's stage count.
    return !TransitionMoves(idOrder) && Designed().stageCount == stages;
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

  // Coefficients processing uses now (mid-transition: the latest evaluation).
  const CascadeType& RunningCascade() const { return running_; }

protected:
  // The target's coefficients are computed when first needed: a burst of
  // settings (frequency, bandwidth, order, gain) costs one design, and a
  // design that is not processed (a listen set out of listen mode) none.
  void OnParamsChanged(bool immediate) override {
    designedStale_ = true;
    if (immediate) {
      Designed();
      for (int s = running_.stageCount; s < designed_.stageCount; ++s) state_[static_cast<std::size_t>(s)].Reset();
      running_ = designed_;
    }
  }

  void OnRestart() override {
    design_.Compute(target_, designed_);
    designedStale_ = false;
    running_ = designed_;
    ResetDesign();
  }

private:
  const CascadeType& Designed() const {
    if (designedStale_) {
      design_.Compute(target_, designed_);
      designedStale_ = false;
    }
    return designed_;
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

  // Consumes one control interval of the running transition (at most
  // `frames` samples), puts the coefficients at its end into `next` and
  // clears the state of stages that come into use. Returns the samples used.
  int NextTransitionStep(int frames, CascadeType& next) {
    DesignParams params{};
    const int n = AdvanceTransition(std::min(kControlInterval, frames), params);
    if (RemainingTransition() == 0) {
      next = Designed();
    } else {
      design_.Compute(params, next);
    }
    for (int s = running_.stageCount; s < next.stageCount; ++s) state_[static_cast<std::size_t>(s)].Reset();
    return n;
  }

  // The same step as NextTransitionStep, its coefficients taken from a twin
  // (SameCourse, SameDesign) that has just made it.
  void FollowStep(int frames, const CascadeType& twinStepEnd) {
    DesignParams params{};
    AdvanceTransition(std::min(kControlInterval, frames), params);
    stepEnd_ = twinStepEnd;
    for (int s = running_.stageCount; s < stepEnd_.stageCount; ++s) state_[static_cast<std::size_t>(s)].Reset();
  }

  bool SameDesign(const SmoothedFilterDesign& other) const {
    if constexpr (std::equality_comparable<DesignClass>) {
      return design_ == other.design_;
    } else {
      return false;
    }
  }

  DesignClass design_;
  mutable CascadeType designed_; // coefficients of the parameters as last set
  mutable bool designedStale_ = false;
  CascadeType running_; // coefficients processing has reached
  CascadeType stepEnd_; // coefficients at the end of the control step under way
  std::array<StateType, kMaxStages> state_{};
};

} // namespace Dsp
