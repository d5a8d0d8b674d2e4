#include "engine/AutoGainLUFSIntegrated.h"

#include <ebur128.h>

#include <algorithm>
#include <limits>

namespace {
// Frames fed per lock: long captures are fed without holding off a reset.
constexpr int kFramesPerLock = 256;
}  // namespace

AutoGainLUFSIntegrated::AutoGainLUFSIntegrated() : AutoGainLUFS(EBUR128_MODE_I) {}

double AutoGainLUFSIntegrated::GetLoudness() {
  if (state == nullptr) return -std::numeric_limits<double>::infinity();
  double loudness = -100.0;
  ebur128_loudness_global(state, &loudness);
  return loudness;
}

void AutoGainLUFSIntegrated::AddFrames(const double* const* channels, int frames) {
  if (channels == nullptr || frames <= 0) return;
  for (int start = 0; start < frames; start += kFramesPerLock) {
    std::lock_guard<std::mutex> lock(meterMutex);
    FeedLocked(channels, start, std::min(kFramesPerLock, frames - start));
  }
}
