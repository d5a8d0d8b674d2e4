#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// Splits a byte stream of one JSON object a line into objects. Lines that are
// not JSON objects are counted and dropped; a line longer than the limit is
// dropped whole, so a peer that never ends a line cannot grow it without end.
class JsonLineBuffer {
public:
  static constexpr std::size_t kMaxLineLength = std::size_t{64} << 20;

  explicit JsonLineBuffer(std::size_t maxLineLength = kMaxLineLength) : maxLength(maxLineLength) {}

  // Every object completed by chunk, in order.
  std::vector<nlohmann::json> Append(std::string_view chunk);
  std::size_t DroppedLines() const { return dropped; }

private:
  std::size_t maxLength;
  std::string pending;
  bool skippingLongLine = false;
  std::size_t dropped = 0;
};

} // namespace iplug
