#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SpectralPeakDetector.h"
#include "framework/SpscRing.h"
#include "framework/WorkerThread.h"
#include "plugin/ChannelMeanQueue.h"
#include "plugin/SpectrumAnalyser.h"

namespace zc {

// A learn run's resonance search, on a thread of its own so that the
// 8192-point analysis of each pass and the peak detection stay out of the
// audio blocks.
//
// The audio thread reports every block of the search in order: the start
// (with a copy of the input analyser's kept values, so that the worker's
// history is the same), then each block's channel averages and whether an
// analysis pass falls in it. The worker replays them in that order: it
// analyses its history as it stood at each pass, feeds the finder and counts
// the blocks with an unchanged number of peaks exactly as a search inside the
// blocks would. When the count runs out it publishes the peaks with the run
// block in which the search ended, and ignores the run's later blocks.
// Between two passes the finder holds the same spectrum, so those blocks need
// no work beyond the count. The result arrives a few blocks after that block
// (at the latest with the next pass); the owner then acts as of that block.
//
// Nothing allocates after construction or takes a lock. The queues hold
// seconds of audio, so in real time the worker is never near their end; a
// host that renders faster than the worker analyses (an offline bounce) can
// get there, and then the audio thread waits for the worker to make room
// rather than lose audio and change the results.
class ResonanceSearch {
public:
  static constexpr int kMaxPeaks = 30;
  // Blocks the worker may be behind before the audio thread waits for it.
  static constexpr std::uint64_t kRecords = 1 << 14;
  // Values (frames) the worker may be behind before the audio thread waits.
  static constexpr std::uint64_t kValues = 1 << 17;

  struct Outcome {
    std::uint64_t endBlock = 0; // blocks of the run before the one that ended it
    int peakCount = 0;
    double floor = 0.0;
    int keptPeaks = 0; // peaks[0 .. keptPeaks), largest first
    std::array<engine::SpectralPeak, kMaxPeaks> peaks{};
  };

  ResonanceSearch(int harmonicCount, double widthDivisor);
  ~ResonanceSearch();
  ResonanceSearch(const ResonanceSearch&) = delete;
  ResonanceSearch& operator=(const ResonanceSearch&) = delete;

  // Off the audio thread, before the first run: starts the worker thread
  // (once). Without it a run's search never ends.
  void StartWorker();
  // Audio thread, in the block that starts a run (after the block's values
  // went into `input`): the search starts from the spectrum `valuesAgo`
  // values back. clearFinder: forget what earlier runs found.
  void Start(const SpectrumHistory& input, int valuesAgo, bool clearFinder, int countdown);
  // Audio thread: each further block of the run.
  void Block(const double* const* channels, int channelCount, int frames, bool pass);
  // Audio thread: a new number of unchanged blocks to wait for (a new rate or
  // block size), taking effect before the next block.
  void SetCountdown(int countdown);
  // Audio thread: the outcome of the current run once the worker has found
  // its end, once; null before.
  const Outcome* TakeOutcome();

private:
  enum class Kind : std::uint8_t { Start, Block, Countdown };
  struct Record {
    Kind kind = Kind::Block;
    bool pass = false;
    bool clearFinder = false;
    int valuesAgo = 0;
    int countdown = 0;
    std::uint64_t valuesEnd = 0;
    std::uint64_t run = 0;
  };
  static_assert(kValues >= SpectrumAnalyser::kHistory);

  void WaitForRoom(int values);
  void Post(const Record& record, bool wakeWorker);
  void Run();
  void Take(const Record& record);
  void Step(bool analysed);
  void Publish();

  // Audio thread.
  std::uint64_t runsStarted = 0;
  bool outcomeTaken = true;
  std::vector<double> keptValues;

  // Shared.
  ChannelMeanQueue values{kValues};
  iplug::SpscRing<Record> records{kRecords}; // a record is released once taken
  Outcome outcome;
  std::atomic<std::uint64_t> outcomeRun{0};

  // Worker.
  SpectrumAnalyser history;
  engine::SpectralPeakDetector finder;
  std::uint64_t run = 0;
  std::uint64_t runBlock = 0;
  bool ended = true;
  int countdown = 0;
  int previousPeakCount = 0;

  iplug::WorkerThread worker;
};

} // namespace zc
