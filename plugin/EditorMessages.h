#pragma once

#include <array>
#include <string>
#include <vector>

namespace zc {

// Message tags of the arbitrary messages exchanged with the document. The
// document's own constants (kMsgTag... in webui/) are checked against these
// by tests/webui/sharedLists.test.mjs.
inline constexpr int kTagParameterList = -1;
inline constexpr int kTagPlugInfo = -2;
inline constexpr int kTagSpectrum = 90;
inline constexpr int kTagUserPresets = 200;
inline constexpr int kTagLearn = -900; // both directions
inline constexpr int kTagLoadFactoryPreset = 100;
inline constexpr int kTagLoadUserPreset = 101;
inline constexpr int kTagSaveUserPreset = 102; // both directions: a save, and the answer to a failed one
inline constexpr int kTagPreferences = 999;
inline constexpr int kTagResize = -99;

// The tags the document sends, one per case of HandleUiMessage; the fuzzer
// and its dictionary take their tags from here.
inline constexpr int kTagsFromDocument[] = {kTagLoadFactoryPreset, kTagLoadUserPreset, kTagSaveUserPreset,
                                            kTagPreferences,       kTagLearn,          kTagResize};

// Control tags of the four peak meters (a separate space from message tags).
inline constexpr int kTagMeterInLeft = 101;
inline constexpr int kTagMeterInRight = 102;
inline constexpr int kTagMeterOutLeft = 103;
inline constexpr int kTagMeterOutRight = 104;

// The value of "msg" that tells the document a learn run has ended.
inline constexpr long long kLearnDoneCode = 1685024357;

inline constexpr const char* kCopyrightText = "Copyright 2025 Zendra";

// What the document shows about the plug-in in its About dialog and applies
// as its preferences.
struct PlugInfo {
  std::string buildDate;
  std::string copyright;
  int dark = 0;
  int dbRange = -120;
  std::vector<std::string> factoryPresets;
  int height = 0; // configured default editor size, not the current one
  std::string manufacturer;
  std::string name;
  int numChans = 0;
  double tilt = 0.0;
  std::string trackname;
  std::string version;
  int width = 0;
};

// The five curves of one spectrum message; element i of each belongs to the
// same frequency.
struct SpectrumCurves {
  static constexpr int kPoints = 256;
  std::array<double, kPoints> freqs{};
  std::array<double, kPoints> in{};
  std::array<double, kPoints> out{};
  std::array<double, kPoints> eq{};
  std::array<double, kPoints> dynEq{};
};

// Payloads sent to the document. Each is compact JSON with sorted keys,
// doubles in their shortest exact form and non-finite numbers as null; text
// that is not valid UTF-8 has its bad bytes replaced rather than failing.
std::string PlugInfoMessage(const PlugInfo& info);
std::string SpectrumMessage(const SpectrumCurves& curves);
std::string UserPresetListMessage(const std::vector<std::string>& names);
std::string LearnFinishedMessage();
// Tells the document that the preset `name` could not be saved:
// {"name":..,"saved":false}.
std::string PresetSaveFailedMessage(const std::string& name);

} // namespace zc
