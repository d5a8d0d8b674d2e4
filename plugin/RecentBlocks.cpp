/*
 * Keeps the latest stereo blocks in two flat rings of kFrames samples and a ring of kBlocks spans.
 * Each block's start is recorded on an ever-growing frame counter `end`.
 */
#include "plugin/RecentBlocks.h"

#include <algorithm>

namespace zc {

RecentBlocks::RecentBlocks() : left(kFrames), right(kFrames), spans(kBlocks) {}

// Resetting count makes older spans unreachable.
void RecentBlocks::Clear() { count = 0; }

void RecentBlocks::Append(const double* l, const double* r, int frames) {
  // The slot is taken before validation, so a rejected block still uses an index and reads as
  // missing.
  Span& span = spans[count % kBlocks];
  ++count;
  if (frames < 0 || frames > kFrames) {
    span = {end, -1};
    return;
  }
  // A block that would wrap starts over at the front.
  if (end % kFrames + static_cast<std::uint64_t>(frames) > kFrames) {
    end += kFrames - end % kFrames;
  }
  const auto offset = static_cast<std::ptrdiff_t>(end % kFrames);
  std::copy_n(l, frames, left.begin() + offset);
  std::copy_n(r, frames, right.begin() + offset);
  span = {end, frames};
  end += static_cast<std::uint64_t>(frames);
}

bool RecentBlocks::Get(std::uint64_t index, const double* (&channels)[2], int& frames) const {
  if (index >= count || count - index > kBlocks) {
    return false;
  }
  const Span& span = spans[index % kBlocks];
  // Once end is more than kFrames past the start, later blocks have overwritten it.
  if (span.frames < 0 || end - span.start > kFrames) {
    return false;
  }
  const auto offset = static_cast<std::size_t>(span.start % kFrames);
  channels[0] = left.data() + offset;
  channels[1] = right.data() + offset;
  frames = span.frames;
  return true;
}

} // namespace zc
