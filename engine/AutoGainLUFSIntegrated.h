#pragma once

#include <vector>

#include "engine/AutoGainLUFS.h"

// Gated integrated loudness of everything fed since the state was created.
//
// The library keeps its gating blocks in a list that grows by one allocation
// per block, which an audio thread must not make. The meter therefore takes
// each 400 ms gating block's energy from the library (every 100 ms, from the
// first 400 ms on, as the library forms them) into storage reserved up front
// and gates them itself the way the library does: blocks below -70 LUFS are
// dropped, then those more than 10 LU below the mean of the rest.
class AutoGainLUFSIntegrated final : public AutoGainLUFS {
 public:
  // Gating blocks held without allocating: 30 minutes of audio.
  static constexpr int kReservedBlocks = 18000;

  AutoGainLUFSIntegrated();

  // Minus infinity before the first gating block passes, for silence and
  // without a library state.
  double GetLoudness() override;
  void AddFrames(const double* const* channels, int frames) override;
  void Init(int sampleRate) override;

 private:
  void AddGatingBlock();

  std::vector<double> blockEnergies;
  long framesPer100ms = 1;
  long framesToNextBlock = 1;
};
