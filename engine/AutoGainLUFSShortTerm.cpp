#include "engine/AutoGainLUFSShortTerm.h"

#include <ebur128.h>

#include <algorithm>

AutoGainLUFSShortTerm::AutoGainLUFSShortTerm() : AutoGainLUFS(EBUR128_MODE_S) {}

// A new state has forgotten every frame, so the first reading after it comes
// straight from the library.
void AutoGainLUFSShortTerm::Init(int rate) {
  AutoGainLUFS::Init(rate);
  refreshFrames = std::max(1, rate / 10);
  heldIsCurrent = false;
  framesSinceReading = 0;
}

double AutoGainLUFSShortTerm::GetLoudness() {
  if (state == nullptr) return -100.0;
  if (!heldIsCurrent) {
    heldLufs = -100.0;
    ebur128_loudness_shortterm(state, &heldLufs);
    heldIsCurrent = true;
    framesSinceReading = 0;
  }
  return heldLufs;
}

void AutoGainLUFSShortTerm::AddFrames(const double* const* channels, int frames) {
  if (channels == nullptr || frames <= 0) return;
  std::lock_guard<std::mutex> lock(meterMutex);
  FeedLocked(channels, 0, frames);
  if (state == nullptr) return;
  framesSinceReading += frames;
  if (framesSinceReading >= refreshFrames) heldIsCurrent = false;
}
