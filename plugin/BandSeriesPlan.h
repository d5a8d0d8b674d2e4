#pragma once
// The stereo band pass's order of work, kept from block to block. Steady
// bands in a row form series of sections, gathered once and run from the
// kept copy every block; every other band is a step of its own, done block
// by block. Gathering the series costs about a fifth of a small block, so it
// is done again only when a band of a series (or between two of its bands)
// changed, a band became steady, a band's dynamics were switched, or a band
// object was replaced.
#include <array>
#include <memory>

#include "dspkit/StereoSections.h"
#include "engine/eqBand.h"
#include "plugin/Parameters.h"

namespace zc {

class BandSeriesPlan {
public:
  using Bands = std::array<std::unique_ptr<engine::eqBand>, kBandCount>;
  using DynamicFlags = std::array<bool, kBandCount>;

  enum class StepKind : unsigned char {
    Series,  // run a kept series
    Band,    // filter one band on its own
    Dynamic, // a band with dynamics: its detector, then its filter on its own
  };
  struct Step {
    StepKind kind;
    int index; // the series, or the band
  };

  // True when the plan still stands for the bands and pieces of `frames`;
  // a band of its own that changed and stays one is taken in as it is now.
  // Honours the bands' marks.
  bool Holds(const Bands& bands, const DynamicFlags& dynamic, int frames);
  // Gathers the series afresh for pieces of `frames`. Allocates nothing.
  void Rebuild(const Bands& bands, const DynamicFlags& dynamic, int frames);

  int StepCount() const { return stepCount_; }
  const Step& StepAt(int i) const { return steps_[static_cast<std::size_t>(i)]; }
  // Filters both channels through series k in place.
  void RunSeries(int k, int frames, double* left, double* right) const;
  // The kept sections of series k, for a caller that runs them with others.
  const Dsp::StereoSection* SeriesSections(int k, int& count) const;
  // The bands of series k.
  const int* SeriesBands(int k, int& count) const;

private:
  enum class Role : unsigned char { Member, Idle, Alone, Dynamic };
  struct Seen {
    const engine::eqBand* band;
    unsigned revision;
    Role role;
  };
  struct Series {
    int firstSection;
    int sectionCount;
    int firstBand;
    int bandCount;
  };
  static constexpr int kMaxSections = kBandCount * Dsp::kMaxStereoStages;

  void CloseSeries();
  // Sections after which a series closes, for pieces of `frames`. The widest
  // kernel keeps a series' sections in flight a sample apart, so a long
  // series spends a share of a short piece filling and draining: short
  // pieces get shorter series.
  static int SeriesLimit(int frames);

  bool built_ = false;
  int seriesLimit_ = 0;
  std::array<Seen, kBandCount> seen_{};
  std::array<Step, 2 * kBandCount> steps_{}; // at most one series before each band step
  int stepCount_ = 0;
  std::array<Series, kBandCount> series_{};
  int seriesCount_ = 0;
  std::array<int, kBandCount> seriesBands_{};
  int seriesBandCount_ = 0;
  int openFirstBand_ = 0;
  // The kept sections, and the copies of their coefficients they point to.
  std::array<Dsp::StereoSection, kMaxSections> sections_{};
  std::array<Dsp::Biquad, kMaxSections> left_{};
  std::array<Dsp::Biquad, kMaxSections> right_{};
  int sectionCount_ = 0;
  Dsp::StereoSectionChain gathering_; // the series being gathered
};

} // namespace zc
