#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/SpscRing.h"
#include "framework/WorkerThread.h"
#include "plugin/ChannelMeanQueue.h"
#include "plugin/SpectrumAnalyser.h"

namespace zc {

// The analysis passes that the editor reads, run on a thread of their own so
// that the two 8192-point transforms never land in an audio block.
//
// The audio thread hands over every block's channel averages of the input
// and the output through lock-free queues, and marks each analysis pass at
// the end of the block in which it falls. The worker keeps its own copy of
// each history, fed from the queues in order, and analyses it exactly as it
// stood at each marked pass: the same spectra at the same cadence, ready a
// little later. Nothing here allocates after construction or takes a lock.
//
// One exists only while an editor shows the spectra: the UI thread makes it
// (its thread starts then) and hands it to the audio thread.
class SpectrumWorker {
public:
  SpectrumWorker();
  ~SpectrumWorker();
  SpectrumWorker(const SpectrumWorker&) = delete;
  SpectrumWorker& operator=(const SpectrumWorker&) = delete;

  // Audio thread: the block's channel averages of the input and the output.
  void AppendInput(const double* const* channels, int channelCount, int frames);
  void AppendOutput(const double* const* channels, int channelCount, int frames);
  // Audio thread, first of all: the input history another analyser kept up
  // to now, so that the first pass analyses a whole history.
  void TakeUpInputHistory(const SpectrumHistory& kept) { inputValues.PushHistoryOf(kept); }
  // Audio thread: input values that are already channel averages.
  void AppendInputValues(const double* values, int count) { inputValues.PushValues(values, count); }
  // Audio thread, at the end of a block: analyse both histories as they stand
  // now when `analyse` is set; otherwise only let the worker take up what is
  // queued when the queues fill.
  void EndBlock(bool analyse);

  // Any thread: the latest spectra (kBins values).
  void ReadInput(std::span<double> out) const { input.ReadPublished(out); }
  void ReadOutput(std::span<double> out) const { output.ReadPublished(out); }
  // Any thread: every pass marked so far has been analysed.
  bool Settled() const;

  // Link in the list of workers given back (see ObjectHandOver).
  SpectrumWorker* nextGivenBack = nullptr;

private:
  struct Mark {
    std::uint64_t inputEnd = 0;
    std::uint64_t outputEnd = 0;
    bool analyse = false;
  };
  static constexpr std::uint64_t kMarks = 256;

  void Run();

  static constexpr std::uint64_t kQueueCapacity = 1 << 15;
  ChannelMeanQueue inputValues{kQueueCapacity};
  ChannelMeanQueue outputValues{kQueueCapacity};
  SpectrumAnalyser input;
  SpectrumAnalyser output;
  // A mark is released once its pass is analysed (Settled relies on it).
  iplug::SpscRing<Mark> marks{kMarks};
  iplug::WorkerThread worker;
};

} // namespace zc
