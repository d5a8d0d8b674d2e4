/*
 * Bytes collect in pending until a newline ends a line, which is then parsed. An unfinished tail
 * stays in pending for the next Append, and empty lines are skipped without being counted.
 */
#include "framework/JsonLines.h"

namespace iplug {

std::vector<nlohmann::json> JsonLineBuffer::Append(std::string_view chunk) {
  std::vector<nlohmann::json> objects;
  while (!chunk.empty()) {
    const std::size_t end = chunk.find('\n');
    const std::string_view piece = chunk.substr(0, end);
    if (!skippingLongLine) {
      // With a limit of 10, 8 pending bytes plus a 3-byte piece make 11, so the line is cleared,
      // counted once, and skipped up to its newline.
      if (pending.size() + piece.size() > maxLength) {
        pending.clear();
        skippingLongLine = true;
        ++dropped;
      } else {
        pending.append(piece);
      }
    }
    if (end == std::string_view::npos) break;
    chunk.remove_prefix(end + 1);
    if (skippingLongLine) {
      skippingLongLine = false;
      continue;
    }
    if (!pending.empty()) {
      nlohmann::json object = nlohmann::json::parse(pending, nullptr, false);
      if (object.is_object())
        objects.push_back(std::move(object));
      else
        ++dropped;
    }
    pending.clear();
  }
  return objects;
}

} // namespace iplug
