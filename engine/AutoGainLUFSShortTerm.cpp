#include "engine/AutoGainLUFSShortTerm.h"

#include <ebur128.h>

AutoGainLUFSShortTerm::AutoGainLUFSShortTerm() : AutoGainLUFS(EBUR128_MODE_S) {}

double AutoGainLUFSShortTerm::GetLoudness() {
  double loudness = -100.0;
  if (state != nullptr) ebur128_loudness_shortterm(state, &loudness);
  return loudness;
}

void AutoGainLUFSShortTerm::AddFrames(const double* const* channels, int frames) {
  if (channels == nullptr || frames <= 0) return;
  std::lock_guard<std::mutex> lock(meterMutex);
  FeedLocked(channels, 0, frames);
}
