/*
 * Rebuild walks the bands once, giving dynamic bands and bands that gather nothing steps of their
 * own and collecting steady stereo bands' sections into series, whose coefficients CloseSeries
 * copies into storage sized by the constructor. While Holds returns true each block, the steps
 * from StepAt stand and each series runs through RunSeries or is fetched with SeriesSections and
 * SeriesBands. Holds is false until the first Rebuild.
 */
#include "engine/BandSeriesPlan.h"

#include "dspkit/DenormalGuard.h"

namespace zc::engine {

// Everything is sized once here and never resized, so the pointers CloseSeries takes into left_
// and right_ stay valid across rebuilds.
BandSeriesPlan::BandSeriesPlan(int maxBands) {
  const auto bands = static_cast<std::size_t>(maxBands);
  const std::size_t sections = bands * Dsp::kMaxStereoStages;
  seen_.resize(bands);
  steps_.resize(2 * bands);
  series_.resize(bands);
  seriesBands_.resize(bands);
  sections_.resize(sections);
  left_.resize(sections);
  right_.resize(sections);
}

int BandSeriesPlan::SeriesLimit(int frames) {
  // Measured with 36 bands at 48 kHz: 24 sections are quicker than 48 in
  // 128-sample pieces (64-frame blocks at 2x), 48 in 1024-sample ones.
  constexpr int kShortPiece = 256;
  // Holds compares this with the kept limit, so pieces going from 256 frames to 257 force a
  // Rebuild.
  return frames <= kShortPiece ? 24 : Dsp::StereoSectionChain::kCapacity;
}

bool BandSeriesPlan::Holds(Bands bands, DynamicFlags dynamic, int channels, int frames) {
  if (!built_ || (channels == 2) != stereo_ || bands.size() != seenCount_ || SeriesLimit(frames) != seriesLimit_) {
    return false;
  }
  for (std::size_t b = 0; b < bands.size(); ++b) {
    Seen& seen = seen_[b];
    eqBand* band = bands[b].get();
    if (seen.band != band || (seen.role == Role::Dynamic) != dynamic[b]) return false;
    // Dynamic bands and mono passes filter from each band's live settings, so a new revision needs
    // no rebuild. A changed Member or Idle band fails the test below.
    if (!stereo_ || seen.role == Role::Dynamic || seen.revision == band->Revision()) continue;
    // A band of its own (one moving to new settings, say) changes often;
    // while it stays a band of its own and does work, the series stand.
    if (seen.role != Role::Alone || band->MayAppendSteadySections() || !band->IsEnabled() || band->IsMuted()) {
      return false;
    }
    // Taking in the revision spares later calls this test until the band changes again.
    seen.revision = band->Revision();
  }
  return true;
}

void BandSeriesPlan::Rebuild(Bands bands, DynamicFlags dynamic, int channels, int frames) {
  stepCount_ = seriesCount_ = seriesBandCount_ = openFirstBand_ = sectionCount_ = 0;
  stereo_ = channels == 2;
  seriesLimit_ = SeriesLimit(frames);
  gathering_.Clear();
  seenCount_ = bands.size();
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const int b = static_cast<int>(i);
    eqBand& band = *bands[i];
    Role role = Role::Alone;
    if (dynamic[i]) {
      // Its detector hears the bands before it, its gain moves block by block.
      CloseSeries();
      steps_[static_cast<std::size_t>(stepCount_++)] = {StepKind::Dynamic, b};
      role = Role::Dynamic;
    } else if (!stereo_) {
      steps_[static_cast<std::size_t>(stepCount_++)] = {StepKind::Band, b};
    } else {
      // This is tested before the band adds its sections, so no band is split between series. A
      // series may still run a few sections past seriesLimit_: with a limit of 24 and 23 gathered,
      // a two-section band brings it to 25.
      if (gathering_.Room() < Dsp::kMaxStereoStages || gathering_.Size() >= seriesLimit_) CloseSeries();
      if (band.AppendSteadySections(gathering_)) {
        seriesBands_[static_cast<std::size_t>(seriesBandCount_++)] = b;
        role = Role::Member;
      } else if (!band.IsEnabled() || band.IsMuted()) {
        // An Idle band leaves the series open, so bands on both sides of it can share one series.
        role = Role::Idle; // changes nothing where it stands
      } else {
        // Closing first keeps the series of the bands before this one ahead of its own step.
        CloseSeries();
        steps_[static_cast<std::size_t>(stepCount_++)] = {StepKind::Band, b};
      }
    }
    seen_[i] = {&band, band.Revision(), role};
  }
  CloseSeries();
  built_ = true;
}

void BandSeriesPlan::CloseSeries() {
  if (gathering_.Empty()) return;
  const int count = gathering_.Size();
  const Dsp::StereoSection* gathered = gathering_.Sections();
  for (int s = 0; s < count; ++s) {
    const auto k = static_cast<std::size_t>(sectionCount_ + s);
    // The coefficients are copied so the kept series stays as gathered, whatever the band's
    // coefficients do later. The state fields come unchanged from the gathered section.
    left_[k] = *gathered[s].leftFrom;
    right_[k] = *gathered[s].rightFrom;
    sections_[k] = {gathered[s].leftState, gathered[s].rightState, &left_[k], &right_[k], &left_[k], &right_[k]};
  }
  series_[static_cast<std::size_t>(seriesCount_)] = {sectionCount_, count, openFirstBand_,
                                                     seriesBandCount_ - openFirstBand_};
  steps_[static_cast<std::size_t>(stepCount_++)] = {StepKind::Series, seriesCount_++};
  sectionCount_ += count;
  openFirstBand_ = seriesBandCount_;
  gathering_.Clear();
}

void BandSeriesPlan::RunSeries(int k, int frames, double* left, double* right) const {
  const Series& series = series_[static_cast<std::size_t>(k)];
  Dsp::ScopedFlushDenormals flush;
  Dsp::ProcessSectionsStereo(sections_.data() + series.firstSection, series.sectionCount, frames, left, right);
}

const Dsp::StereoSection* BandSeriesPlan::SeriesSections(int k, int& count) const {
  const Series& series = series_[static_cast<std::size_t>(k)];
  count = series.sectionCount;
  return sections_.data() + series.firstSection;
}

const int* BandSeriesPlan::SeriesBands(int k, int& count) const {
  const Series& series = series_[static_cast<std::size_t>(k)];
  count = series.bandCount;
  return seriesBands_.data() + series.firstBand;
}

} // namespace zc::engine
