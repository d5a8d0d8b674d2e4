/*
 * Defines every parameter of the plug-in on the framework base. DefineBandParameters walks
 * kDefinitionOrder and hands each band parameter to DefineBandParam, which chooses the framework
 * Define call, range, default and flags by kind. The index of each parameter comes from
 * BandParamIndex, so the order in which parameters are defined can differ from the order of their
 * offsets inside a band. DefineGlobalParameters defines the nine global parameters after the
 * bands.
 */
#include "plugin/Parameters.h"

namespace zc {

namespace {

constexpr int kAutomatable = iplug::IParam::kFlagMeta; // the 16 that every parameter but two carries
constexpr const char* kNoLabel = "";
constexpr const char* kNoGroup = "";
constexpr int kUnitCustom = iplug::IParam::kUnitCustom;

// The order in which a band's parameters are defined.
constexpr BandParam kDefinitionOrder[kParamsPerBand] = {
    BandParam::On,      BandParam::Shape,        BandParam::Freq,      BandParam::Gain,
    BandParam::Q,       BandParam::Solo,         BandParam::Analog,    BandParam::SatOn,
    BandParam::DynOn,   BandParam::Mute,         BandParam::SatAmount, BandParam::Source,
    BandParam::DynAuto, BandParam::DynThreshold, BandParam::DynAttack, BandParam::DynRelease};

// A boolean parameter whose two values show as "off" and "on", with no label or group, carrying
// the kAutomatable flags.
void DefineSwitch(iplug::IPlugBase& plugin, int idx, const std::string& name, bool defaultValue) {
  plugin.DefineBoolParam(idx, name, defaultValue, kNoLabel, kAutomatable, kNoGroup, "off", "on");
}

// N is taken from the texts array, so the enum's value count always equals the number of display
// texts; text v is attached to value v, from 0 to N-1.
template <std::size_t N>
void DefineList(iplug::IPlugBase& plugin, int idx, const std::string& name, int defaultValue, int flags,
                const std::array<const char*, N>& texts) {
  plugin.DefineEnumParam(idx, name, defaultValue, static_cast<int>(N), kNoLabel, flags, kNoGroup);
  for (std::size_t v = 0; v < N; ++v) {
    plugin.AddParamDisplayText(idx, static_cast<double>(v), texts[v]);
  }
}

// The index is band * kParamsPerBand + offset and the name is the display name plus the band
// number; `band` is not range-checked here.
void DefineBandParam(iplug::IPlugBase& plugin, int band, BandParam k, const DeliverableProfile& profile) {
  const int idx = BandParamIndex(band, k);
  const std::string name = BandParamName(band, k);
  // There is a case for each of the 16 BandParam enumerators and no default, so a new enumerator
  // without a case would be left undefined.
  switch (k) {
  case BandParam::On:
  case BandParam::Solo:
  case BandParam::Mute:
  case BandParam::Analog:
  case BandParam::SatOn:
  case BandParam::DynOn: DefineSwitch(plugin, idx, name, false); break;
  case BandParam::DynAuto: DefineSwitch(plugin, idx, name, true); break;
  case BandParam::Shape:
    DefineList(plugin, idx, name, static_cast<int>(BandShape::Bell), kAutomatable, kBandShapeTexts);
    break;
  case BandParam::Source:
    // Source passes flags 0, while Shape passes kAutomatable.
    DefineList(plugin, idx, name, static_cast<int>(BandSource::Stereo), 0, kBandSourceTexts);
    break;
  case BandParam::Freq:
    // Default 1000 Hz over 20 to 20000 Hz; the step and flags come from the profile, so they can
    // differ between deliverables.
    plugin.DefineFrequencyParam(idx, name, 1000.0, 20.0, 20000.0, profile.frequencyStep, profile.frequencyFlags,
                                kNoGroup);
    break;
  case BandParam::Gain: plugin.DefineGainParam(idx, name, 0.0, -18.0, 18.0, 0.1, kAutomatable, kNoGroup); break;
  case BandParam::DynThreshold:
    plugin.DefineGainParam(idx, name, -12.0, -60.0, 0.0, 0.1, kAutomatable, kNoGroup);
    break;
  case BandParam::Q:
    // Q defaults to 0.707 over 0.1 to 8 on a power curve with exponent 2, and passes flags 0
    // rather than kAutomatable.
    plugin.DefineDoubleParam(idx, name, 0.707, 0.1, 8.0, 0.1, kNoLabel, 0, kNoGroup, iplug::IParam::ShapePowCurve(2.0),
                             kUnitCustom);
    break;
  case BandParam::SatAmount:
    plugin.DefineDoubleParam(idx, name, 1.0, 1.0, 10.0, 0.1, kNoLabel, kAutomatable, kNoGroup,
                             iplug::IParam::ShapeLinear(), kUnitCustom);
    break;
  // The attack default equals its 10 minimum, and the release default equals its 100 minimum, so
  // both start at the bottom of their ranges.
  case BandParam::DynAttack: plugin.DefineTimeParam(idx, name, 10.0, 10.0, 100.0, kAutomatable, kNoGroup); break;
  case BandParam::DynRelease: plugin.DefineTimeParam(idx, name, 100.0, 100.0, 5000.0, kAutomatable, kNoGroup); break;
  }
}

} // namespace

// The display names end in a space, so band 35 and Freq give "Eq Freq " + "35" = "Eq Freq 35"; k
// must be a valid enumerator because it indexes the array directly.
std::string BandParamName(int band, BandParam k) {
  return kBandParamDisplayNames[static_cast<std::size_t>(k)] + std::to_string(band);
}

void DefineBandParameters(iplug::IPlugBase& plugin, int band, const DeliverableProfile& profile) {
  // Each band fills its 16 contiguous indices whatever the order of definition.
  for (BandParam k : kDefinitionOrder) {
    DefineBandParam(plugin, band, k, profile);
  }
}

void DefineGlobalParameters(iplug::IPlugBase& plugin) {
  // A global index minus the band block size (36 * 16 = 576) gives the position in
  // kGlobalParamNames; for example, Bypass 584 - 576 = 8, the last entry.
  auto name = [](GlobalParam g) {
    return std::string(kGlobalParamNames[static_cast<std::size_t>(GlobalParamIndex(g) - kBandCount * kParamsPerBand)]);
  };
  // Input and output trims share one definition: default 0, range -30 to +15, step 0.1, linear.
  auto defineGainTrim = [&](GlobalParam g) {
    plugin.DefineDoubleParam(GlobalParamIndex(g), name(g), 0.0, -30.0, 15.0, 0.1, kNoLabel, kAutomatable, kNoGroup,
                             iplug::IParam::ShapeLinear(), kUnitCustom);
  };
  DefineSwitch(plugin, GlobalParamIndex(GlobalParam::Saturation), name(GlobalParam::Saturation), false);
  plugin.DefineDoubleParam(GlobalParamIndex(GlobalParam::SaturationAmount), name(GlobalParam::SaturationAmount), 1.0,
                           1.0, 10.0, 0.1, kNoLabel, kAutomatable, kNoGroup, iplug::IParam::ShapeLinear(), kUnitCustom);
  DefineSwitch(plugin, GlobalParamIndex(GlobalParam::Analog), name(GlobalParam::Analog), false);
  DefineSwitch(plugin, GlobalParamIndex(GlobalParam::PhaseInvert), name(GlobalParam::PhaseInvert), false);
  defineGainTrim(GlobalParam::InputGain);
  defineGainTrim(GlobalParam::OutputGain);
  // LinkGains is the only global switch that defaults to on.
  DefineSwitch(plugin, GlobalParamIndex(GlobalParam::LinkGains), name(GlobalParam::LinkGains), true);
  DefineSwitch(plugin, GlobalParamIndex(GlobalParam::ConstantLoudness), name(GlobalParam::ConstantLoudness), false);
  DefineSwitch(plugin, GlobalParamIndex(GlobalParam::Bypass), name(GlobalParam::Bypass), false);
}

} // namespace zc
