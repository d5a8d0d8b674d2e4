/*
 * Lays out the parameter index space: 36 bands of 16 contiguous parameters fill indices 0 to 575,
 * and nine global parameters follow at 576 to 584. Offsets and global values double as positions
 * in the name arrays, so the enums and arrays must stay in step.
 */
#pragma once

#include <array>
#include <string>

#include "engine/BandShape.h"
#include "framework/IPlugBase.h"
#include "plugin/DeliverableProfile.h"

namespace zc {

inline constexpr int kBandCount = 36;
inline constexpr int kParamsPerBand = 16;
inline constexpr int kGlobalParamCount = 9;
// 36 * 16 + 9 = 585. This must match the highest GlobalParam value plus one.
inline constexpr int kParamCount = kBandCount * kParamsPerBand + kGlobalParamCount; // 585

// The 16 parameters of one band, by offset inside the band's block.
enum class BandParam : int {
  // Each offset is also the position of the parameter's entry in kBandParamDisplayNames.
  On = 0,
  Freq = 1,
  Gain = 2,
  Q = 3,
  Solo = 4,
  Mute = 5,
  Shape = 6,
  Analog = 7,
  SatOn = 8,
  SatAmount = 9,
  DynOn = 10,
  DynAuto = 11,
  DynThreshold = 12,
  DynAttack = 13,
  DynRelease = 14,
  Source = 15,
};

enum class GlobalParam : int {
  // The values are written out rather than derived from kBandCount * kParamsPerBand (36 * 16 =
  // 576), so changing either count means renumbering every value here.
  Saturation = 576,
  SaturationAmount = 577,
  Analog = 578,
  PhaseInvert = 579,
  InputGain = 580,
  OutputGain = 581,
  LinkGains = 582,
  ConstantLoudness = 583,
  Bypass = 584,
};

// The engine's shape and source lists, under the plug-in's names.
using engine::BandShape;
using engine::BandSource;
using engine::kBandShapeCount;
using engine::kBandSourceCount;

// Display names; a band parameter's name is its display name + band number.
inline constexpr std::array<const char*, kParamsPerBand> kBandParamDisplayNames{
    "Eq On/Off ",         "Eq Freq ",        "Eq Gain ",         "Eq Q ",           "Eq Solo ",        "Eq Mute ",
    "Eq Shape ",          "Eq Ana. On/Off ", "Eq Sat. On/Off ",  "Eq Sat. Amount ", "Eq Dyn. On/Off ", "Eq Dyn. Auto ",
    "Eq Dyn. Threshold ", "Eq Dyn. Attack ", "Eq Dyn. Release ", "Eq Source "};

// Entry i names the global whose value is 576 + i, so the order must follow GlobalParam.
inline constexpr std::array<const char*, kGlobalParamCount> kGlobalParamNames{"Global Analog Saturation",
                                                                              "Global Analog Saturation Amount",
                                                                              "Global Analog Emulation",
                                                                              "Phase Invert",
                                                                              "Input Gain",
                                                                              "Ouput Gain",
                                                                              "Link input and output gain",
                                                                              "Constant loudness",
                                                                              "Bypass"};

// Entry v is the display text for engine shape value v, so the order must follow the engine's
// BandShape list.
inline constexpr std::array<const char*, kBandShapeCount> kBandShapeTexts{
    "LP Reso.", "Low Pass",   "HP Reso.",  "High Pass",   "Bell",  "Bell 2",   "LS Reso", "Low Shelf",
    "HS Reso.", "High Shelf", "Band Pass", "Band Pass 2", "Notch", "All Pass", "Tilt EQ"};

// Entry v is the display text for engine source value v, in the engine's order.
inline constexpr std::array<const char*, kBandSourceCount> kBandSourceTexts{"Stereo", "Mid", "Side", "External"};

// For example, band 35 and Freq give 35 * 16 + 1 = 561. Neither argument is range-checked.
constexpr int BandParamIndex(int band, BandParam k) { return band * kParamsPerBand + static_cast<int>(k); }
constexpr int GlobalParamIndex(GlobalParam g) { return static_cast<int>(g); }

// The name a band parameter carries: "Eq Freq 35".
std::string BandParamName(int band, BandParam k);

// Defines the 16 parameters of one band on `plugin`.
void DefineBandParameters(iplug::IPlugBase& plugin, int band, const DeliverableProfile& profile);
// Defines the nine global parameters.
void DefineGlobalParameters(iplug::IPlugBase& plugin);

} // namespace zc
