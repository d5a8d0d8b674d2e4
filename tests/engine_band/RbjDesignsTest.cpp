// The RBJ designs and the fast sine/cosine and square root behind the shelves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "BandTestSupport.h"
#include "engine/RbjDesigns.h"

namespace {

using bandtest::kPi;
using bandtest::ToDb;

TEST(FastSinCos, KnownValuesAndWrapping) {
  struct Row {
    double x, sine, cosine, tolerance;
  };
  const std::vector<Row> rows = {
      {0.0, 0.0, 0.9999999896, 1e-10},
      {kPi / 2, 0.9999999896, -1.5e-8, 1e-9},
      {-kPi / 2, -0.9999999896, 0.0, 1e-7},
  };
  for (const auto& r : rows) {
    double s = 0, c = 0;
    Dsp::FastSinCos(r.x, s, c);
    EXPECT_NEAR(s, r.sine, r.tolerance) << r.x;
    EXPECT_NEAR(c, r.cosine, r.tolerance) << r.x;
  }
  // Just above pi is wrapped to just above -pi.
  double s1 = 0, c1 = 0, s2 = 0, c2 = 0;
  Dsp::FastSinCos(kPi + 0.01, s1, c1);
  Dsp::FastSinCos(kPi + 0.01 - 2 * kPi, s2, c2);
  EXPECT_DOUBLE_EQ(s1, s2);
  EXPECT_DOUBLE_EQ(c1, c2);
  EXPECT_LT(s1, 0.0);
}

TEST(FastSinCos, ErrorBoundOverOnePeriod) {
  double worstRefined = 0, worstParabola = 0;
  for (double x = -kPi; x <= kPi; x += 1e-3) {
    double s = 0, c = 0;
    Dsp::FastSinCos(x, s, c);
    worstRefined = std::max({worstRefined, std::abs(s - std::sin(x)), std::abs(c - std::cos(x))});
    Dsp::FastSinCos(x, s, c, false);
    worstParabola = std::max(worstParabola, std::abs(s - std::sin(x)));
  }
  EXPECT_LT(worstRefined, 0.0011);
  // The bare parabola is much coarser (about 5.6 %).
  EXPECT_GT(worstParabola, 0.05);
}

TEST(FastSqrt, PowersOfFourExactAndBoundedBetween) {
  struct Row {
    double x, root;
  };
  for (const Row& r : std::vector<Row>{{1, 1}, {4, 2}, {0.25, 0.5}, {16, 4}, {1.0 / 64, 0.125}, {2, 1.5}}) {
    EXPECT_EQ(Dsp::FastSqrt(r.x), r.root) << r.x;
  }
  double worst = 0;
  for (double x = 0.01; x < 100; x *= 1.001) worst = std::max(worst, Dsp::FastSqrt(x) / std::sqrt(x) - 1.0);
  EXPECT_NEAR(worst, 0.0607, 0.001);
}

// Each design's defining levels, read from its response.
TEST(RbjDesign, DefiningLevels) {
  using namespace Dsp::RBJ;
  const double fs = 48000, f = 1000;
  struct Row {
    const char* name;
    Dsp::Biquad biquad;
    double probeHz;
    double expectedDb;
  };
  auto make = [](auto setup) {
    Dsp::Biquad b;
    setup(b);
    return b;
  };
  const std::vector<Row> rows = {
      {"lowpass at DC", make([&](auto& b) { SetupLowPass(b, fs, f, 4); }), 0, 0},
      {"lowpass peak = Q", make([&](auto& b) { SetupLowPass(b, fs, f, 4); }), f, ToDb(4)},
      {"highpass at Nyquist", make([&](auto& b) { SetupHighPass(b, fs, f, 0.5); }), fs / 2, 0},
      {"highpass at cutoff", make([&](auto& b) { SetupHighPass(b, fs, f, 0.5); }), f, ToDb(0.5)},
      {"bandpass peak", make([&](auto& b) { SetupBandPass2(b, fs, f, 1); }), f, 0},
      {"bandstop notch", make([&](auto& b) { SetupBandStop(b, fs, f, 1); }), f, -400},
      {"allpass flat", make([&](auto& b) { SetupAllPass(b, fs, f, 2); }), 3000, 0},
      {"bell centre", make([&](auto& b) { SetupBandShelf(b, fs, f, 9, 1); }), f, 9},
      {"low shelf DC", make([&](auto& b) { SetupLowShelf(b, fs, f, -12, 1); }), 0, -12},
      {"low shelf Nyquist", make([&](auto& b) { SetupLowShelf(b, fs, f, -12, 1); }), fs / 2, 0},
      {"high shelf Nyquist", make([&](auto& b) { SetupHighShelf(b, fs, f, 6, 1); }), fs / 2, 6},
      {"high shelf DC", make([&](auto& b) { SetupHighShelf(b, fs, f, 6, 1); }), 0, 0},
      {"parabolic shelf DC", make([&](auto& b) { SetupLowShelf(b, fs, f, 6, 1, false); }), 0, 6},
  };
  for (const auto& r : rows) {
    const double db = ToDb(std::abs(r.biquad.Response(r.probeHz / fs)));
    if (r.expectedDb < -300) {
      EXPECT_LT(db, -200) << r.name;
    } else {
      // The bell's centre moves slightly with the fast sine/cosine.
      EXPECT_NEAR(db, r.expectedDb, 0.01) << r.name;
    }
  }
}

// Asked for a frequency at or past Nyquist, every design is made at the kit's
// highest frequency instead: stable (inside the stability triangle), the same
// coefficients as there, for the narrowest and widest settings.
TEST(RbjDesign, FrequenciesPastTheLimitAreDesignedAtIt) {
  using namespace Dsp::RBJ;
  using Design = void (*)(Dsp::Biquad&, double, double, double);
  const double fs = 16000;
  const double highest = fs * Dsp::kMaxDesignFrequencyRatio;
  const Design designs[] = {
      &SetupLowPass,
      &SetupHighPass,
      &SetupBandPass2,
      &SetupBandStop,
      &SetupAllPass,
      [](Dsp::Biquad& b, double rate, double f, double k) { SetupLowShelf(b, rate, f, -18, k); },
      [](Dsp::Biquad& b, double rate, double f, double k) { SetupHighShelf(b, rate, f, 18, k); },
      [](Dsp::Biquad& b, double rate, double f, double k) { SetupBandShelf(b, rate, f, -18, k); },
  };
  int index = 0;
  for (const Design setup : designs) {
    for (const double k : {0.1, 0.707, 5.86, 8.0}) {
      Dsp::Biquad atLimit;
      setup(atLimit, fs, highest, k);
      for (const double f : {highest + 1.0, fs / 2, 12000.0, fs, 20000.0, 40000.0}) {
        Dsp::Biquad b;
        setup(b, fs, f, k);
        EXPECT_LT(std::abs(b.a2), 1.0) << index << " " << f << " " << k;
        EXPECT_LT(std::abs(b.a1), 1.0 + b.a2) << index << " " << f << " " << k;
        EXPECT_EQ(b.b0, atLimit.b0) << index << " " << f << " " << k;
        EXPECT_EQ(b.a1, atLimit.a1) << index << " " << f << " " << k;
      }
    }
    ++index;
  }
}

TEST(RbjDesign, GuardedAndDegenerateArguments) {
  using namespace Dsp::RBJ;
  // Frequency 0: the band shelf's sine is exactly 0; unity instead of 0/0.
  Dsp::Biquad bell;
  SetupBandShelf(bell, 48000, 0, 12, 1);
  EXPECT_EQ(bell.b0, 1.0);
  EXPECT_EQ(bell.b1, bell.a1);
  EXPECT_EQ(bell.b2, 1.0);
  EXPECT_EQ(bell.a2, 1.0);

  // Slope 1 at 0 dB: FastSqrt(2) is 1.5, yet b equals a: exactly unity.
  for (bool high : {false, true}) {
    Dsp::Biquad shelf;
    (high ? SetupHighShelf : SetupLowShelf)(shelf, 44100, 3000, 0.0, 1.0, true);
    EXPECT_EQ(shelf.b0, 1.0);
    EXPECT_EQ(shelf.b1, shelf.a1);
    EXPECT_EQ(shelf.b2, shelf.a2);
  }

  // A slope past the cookbook's limit makes the root argument negative; the
  // absolute value keeps everything finite.
  Dsp::Biquad steep;
  SetupLowShelf(steep, 48000, 1000, 18, 8);
  for (double c : {steep.a1, steep.a2, steep.b0, steep.b1, steep.b2}) EXPECT_TRUE(std::isfinite(c));
}

} // namespace
