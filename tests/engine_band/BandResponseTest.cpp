// Every shape, measured by running audio, against MagnitudeAt; and staying
// finite and fast (no subnormals) on hostile input and extreme settings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BandTestSupport.h"
#include "engine/eqBand.h"

using namespace zc::engine;

namespace {

using namespace bandtest;

struct Setting {
  int frequencyHz;
  double gainDb;
  double q;
};

void Configure(eqBand& band, int rate, int shape, const Setting& s, bool listen = false) {
  band.SetSampleRate(rate);
  band.SetEnabled(true);
  band.SetShape(shape);
  band.SetFrequencyHz(s.frequencyHz);
  band.SetQ(s.q);
  band.SetGainDb(s.gainDb);
  if (listen) band.SetListenMode(true);
}

// Processes silence past the transition, then records the impulse response
// of both channels.
void ImpulseResponses(eqBand& band, int length, std::vector<double>& left, std::vector<double>& right) {
  const int settle = band.MainDesign(band.GetShape(), 0)->TransitionLength() + 1;
  left.assign(static_cast<std::size_t>(settle), 0.0);
  right = left;
  double* ch[2] = {left.data(), right.data()};
  band.Process(ch, settle);
  left.assign(static_cast<std::size_t>(length), 0.0);
  right = left;
  left[0] = right[0] = 1.0;
  ch[0] = left.data();
  ch[1] = right.data();
  band.Process(ch, length);
}

// Every rate under the Windows profile; one rate under the others (their
// shelves use the bare parabola and the longer smoothing).
TEST(BandResponse, MeasuredAgreesWithMagnitudeAtForEveryShape) {
  const std::vector<Setting> settings = {{1000, 9.0, 0.707}, {250, -12.0, 3.0}, {6000, 4.0, 1.6}};
  for (const EngineProfile* profile : kProfiles) {
    for (int rate : {44100, 48000, 88200, 96000}) {
      if (profile != &kWindowsEngineProfile && rate != 48000) continue;
      const int length = rate / 4; // a quarter second: every setting here has decayed
      for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
        for (const Setting& s : settings) {
          eqBand band(*profile);
          Configure(band, rate, shape, s);
          std::vector<double> left, right;
          ImpulseResponses(band, length, left, right);
          ASSERT_EQ(left, right);
          for (double f :
               {40.0, 180.0, 0.7 * s.frequencyHz, 1.0 * s.frequencyHz, 1.4 * s.frequencyHz, 3100.0, 15000.0}) {
            const double measured = std::abs(ResponseOf(left, f, rate));
            const double expected = band.MagnitudeAt(f);
            EXPECT_NEAR(measured, expected, 1e-4 + 1e-4 * expected)
                << profile->name << " shape " << shape << " rate " << rate << " f " << f << " setting "
                << s.frequencyHz;
          }
        }
      }
    }
  }
}

TEST(BandResponse, ListenModeAgreesWithMagnitudeAt) {
  for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
    for (double gain : {6.0, -6.0}) {
      eqBand band;
      Configure(band, 48000, shape, {2000, gain, 1.0}, true);
      std::vector<double> left, right;
      ImpulseResponses(band, 24000, left, right);
      for (double f : {100.0, 700.0, 2000.0, 9000.0}) {
        const double measured = std::abs(ResponseOf(left, f, 48000));
        EXPECT_NEAR(measured, band.MagnitudeAt(f), 1e-4) << "shape " << shape << " f " << f;
      }
    }
  }
}

// Silence, full-scale noise and a DC step at extreme settings: finite, bounded
// output and never a subnormal sample.
TEST(BandStability, ExtremeSettingsStayFiniteAndNormal) {
  const int rate = 96000;
  const int block = 512;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  int checked = 0;
  for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
    for (int frequency : {20, 20000}) {
      for (double q : {0.1, 8.0}) {
        for (double gain : {-18.0, 18.0}) {
          eqBand band;
          Configure(band, rate, shape, {frequency, gain, q});
          band.SetAnalog(true);
          std::vector<double> l(block), r(block);
          double* ch[2] = {l.data(), r.data()};
          double peak = 0.0;
          for (int b = 0; b < 24; ++b) {
            for (int i = 0; i < block; ++i) {
              // 4 blocks of noise, 8 of a DC step, then silence.
              const double x = b < 4 ? noise(rng) : (b < 12 ? 1.0 : 0.0);
              l[static_cast<std::size_t>(i)] = x;
              r[static_cast<std::size_t>(i)] = -x;
            }
            band.Process(ch, block);
            for (int i = 0; i < block; ++i) {
              for (double v : {l[static_cast<std::size_t>(i)], r[static_cast<std::size_t>(i)]}) {
                ASSERT_TRUE(std::isfinite(v)) << shape << " " << frequency << " " << q << " " << gain;
                ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
                peak = std::max(peak, std::abs(v));
              }
            }
          }
          // Resonant shapes at Q 8 and +18 dB ring high, but stay bounded.
          EXPECT_LT(peak, 200.0) << shape << " " << frequency << " " << q << " " << gain;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 15 * 8);
}

} // namespace
