#pragma once

#include <ebur128.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "engine/AutoGainBase.h"

namespace zc::engine {

// EBU R128 meter on libebur128; owns the library state. The concrete meters
// choose the measurement mode and how loudness is read.
//
// The library allocates when it creates a state and frees when it destroys
// one. A meter fed on an audio thread can have both done elsewhere: once
// KeepStatesReady has been called (on another thread, ahead of the set-up
// changes), Init takes a fresh state made there, and the state it replaces
// is handed back there to be destroyed. Init makes the state itself only
// when none was made for its set-up.
//
// The library keeps as much filtered audio as its mode's longest window (3 s
// for short-term, 400 ms for momentary), zero-filled when a state is made.
// The meters read windows of whole 10 ms pieces at most 400 ms long, so at
// rates with whole-frame pieces they take the momentary mode, whatever they
// report; only the other rates need the mode of the window they read.
class AutoGainLUFS : public AutoGainBase {
public:
  // Library modes for rates with whole-frame 10 ms pieces and for the others.
  AutoGainLUFS(int libraryModeForPieces, int libraryModeOtherwise);
  ~AutoGainLUFS() override;

  void Init(int sampleRate) override;
  void Reset() override;

  // Off the feeding thread: destroys the states handed back and makes one
  // fresh state for each channel count at the rate (rates below 1 make none).
  // Made states for other set-ups are destroyed. May run while the meter is
  // fed or re-initialised on another thread.
  void KeepStatesReady(int rate, std::span<const int> channelCounts);

protected:
  // Feeds frames to the library; the caller holds the meter mutex.
  void FeedLocked(const double* const* channels, int firstFrame, int frames);
  // The library's loudness of the last `milliseconds` fed, -100 on error.
  double WindowLoudness(unsigned long milliseconds) const;
  // The library's conversions between mean square energy and LUFS.
  static double EnergyToLoudness(double energy);
  static double LoudnessToEnergy(double lufs);

  // Long windows are read as means of the library's energies of 10 ms
  // pieces, each read as it completes, so that no single call re-sums a
  // whole window. Frames per piece at `rate`; 0 where 10 ms is no whole
  // number of frames.
  static constexpr unsigned long kPieceMs = 10;
  static long PieceFrames(int rate);

  ebur128_state* state = nullptr;

private:
  static constexpr int kMadeSlots = 2;
  static constexpr int kReturnSlots = 4;
  // Channels interleaved per library call when feeding; more channels feed
  // fewer frames per call.
  static constexpr int kInterleavedCapacity = 8 * 256;

  void SetChannelMap();
  int LibraryMode(int rate) const { return PieceFrames(rate) > 0 ? modeForPieces : modeOtherwise; }
  void ReleaseState();
  bool TakeMadeState(int rate);

  // Interleaved copy handed to the library, sized at construction so that
  // feeding and channel changes do not allocate.
  std::vector<double> interleaved;
  const int modeForPieces;
  const int modeOtherwise;

  static std::uint64_t SetUpTag(int channels, int rate) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(channels)) << 32) | static_cast<std::uint32_t>(rate);
  }

  std::atomic<bool> statesMadeAhead{false};
  std::mutex makingStates; // never taken by the feeding thread
  // Each made state's set-up, written before the state is published.
  std::array<std::atomic<std::uint64_t>, kMadeSlots> madeSetUps{};
  bool stateFed = false; // a state not yet fed is as good as a new one
  std::array<std::atomic<ebur128_state*>, kMadeSlots> madeStates{};
  std::array<std::atomic<ebur128_state*>, kReturnSlots> returnedStates{};
};

} // namespace zc::engine
