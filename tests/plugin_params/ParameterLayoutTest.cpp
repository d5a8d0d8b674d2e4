/*
 * Checks the parameter layout a ZendraCorvaneMK2 instance exposes: 16 parameters per band at
 * indices 0 to 575, then the globals from 576, 585 in all. The fixture builds one instance for the
 * whole suite, and its tests only read that instance. Tests that change values or compare profiles
 * build their own. Each parameter's type, range, default, step, label, shape and flags are checked
 * against a table row, enum texts are spot-checked, and normalised values are traced through each
 * shape.
 */
#include <string>

#include <gtest/gtest.h>

#include "plugin/Parameters.h"
#include "plugin/ZendraCorvaneMK2.h"

using iplug::IParam;
using zc::BandParam;
using zc::GlobalParam;

namespace {

class ParameterLayout : public ::testing::Test {
protected:
  // Built once before the suite's first test and shared by all of them, so no fixture test may set
  // a value: ExpectRow requires every Value() to still equal its default.
  static void SetUpTestSuite() { plugin = new zc::ZendraCorvaneMK2(iplug::InstanceInfo{}, zc::kWindowsVst3Profile); }
  static void TearDownTestSuite() {
    delete plugin;
    plugin = nullptr;
  }
  // Dereferences without a check, so it is only for indices 0 to 584; index 585 returns null, as
  // NamesAtTheBoundaries checks.
  static const IParam& Param(int idx) { return *plugin->GetParam(idx); }
  static zc::ZendraCorvaneMK2* plugin;
};
zc::ZendraCorvaneMK2* ParameterLayout::plugin = nullptr;

// One expected parameter definition; bounds, default and step are compared with exact equality,
// not with a tolerance.
struct Row {
  IParam::EParamType type;
  double min, max, def, step;
  const char* label;
  IParam::EShapeKind shape;
  int flags; // as the host sees them, stepped flag included
};

constexpr auto kBool = IParam::kTypeBool;
constexpr auto kEnum = IParam::kTypeEnum;
constexpr auto kDouble = IParam::kTypeDouble;
constexpr auto kLin = IParam::EShapeKind::Linear;

// One row per BandParam, in index order.
const Row kBandRows[zc::kParamsPerBand] = {
    {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kDouble, 20, 20000, 1000, 1, "Hz", IParam::EShapeKind::Exp, 16},
    {kDouble, -18, 18, 0, 0.1, "dB", kLin, 16},
    {kDouble, 0.1, 8, 0.707, 0.1, "", IParam::EShapeKind::PowCurve, 0},
    {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kEnum, 0, 14, 4, 1, "", kLin, 18},
    {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kDouble, 1, 10, 1, 0.1, "", kLin, 16},
    {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kBool, 0, 1, 1, 1, "", kLin, 18},
    {kDouble, -60, 0, -12, 0.1, "dB", kLin, 16},
    {kDouble, 10, 100, 10, 1, "ms", kLin, 16},
    {kDouble, 100, 5000, 100, 1, "ms", kLin, 16},
    {kEnum, 0, 3, 0, 1, "", kLin, 2},
};

// Listed in GlobalParam index order; row g describes parameter 576 + g.
const Row kGlobalRows[zc::kGlobalParamCount] = {
    {kBool, 0, 1, 0, 1, "", kLin, 18},        {kDouble, 1, 10, 1, 0.1, "", kLin, 16},
    {kBool, 0, 1, 0, 1, "", kLin, 18},        {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kDouble, -30, 15, 0, 0.1, "", kLin, 16}, {kDouble, -30, 15, 0, 0.1, "", kLin, 16},
    {kBool, 0, 1, 1, 1, "", kLin, 18},        {kBool, 0, 1, 0, 1, "", kLin, 18},
    {kBool, 0, 1, 0, 1, "", kLin, 18},
};

// `where` is streamed into every failure message, so a mismatch names the parameter it came from.
void ExpectRow(const IParam& p, const Row& row, const std::string& where) {
  EXPECT_EQ(p.Type(), row.type) << where;
  EXPECT_EQ(p.Min(), row.min) << where;
  EXPECT_EQ(p.Max(), row.max) << where;
  EXPECT_EQ(p.Default(), row.def) << where;
  // Holds only while nothing has set this parameter, which is why value-changing tests use their
  // own instances.
  EXPECT_EQ(p.Value(), row.def) << where;
  EXPECT_EQ(p.Step(), row.step) << where;
  EXPECT_EQ(p.Label(), row.label) << where;
  EXPECT_EQ(p.GetShape().kind, row.shape) << where;
  EXPECT_EQ(p.Flags(), row.flags) << where;
  EXPECT_TRUE(p.Group().empty()) << where;
  if (row.type == kBool) {
    EXPECT_STREQ(p.DisplayText(0), "off") << where;
    EXPECT_STREQ(p.DisplayText(1), "on") << where;
  }
}

TEST_F(ParameterLayout, EveryBandAndGlobalMatchesItsRow) {
  // 36 bands of 16 parameters give 576, and the 9 globals bring the total to 585.
  ASSERT_EQ(plugin->NParams(), 585);
  for (int b = 0; b < zc::kBandCount; ++b) {
    for (int k = 0; k < zc::kParamsPerBand; ++k) {
      // 16 is the per-band stride; for example, band 2's Freq (k = 1) is at index 33.
      const int idx = 16 * b + k;
      // The band number is appended straight after the display name; "Eq Freq 0" below shows the
      // display name carries its own trailing space.
      const std::string expectedName = zc::kBandParamDisplayNames[static_cast<std::size_t>(k)] + std::to_string(b);
      EXPECT_EQ(Param(idx).Name(), expectedName);
      ExpectRow(Param(idx), kBandRows[k], expectedName);
    }
  }
  for (int g = 0; g < zc::kGlobalParamCount; ++g) {
    ExpectRow(Param(576 + g), kGlobalRows[g], Param(576 + g).Name());
  }
  // Q is the only PowCurve row, and its exponent of 2 drives the 2.075 worked below.
  EXPECT_EQ(Param(3).GetShape().exponent, 2.0);
}

TEST_F(ParameterLayout, NamesAtTheBoundaries) {
  EXPECT_EQ(Param(1).Name(), "Eq Freq 0");
  EXPECT_EQ(Param(561).Name(), "Eq Freq 35");
  EXPECT_EQ(Param(575).Name(), "Eq Source 35");
  EXPECT_EQ(Param(576).Name(), "Global Analog Saturation");
  EXPECT_EQ(Param(581).Name(), "Ouput Gain");
  EXPECT_EQ(Param(584).Name(), "Bypass");
  // One past the last index returns null rather than failing.
  EXPECT_EQ(plugin->GetParam(585), nullptr);
}

TEST_F(ParameterLayout, EnumDisplayTexts) {
  const IParam& shape = Param(zc::BandParamIndex(7, BandParam::Shape));
  ASSERT_EQ(shape.NDisplayTexts(), 15);
  EXPECT_STREQ(shape.DisplayText(6), "LS Reso");
  EXPECT_STREQ(shape.DisplayText(7), "Low Shelf");
  EXPECT_STREQ(shape.DisplayText(14), "Tilt EQ");
  const IParam& source = Param(zc::BandParamIndex(7, BandParam::Source));
  ASSERT_EQ(source.NDisplayTexts(), 4);
  EXPECT_STREQ(source.DisplayText(3), "External");
}

TEST_F(ParameterLayout, NormalisedValuesMapThroughEachShape) {
  struct Case {
    int idx;
    double normalised;
    double value;
  };
  // Worked numbers: bools and enums round, so 0.5 gives On 1 and 0.49 gives 0, and Shape 0 to 14
  // gives 7. Exp Freq gives 20 × (20000/20)^0.5 = 632.455…, and PowCurve Q gives 0.1 + 7.9 × 0.5²
  // = 2.075.
  const Case fromNormalised[] = {
      {zc::BandParamIndex(4, BandParam::On), 0.5, 1},
      {zc::BandParamIndex(4, BandParam::On), 0.49, 0},
      {zc::GlobalParamIndex(GlobalParam::Bypass), 0.5, 1},
      {zc::BandParamIndex(0, BandParam::Shape), 0.5, 7},
      {zc::BandParamIndex(0, BandParam::Freq), 0.5, 632.4555320336759},
      {zc::BandParamIndex(0, BandParam::Q), 0.5, 2.075},
  };
  for (const auto& c : fromNormalised) {
    EXPECT_NEAR(Param(c.idx).FromNormalised(c.normalised), c.value, 1e-9) << Param(c.idx).Name();
  }
  // Defaults as normalised values.
  const Case defaults[] = {
      {zc::BandParamIndex(0, BandParam::Freq), 0.5663233347786, 1000},
      {zc::BandParamIndex(0, BandParam::Q), 0.2771920688583544, 0.707},
      {zc::BandParamIndex(0, BandParam::Gain), 0.5, 0},
      {zc::BandParamIndex(0, BandParam::DynThreshold), 0.8, -12},
      {zc::GlobalParamIndex(GlobalParam::InputGain), 2.0 / 3.0, 0},
      {zc::GlobalParamIndex(GlobalParam::OutputGain), 2.0 / 3.0, 0},
      {zc::BandParamIndex(0, BandParam::DynAttack), 0, 10},
      {zc::BandParamIndex(0, BandParam::DynRelease), 0, 100},
      {zc::BandParamIndex(0, BandParam::SatAmount), 0, 1},
      {zc::GlobalParamIndex(GlobalParam::SaturationAmount), 0, 1},
  };
  for (const auto& c : defaults) {
    // The plug-in's reading uses the current value, which equals the default only because the
    // shared instance is untouched.
    EXPECT_NEAR(plugin->ToNormalisedValue(c.idx), c.normalised, 1e-9) << Param(c.idx).Name();
    EXPECT_NEAR(Param(c.idx).DefaultNormalised(), c.normalised, 1e-9) << Param(c.idx).Name();
  }
}

// Builds its own instance because it sets values, which the shared suite instance must never have.
TEST(ParameterValues, DoublesKeepValuesBetweenSteps) {
  zc::ZendraCorvaneMK2 plugin(iplug::InstanceInfo{}, zc::kWindowsVst3Profile);
  IParam& gain = *plugin.GetParam(zc::BandParamIndex(2, BandParam::Gain));
  IParam& freq = *plugin.GetParam(zc::BandParamIndex(2, BandParam::Freq));
  gain.Set(1.234);
  freq.Set(440.5);
  // Exact equality shows a set value is not snapped to its step: 440.5 survives a step of 1.
  EXPECT_EQ(gain.Value(), 1.234);
  EXPECT_EQ(freq.Value(), 440.5);
  // A value above the range is clamped to the maximum.
  freq.Set(50000);
  EXPECT_EQ(freq.Value(), 20000.0);
}

// The AAX build defines "Eq Freq " with step 16 and no flags; nothing else differs.
TEST(ParameterProfiles, AaxFrequencyDefinitionDiffers) {
  zc::ZendraCorvaneMK2 aax(iplug::InstanceInfo{}, zc::kAaxProfile);
  zc::ZendraCorvaneMK2 vst3(iplug::InstanceInfo{}, zc::kWindowsVst3Profile);
  for (int idx = 0; idx < zc::kParamCount; ++idx) {
    const IParam& a = *aax.GetParam(idx);
    const IParam& v = *vst3.GetParam(idx);
    // Indices below 576 are band parameters, and idx % 16 picks out each band's Freq slot.
    if (idx < 576 && idx % 16 == static_cast<int>(BandParam::Freq)) {
      EXPECT_EQ(a.Step(), 16.0);
      EXPECT_EQ(a.Flags(), 0);
      EXPECT_EQ(a.DisplayPrecision(), 0);
      EXPECT_EQ(a.Default(), 1000.0); // a double is not snapped to its step
    } else {
      EXPECT_EQ(a.Step(), v.Step()) << idx;
      EXPECT_EQ(a.Flags(), v.Flags()) << idx;
    }
    // Names match in both profiles at every index, Freq slots included.
    EXPECT_EQ(a.Name(), v.Name());
  }
}

} // namespace
