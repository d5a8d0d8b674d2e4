// BandDynamics: the gain computer's limiter, thresholds, automatic timing and
// detector source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/BandDynamics.h"

using namespace zc::engine;

namespace {

BandDynamics MakeLimiter() {
  BandDynamics d(10, 100, 100);
  d.SetChannelCount(1);
  d.SetBlockSize(512);
  d.SetLimitMode(true);
  return d;
}

double RunBlock(BandDynamics& d, std::vector<double>& x) {
  double* ch[1] = {x.data()};
  return d.Process(ch, static_cast<int>(x.size()));
}

TEST(BandDynamicsGain, LimiterHoldsLevelAtThreshold) {
  // Rate 0: the envelope follows the input exactly, a steady 0.5.
  BandDynamics d = MakeLimiter();
  d.SetThresholdDb(-12.0);
  std::vector<double> x(64, 0.5);
  const double last = RunBlock(d, x);
  EXPECT_NEAR(last, 0.5024, 1e-4);
  EXPECT_NEAR(x.back(), 0.2512, 1e-4);
  EXPECT_NEAR(d.GetMinGain(), 0.5024, 1e-4);
  EXPECT_NEAR(d.GetMaxEnvelope(), 0.5, 1e-12);

  // Below the threshold nothing changes.
  std::vector<double> quiet(64, 0.1);
  EXPECT_EQ(RunBlock(d, quiet), 1.0);
  EXPECT_EQ(d.GetMinGain(), 1.0);
  EXPECT_EQ(quiet.back(), 0.1);
}

TEST(BandDynamicsGain, ThresholdRatioMakeupConversions) {
  struct Row {
    double db, threshold;
  };
  for (const Row& r : std::vector<Row>{{0.0, 0.0}, {-20.0, -2.302585}, {-6.0, -0.690776}}) {
    BandDynamics d(10, 100, 100);
    d.SetThresholdDb(r.db);
    EXPECT_NEAR(d.GetThreshold(), r.threshold, 1e-6) << r.db;
  }
  // Ratio 20 (slope -1) without limit mode, hard knee, +6 dB makeup: an input
  // 6 dB over a -12 dB threshold comes out at the threshold plus makeup.
  BandDynamics d(10, 100, 100);
  d.SetChannelCount(1);
  d.SetRatio(20);
  d.SetThresholdDb(-12);
  d.SetMakeupDb(6);
  const double in = std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(20 * std::log10(in * d.ComputeGain(in)), -6.0, 1e-9);
}

TEST(BandDynamicsAuto, TimesAndThresholdBeforeAndAfterLoudMaterial) {
  BandDynamics d(10, 100, 100);
  d.SetChannelCount(1);
  d.SetBlockSize(512);
  d.SetSampleRate(48000);
  d.SetAutoAttack(true);
  d.SetAutoRelease(true);
  d.SetAutoThreshold(true);
  d.SetLimitMode(true);

  // Quieter than -30 dBFS: no statistics, mid-range attack, half the release
  // floor, threshold ln 1000 (no reduction even for a full-scale detector).
  std::vector<double> quiet(256, 0.01);
  RunBlock(d, quiet);
  EXPECT_DOUBLE_EQ(d.GetLastAttackMs(), 55.0);
  EXPECT_DOUBLE_EQ(d.GetLastReleaseMs(), 50.0);
  EXPECT_EQ(d.ComputeGain(1.0), 1.0);

  // Loud material: the running bounds collapse onto this block's values.
  std::vector<double> loud(512);
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 8 == 0) ? 0.9 : 0.2;
  RunBlock(d, loud);
  EXPECT_GT(d.GetLastAttackMs(), 10.0);
  EXPECT_LT(d.GetLastAttackMs(), 55.0);
  EXPECT_DOUBLE_EQ(d.GetLastReleaseMs(), 100.0);
  const double attackAfterLoud = d.GetLastAttackMs();
  // The automatic threshold is at most -20 dB now: full scale is reduced.
  EXPECT_LT(d.GetMinGain(), 1.0);

  // A block starting quiet leaves the statistics (and so the times) alone.
  std::vector<double> quietStart(512, 0.9);
  quietStart[0] = 0.0;
  RunBlock(d, quietStart);
  EXPECT_DOUBLE_EQ(d.GetLastAttackMs(), attackAfterLoud);
}

TEST(BandDynamicsSidechain, DetectorSource) {
  std::vector<double> silentKey(128, 0.0);
  double* key[1] = {silentKey.data()};
  struct Row {
    bool enabled;
    bool pointers;
    bool reduced;
  };
  // Enabled without pointers: detector on the processed channels.
  for (const Row& r : std::vector<Row>{{true, true, false}, {true, false, true}, {false, true, true}}) {
    BandDynamics d = MakeLimiter();
    d.SetThresholdDb(-12);
    d.SetSidechainEnabled(r.enabled);
    if (r.pointers) d.SetSidechainInput(key);
    std::vector<double> x(128, 0.5);
    RunBlock(d, x);
    EXPECT_EQ(d.GetMinGain() < 1.0, r.reduced) << r.enabled << r.pointers;
    EXPECT_EQ(d.IsSidechainEnabled(), r.enabled);
  }
}

// One non-finite block, whatever its value, leaves the next blocks as if it
// had been silence: the limiter holds a loud signal at the threshold again,
// automatic timing included.
TEST(BandDynamicsGain, DetectorRecoversFromANonFiniteBlock) {
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    for (const bool automatic : {false, true}) {
      BandDynamics poisoned = MakeLimiter();
      BandDynamics clean = MakeLimiter();
      for (BandDynamics* d : {&poisoned, &clean}) {
        d->SetSampleRate(48000.0);
        d->SetThresholdDb(-12.0);
        d->SetAutoAttack(automatic);
        d->SetAutoRelease(automatic);
        std::vector<double> first(64, d == &poisoned ? bad : 0.0);
        RunBlock(*d, first);
      }
      for (int block = 0; block < 40; ++block) {
        std::vector<double> loud(512, 0.5);
        std::vector<double> same(512, 0.5);
        ASSERT_EQ(RunBlock(poisoned, loud), RunBlock(clean, same)) << bad << " " << automatic << " " << block;
      }
      EXPECT_LT(poisoned.GetMinGain(), 0.52);
    }
  }
}
} // namespace
