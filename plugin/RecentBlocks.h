#pragma once

#include <cstdint>
#include <vector>

#include "plugin/ResonanceSearch.h"

namespace zc {

// The latest blocks of stereo audio, block by block, in storage made by the
// constructor: a learn run keeps its input here while the resonance search
// runs, so that the balance phase can take the audio from the block in which
// the search ended once that is known. Each block is kept in one piece; a
// block longer than the storage, and blocks the storage no longer holds,
// read as missing.
class RecentBlocks {
public:
  // Twice what the resonance search may be behind, in frames and blocks.
  static constexpr int kFrames = 1 << 18;
  static constexpr std::uint64_t kBlocks = 1 << 15;

  RecentBlocks();

  void Clear();
  void Append(const double* left, const double* right, int frames);
  // Blocks appended since the last Clear.
  std::uint64_t Count() const { return count; }
  // Block `index` (counted from the last Clear); false when it is not held.
  bool Get(std::uint64_t index, const double* (&channels)[2], int& frames) const;

private:
  static_assert(kFrames >= 2 * ResonanceSearch::kValues && kBlocks >= 2 * ResonanceSearch::kRecords);

  struct Span {
    std::uint64_t start = 0; // position counted over all frames stored
    int frames = -1;         // -1: not stored
  };

  std::vector<double> left;
  std::vector<double> right;
  std::vector<Span> spans;
  std::uint64_t count = 0;
  std::uint64_t end = 0;
};

} // namespace zc
