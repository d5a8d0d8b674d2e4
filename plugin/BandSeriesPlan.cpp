/*
 * Builds and checks the plan. Rebuild walks the bands in order, gathering steady bands' sections
 * into series and closing the open series before every band step so the order is kept. CloseSeries
 * copies a gathered series into the kept arrays, and Holds compares each band against what Rebuild
 * recorded in seen_. Holds also updates recorded revisions, so both share that record. The run and
 * lookup methods only read the kept series.
 */
#include "plugin/BandSeriesPlan.h"

#include "dspkit/DenormalGuard.h"

namespace zc {

int BandSeriesPlan::SeriesLimit(int frames) {
  // Measured with 36 bands at 48 kHz: 24 sections are quicker than 48 in
  // 128-sample pieces (64-frame blocks at 2x), 48 in 1024-sample ones.
  constexpr int kShortPiece = 256;
  // For example, a 128-frame piece gets series of at most 24 sections, and a 1024-frame piece gets
  // the chain's full capacity.
  return frames <= kShortPiece ? 24 : Dsp::StereoSectionChain::kCapacity;
}

bool BandSeriesPlan::Holds(const Bands& bands, const DynamicFlags& dynamic, int frames) {
  // A plan never built, or built for pieces on the other side of the short-piece limit, must be
  // gathered again.
  if (!built_ || SeriesLimit(frames) != seriesLimit_) return false;
  for (int b = 0; b < kBandCount; ++b) {
    Seen& seen = seen_[static_cast<std::size_t>(b)];
    engine::eqBand* band = bands[static_cast<std::size_t>(b)].get();
    if (seen.band != band || (seen.role == Role::Dynamic) != dynamic[static_cast<std::size_t>(b)]) return false;
    // A dynamic band runs as its own step every block, so its revision is not checked.
    if (seen.role == Role::Dynamic || seen.revision == band->Revision()) continue;
    // A band of its own (one moving to new settings, say) changes often;
    // while it stays a band of its own and does work, the series stand.
    if (seen.role != Role::Alone || band->MayAppendSteadySections() || !band->IsEnabled() || band->IsMuted()) {
      return false;
    }
    // Taking in the new revision lets later checks pass without a rebuild while the band stays
    // alone.
    seen.revision = band->Revision();
  }
  return true;
}

void BandSeriesPlan::Rebuild(const Bands& bands, const DynamicFlags& dynamic, int frames) {
  stepCount_ = seriesCount_ = seriesBandCount_ = openFirstBand_ = sectionCount_ = 0;
  seriesLimit_ = SeriesLimit(frames);
  gathering_.Clear();
  for (int b = 0; b < kBandCount; ++b) {
    engine::eqBand& band = *bands[static_cast<std::size_t>(b)];
    Role role = Role::Alone;
    if (dynamic[static_cast<std::size_t>(b)]) {
      // Its detector hears the bands before it, its gain moves block by block.
      CloseSeries();
      steps_[static_cast<std::size_t>(stepCount_++)] = {StepKind::Dynamic, b};
      role = Role::Dynamic;
    } else {
      // A band's sections must fit whole, so the series closes when less than one band's largest
      // stage count is left or the limit is reached.
      if (gathering_.Room() < Dsp::kMaxStereoStages || gathering_.Size() >= seriesLimit_) CloseSeries();
      if (band.AppendSteadySections(gathering_)) {
        seriesBands_[static_cast<std::size_t>(seriesBandCount_++)] = b;
        role = Role::Member;
      } else if (!band.IsEnabled() || band.IsMuted()) {
        // An idle band leaves the open series open, so a series can span it. A later change to it
        // still fails Holds, because its role is not Alone.
        role = Role::Idle; // changes nothing where it stands
      } else {
        // Closing first puts the series gathered so far ahead of this band's step.
        CloseSeries();
        steps_[static_cast<std::size_t>(stepCount_++)] = {StepKind::Band, b};
      }
    }
    seen_[static_cast<std::size_t>(b)] = {&band, band.Revision(), role};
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
    // Running from copied coefficients keeps the series as gathered while the bands' own
    // coefficients change; the filter states stay the bands'.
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
  // Denormal flushing holds only while this object lives, that is, for this one run.
  Dsp::ScopedFlushDenormals flush;
  Dsp::ProcessSectionsStereo(sections_.data() + series.firstSection, series.sectionCount, frames, left, right);
}

const Dsp::StereoSection* BandSeriesPlan::SeriesSections(int k, int& count) const {
  const Series& series = series_[static_cast<std::size_t>(k)];
  count = series.sectionCount;
  // Points into the kept arrays, whose contents stay until the next Rebuild.
  return sections_.data() + series.firstSection;
}

const int* BandSeriesPlan::SeriesBands(int k, int& count) const {
  const Series& series = series_[static_cast<std::size_t>(k)];
  count = series.bandCount;
  return seriesBands_.data() + series.firstBand;
}

} // namespace zc
