/*
 * Runs one piece of audio in place through the steps of a BandSeriesPlan. Prepare rebuilds the
 * plan only when its inputs change. Run then takes a step alone, or gathers stereo bands that are
 * at one point of their transitions, together with the kept series between them, into one
 * ProcessTogether pass. A pass whose last sample is not finite resets its bands' filters and
 * zeroes the piece.
 */
#include "engine/BandChain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zc::engine {

namespace {

// Only the last sample is checked, because a recursive filter that once yields a non-number keeps
// doing so. An empty piece counts as finite.
bool EndsFinite(const double* samples, int frames) { return frames < 1 || std::isfinite(samples[frames - 1]); }

} // namespace

// parts_ holds the bands and the series among them, so it is sized at twice maxBands;
// stepSections_ has room for every band at its most stereo stages.
BandChain::BandChain(int maxBands)
    : plan_(maxBands), parts_(2 * static_cast<std::size_t>(maxBands)), passBands_(static_cast<std::size_t>(maxBands)),
      stepSections_(static_cast<std::size_t>(maxBands) * Dsp::kMaxStereoStages) {}

void BandChain::Prepare(Bands bands, DynamicFlags dynamic, int channelCount, int frames) {
  bands_ = bands;
  channels_ = channelCount;
  frames_ = frames;
  if (!plan_.Holds(bands, dynamic, channelCount, frames)) plan_.Rebuild(bands, dynamic, channelCount, frames);
}

int BandChain::Run(int first, double* const* channels) {
  const Step& start = plan_.StepAt(first);
  // Dynamic steps follow the owner's detector, and joint passes are stereo only, so these steps
  // run alone.
  if (start.kind == StepKind::Dynamic || channels_ != 2) {
    FilterBand(start.index, channels);
    return first;
  }
  // Bands of their own in a row that are in transitions at one point of them
  // take each control step together, with the kept series between them, so
  // that one pass runs all their sections: a band's single section alone,
  // or a short series, would wait on its recursion.
  int partCount = 0;
  int bandCount = 0;
  int moving = 0;
  int remaining = 0;
  int length = 0;
  int last = first;
  for (int i = first; i < plan_.StepCount(); ++i) {
    const Step& step = plan_.StepAt(i);
    if (step.kind == StepKind::Series) {
      int sections = 0;
      int members = 0;
      const Dsp::StereoSection* steady = plan_.SeriesSections(step.index, sections);
      const int* memberBands = plan_.SeriesBands(step.index, members);
      parts_[static_cast<std::size_t>(partCount++)] = {nullptr, steady, sections};
      bandCount =
          static_cast<int>(std::copy_n(memberBands, members, passBands_.data() + bandCount) - passBands_.data());
      last = i;
      continue;
    }
    if (step.kind != StepKind::Band) break;
    eqBand& band = *bands_[static_cast<std::size_t>(step.index)];
    int r = 0;
    int l = 0;
    // The first moving band sets remaining and length. Example: for A (5, 10), a series, then B
    // (4, 10), the pass is A and the series, and Run returns the series' step.
    if (!band.StepsWithOthers(r, l) || (moving > 0 && (r != remaining || l != length))) break;
    remaining = r;
    length = l;
    parts_[static_cast<std::size_t>(partCount++)] = {&band, nullptr, 0};
    passBands_[static_cast<std::size_t>(bandCount++)] = step.index;
    ++moving;
    last = i;
  }
  // With one part nothing is shared, so the start step runs alone and Process goes on with the
  // next step.
  if (moving == 0 || partCount < 2) {
    if (start.kind == StepKind::Series) {
      RunSeries(start.index, channels);
    } else {
      FilterBand(start.index, channels);
    }
    return first;
  }

  double* left = channels[0];
  double* right = channels[1];
  ProcessTogether(parts_.data(), partCount, left, right, frames_, stepSections_.data(), stepSchedule_);
  if (!EndsFinite(left, frames_) || !EndsFinite(right, frames_)) Silence(passBands_.data(), bandCount, channels);
  // Process resumes after the last step folded into this pass.
  return last;
}

void BandChain::FilterBand(int b, double* const* channels) {
  eqBand& band = *bands_[static_cast<std::size_t>(b)];
  if (channels_ == 2) {
    // alone_ serves every steady band, so it is emptied first.
    alone_.Clear();
    if (band.AppendSteadySections(alone_)) {
      alone_.Run(frames_, channels[0], channels[1]);
      if (!EndsFinite(channels[0], frames_) || !EndsFinite(channels[1], frames_)) Silence(&b, 1, channels);
      return;
    }
  }
  band.Process(channels, frames_);
  for (int ch = 0; ch < channels_; ++ch) {
    if (!EndsFinite(channels[ch], frames_)) {
      Silence(&b, 1, channels);
      return;
    }
  }
}

void BandChain::RunSeries(int k, double* const* channels) {
  plan_.RunSeries(k, frames_, channels[0], channels[1]);
  if (!EndsFinite(channels[0], frames_) || !EndsFinite(channels[1], frames_)) {
    int count = 0;
    const int* bands = plan_.SeriesBands(k, count);
    Silence(bands, count, channels);
  }
}

void BandChain::Silence(const int* bands, int count, double* const* channels) {
  // Resetting clears the non-finite filter state. Every channel is zeroed because any of the
  // pass's bands may have written to it.
  for (int i = 0; i < count; ++i) bands_[static_cast<std::size_t>(bands[i])]->ResetFilters();
  for (int ch = 0; ch < channels_; ++ch) std::fill(channels[ch], channels[ch] + frames_, 0.0);
}

} // namespace zc::engine
