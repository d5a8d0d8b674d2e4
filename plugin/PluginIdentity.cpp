/*
 * Builds the plug-in's identity records. MakePluginConfiguration fills the framework configuration
 * from fixed constants plus the profile's version, bundle and web-view fields. MakeVst3ClassInfo
 * fills the VST3 class record. Its 16-byte class ID is laid out by ClassIdBytes from four 32-bit
 * words, either in plain big-endian order or in COM GUID order, as the profile selects.
 */
#include "plugin/PluginIdentity.h"

#include "plugin/Parameters.h"

namespace zc {

namespace {

// Writes the most significant byte first, so 0x12345678 becomes 12 34 56 78; out must have room
// for four bytes.
void PutBigEndian32(std::uint8_t* out, std::uint32_t word) {
  out[0] = static_cast<std::uint8_t>(word >> 24);
  out[1] = static_cast<std::uint8_t>(word >> 16);
  out[2] = static_cast<std::uint8_t>(word >> 8);
  out[3] = static_cast<std::uint8_t>(word);
}

} // namespace

iplug::PluginConfiguration MakePluginConfiguration(const DeliverableProfile& profile) {
  iplug::PluginConfiguration config;
  // This must equal the number of indices the Define functions fill: 585.
  config.paramCount = kParamCount;
  config.presetCount = 1;
  config.channelIOList = kChannelIOList;
  config.pluginName = kPluginName;
  config.productName = kPluginName;
  config.makerName = kMakerName;
  config.versionWord = profile.release.versionWord;
  config.uniqueId = kUniqueId;
  config.makerId = kMakerId;
  config.latency = 0;
  config.midiIn = false;
  config.midiOut = false;
  config.mpe = false;
  config.stateChunks = true;
  config.pluginType = 0;
  config.hasEditor = true;
  // The size bounds are one third and three times this size: 1024 / 3 gives 341, 471 / 3 gives
  // 157, 3 * 1024 = 3072 and 3 * 471 = 1413.
  config.editorWidth = 1024;
  config.editorHeight = 471;
  config.editorBackground = 0xFFFFFF; // the light theme's body, which the page starts in
  config.minWidth = 341;
  config.maxWidth = 3072;
  config.minHeight = 157;
  config.maxHeight = 1413;
  config.hostResize = false;
  config.bundleId = profile.bundleId;
  config.appGroupId = profile.appGroupId;
  config.webViewHost = profile.webViewHost;
  return config;
}

ClassId ClassIdBytes(const std::array<std::uint32_t, 4>& words, ClassIdByteOrder order) {
  ClassId bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    PutBigEndian32(bytes.data() + 4 * i, words[i]);
  }
  // The swaps reverse bytes 0 to 3 and swap each pair in 4 to 7, so the first word F2 AE E7 0D
  // becomes 0D E7 AE F2. Bytes 8 to 15 stay big-endian.
  if (order == ClassIdByteOrder::Com) {
    // COM GUID layout: a 32-bit and two 16-bit fields stored little-endian.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
  }
  return bytes;
}

Vst3ClassInfo MakeVst3ClassInfo(const DeliverableProfile& profile) {
  // The positional initialiser follows the field order of Vst3ClassInfo.
  return Vst3ClassInfo{ClassIdBytes(kClassIdWords, profile.classIdOrder),
                       0x7FFFFFFF,
                       "Audio Module Class",
                       kPluginName,
                       2u,
                       "Fx|Equalizer",
                       "",
                       profile.release.versionText,
                       "VST 3.7.12"};
}

} // namespace zc
