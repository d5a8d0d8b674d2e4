#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// What a plug-in tells the framework about itself when its base is built.
// The base copies what it keeps; the record itself may be a temporary.
// The platform web view that shows the editor, with its host's set-up.
enum class WebViewHost {
  WebView2,  // Windows (and the engines that stand in for it here)
  WkWebView, // macOS
  WebKitGtk, // Linux: WebView2's set-up, with WebKit's message channel
};

struct PluginConfiguration {
  int paramCount = 0;
  int presetCount = 0;
  std::string channelIOList; // e.g. "1-1 2.2-2"
  std::string pluginName;
  std::string productName;
  std::string makerName;
  std::int32_t versionWord = 0; // 0xMMMMmmpp
  std::int32_t uniqueId = 0;
  std::int32_t makerId = 0;
  int latency = 0;
  bool midiIn = false;
  bool midiOut = false;
  bool mpe = false;
  bool stateChunks = false;
  int pluginType = 0; // 0 = effect
  bool hasEditor = false;
  int editorWidth = 0;
  int editorHeight = 0;
  // The page's own background at its start, 0xRRGGBB: an editor's window
  // shows it until the page has drawn.
  std::uint32_t editorBackground = 0xFFFFFF;
  int minWidth = 0;
  int maxWidth = 0;
  int minHeight = 0;
  int maxHeight = 0;
  bool hostResize = false;
  std::string bundleId;
  std::string appGroupId;
  WebViewHost webViewHost = WebViewHost::WebView2;
};

// One supported channel configuration: the first input bus is the main
// input, an optional second input bus the side-chain, and one output bus.
struct ChannelIOConfig {
  int mainInputs = 0;
  std::optional<int> sideChainInputs;
  int outputs = 0;

  bool operator==(const ChannelIOConfig&) const = default;
};

struct ChannelIOParseResult {
  std::vector<ChannelIOConfig> configs;
  std::string error; // empty on success

  bool Ok() const { return error.empty(); }
};

// Buses of a configuration as a format lists them: a bus of 0 channels is
// not kept.
int InputBusCount(const ChannelIOConfig& config);
int OutputBusCount(const ChannelIOConfig& config);

// The largest total input and output channel counts and the largest numbers
// of input and output buses over a list of configurations.
struct ChannelIOMaxima {
  int inputChannels = 0;
  int outputChannels = 0;
  int inputBuses = 0;
  int outputBuses = 0;

  bool operator==(const ChannelIOMaxima&) const = default;
};
ChannelIOMaxima ChannelIOListMaxima(const std::vector<ChannelIOConfig>& configs);

// Largest channel count accepted for one bus.
inline constexpr int kMaxBusChannels = 64;

// Parses "in-out" configurations separated by single blanks, buses separated
// by ".", each bus its channel count. Any deviation (empty text, stray or
// doubled blanks, missing side, non-digits, more than two input buses or more
// than one output bus, counts above kMaxBusChannels) yields an error text and
// no configurations.
ChannelIOParseResult ParseChannelIOList(std::string_view text);

// 0x00020004 -> "2.0.4".
std::string VersionText(std::int32_t versionWord);
// 0x00020004 -> 20004 (major x 10000 + minor x 100 + patch).
int VersionDecimal(std::int32_t versionWord);

// Four characters as a 32-bit word, the first in the most significant byte.
constexpr std::int32_t FourCharCode(const char (&chars)[5]) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(chars[0])) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[1])) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[2])) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(chars[3])));
}

} // namespace iplug
