#pragma once
// The band chain: a piece of audio through the bands in order, in place. The
// plan (BandSeriesPlan) says which bands run together; the steps run here: a
// kept series of steady bands, bands moving together with the series between
// them (ProcessTogether), a band on its own. A band whose output stopped
// being a number is silenced here. Before a band with dynamics the owner's
// detector runs and sets the band's gain (it needs the plug-in's parameters
// and side-chain).
//
// Lifecycle: made, off the audio thread, with room for a number of bands;
// then Process per piece of audio. Allocates nothing after construction.
#include <vector>

#include "dspkit/StereoSections.h"
#include "engine/BandSeriesPlan.h"
#include "engine/BandsTogether.h"
#include "engine/eqBand.h"

namespace zc::engine {

class BandChain {
public:
  using Bands = BandSeriesPlan::Bands;
  using DynamicFlags = BandSeriesPlan::DynamicFlags;

  // Room for chains of up to `maxBands` bands.
  explicit BandChain(int maxBands);

  // Filters `frames` frames of `channelCount` channels in place through
  // `bands`, those flagged in `dynamic` each after `beforeDynamicBand(b)`.
  // Honours the bands' marks.
  template <class BeforeDynamicBand>
  void Process(Bands bands, DynamicFlags dynamic, double* const* channels, int channelCount, int frames,
               BeforeDynamicBand&& beforeDynamicBand) {
    Prepare(bands, dynamic, channelCount, frames);
    for (int i = 0; i < plan_.StepCount(); ++i) {
      const BandSeriesPlan::Step& step = plan_.StepAt(i);
      if (step.kind == BandSeriesPlan::StepKind::Dynamic) beforeDynamicBand(step.index);
      i = Run(i, channels);
    }
  }

private:
  using Step = BandSeriesPlan::Step;
  using StepKind = BandSeriesPlan::StepKind;

  // Readies the plan for the piece.
  void Prepare(Bands bands, DynamicFlags dynamic, int channelCount, int frames);
  // Filters the piece through step `first` and the steps after it that take
  // their control steps with it (bands at one point of their transitions and
  // the kept series between them). Returns the last step done.
  int Run(int first, double* const* channels);
  // A band on its own: a steady stereo band as a series of its own, as it
  // would run among others; any other through its Process.
  void FilterBand(int b, double* const* channels);
  void RunSeries(int k, double* const* channels);
  // A filter whose output stopped being a number would stay so for good:
  // clears the state of every band it may be in and drops the piece.
  void Silence(const int* bands, int count, double* const* channels);

  BandSeriesPlan plan_;
  Bands bands_;
  int channels_ = 0;
  int frames_ = 0;
  Dsp::StereoSectionChain alone_; // one steady band's sections, run on their own
  // A pass of bands moving together: its parts, every band it goes through,
  // the sections of one control step of them all (and of the steady series
  // between them), and their coefficients through several steps.
  std::vector<TogetherPart> parts_;
  std::vector<int> passBands_;
  std::vector<Dsp::StereoSection> stepSections_;
  Dsp::StereoRampSchedule stepSchedule_;
};

} // namespace zc::engine
