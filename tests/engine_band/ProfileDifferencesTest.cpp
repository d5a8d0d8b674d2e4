// The band filter's deliverable differences measured on audio, each profile
// beside the others: the shelves' sine and cosine, the smoothing length and
// the analog offsets' scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

#include "BandTestSupport.h"
#include "engine/eqBand.h"

using namespace zc::engine;

namespace {

using bandtest::kPi;
using bandtest::Sine;
constexpr int kRate = 48000;

// ---- the shelf formulas, written out here from their definitions ----

// Parabolic sine over [-pi, pi]: (4/pi) x - (4/pi^2) x |x|.
double Parabola(double x) { return 4.0 / kPi * x - 4.0 / (kPi * kPi) * x * std::abs(x); }
// One refinement step towards the true sine: y + 0.225 (y |y| - y).
double Refined(double y) { return y + 0.225 * (y * std::abs(y) - y); }

// The square root that halves the exponent: x = 2^e (1 + f) gives
// 2^(e/2) (1 + f/2) for even e and 2^((e-1)/2) (1.5 + f/2) for odd e.
double HalvedExponentRoot(double x) {
  int e = 0;
  const double m = std::frexp(x, &e); // x = m 2^e, m in [0.5, 1)
  const int exponent = e - 1;
  const double f = 2.0 * m - 1.0;
  const int half = exponent >= 0 ? exponent / 2 : -((1 - exponent) / 2); // floor(exponent / 2)
  const bool odd = exponent - 2 * half == 1;
  return std::ldexp(odd ? 1.5 + f / 2.0 : 1.0 + f / 2.0, half);
}

struct Biquad {
  double b0, b1, b2, a0, a1, a2;
  double MagnitudeAt(double frequency, double rate) const {
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * frequency / rate);
    return std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
  }
};

// The cookbook's low or high shelf with the given sine and cosine of w0.
Biquad Shelf(bool high, double gainDb, double slope, double sine, double cosine) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double alpha = sine / 2.0 * HalvedExponentRoot(std::abs((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0));
  const double beta = 2.0 * HalvedExponentRoot(a) * alpha;
  const double s = high ? -1.0 : 1.0; // the high shelf mirrors the cosine terms
  return {a * ((a + 1.0) - s * (a - 1.0) * cosine + beta), s * 2.0 * a * ((a - 1.0) - s * (a + 1.0) * cosine),
          a * ((a + 1.0) - s * (a - 1.0) * cosine - beta), (a + 1.0) + s * (a - 1.0) * cosine + beta,
          -s * 2.0 * ((a - 1.0) + s * (a + 1.0) * cosine), (a + 1.0) + s * (a - 1.0) * cosine - beta};
}

// Amplitude of the `frequency` component of x over [begin, end), a whole
// number of periods.
double AmplitudeOf(const std::vector<double>& x, double frequency, std::size_t begin, std::size_t end) {
  double re = 0.0, im = 0.0;
  for (std::size_t n = begin; n < end; ++n) {
    const double phase = 2.0 * kPi * frequency * static_cast<double>(n) / kRate;
    re += x[n] * std::cos(phase);
    im += x[n] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(end - begin);
}

// The band's steady gain at `frequency`, measured on a sine after its
// designs have settled (0.2 s, past the longest transition).
double MeasuredGain(eqBand& band, double frequency) {
  constexpr int kFrames = kRate * 3 / 10;
  std::vector<double> left = Sine(frequency, kRate, kFrames);
  std::vector<double> right = left;
  double* channels[2] = {left.data(), right.data()};
  band.ResetFilters();
  band.Process(channels, kFrames);
  return AmplitudeOf(left, frequency, kRate / 5, kFrames);
}

TEST(ProfileShelves, LowAndHighShelvesUseTheirProfilesSineAndCosine) {
  struct Case {
    int shape;
    bool high;
  };
  for (const Case c : {Case{6, false}, Case{8, true}}) {
    struct Form {
      const EngineProfile* profile;
      bool refined;
    };
    double gains[2][4] = {};
    int p = 0;
    for (const auto [profile, refined] : {Form{&kWindowsEngineProfile, true}, Form{&kMacEngineProfile, false}}) {
      eqBand band(*profile);
      band.SetSampleRate(kRate);
      band.SetEnabled(true);
      band.SetShape(c.shape);
      band.SetFrequencyHz(3000);
      band.SetQ(1.5);
      band.SetGainDb(12.0);
      const Dsp::Filter* design = band.MainDesign(c.shape, 0);
      const double w0 = 2.0 * kPi * design->GetDesignParam(Dsp::idFrequency) / kRate;
      double sine = Parabola(w0);
      double cosine = Parabola(w0 + kPi / 2.0);
      if (refined) {
        sine = Refined(sine);
        cosine = Refined(cosine);
      }
      int i = 0;
      for (const double f : {500.0, 3000.0, 6000.0, 12000.0}) {
        // The gain is applied at the first Process; read it afterwards.
        const double measured = MeasuredGain(band, f);
        const Biquad expected =
            Shelf(c.high, design->GetDesignParam(Dsp::idGain), design->GetDesignParam(Dsp::idSlope), sine, cosine);
        EXPECT_NEAR(measured, expected.MagnitudeAt(f, kRate), 1e-6)
            << profile->name << " shape " << c.shape << " " << f;
        EXPECT_NEAR(band.MagnitudeAt(f), measured, 1e-6) << profile->name << " shape " << c.shape << " " << f;
        gains[p][i++] = measured;
      }
      ++p;
    }
    // The two forms are audibly apart around the corner.
    EXPECT_GT(std::abs(bandtest::ToDb(gains[0][1]) - bandtest::ToDb(gains[1][1])), 0.1) << "shape " << c.shape;
  }
}

TEST(ProfileShelves, BandShelfKeepsTheRefinementEverywhere) {
  double gains[2] = {};
  int p = 0;
  for (const EngineProfile* profile : {&kWindowsEngineProfile, &kMacEngineProfile}) {
    eqBand band(*profile);
    band.SetSampleRate(kRate);
    band.SetEnabled(true);
    band.SetShape(4);
    band.SetFrequencyHz(3000);
    band.SetGainDb(12.0);
    gains[p++] = MeasuredGain(band, 3000.0);
  }
  EXPECT_NEAR(gains[0], gains[1], 1e-9);
  EXPECT_NEAR(bandtest::ToDb(gains[1]), 12.0, 0.05);
}

// ---- smoothing length ----

// Seconds from a gain change until the band's output stays within 0.05 dB
// of where it ends up, measured per period of a 1 kHz sine.
double SettlingSeconds(const EngineProfile& profile) {
  constexpr double kFrequency = 1000.0;
  constexpr int kPeriod = kRate / 1000;
  constexpr int kFrames = kRate / 2;
  eqBand band(profile);
  band.SetSampleRate(kRate);
  band.SetEnabled(true);
  band.SetShape(4);
  band.SetGainDb(0.0);
  std::vector<double> warm = Sine(kFrequency, kRate, kFrames);
  std::vector<double> warmRight = warm;
  double* warmChannels[2] = {warm.data(), warmRight.data()};
  band.Process(warmChannels, kFrames);

  band.SetGainDb(12.0);
  std::vector<double> left = Sine(kFrequency, kRate, kFrames);
  std::vector<double> right = left;
  double* channels[2] = {left.data(), right.data()};
  band.Process(channels, kFrames);
  const double final = AmplitudeOf(left, kFrequency, kFrames - kPeriod * 10, kFrames);
  std::size_t settled = static_cast<std::size_t>(kFrames);
  for (std::size_t start = static_cast<std::size_t>(kFrames - kPeriod); start >= kPeriod; start -= kPeriod) {
    const double level = AmplitudeOf(left, kFrequency, start, start + kPeriod);
    if (std::abs(bandtest::ToDb(level / final)) > 0.05) break;
    settled = start;
  }
  return static_cast<double>(settled) / kRate;
}

TEST(ProfileSmoothing, GainChangeTakesTheProfilesTransition) {
  // The change is spread over the transition; the band settles with its
  // last part, within a few periods of the sine.
  EXPECT_NEAR(SettlingSeconds(kMacEngineProfile), 0.1, 0.006);
  EXPECT_NEAR(SettlingSeconds(kWindowsEngineProfile), 0.03, 0.006);
  EXPECT_NEAR(SettlingSeconds(kAaxEngineProfile), 0.03, 0.006);
}

// ---- analog offsets ----

TEST(ProfileAnalogOffsets, StayWithinFivePercentAtEachProfilesResolution) {
  struct Case {
    const EngineProfile* profile;
    bool onWindowsGrid; // multiples of 1 / 6553.4, as rand() up to 32767 gives
    double highest;     // the largest draw, scaled
  };
  for (const Case c : {Case{&kWindowsEngineProfile, true, 32767 / 6553.4},
                       Case{&kMacEngineProfile, false, 2147483647 * 2.3283064376228985e-9}}) {
    // Each profile's scaling is made for its own C library's rand(): up to
    // 32767 on Windows, up to 2^31 - 1 on macOS (and glibc). Built for
    // Windows, the macOS scaling meets a rand() it never meets in its product.
    if (c.profile == &kMacEngineProfile && RAND_MAX != 2147483647) continue;
    std::srand(12345);
    eqBand band(*c.profile);
    std::set<double> distinct;
    double sum = 0.0, lowest = 5.0, highest = 0.0;
    int count = 0, onGrid = 0;
    for (int rebuild = 0; rebuild < 2000; ++rebuild) {
      band.BuildFilters();
      for (int ch = 0; ch < 2; ++ch) {
        const double offset = band.GetAnalogOffset(ch);
        ASSERT_GE(offset, 0.0) << c.profile->name;
        ASSERT_LE(offset, c.highest) << c.profile->name;
        const double steps = offset * 6553.4;
        onGrid += std::abs(steps - std::round(steps)) < 1e-6 ? 1 : 0;
        distinct.insert(offset);
        sum += offset;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        ++count;
      }
    }
    EXPECT_LE(c.highest, 5.0001);
    // Uniform over the whole range.
    EXPECT_NEAR(sum / count, 2.5, 0.1) << c.profile->name;
    EXPECT_LT(lowest, 0.05) << c.profile->name;
    EXPECT_GT(highest, 4.95) << c.profile->name;
    EXPECT_GT(distinct.size(), 3500u) << c.profile->name;
    EXPECT_EQ(onGrid == count, c.onWindowsGrid) << c.profile->name << ": " << onGrid << " of " << count;
  }
}

} // namespace
