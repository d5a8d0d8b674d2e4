#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/PluginConfiguration.h"
#include "plugin/DeliverableProfile.h"

namespace zc {

inline constexpr const char* kPluginName = "ZendraCorvaneMK2";
inline constexpr const char* kMakerName = "Zendra";
inline constexpr const char* kChannelIOList = "1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2";
inline constexpr std::int32_t kUniqueId = iplug::FourCharCode("ZMCi"); // 0x5A4D4369
inline constexpr std::int32_t kMakerId = iplug::FourCharCode("Zdra");

// The macOS deliverable registers the framework's web-view classes with the
// Objective-C runtime under names of its own, so that two plug-ins built on
// the framework can share a host process: each name carries this suffix.
inline constexpr std::string_view kMacWebViewClassSuffix = "_vZendraCorvaneMK2_vst3";
inline constexpr std::array<std::string_view, 5> kMacWebViewClassNames{
    "IPlugWkWebView_vZendraCorvaneMK2_vst3",
    "IPlugWkWebViewDelegate_vZendraCorvaneMK2_vst3",
    "IPlugWkWebViewUIDelegate_vZendraCorvaneMK2_vst3",
    "IPlugScriptMessageHandler_vZendraCorvaneMK2_vst3",
    "IPlugWkWebViewEditorDelegateHelper_vZendraCorvaneMK2_vst3",
};

// The record handed to the framework base when an instance is built.
iplug::PluginConfiguration MakePluginConfiguration(const DeliverableProfile& profile);

// The VST3 factory record, as plain data for the VST3 layer to copy. Field
// sizes are those of the VST3 structs, terminating zero included.
struct Vst3FactoryInfo {
  static constexpr int kVendorSize = 64;
  static constexpr int kUrlSize = 256;
  static constexpr int kEmailSize = 128;
  const char* vendor;
  const char* url;
  const char* email;
  std::int32_t flags; // 16: strings are Unicode
};

inline constexpr Vst3FactoryInfo kVst3FactoryInfo{"Zendra", "https://www.zendra-audio.example",
                                                  "support@zendra-audio.example", 16};

using ClassId = std::array<std::uint8_t, 16>;

// The four 32-bit words the class ID is built from.
inline constexpr std::array<std::uint32_t, 4> kClassIdWords{
    0xF2AEE70Du, 0x00DE4F4Eu, static_cast<std::uint32_t>(kMakerId), static_cast<std::uint32_t>(kUniqueId)};

ClassId ClassIdBytes(const std::array<std::uint32_t, 4>& words, ClassIdByteOrder order);

// The one class the factory registers (the VST3 version-2 class record).
struct Vst3ClassInfo {
  static constexpr int kCategorySize = 32;
  static constexpr int kNameSize = 64;
  static constexpr int kSubCategoriesSize = 128;
  static constexpr int kVendorSize = 64;
  static constexpr int kVersionSize = 64;
  static constexpr int kSdkVersionSize = 64;
  ClassId classId;
  std::int32_t cardinality;
  const char* category;
  const char* name;
  std::uint32_t classFlags;
  const char* subCategories;
  const char* vendor; // empty: hosts take the factory's vendor
  const char* version;
  const char* sdkVersion;
};

Vst3ClassInfo MakeVst3ClassInfo(const DeliverableProfile& profile);

} // namespace zc
