#pragma once

#include "engine/AutoGainLUFS.h"

// Short-term loudness: the last 3 s, the part not yet fed counting as silence.
class AutoGainLUFSShortTerm final : public AutoGainLUFS {
 public:
  AutoGainLUFSShortTerm();

  // -100 without a library state, minus infinity for digital silence.
  double GetLoudness() override;
  void AddFrames(const double* const* channels, int frames) override;
};
