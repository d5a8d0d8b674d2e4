#pragma once

#include <array>

#include "engine/AutoGainLUFS.h"

namespace zc::engine {

// Short-term loudness: the last 3 s, the part not yet fed counting as silence.
//
// The library's own short-term reading re-sums its whole 3 s window each
// time, a cost that lands whole in one audio block. Instead the meter reads
// the library's energy of every 10 ms piece as the piece completes and keeps
// the last 300 in a ring; every 100 ms of fed audio (ten times a second, as
// a short-term meter must update) the reading becomes the mean of the ring:
// the same mean over the same 3 s as the library's reading at that moment.
// The first reading after a new state covers what was fed so far. At rates
// that are not a whole number of hundreds of hertz, 10 ms is no whole number
// of frames: there the library's 3 s reading is taken once per 100 ms.
class AutoGainLUFSShortTerm final : public AutoGainLUFS {
public:
  AutoGainLUFSShortTerm();

  // -100 without a library state, minus infinity for digital silence.
  double GetLoudness() override;
  void AddFrames(const double* const* channels, int frames) override;
  void Init(int sampleRate) override;

  // Frames fed between two readings.
  long RefreshFrames() const { return refreshFrames; }

private:
  static constexpr int kPieces = 300;          // 3 s of 10 ms pieces
  static constexpr int kPiecesPerReading = 10; // 100 ms

  void CompletePiece();
  double FirstReading() const;

  double heldLufs = -100.0;
  bool heldIsCurrent = false;
  long refreshFrames = 1;
  long pieceFrames = 0; // 0: the rate has no whole-frame 10 ms piece
  long framesInPiece = 0;
  long framesFed = 0; // since the state was made, up to the first reading
  long framesSinceReading = 0;
  int piecesSinceReading = 0;
  int nextPiece = 0;
  std::array<double, kPieces> pieceEnergy{};
};

} // namespace zc::engine
