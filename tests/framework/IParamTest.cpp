/*
 * Checks the parameter's mapping in both directions between normalised positions in [0, 1] and
 * values, for the linear, exponential and power shapes. It also checks how set values are rounded,
 * clamped or refused, the precision, range and default derived from a definition, and which
 * definitions throw.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "framework/IParam.h"

using iplug::IParam;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ShapeCase {
  const char* what;
  IParam::Shape shape;
  double min;
  double max;
  double normalised;
  double value;
};

class ShapeMapping : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeMapping, MapsBothWays) {
  const auto& c = GetParam();
  IParam p;
  // The default is the range's minimum. The parameter is not stepped, so the step of 0.001 plays
  // no part in the mapping.
  p.InitDouble("p", c.min, c.min, c.max, 0.001, "", 0, "", c.shape, IParam::kUnitCustom);
  // The relative tolerance is widened by 1e-12 so that cases whose value is 0 still get a nonzero
  // margin.
  EXPECT_NEAR(p.FromNormalised(c.normalised), c.value, 1e-9 * std::fabs(c.value) + 1e-12);
  EXPECT_NEAR(p.ToNormalised(c.value), c.normalised, 1e-12);
}

// The exponential shape gives min*(max/min)^n, so 0.5 over 20..20000 is sqrt(20*20000) ≈ 632.456.
// A power curve gives min + (max-min)*n^k, so 0.1 + 7.9*0.25 = 2.075 and 8*0.125 = 1.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeMapping,
                         ::testing::Values(ShapeCase{"linear mid", IParam::ShapeLinear(), -18, 18, 0.5, 0.0},
                                           ShapeCase{"linear quarter", IParam::ShapeLinear(), -60, 0, 0.8, -12.0},
                                           ShapeCase{"exp mid", IParam::ShapeExp(), 20, 20000, 0.5, 632.4555320336759},
                                           ShapeCase{"exp ends", IParam::ShapeExp(), 20, 20000, 1.0, 20000.0},
                                           ShapeCase{"pow2 mid", IParam::ShapePowCurve(2.0), 0.1, 8, 0.5, 2.075},
                                           ShapeCase{"pow2 start", IParam::ShapePowCurve(2.0), 0.1, 8, 0.0, 0.1},
                                           ShapeCase{"pow3 mid", IParam::ShapePowCurve(3.0), 0, 8, 0.5, 1.0}));

struct RoundCase {
  double input;
  double stored;
};

// A stepped parameter rounds halves away from zero, then clamps.
TEST(IParamStepped, RoundsHalfAwayFromZeroBeforeClamping) {
  IParam p;
  p.InitDouble("s", 0, -5, 5, 1, "", IParam::kFlagStepped, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  // 5.4 rounds to 5, while 5.6 rounds to 6 before it is clamped back to 5; -7 is only clamped.
  const RoundCase cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.5, -1}, {0.5, 1}, {5.4, 5}, {5.6, 5}, {-7, -5}};
  for (const auto& c : cases) {
    p.Set(c.input);
    EXPECT_EQ(p.Value(), c.stored) << c.input;
  }
}

TEST(IParamStepped, BoolAndEnumAreSteppedAndMapNormalisedHalves) {
  IParam b;
  // The flag 16 given is kept and kFlagStepped is added. A normalised 0.5 rounds up to 1, because
  // halves round away from zero.
  b.InitBool("b", false, "", 16, "", "off", "on");
  EXPECT_EQ(b.Flags(), 16 | IParam::kFlagStepped);
  b.SetNormalised(0.5);
  EXPECT_EQ(b.Value(), 1.0);
  b.SetNormalised(0.49);
  EXPECT_EQ(b.Value(), 0.0);
  EXPECT_STREQ(b.DisplayText(0.0), "off");
  EXPECT_STREQ(b.DisplayText(1.0), "on");

  IParam e;
  // Fifteen entries give values 0 to 14, so a normalised 0.5 lands on 7, and 4.6 is rounded to 5.
  e.InitEnum("e", 4, 15, "", 0, "");
  EXPECT_TRUE(e.Stepped());
  EXPECT_EQ(e.Max(), 14.0);
  e.SetNormalised(0.5);
  EXPECT_EQ(e.Value(), 7.0);
  e.Set(4.6);
  EXPECT_EQ(e.Value(), 5.0);
}

TEST(IParamDouble, IsClampedButNotSnappedToItsStep) {
  IParam p;
  p.InitDouble("g", 0, -18, 18, 0.1, "dB", 16, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  EXPECT_FALSE(p.Stepped());
  // Without the stepped flag 1.234 is kept exactly, although the step is 0.1.
  p.Set(1.234);
  EXPECT_EQ(p.Value(), 1.234);
  p.Set(50.0);
  EXPECT_EQ(p.Value(), 18.0);
}

// NaN is rejected (the value stays); infinities are limited to the range.
TEST(IParamDouble, NonFiniteInputNeverStoresNaN) {
  IParam p;
  p.InitDouble("f", 1000, 20, 20000, 1, "Hz", 16, "", IParam::ShapeExp(), 12);
  // A NaN makes both setters return false and leaves 1000 in place. Infinite or out-of-range input
  // is accepted and clamped to 20 or 20000, and ToNormalised clamps its result to 0 or 1.
  EXPECT_FALSE(p.Set(kNaN));
  EXPECT_EQ(p.Value(), 1000.0);
  EXPECT_FALSE(p.SetNormalised(kNaN));
  EXPECT_EQ(p.Value(), 1000.0);
  EXPECT_TRUE(p.Set(kInf));
  EXPECT_EQ(p.Value(), 20000.0);
  EXPECT_TRUE(p.Set(-kInf));
  EXPECT_EQ(p.Value(), 20.0);
  EXPECT_TRUE(p.SetNormalised(kInf));
  EXPECT_EQ(p.Value(), 20000.0);
  EXPECT_TRUE(p.SetNormalised(-3.0));
  EXPECT_EQ(p.Value(), 20.0);
  EXPECT_EQ(p.ToNormalised(1e9), 1.0);
  EXPECT_EQ(p.ToNormalised(-kInf), 0.0);
}

TEST(IParamDefinition, DerivesPrecisionRangeAndDefault) {
  struct Case {
    double step;
    int precision;
  };
  // The precision is the count of decimals the step needs: 0.25 needs 2, while 16 and 1 need none.
  for (const Case c : {Case{1, 0}, Case{0.1, 1}, Case{0.01, 2}, Case{16, 0}, Case{0.25, 2}}) {
    IParam p;
    p.InitDouble("p", 0, 0, 100, c.step, "", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
    EXPECT_EQ(p.DisplayPrecision(), c.precision) << c.step;
  }
  IParam narrow;
  // Max 4 lies below min 5, so max becomes min plus one step, 5.5, and the default 7 is clamped to
  // it.
  narrow.InitDouble("n", 7, 5, 4, 0.5, "", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  EXPECT_EQ(narrow.Max(), 5.5); // at least one step wide
  EXPECT_EQ(narrow.Default(), 5.5);
  EXPECT_EQ(narrow.Value(), 5.5);
}

TEST(IParamDefinition, RejectsDefinitionsThatCannotMap) {
  IParam p;
  // Each definition here cannot map: an exponential shape from 0, a power curve of exponent 0, a
  // NaN default, or an enum of no entries. Each throws std::invalid_argument, and afterwards the
  // parameter is still of kTypeNone, so a failed definition leaves nothing half set.
  EXPECT_THROW(p.InitDouble("e", 1, 0, 10, 1, "", 0, "", IParam::ShapeExp(), 0), std::invalid_argument);
  EXPECT_THROW(p.InitDouble("c", 1, 0, 10, 1, "", 0, "", IParam::ShapePowCurve(0.0), 0), std::invalid_argument);
  EXPECT_THROW(p.InitDouble("n", kNaN, 0, 10, 1, "", 0, "", IParam::ShapeLinear(), 0), std::invalid_argument);
  EXPECT_THROW(p.InitEnum("z", 0, 0, "", 0, ""), std::invalid_argument);
  EXPECT_EQ(p.Type(), IParam::kTypeNone);
}

} // namespace
