// The filter kit: Butterworth designs against their analog prototypes,
// parameter arrays, and the smoothing of parameter changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "BandTestSupport.h"
#include "tests/IsaTest.h"
#include "dspkit/Butterworth.h"
#include "dspkit/SmoothedFilterDesign.h"
#include "dspkit/StereoSections.h"
#include "engine/RbjDesigns.h"

namespace {

using namespace bandtest;
namespace Bw = Dsp::Butterworth::Design;

enum class Kind { LowPass, HighPass, BandPass, BandShelf, LowShelf, HighShelf };

struct PrototypeCase {
  Kind kind;
  double fs;
  double f;
  double widthHz;
  double gainDb;
};

std::unique_ptr<Dsp::Filter> MakeButterworth(Kind kind) {
  switch (kind) {
  case Kind::LowPass: return std::make_unique<Dsp::SmoothedFilterDesign<Bw::LowPass<8>>>(0);
  case Kind::HighPass: return std::make_unique<Dsp::SmoothedFilterDesign<Bw::HighPass<8>>>(0);
  case Kind::BandPass: return std::make_unique<Dsp::SmoothedFilterDesign<Bw::BandPass<8>>>(0);
  case Kind::BandShelf: return std::make_unique<Dsp::SmoothedFilterDesign<Bw::BandShelf<8>>>(0);
  case Kind::LowShelf: return std::make_unique<Dsp::SmoothedFilterDesign<Bw::LowShelf<8>>>(0);
  case Kind::HighShelf: return std::make_unique<Dsp::SmoothedFilterDesign<Bw::HighShelf<8>>>(0);
  }
  return nullptr;
}

// |H|^2 of the analog prototype seen through the bilinear transform at w.
double PrototypePower(const PrototypeCase& c, int order, double w) {
  const double n2 = 2.0 * order;
  const double gain = std::pow(10.0, c.gainDb / 20.0);
  const double g2n = gain; // (radius g)^(2N) is the linear gain
  auto shelf = [&](double omega) {
    const double o = std::pow(std::abs(omega), n2);
    return (o + g2n) / (o + 1.0 / g2n);
  };
  const double w0 = 2.0 * kPi * c.f / c.fs;
  const double omegaLow = std::tan(w / 2.0) / std::tan(w0 / 2.0);
  if (c.kind == Kind::LowPass) return 1.0 / (1.0 + std::pow(omegaLow, n2));
  if (c.kind == Kind::HighPass) return 1.0 / (1.0 + std::pow(1.0 / omegaLow, n2));
  if (c.kind == Kind::LowShelf) return shelf(omegaLow);
  if (c.kind == Kind::HighShelf) return shelf(1.0 / omegaLow);
  // Band designs: the low-pass prototype moved onto the band [w1, w2].
  const double ww = 2.0 * kPi * c.widthHz / c.fs;
  const double w1 = w0 - ww / 2.0;
  const double w2 = w0 + ww / 2.0;
  const double alpha = std::cos((w2 + w1) / 2.0) / std::cos((w2 - w1) / 2.0);
  const double omega = (alpha - std::cos(w)) / (std::tan((w2 - w1) / 2.0) * std::sin(w));
  if (c.kind == Kind::BandPass) return 1.0 / (1.0 + std::pow(omega, n2));
  return shelf(omega);
}

Dsp::DesignParams ParamsFor(const Dsp::Filter& filter, const PrototypeCase& c, int order) {
  Dsp::DesignParams p = filter.DefaultDesignParams();
  auto set = [&](int id, double v) {
    const int index = filter.FindDesignParam(id);
    if (index >= 0) p[static_cast<std::size_t>(index)] = v;
  };
  set(Dsp::idSampleRate, c.fs);
  set(Dsp::idOrder, order);
  set(Dsp::idFrequency, c.f);
  set(Dsp::idBandwidthHz, c.widthHz);
  set(Dsp::idGain, c.gainDb);
  return p;
}

TEST(ButterworthDesign, MatchesAnalogPrototypeForEveryOrder) {
  const std::vector<PrototypeCase> cases = {
      {Kind::LowPass, 48000, 1000, 0, 0},      {Kind::LowPass, 96000, 20000, 0, 0},
      {Kind::HighPass, 44100, 200, 0, 0},      {Kind::HighPass, 96000, 20, 0, 0},
      {Kind::BandPass, 48000, 1000, 1000, 0},  {Kind::BandPass, 88200, 5000, 2000, 0},
      {Kind::BandShelf, 48000, 1000, 1000, 9}, {Kind::BandShelf, 44100, 3000, 1500, -12},
      {Kind::LowShelf, 48000, 500, 0, 12},     {Kind::LowShelf, 96000, 100, 0, -18},
      {Kind::HighShelf, 44100, 4000, 0, 6},    {Kind::HighShelf, 88200, 10000, 0, -9},
  };
  for (const auto& c : cases) {
    auto filter = MakeButterworth(c.kind);
    for (int order = 1; order <= 8; ++order) {
      filter->SetDesignParams(ParamsFor(*filter, c, order));
      for (double ratio : {0.05, 0.3, 0.7, 0.9, 1.0, 1.1, 1.5, 3.0, 8.0}) {
        const double f = c.f * ratio;
        if (f >= 0.49 * c.fs) continue;
        const double w = 2.0 * kPi * f / c.fs;
        const double expectedDb = 10.0 * std::log10(PrototypePower(c, order, w));
        const double actualDb = ToDb(std::abs(filter->DesignResponse(f / c.fs)));
        if (expectedDb < -120.0) {
          EXPECT_LT(actualDb, -100.0);
        } else {
          EXPECT_NEAR(actualDb, expectedDb, 1e-6)
              << "kind " << static_cast<int>(c.kind) << " order " << order << " at " << f << " Hz, fs " << c.fs;
        }
      }
    }
  }
}

TEST(ButterworthDesign, CornerLevelsForEveryOrder) {
  const double fs = 48000;
  for (int order = 1; order <= 8; ++order) {
    auto lp = MakeButterworth(Kind::LowPass);
    lp->SetDesignParams(ParamsFor(*lp, {Kind::LowPass, fs, 2000, 0, 0}, order));
    EXPECT_NEAR(ToDb(std::abs(lp->DesignResponse(2000 / fs))), -3.0103, 1e-3) << order;
    EXPECT_NEAR(std::abs(lp->DesignResponse(0.0)), 1.0, 1e-12);

    auto bp = MakeButterworth(Kind::BandPass);
    bp->SetDesignParams(ParamsFor(*bp, {Kind::BandPass, fs, 2000, 2000, 0}, order));
    EXPECT_NEAR(ToDb(std::abs(bp->DesignResponse(1000 / fs))), -3.0103, 1e-3) << order;
    EXPECT_NEAR(ToDb(std::abs(bp->DesignResponse(3000 / fs))), -3.0103, 1e-3) << order;

    auto ls = MakeButterworth(Kind::LowShelf);
    ls->SetDesignParams(ParamsFor(*ls, {Kind::LowShelf, fs, 1000, 0, 12}, order));
    EXPECT_NEAR(ToDb(std::abs(ls->DesignResponse(0.0))), 12.0, 1e-9) << order;
    EXPECT_NEAR(ToDb(std::abs(ls->DesignResponse(1000 / fs))), 6.0, 1e-9) << order;
    EXPECT_NEAR(ToDb(std::abs(ls->DesignResponse(0.5))), 0.0, 1e-9) << order;

    auto bs = MakeButterworth(Kind::BandShelf);
    bs->SetDesignParams(ParamsFor(*bs, {Kind::BandShelf, fs, 2000, 2000, -10}, order));
    EXPECT_NEAR(ToDb(std::abs(bs->DesignResponse(1000 / fs))), -5.0, 1e-6) << order;
    EXPECT_NEAR(ToDb(std::abs(bs->DesignResponse(0.0))), 0.0, 1e-6) << order;
  }
}

TEST(KitParams, LayoutsDefaultsAndIds) {
  Dsp::SmoothedFilterDesign<Bw::BandShelf<8>> bandShelf(0);
  Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowShelf> rbjShelf(0);
  struct Row {
    const Dsp::Filter* filter;
    std::vector<int> ids;
    std::vector<double> defaults;
  };
  const std::vector<Row> rows = {
      {&bandShelf, {0, 7, 1, 4, 5}, {44100, 1, 2000, 500, -6}},
      {&rbjShelf, {0, 1, 5, 6}, {44100, 2000, -6, 1}},
  };
  for (const auto& row : rows) {
    const Dsp::DesignParams defaults = row.filter->DefaultDesignParams();
    for (std::size_t i = 0; i < row.ids.size(); ++i) {
      EXPECT_EQ(row.filter->FindDesignParam(row.ids[i]), static_cast<int>(i));
      EXPECT_EQ(defaults[i], row.defaults[i]);
    }
  }
  EXPECT_EQ(bandShelf.FindDesignParam(Dsp::idQ), -1);
  EXPECT_EQ(Dsp::DescribeParam(Dsp::idGain).minValue, -24.0);
  EXPECT_EQ(Dsp::DescribeParam(Dsp::idOrder).maxValue, 8.0);

  // A missing id changes nothing.
  const Dsp::DesignParams before = rbjShelf.GetDesignParams();
  rbjShelf.SetDesignParam(Dsp::idQ, 5.0);
  EXPECT_EQ(rbjShelf.GetDesignParams(), before);
}

// A low-pass band whose cutoff moves must keep filtering smoothly: no jump in
// the output when the transition starts, steady new response once it ends.
class Smoothing : public ::testing::Test {
protected:
  static constexpr double kFs = 48000;
  static constexpr int kTransition = 1440;

  Dsp::DesignParams Gain(double db) const {
    Dsp::DesignParams p = filter.DefaultDesignParams();
    p[0] = kFs;
    p[1] = 1000; // centre
    p[2] = db;
    p[3] = 1.0; // octaves
    return p;
  }

  Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::BandShelf> filter{kTransition};
};

TEST_F(Smoothing, FirstParamsAtOnceLaterOnesOverTheTransition) {
  filter.SetDesignParams(Gain(0.0));
  EXPECT_EQ(filter.RemainingTransition(), 0);
  EXPECT_NEAR(std::abs(filter.DesignResponse(1000 / kFs)), 1.0, 1e-12);

  filter.SetDesignParams(Gain(12.0));
  EXPECT_EQ(filter.RemainingTransition(), kTransition);
  // The response reports where the filter is heading (the fast sine/cosine
  // moves the bell's centre very slightly).
  EXPECT_NEAR(ToDb(std::abs(filter.DesignResponse(1000 / kFs))), 12.0, 0.01);

  // A 1 kHz sine: its level climbs from 0 dB to +12 dB, never beyond, without
  // steps between consecutive periods.
  std::vector<double> x = Sine(1000, kFs, 4 * kTransition);
  RunFilter(filter, x);
  EXPECT_EQ(filter.RemainingTransition(), 0);
  double previous = 1.0;
  for (std::size_t start = 48; start + 48 <= static_cast<std::size_t>(kTransition); start += 48) {
    const double level = PeakOf(x, start, start + 48);
    EXPECT_GE(level, previous - 0.02);
    EXPECT_LE(level - previous, 0.25) << "jump at " << start;
    previous = level;
  }
  EXPECT_NEAR(PeakOf(x, 3 * kTransition, 4 * kTransition), std::pow(10.0, 12.0 / 20.0), 0.01);
}

TEST_F(Smoothing, NewSetMidTransitionStartsFromCurrentPosition) {
  filter.SetDesignParams(Gain(0.0));
  filter.SetDesignParams(Gain(12.0));
  const std::vector<double> sine = Sine(1000, kFs, kTransition / 2 + 48);
  std::vector<double> x(sine.begin(), sine.begin() + kTransition / 2);
  std::vector<double> y(sine.begin() + kTransition / 2, sine.end());
  RunFilter(filter, x);
  const double midLevel = PeakOf(x, x.size() - 48, x.size());
  filter.SetDesignParams(Gain(-12.0));
  RunFilter(filter, y);
  // Continues from the level reached (about +6 dB), not from 0 dB or +12 dB.
  EXPECT_NEAR(PeakOf(y, 0, 48), midLevel, 0.05);
  EXPECT_GT(midLevel, 1.5);
  EXPECT_LT(midLevel, 3.0);
}

TEST_F(Smoothing, ResetClearsStateOnly) {
  filter.SetDesignParams(Gain(9.0));
  std::vector<double> impulse(256, 0.0);
  impulse[0] = 1.0;
  std::vector<double> fresh = impulse;
  RunFilter(filter, fresh);
  std::vector<double> noise = Sine(3000, kFs, 500);
  RunFilter(filter, noise);
  filter.ResetDesign();
  std::vector<double> again = impulse;
  RunFilter(filter, again);
  EXPECT_EQ(again, fresh);
}

// Moving from order 8 to order 1 and back passes through stable designs and
// ends on the exact target coefficients.
TEST(KitTransition, OrderChangesStayStableAndLandExactly) {
  Dsp::SmoothedFilterDesign<Bw::LowPass<8>> moving(500);
  Dsp::SmoothedFilterDesign<Bw::LowPass<8>> reference(0);
  Dsp::DesignParams p = moving.DefaultDesignParams();
  p[0] = 48000;
  p[1] = 8;
  p[2] = 3000;
  moving.SetDesignParams(p);
  p[1] = 1;
  moving.SetDesignParams(p);
  reference.SetDesignParams(p);
  std::vector<double> x = Sine(5000, 48000, 3000);
  RunFilter(moving, x);
  for (double v : x) ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 4.0);
  EXPECT_EQ(moving.RunningCascade().stageCount, 1);
  EXPECT_EQ(moving.RunningCascade().stages[0].b0, reference.RunningCascade().stages[0].b0);
}

// Runs `design` from its first parameters towards `to`, and from sample
// `thenAt` towards `then`, over `input` in calls of `calls` samples (cycled;
// every call cut at thenAt). Checks after every call that the transition has
// exactly its samples left since the last change; returns the output.
template <class Design>
std::vector<double> Glide(Design& design, const Dsp::DesignParams& first, const Dsp::DesignParams& to,
                          const Dsp::DesignParams& then, int thenAt, const std::vector<double>& input,
                          const std::vector<int>& calls) {
  design.SetDesignParams(first);
  design.SetDesignParams(to);
  std::vector<double> x = input;
  const int frames = static_cast<int>(x.size());
  int sinceSet = 0;
  for (int at = 0, k = 0; at < frames; ++k) {
    if (at == thenAt) {
      design.SetDesignParams(then);
      sinceSet = 0;
    }
    int n = std::min(calls[static_cast<std::size_t>(k) % calls.size()], frames - at);
    if (at < thenAt) n = std::min(n, thenAt - at);
    double* channel[1] = {x.data() + at};
    design.ProcessDesign(n, channel);
    at += n;
    sinceSet += n;
    EXPECT_EQ(design.RemainingTransition(), std::max(0, design.TransitionLength() - sinceSet)) << "at " << at;
  }
  return x;
}

// A glide lasts its transition's samples whatever calls the audio comes in:
// calls of 1 or 7 samples or of changing lengths give the samples of a few
// long calls, to the bit (the control steps fall on the same samples, and a
// step cut by a call's end gives each sample the coefficients of the whole
// step); the glide moves until its last sample and then sits exactly on the
// target's coefficients. Among them a start-up glide from the first
// parameters at 192 kHz, designs whose section count changes on the way, and
// a change in the middle of a step.
TEST(KitTransition, GlideLastsItsSamplesWhateverTheCalls) {
  const std::vector<std::vector<int>> callPatterns{{1}, {7}, {1, 3, 64, 17, 200, 5, 2}};
  const auto check = [&](auto& design, auto& steady, const Dsp::DesignParams& first, const Dsp::DesignParams& to,
                         const Dsp::DesignParams& then, int thenAt, double fs) {
    const int frames = thenAt + design.TransitionLength() + 200;
    std::vector<double> input = Sine(0.013 * fs, fs, frames, 0.5);
    for (std::size_t i = 0; i < input.size(); i += 5) input[i] += 0.25;
    using Design = std::remove_reference_t<decltype(design)>;
    Design reference(design.TransitionLength());
    const std::vector<double> expected = Glide(reference, first, to, then, thenAt, input, {1 << 20});
    steady.SetDesignParams(then);
    for (const std::vector<int>& calls : callPatterns) {
      Design moving(design.TransitionLength());
      const std::vector<double> out = Glide(moving, first, to, then, thenAt, input, calls);
      EXPECT_EQ(out, expected) << calls.size() << " call lengths from " << calls[0];
      const auto& landed = moving.RunningCascade();
      ASSERT_EQ(landed.stageCount, steady.RunningCascade().stageCount);
      for (int s = 0; s < landed.stageCount; ++s) {
        const auto k = static_cast<std::size_t>(s);
        EXPECT_EQ(landed.stages[k].a1, steady.RunningCascade().stages[k].a1);
        EXPECT_EQ(landed.stages[k].b0, steady.RunningCascade().stages[k].b0);
      }
    }
  };
  {
    SCOPED_TRACE("resonant low shelf starting up at 192 kHz");
    constexpr double kFs = 192000;
    Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowShelf> shelf(static_cast<int>(kFs * 0.03)), steady(0);
    check(shelf, steady, {kFs, 8, -6, 1}, {kFs, 300, 9, 0.8}, {kFs, 300, 9, 0.8}, 0, kFs);
  }
  {
    SCOPED_TRACE("Butterworth low pass from order 8 to 1, then to 5 in the middle of a step");
    constexpr double kFs = 48000;
    Dsp::SmoothedFilterDesign<Bw::LowPass<8>> pass(1440), steady(0);
    check(pass, steady, {kFs, 8, 3000}, {kFs, 1, 200}, {kFs, 5, 900}, 700, kFs);
  }
  {
    SCOPED_TRACE("Butterworth bell from order 2 to 7 and a new gain in the middle of a step");
    constexpr double kFs = 96000;
    Dsp::SmoothedFilterDesign<Bw::BandShelf<8>> bell(2880), steady(0);
    check(bell, steady, {kFs, 2, 1000, 1000, -6}, {kFs, 7, 1500, 1500, 9}, {kFs, 7, 1500, 1500, -3}, 2003, kFs);
  }
}

// Two channels filtered in one pass must give, sample for sample, what each
// channel gives on its own: through steady blocks, through transitions that
// start mid-block, and while the channels use different numbers of stages.
TEST(KitPair, SameSamplesAsEachChannelAlone) {
  using Design = Dsp::SmoothedFilterDesign<Bw::LowPass<8>>;
  constexpr int kTransition = 300;
  Design pairLeft(kTransition), pairRight(kTransition), aloneLeft(kTransition), aloneRight(kTransition);
  auto params = [&](double order, double frequency) {
    Dsp::DesignParams p = pairLeft.DefaultDesignParams();
    p[0] = 48000;
    p[1] = order;
    p[2] = frequency;
    return p;
  };
  struct Step {
    double leftOrder, leftHz, rightOrder, rightHz;
    int frames; // processed after the settings
  };
  // Orders 1 and 8 make one and four stages; the right channel changes
  // order while the left keeps its own. The second step moves both channels
  // alike (one evaluation serves both), through to its end.
  const Step steps[] = {{2, 1000, 2, 1000, 100}, {6, 2500, 6, 2500, 350}, {8, 3000, 1, 700, 37},
                        {8, 3100, 5, 900, 700},  {1, 200, 8, 5000, 513},  {3, 2000, 3, 2000, 64},
                        {3, 2000, 3, 2000, 256}};
  std::vector<double> input = Sine(1500, 48000, 2400);
  for (std::size_t i = 0; i < input.size(); i += 3) input[i] += 0.3;
  std::size_t at = 0;
  for (const Step& step : steps) {
    pairLeft.SetDesignParams(params(step.leftOrder, step.leftHz));
    aloneLeft.SetDesignParams(params(step.leftOrder, step.leftHz));
    pairRight.SetDesignParams(params(step.rightOrder, step.rightHz));
    aloneRight.SetDesignParams(params(step.rightOrder, step.rightHz));
    std::vector<double> left(input.begin() + static_cast<std::ptrdiff_t>(at),
                             input.begin() + static_cast<std::ptrdiff_t>(at) + step.frames);
    std::vector<double> right(left.rbegin(), left.rend());
    std::vector<double> expectLeft = left, expectRight = right;
    ASSERT_TRUE(pairLeft.ProcessDesignPair(pairRight, step.frames, left.data(), right.data()));
    RunFilter(aloneLeft, expectLeft);
    RunFilter(aloneRight, expectRight);
    EXPECT_EQ(left, expectLeft) << "at " << at;
    EXPECT_EQ(right, expectRight) << "at " << at;
    at += static_cast<std::size_t>(step.frames);
  }
}

// Designs at different points of their transitions, or of different kinds,
// are refused untouched, so the caller filters them one by one.
TEST(KitPair, RefusesDesignsThatCannotRunTogether) {
  Dsp::SmoothedFilterDesign<Bw::LowPass<8>> a(300), b(300);
  Dsp::SmoothedFilterDesign<Bw::HighPass<8>> other(300);
  Dsp::DesignParams p = a.DefaultDesignParams();
  p[0] = 48000;
  a.SetDesignParams(p);
  b.SetDesignParams(p);
  p[2] = 5000;
  a.SetDesignParams(p); // a is in a transition, b is not
  std::vector<double> left(64, 1.0), right(64, 1.0);
  EXPECT_FALSE(a.ProcessDesignPair(b, 64, left.data(), right.data()));
  EXPECT_FALSE(b.ProcessDesignPair(other, 64, left.data(), right.data()));
  EXPECT_FALSE(a.ProcessDesignPair(a, 64, left.data(), right.data()));
  EXPECT_EQ(left, std::vector<double>(64, 1.0));
  EXPECT_EQ(right, std::vector<double>(64, 1.0));
  EXPECT_EQ(a.RemainingTransition(), 300);
}

// One test per build of the series kernels (tests/IsaTest.h).
class KitSeriesOnEachBuild : public zc_test::IsaTest {};

// Any number of sections in series, over runs of any length (the kernels
// split the list into groups and may run two groups side by side, one
// behind the other, or as a wave whose fill and drain depend on the
// series' length), steady or with the coefficients moving, on every build
// of the kernels: the samples of each channel through its sections one
// after the other.
TEST_P(KitSeriesOnEachBuild, SectionSeriesOfAnyLengthMatchesOneSectionAtATime) {
  constexpr int kSections = 13;
  std::vector<Dsp::Biquad> left(kSections), right(kSections), leftTo(kSections), rightTo(kSections);
  for (int s = 0; s < kSections; ++s) {
    // Stable peaking-like sections at spread frequencies, different per channel.
    const double wl = 0.01 + 0.03 * s, wr = 0.02 + 0.025 * s;
    const auto k = static_cast<std::size_t>(s);
    left[k].SetBiquadCoefficients(1.0, -1.9 * std::cos(wl), 0.9025, 1.05, -1.9 * std::cos(wl), 0.86);
    right[k].SetBiquadCoefficients(1.0, -1.8 * std::cos(wr), 0.81, 0.95, -1.7 * std::cos(wr), 0.79);
    leftTo[k].SetBiquadCoefficients(1.0, -1.85 * std::cos(wr), 0.88, 1.2, -1.8 * std::cos(wr), 0.8);
    rightTo[k].SetBiquadCoefficients(1.0, -1.9 * std::cos(wl), 0.9, 0.9, -1.75 * std::cos(wl), 0.83);
  }
  for (const bool ramp : {false, true}) {
    // Steady and moving sections have kernels of their own: each must run.
    Dsp::IsaLimit runs(GetParam());
    for (int count : {1, 2, 3, 5, 8, 9, 13}) {
      for (int frames : {1, 16, 17, 18, 300, 301, 302, 303}) {
        std::vector<Dsp::DirectFormII> pairLeft(kSections), pairRight(kSections), aloneLeft(kSections),
            aloneRight(kSections);
        std::vector<Dsp::StereoSection> sections;
        for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
          sections.push_back({&pairLeft[s], &pairRight[s], &left[s], &right[s], ramp ? &leftTo[s] : &left[s],
                              ramp ? &rightTo[s] : &right[s]});
        }
        const std::string what = std::to_string(count) + " sections, " + std::to_string(frames) + " frames" +
                                 (ramp ? ", moving" : ", steady");
        // Two runs, so the states carried between runs count as well.
        for (int run = 0; run < 2; ++run) {
          std::vector<double> l = Sine(440.0 * (run + 1), 48000, frames), r = Sine(3000, 48000, frames, 0.5);
          std::vector<double> expectL = l, expectR = r;
          if (ramp) {
            Dsp::RampSectionsStereo(sections.data(), count, frames, l.data(), r.data());
          } else {
            Dsp::ProcessSectionsStereo(sections.data(), count, frames, l.data(), r.data());
          }
          for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
            if (ramp) {
              aloneLeft[s].ProcessRamp(expectL.data(), frames, left[s], leftTo[s]);
              aloneRight[s].ProcessRamp(expectR.data(), frames, right[s], rightTo[s]);
            } else {
              aloneLeft[s].ProcessBlock(expectL.data(), frames, left[s]);
              aloneRight[s].ProcessBlock(expectR.data(), frames, right[s]);
            }
          }
          ASSERT_EQ(l, expectL) << what;
          ASSERT_EQ(r, expectR) << what;
        }
      }
    }
    EXPECT_EQ(runs.WidestRan(), GetParam()) << (ramp ? "moving" : "steady");
  }
}
ZC_INSTANTIATE_ISA_TEST(KitSeriesOnEachBuild, Dsp::kStereoSectionsIsas);

} // namespace

namespace {

// A schedule through segments of several lengths, some sections steady and
// the last segment holding or not, against each channel's sections run one
// at a time, segment by segment (DirectFormII::ProcessRamp, ProcessBlock).
class KitScheduleWideKernel : public zc_test::IsaTest {};

TEST_P(KitScheduleWideKernel, SweepMatchesEachSegmentRampedAlone) {
  constexpr int kSections = Dsp::StereoRampSchedule::kMaxSections;
  constexpr int kSegments = 4;
  // Coefficients of section s at the end of segment m (m = -1: the start).
  auto section = [](int s, int m, bool right) {
    Dsp::Biquad q;
    const double w = 0.02 + 0.021 * s + 0.004 * (m + 1) + (right ? 0.003 : 0.0);
    const double r = 0.9 - 0.01 * ((s + m + 1) % 5);
    q.SetBiquadCoefficients(1.0, -2.0 * r * std::cos(w), r * r, 1.0 + 0.05 * (m + 1), -1.9 * std::cos(w), 0.85);
    return q;
  };
  for (int count : {1, 3, 4, 9, kSections}) {
    for (const bool hold : {false, true}) {
      const std::vector<int> lengths = {64, 37, 4, hold ? 300 : 64};
      const std::string what = std::to_string(count) + " sections" + (hold ? ", holding at the end" : "");
      std::vector<Dsp::DirectFormII> sweptLeft(kSections), sweptRight(kSections), aloneLeft(kSections),
          aloneRight(kSections);
      std::vector<std::vector<Dsp::Biquad>> ends(kSegments + 1, std::vector<Dsp::Biquad>(2 * kSections));
      for (int m = -1; m < kSegments; ++m) {
        for (int s = 0; s < kSections; ++s) {
          // Every third section steady: its coefficients never move.
          const int at = s % 3 == 2 ? -1 : m;
          ends[static_cast<std::size_t>(m + 1)][static_cast<std::size_t>(2 * s)] = section(s, at, false);
          ends[static_cast<std::size_t>(m + 1)][static_cast<std::size_t>(2 * s + 1)] = section(s, at, true);
        }
      }
      auto sectionsAt = [&](int m) {
        std::vector<Dsp::StereoSection> list;
        for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
          const auto& from = ends[0];
          const auto& to = ends[static_cast<std::size_t>(m + 1)];
          const bool steady = s % 3 == 2;
          list.push_back({&sweptLeft[s], &sweptRight[s], &from[2 * s], &from[2 * s + 1],
                          steady ? &from[2 * s] : &to[2 * s], steady ? &from[2 * s + 1] : &to[2 * s + 1]});
        }
        return list;
      };
      auto schedule = std::make_unique<Dsp::StereoRampSchedule>();
      ASSERT_TRUE(schedule->Begin(sectionsAt(0).data(), count));
      int frames = 0;
      for (int m = 0; m < kSegments; ++m) {
        const int n = lengths[static_cast<std::size_t>(m)];
        ASSERT_TRUE(hold && m == kSegments - 1 ? schedule->AddHold(n) : schedule->AddSegment(sectionsAt(m).data(), n));
        frames += n;
      }
      EXPECT_FALSE(schedule->AddSegment(sectionsAt(0).data(), 3)) << "shorter than a chain";
      // Two runs, so the states carried between runs count as well.
      for (int run = 0; run < 2; ++run) {
        std::vector<double> l = Sine(440.0 * (run + 1), 48000, frames), r = Sine(3000, 48000, frames, 0.5);
        std::vector<double> expectL = l, expectR = r;
        ASSERT_TRUE(schedule->Run(l.data(), r.data()));
        for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
          int start = 0;
          for (int m = 0; m < kSegments; ++m) {
            const int n = lengths[static_cast<std::size_t>(m)];
            const auto k = static_cast<std::size_t>(start);
            if (hold && m == kSegments - 1) {
              aloneLeft[s].ProcessBlock(&expectL[k], n, ends[static_cast<std::size_t>(m)][2 * s]);
              aloneRight[s].ProcessBlock(&expectR[k], n, ends[static_cast<std::size_t>(m)][2 * s + 1]);
            } else {
              aloneLeft[s].ProcessRamp(&expectL[k], n, ends[static_cast<std::size_t>(m)][2 * s],
                                       ends[static_cast<std::size_t>(m + 1)][2 * s]);
              aloneRight[s].ProcessRamp(&expectR[k], n, ends[static_cast<std::size_t>(m)][2 * s + 1],
                                        ends[static_cast<std::size_t>(m + 1)][2 * s + 1]);
            }
            start += n;
          }
        }
        ASSERT_EQ(l, expectL) << what;
        ASSERT_EQ(r, expectR) << what;
        for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
          ASSERT_EQ(sweptLeft[s].v1, aloneLeft[s].v1) << what;
          ASSERT_EQ(sweptRight[s].v2, aloneRight[s].v2) << what;
        }
      }
    }
  }
}

// Sweeps exist only as AVX-512 kernels.
ZC_INSTANTIATE_ISA_TEST(KitScheduleWideKernel, Dsp::IsaSet{Dsp::Isa::Avx512});

} // namespace
