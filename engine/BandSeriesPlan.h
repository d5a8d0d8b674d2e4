#pragma once
// The band pass's order of work, kept from block to block: which bands run
// together. Steady stereo bands in a row form series of sections, gathered
// once and run from the kept copy every block; every other band is a step of
// its own, done block by block. Gathering the series costs about a fifth of
// a small block, so it is done again only when a band of a series (or between
// two of its bands) changed, a band became steady, a band's dynamics were
// switched, a band object was replaced, or the pass's channel count changed.
// A pass of other than two channels has no series: each band is a step.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "dspkit/StereoSections.h"
#include "engine/eqBand.h"

namespace zc::engine {

class BandSeriesPlan {
public:
  using Bands = std::span<const std::unique_ptr<eqBand>>;
  // Per band: whether its dynamics are on.
  using DynamicFlags = std::span<const bool>;

  enum class StepKind : unsigned char {
    Series,  // run a kept series
    Band,    // filter one band on its own
    Dynamic, // a band with dynamics: its detector, then its filter on its own
  };
  struct Step {
    StepKind kind;
    int index; // the series, or the band
  };

  // Room for passes of up to `maxBands` bands, made and touched here: the
  // only allocation.
  explicit BandSeriesPlan(int maxBands);

  // `bands` are at most `maxBands`, `dynamic` one flag per band.
  //
  // True when the plan still stands for the bands, a pass of `channels`
  // channels and pieces of `frames`; a band of its own that changed and stays
  // one is taken in as it is now. Honours the bands' marks.
  bool Holds(Bands bands, DynamicFlags dynamic, int channels, int frames);
  // Gathers the series afresh. Allocates nothing.
  void Rebuild(Bands bands, DynamicFlags dynamic, int channels, int frames);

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
    const eqBand* band;
    unsigned revision;
    Role role;
  };
  struct Series {
    int firstSection;
    int sectionCount;
    int firstBand;
    int bandCount;
  };

  void CloseSeries();
  // Sections after which a series closes, for pieces of `frames`. The widest
  // kernel keeps a series' sections in flight a sample apart, so a long
  // series spends a share of a short piece filling and draining: short
  // pieces get shorter series.
  static int SeriesLimit(int frames);

  bool built_ = false;
  bool stereo_ = false;
  int seriesLimit_ = 0;
  std::vector<Seen> seen_; // one per band of the pass
  std::size_t seenCount_ = 0;
  std::vector<Step> steps_; // at most one series before each band step
  int stepCount_ = 0;
  std::vector<Series> series_;
  int seriesCount_ = 0;
  std::vector<int> seriesBands_;
  int seriesBandCount_ = 0;
  int openFirstBand_ = 0;
  // The kept sections, and the copies of their coefficients they point to.
  std::vector<Dsp::StereoSection> sections_;
  std::vector<Dsp::Biquad> left_;
  std::vector<Dsp::Biquad> right_;
  int sectionCount_ = 0;
  Dsp::StereoSectionChain gathering_; // the series being gathered
};

} // namespace zc::engine
