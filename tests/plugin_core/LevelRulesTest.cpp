/*
 * Table-driven checks of two level rules: the gain a dynamic band takes from its detector's
 * reduction, and the constant-loudness factor, including silent measurements.
 */
#include "plugin/LevelRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace zc {
namespace {

TEST(DynamicGain, FollowsTheDetectorWithinTheBandGain) {
  struct Case {
    double bandGainDb, reductionDb, expectedDb;
  };
  const Case cases[] = {
      {6.0, -3.0, 3.0}, {6.0, -10.0, 6.0}, {-6.0, -3.0, -3.0}, {-6.0, -10.0, -6.0}, {0.0, -10.0, 0.0}, {6.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // The cases give the band gain's sign with the smaller magnitude: 6 dB band gain and -3 dB
    // reduction give 3 dB, while -10 dB is capped at 6.
    EXPECT_DOUBLE_EQ(DynamicGainDb(c.bandGainDb, c.reductionDb), c.expectedDb)
        << "gain " << c.bandGainDb << " reduction " << c.reductionDb;
  }
}

TEST(ConstantLoudness, FactorIsCappedAndDefinedForSilence) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double inputLufs, outputLufs, expected;
  };
  const Case cases[] = {
      {-18.0, -24.0, 1.9952623149688795}, // +6 dB
      {-10.0, -30.0, 3.9810717055349722}, // +20 dB asked, +12 dB given
      {-30.0, -10.0, 0.1},                // lowered without limit
      {-inf, -inf, 1.0},                  // nothing measured yet
      {-inf, -20.0, 0.0},                 // silent input mutes the output
      {-20.0, -inf, 3.9810717055349722},  // silent output gets the cap
  };
  for (const Case& c : cases) {
    // The factor is input minus output loudness as an amplitude ratio, with boosts capped at +12
    // dB: -18 against -24 LUFS gives +6 dB, or 1.995.
    EXPECT_NEAR(ConstantLoudnessFactor(c.inputLufs, c.outputLufs), c.expected, 1e-9)
        << c.inputLufs << " vs " << c.outputLufs;
  }
}

} // namespace
} // namespace zc
