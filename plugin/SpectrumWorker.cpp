/*
 * Feeds the editor's two analysers off the audio thread: the audio thread queues channel averages
 * and posts marks of both queues' write counts, which the worker takes in order.
 */
#include "plugin/SpectrumWorker.h"

#include <algorithm>

namespace zc {

SpectrumWorker::SpectrumWorker() {
  // Without the thread the editor's spectra stay empty; audio is unaffected.
  worker.Start([this] { Run(); });
}

SpectrumWorker::~SpectrumWorker() { worker.Stop(); }

void SpectrumWorker::AppendInput(const double* const* channels, int channelCount, int frames) {
  inputValues.Push(channels, channelCount, frames);
}

void SpectrumWorker::AppendOutput(const double* const* channels, int channelCount, int frames) {
  outputValues.Push(channels, channelCount, frames);
}

void SpectrumWorker::EndBlock(bool analyse) {
  // A block without a pass posts a mark only once a queue holds a quarter of its capacity, so the
  // worker drains it long before it fills.
  constexpr std::uint64_t kTakeUpAt = kQueueCapacity / 4;
  if (!analyse && inputValues.Unread() < kTakeUpAt && outputValues.Unread() < kTakeUpAt) {
    return;
  }
  if (!marks.Push(Mark{inputValues.Written(), outputValues.Written(), analyse})) {
    return; // the worker is far behind: this pass is skipped
  }
  worker.Wake();
}

bool SpectrumWorker::Settled() const { return marks.Drained(); }

void SpectrumWorker::Run() {
  while (worker.WaitForWake()) {
    while (const Mark* mark = marks.Front()) {
      // Moving exactly up to the mark's counts gives the history as it stood at the end of that
      // block.
      inputValues.MoveInto(input, mark->inputEnd);
      outputValues.MoveInto(output, mark->outputEnd);
      if (mark->analyse) {
        input.Analyse();
        output.Analyse();
      }
      marks.Release(1);
    }
  }
}

} // namespace zc
