/*
 * Tracks the values a design was last set to and the values its running transition started from,
 * and interpolates linearly between them by samples processed. Only SetDesignParams changes the
 * target and calls OnParamsChanged; Restart returns to nothing set, so the next set takes effect
 * at once.
 */
#include "dspkit/Filter.h"

#include <algorithm>

namespace Dsp {

Filter::Filter(const ParamLayout& layout, int kind, int transitionSamples)
    : layout_(layout), target_(DefaultParamsFor(layout)), kind_(kind),
      transitionLength_(std::max(0, transitionSamples)), from_(target_) {}

void Filter::Restart(int transitionSamples) {
  transitionLength_ = std::max(0, transitionSamples);
  target_ = DefaultParamsFor(layout_);
  from_ = target_;
  remaining_ = -1;
  OnRestart();
}

double Filter::GetDesignParam(int id) const {
  const int index = FindDesignParam(id);
  return index < 0 ? 0.0 : target_[static_cast<std::size_t>(index)];
}

void Filter::SetDesignParam(int id, double value) {
  const int index = FindDesignParam(id);
  if (index < 0) return;
  DesignParams params = target_;
  params[static_cast<std::size_t>(index)] = value;
  SetDesignParams(params);
}

DesignParams Filter::PresentDesignParams() const {
  if (remaining_ <= 0) return target_;
  DesignParams present = from_;
  // remaining_ > 0 implies a nonzero transitionLength_; with a length of 256 and 64 remaining, t =
  // 0.75.
  const double t = 1.0 - static_cast<double>(remaining_) / transitionLength_;
  for (int i = 0; i < kMaxDesignParams; ++i) {
    const auto k = static_cast<std::size_t>(i);
    present[k] += t * (target_[k] - from_[k]);
  }
  return present;
}

void Filter::SetDesignParams(const DesignParams& params) {
  const bool first = remaining_ < 0;
  // A first set, or a transition length of 0, jumps straight to the new values with no transition.
  if (first || transitionLength_ == 0) {
    from_ = params;
    remaining_ = 0;
  } else {
    // Start from wherever the running transition has got to.
    if (ControlStepDone() > 0) OnStepCut();
    // This reads the old from_, target_ and remaining_, so it must come before they are replaced.
    from_ = PresentDesignParams();
    remaining_ = transitionLength_;
  }
  target_ = params;
  OnParamsChanged(remaining_ == 0);
}

bool Filter::ControlStepEnd(int stepFrames, DesignParams& paramsAtEnd) const {
  const int after = RemainingTransition() - stepFrames;
  // Landing exactly on the end returns the target itself, with no rounding left over; with a
  // length of 256, 100 remaining and a step of 36, after is 64 and t = 0.75.
  if (after == 0) {
    paramsAtEnd = target_;
    return true;
  }
  const double t = 1.0 - static_cast<double>(after) / transitionLength_;
  for (int i = 0; i < kMaxDesignParams; ++i) {
    const auto k = static_cast<std::size_t>(i);
    paramsAtEnd[k] = from_[k] + t * (target_[k] - from_[k]);
  }
  return false;
}

} // namespace Dsp
