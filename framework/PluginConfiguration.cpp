/*
 * Parses a channel-I/O list such as "1.1-2 2-2" into configurations and summarises them.
 * ParseChannelIOList splits the list at single blanks and passes each item to ParseConfig.
 * ParseConfig splits the item at its one dash and turns each side into per-bus channel counts with
 * ParseSide. Any error clears the result and names the item that failed.
 */
#include "framework/PluginConfiguration.h"

#include <algorithm>

namespace iplug {

namespace {

// Parses one side ("2" or "2.1") into bus channel counts; false on error.
bool ParseSide(std::string_view side, std::vector<int>& buses, std::string& error) {
  if (side.empty()) {
    error = "a configuration side is empty";
    return false;
  }
  int count = 0;
  bool haveDigit = false;
  // The loop runs one past the end so that the final bus is pushed by the same branch as a dot:
  // "2.1" yields {2, 1}, while an empty bus, as in "2..1" or "2.", fails.
  for (std::size_t i = 0; i <= side.size(); ++i) {
    if (i == side.size() || side[i] == '.') {
      if (!haveDigit) {
        error = "a bus has no channel count";
        return false;
      }
      buses.push_back(count);
      count = 0;
      haveDigit = false;
      continue;
    }
    const char c = side[i];
    if (c < '0' || c > '9') {
      error = std::string("unexpected character '") + c + "'";
      return false;
    }
    count = count * 10 + (c - '0');
    haveDigit = true;
    // The count is checked after each digit, so it never runs far past the limit. Leading zeros
    // are accepted: "02" gives 2.
    if (count > kMaxBusChannels) {
      error = "a bus has more than " + std::to_string(kMaxBusChannels) + " channels";
      return false;
    }
  }
  return true;
}

bool ParseConfig(std::string_view item, ChannelIOConfig& config, std::string& error) {
  const auto dash = item.find('-');
  if (dash == std::string_view::npos || item.find('-', dash + 1) != std::string_view::npos) {
    error = "a configuration needs exactly one '-'";
    return false;
  }
  std::vector<int> inputs;
  std::vector<int> outputs;
  if (!ParseSide(item.substr(0, dash), inputs, error) || !ParseSide(item.substr(dash + 1), outputs, error)) {
    return false;
  }
  if (inputs.size() > 2) {
    error = "more than two input buses";
    return false;
  }
  if (outputs.size() != 1) {
    error = "more than one output bus";
    return false;
  }
  config.mainInputs = inputs[0];
  // With two input buses, the second becomes the side chain; with one, sideChainInputs stays
  // empty.
  config.sideChainInputs = inputs.size() == 2 ? std::optional<int>(inputs[1]) : std::nullopt;
  config.outputs = outputs[0];
  return true;
}

} // namespace

int InputBusCount(const ChannelIOConfig& config) {
  // A bus with zero channels, such as the input of "0-2", is not counted.
  return (config.mainInputs > 0 ? 1 : 0) + (config.sideChainInputs.value_or(0) > 0 ? 1 : 0);
}

int OutputBusCount(const ChannelIOConfig& config) { return config.outputs > 0 ? 1 : 0; }

ChannelIOMaxima ChannelIOListMaxima(const std::vector<ChannelIOConfig>& configs) {
  ChannelIOMaxima maxima;
  for (const ChannelIOConfig& config : configs) {
    // Each field is maximised separately, so the four maxima can come from different
    // configurations; main and side-chain channels are counted together.
    maxima.inputChannels = std::max(maxima.inputChannels, config.mainInputs + config.sideChainInputs.value_or(0));
    maxima.outputChannels = std::max(maxima.outputChannels, config.outputs);
    maxima.inputBuses = std::max(maxima.inputBuses, InputBusCount(config));
    maxima.outputBuses = std::max(maxima.outputBuses, OutputBusCount(config));
  }
  return maxima;
}

ChannelIOParseResult ParseChannelIOList(std::string_view text) {
  ChannelIOParseResult result;
  if (text.empty()) {
    result.error = "empty channel-I/O list";
    return result;
  }
  std::size_t start = 0;
  while (true) {
    const auto blank = text.find(' ', start);
    const auto item = text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    ChannelIOConfig config;
    // An empty item comes from a leading, trailing or doubled blank: "2-2 " fails on the empty
    // text after its blank.
    if (item.empty()) {
      result.error = "configurations must be separated by exactly one blank";
    } else if (!ParseConfig(item, config, result.error)) {
      // Appended piece by piece: GCC 12 at -O3 mistakes `"literal" + string` for an overlapping copy.
      result.error = std::string("\"").append(item).append("\": ").append(result.error);
    }
    if (!result.error.empty()) {
      // All or nothing: a failure drops the configurations parsed before it.
      result.configs.clear();
      return result;
    }
    result.configs.push_back(config);
    if (blank == std::string_view::npos) {
      return result;
    }
    start = blank + 1;
  }
}

std::string VersionText(std::int32_t versionWord) {
  const auto word = static_cast<std::uint32_t>(versionWord);
  // Takes the top 16 bits, then two bytes: 0x00010203 gives "1.2.3", and VersionDecimal gives
  // 10203.
  return std::to_string(word >> 16) + "." + std::to_string((word >> 8) & 0xFFu) + "." + std::to_string(word & 0xFFu);
}

int VersionDecimal(std::int32_t versionWord) {
  const auto word = static_cast<std::uint32_t>(versionWord);
  return static_cast<int>((word >> 16) * 10000u + ((word >> 8) & 0xFFu) * 100u + (word & 0xFFu));
}

} // namespace iplug
