#pragma once

#include "engine/AutoGainLUFS.h"

// Gated integrated loudness of everything fed since the state was created.
class AutoGainLUFSIntegrated final : public AutoGainLUFS {
 public:
  AutoGainLUFSIntegrated();

  // Minus infinity before the first gating block passes, for silence and
  // without a library state.
  double GetLoudness() override;
  void AddFrames(const double* const* channels, int frames) override;
};
