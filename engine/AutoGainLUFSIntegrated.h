#pragma once

#include <array>
#include <vector>

#include "engine/AutoGainLUFS.h"

namespace zc::engine {

// Gated integrated loudness of everything fed since the state was created.
//
// The library keeps its gating blocks in a list that grows by one allocation
// per block, which an audio thread must not make. The meter therefore forms
// each 400 ms gating block's energy itself (every 100 ms, from the first
// 400 ms on, as the library forms them) into storage reserved up front and
// gates them the way the library does: blocks below -70 LUFS are dropped,
// then those more than 10 LU below the mean of the rest. A block's energy is
// the mean of the library's energies of its forty 10 ms pieces, kept in a
// ring as each piece completes: the library's 400 ms sum, made in small
// steps instead of one 400 ms re-sum every 100 ms. At rates that are not a
// whole number of hundreds of hertz the library's 400 ms reading is taken.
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
  static constexpr int kPiecesPerBlock = 40; // 400 ms
  static constexpr int kPiecesPerStep = 10;  // a block every 100 ms

  void CompletePiece();
  void AddLibraryGatingBlock();
  void AddGatingBlock(double energy);

  std::vector<double> blockEnergies;
  long framesPer100ms = 1;
  long framesToNextBlock = 1;
  long pieceFrames = 0; // 0: the rate has no whole-frame 10 ms piece
  long framesInPiece = 0;
  long piecesFed = 0;
  int nextPiece = 0;
  std::array<double, kPiecesPerBlock> pieceEnergy{};
};

} // namespace zc::engine
