// Input: one byte of start position, then the chunk.
#include "tests/state/FuzzInvariants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StatePlugin plugin;
  if (size < 1) return 0;
  const int startPos = static_cast<int>(data[0] % 16) - 2;
  iplug::ByteChunk chunk;
  chunk.PutBytes(data + 1, static_cast<int>(size - 1));
  plugin.changes.clear();
  const std::vector<double> before = plugin.Values();
  // Read whole, every change handled, or refused with nothing changed.
  if (plugin.ReadStateChunk(chunk, startPos) < 0) {
    if (!plugin.changes.empty() || plugin.Values() != before) std::abort();
  } else if (plugin.changes.size() != static_cast<std::size_t>(plugin.NParams())) {
    std::abort();
  }
  RequireParamsInRange(plugin);
  return 0;
}
