#pragma once

#include "engine/AutoGainLUFS.h"

// Short-term loudness: the last 3 s, the part not yet fed counting as silence.
//
// The library re-sums its whole 3 s window on every reading, so the reading
// is refreshed at most once per 100 ms of fed audio (ten times a second, as a
// short-term meter must update) and held in between.
class AutoGainLUFSShortTerm final : public AutoGainLUFS {
 public:
  AutoGainLUFSShortTerm();

  // -100 without a library state, minus infinity for digital silence.
  double GetLoudness() override;
  void AddFrames(const double* const* channels, int frames) override;
  void Init(int sampleRate) override;

  // Frames fed between two library readings.
  long RefreshFrames() const { return refreshFrames; }

 private:
  double heldLufs = -100.0;
  bool heldIsCurrent = false;
  long framesSinceReading = 0;
  long refreshFrames = 1;
};
