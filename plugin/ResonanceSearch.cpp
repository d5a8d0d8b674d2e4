#include "plugin/ResonanceSearch.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zc {

ResonanceSearch::ResonanceSearch(int harmonicCount, double widthDivisor)
    : keptValues(SpectrumAnalyser::kHistory), finder(SpectrumAnalyser::kBins) {
  finder.SetHarmonicCount(harmonicCount);
  finder.SetWidthDivisor(widthDivisor);
}

// Without the thread a learn run's resonance search never ends (the user can
// stop the run); audio is unaffected.
void ResonanceSearch::StartWorker() {
  worker.Start([this] { Run(); });
}

ResonanceSearch::~ResonanceSearch() { worker.Stop(); }

void ResonanceSearch::Start(const SpectrumHistory& input, int valuesAgo, bool clearFinder, int newCountdown) {
  ++runsStarted;
  outcomeTaken = false;
  input.CopyKeptValues(keptValues);
  WaitForRoom(static_cast<int>(keptValues.size()));
  values.PushValues(keptValues.data(), static_cast<int>(keptValues.size()));
  Post({Kind::Start, false, clearFinder, valuesAgo, newCountdown, values.Written(), runsStarted}, true);
}

void ResonanceSearch::Block(const double* const* channels, int channelCount, int frames, bool pass) {
  WaitForRoom(frames);
  values.Push(channels, channelCount, frames);
  // Blocks between passes only count: the worker takes them up with the next.
  Post({Kind::Block, pass, false, 0, 0, values.Written(), runsStarted}, pass);
}

void ResonanceSearch::SetCountdown(int newCountdown) {
  Post({Kind::Countdown, false, false, 0, newCountdown, 0, runsStarted}, false);
}

void ResonanceSearch::WaitForRoom(int count) {
  const auto clamped =
      static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(count, 0)), kValues));
  while (worker.Running() && (!values.Fits(clamped) || !records.Fits(1))) {
    worker.Wake();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Without a worker a full record ring drops the record.
void ResonanceSearch::Post(const Record& record, bool wakeWorker) {
  records.Push(record);
  if (wakeWorker) {
    worker.Wake();
  }
}

const ResonanceSearch::Outcome* ResonanceSearch::TakeOutcome() {
  if (outcomeTaken || outcomeRun.load(std::memory_order_acquire) != runsStarted) {
    return nullptr;
  }
  outcomeTaken = true;
  return &outcome;
}

void ResonanceSearch::Run() {
  while (worker.WaitForWake()) {
    while (const Record* record = records.Front()) {
      Take(*record);
      records.Release(1);
    }
  }
}

void ResonanceSearch::Take(const Record& record) {
  switch (record.kind) {
  case Kind::Start:
    values.MoveInto(history, record.valuesEnd);
    run = record.run;
    runBlock = 0;
    ended = false;
    countdown = record.countdown;
    if (record.clearFinder) {
      finder.Reset();
    }
    history.Analyse(record.valuesAgo);
    Step(true);
    break;
  case Kind::Block:
    values.MoveInto(history, record.valuesEnd);
    ++runBlock;
    if (record.pass && !ended) {
      history.Analyse();
    }
    Step(record.pass);
    break;
  case Kind::Countdown: countdown = record.countdown; break;
  }
}

// One block of the search. Feeding the finder the spectrum it already holds
// changes nothing, so only a block with a new analysis feeds it.
void ResonanceSearch::Step(bool analysed) {
  if (ended) {
    return;
  }
  if (analysed) {
    finder.Accumulate(history.Magnitudes().data());
    finder.Detect();
  }
  const int peakCount = static_cast<int>(finder.GetPeaks().size());
  if (previousPeakCount > 0 && peakCount == previousPeakCount) {
    // Counts the blocks with an unchanged count, consecutive or not.
    const int remaining = countdown--;
    if (remaining < 1) {
      ended = true;
      Publish();
    }
  } else {
    previousPeakCount = peakCount;
  }
}

void ResonanceSearch::Publish() {
  const auto& peaks = finder.GetPeaks();
  outcome.endBlock = runBlock;
  outcome.peakCount = static_cast<int>(peaks.size());
  outcome.floor = finder.GetFloor();
  outcome.keptPeaks = std::min(outcome.peakCount, kMaxPeaks);
  std::copy_n(peaks.begin(), outcome.keptPeaks, outcome.peaks.begin());
  outcomeRun.store(run, std::memory_order_release);
}

} // namespace zc
