#include "engine/AutoGainLUFSShortTerm.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zc::engine {

// The pieces of a 3 s reading are read as they complete, so the library only
// ever needs the last 10 ms (and up to 100 ms for the first reading).
AutoGainLUFSShortTerm::AutoGainLUFSShortTerm() : AutoGainLUFS(EBUR128_MODE_M, EBUR128_MODE_S) {}

// A new state has forgotten every frame, so the first reading after it covers
// only what it has been fed.
void AutoGainLUFSShortTerm::Init(int rate) {
  AutoGainLUFS::Init(rate);
  refreshFrames = std::max(1, rate / 10);
  pieceFrames = PieceFrames(rate);
  heldIsCurrent = false;
  framesInPiece = 0;
  framesFed = 0;
  framesSinceReading = 0;
  piecesSinceReading = 0;
  nextPiece = 0;
  pieceEnergy.fill(0.0);
}

double AutoGainLUFSShortTerm::GetLoudness() {
  if (state == nullptr) return -100.0;
  if (!heldIsCurrent) {
    heldLufs = pieceFrames > 0 ? FirstReading() : -100.0;
    if (pieceFrames == 0) ebur128_loudness_shortterm(state, &heldLufs);
    heldIsCurrent = true;
    framesSinceReading = 0;
  }
  return heldLufs;
}

// Before the first 100 ms the state holds nothing but what was fed since it
// was made: a window of whole pieces just covering that audio has the same
// sum as the 3 s window, over fewer frames.
double AutoGainLUFSShortTerm::FirstReading() const {
  if (framesFed == 0) return EnergyToLoudness(0.0);
  const long pieces = std::min<long>((framesFed + pieceFrames - 1) / pieceFrames, kPieces);
  const double energy = LoudnessToEnergy(WindowLoudness(static_cast<unsigned long>(pieces) * kPieceMs));
  return EnergyToLoudness(energy * static_cast<double>(pieces) / kPieces);
}

void AutoGainLUFSShortTerm::CompletePiece() {
  pieceEnergy[static_cast<size_t>(nextPiece)] = LoudnessToEnergy(WindowLoudness(kPieceMs));
  nextPiece = (nextPiece + 1) % kPieces;
  framesInPiece = 0;
  if (++piecesSinceReading < kPiecesPerReading) return;
  piecesSinceReading = 0;
  heldLufs = EnergyToLoudness(std::accumulate(pieceEnergy.begin(), pieceEnergy.end(), 0.0) / kPieces);
  heldIsCurrent = true;
}

void AutoGainLUFSShortTerm::AddFrames(const double* const* channels, int frames) {
  if (channels == nullptr || frames <= 0) return;
  std::lock_guard<std::mutex> lock(meterMutex);
  if (pieceFrames == 0) {
    FeedLocked(channels, 0, frames);
    if (state == nullptr) return;
    framesSinceReading += frames;
    if (framesSinceReading >= refreshFrames) heldIsCurrent = false;
    return;
  }
  for (int done = 0; done < frames;) {
    const int piece = static_cast<int>(std::min<long>(frames - done, pieceFrames - framesInPiece));
    FeedLocked(channels, done, piece);
    if (state == nullptr) return;
    done += piece;
    framesInPiece += piece;
    framesFed = std::min(framesFed + piece, pieceFrames * kPieces);
    if (framesInPiece == pieceFrames) CompletePiece();
  }
}

} // namespace zc::engine
