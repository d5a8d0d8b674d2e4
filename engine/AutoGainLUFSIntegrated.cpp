#include "engine/AutoGainLUFSIntegrated.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zc::engine {

namespace {
// Frames fed per lock: long captures are fed without holding off a reset.
constexpr int kFramesPerLock = 256;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
// Energy of the absolute gate, -70 LUFS, and the relative gate's factor, -10 LU.
const double kAbsoluteGateEnergy = std::pow(10.0, (-70.0 + 0.691) / 10.0);
const double kRelativeGateFactor = std::pow(10.0, -10.0 / 10.0);
} // namespace

// The library measures momentary loudness only; the gating is done here.
AutoGainLUFSIntegrated::AutoGainLUFSIntegrated() : AutoGainLUFS(EBUR128_MODE_M, EBUR128_MODE_M) {
  // Touched here, so that the thread feeding the meter is never the first
  // to write a page of it.
  blockEnergies.assign(kReservedBlocks, 0.0);
  blockEnergies.clear();
}

void AutoGainLUFSIntegrated::Init(int rate) {
  AutoGainLUFS::Init(rate);
  // The library's 100 ms, rounded as it rounds it.
  framesPer100ms = std::max(1L, (static_cast<long>(rate) + 5) / 10);
  framesToNextBlock = 4 * framesPer100ms;
  pieceFrames = PieceFrames(rate);
  framesInPiece = 0;
  piecesFed = 0;
  nextPiece = 0;
  pieceEnergy.fill(0.0);
  blockEnergies.clear();
}

double AutoGainLUFSIntegrated::GetLoudness() {
  if (state == nullptr || blockEnergies.empty()) return kMinusInfinity;
  double relativeGate = 0.0;
  for (double energy : blockEnergies) relativeGate += energy;
  relativeGate = relativeGate / static_cast<double>(blockEnergies.size()) * kRelativeGateFactor;
  double gated = 0.0;
  std::size_t passed = 0;
  for (double energy : blockEnergies) {
    if (energy >= relativeGate) {
      gated += energy;
      ++passed;
    }
  }
  if (passed == 0) return kMinusInfinity;
  return 10.0 * (std::log(gated / static_cast<double>(passed)) / std::log(10.0)) - 0.691;
}

void AutoGainLUFSIntegrated::CompletePiece() {
  framesInPiece = 0;
  pieceEnergy[static_cast<size_t>(nextPiece)] = LoudnessToEnergy(WindowLoudness(kPieceMs));
  nextPiece = (nextPiece + 1) % kPiecesPerBlock;
  ++piecesFed;
  if (piecesFed < kPiecesPerBlock || (piecesFed - kPiecesPerBlock) % kPiecesPerStep != 0) return;
  AddGatingBlock(std::accumulate(pieceEnergy.begin(), pieceEnergy.end(), 0.0) / kPiecesPerBlock);
}

void AutoGainLUFSIntegrated::AddLibraryGatingBlock() {
  framesToNextBlock = framesPer100ms;
  double lufs = -100.0;
  if (ebur128_loudness_momentary(state, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs)) return;
  AddGatingBlock(LoudnessToEnergy(lufs));
}

void AutoGainLUFSIntegrated::AddGatingBlock(double energy) {
  if (energy >= kAbsoluteGateEnergy) blockEnergies.push_back(energy);
}

void AutoGainLUFSIntegrated::AddFrames(const double* const* channels, int frames) {
  if (channels == nullptr || frames <= 0) return;
  for (int start = 0; start < frames;) {
    std::lock_guard<std::mutex> lock(meterMutex);
    const int end = std::min(frames, start + kFramesPerLock);
    while (start < end) {
      const long toBoundary = pieceFrames > 0 ? pieceFrames - framesInPiece : framesToNextBlock;
      const int piece = static_cast<int>(std::min<long>(end - start, toBoundary));
      FeedLocked(channels, start, piece);
      if (state == nullptr) return;
      start += piece;
      if (pieceFrames > 0) {
        framesInPiece += piece;
        if (framesInPiece == pieceFrames) CompletePiece();
      } else {
        framesToNextBlock -= piece;
        if (framesToNextBlock == 0) AddLibraryGatingBlock();
      }
    }
  }
}

} // namespace zc::engine
