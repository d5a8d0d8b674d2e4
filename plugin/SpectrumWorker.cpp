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
  constexpr std::uint64_t kTakeUpAt = kQueueCapacity / 4;
  if (!analyse && inputValues.Unread() < kTakeUpAt && outputValues.Unread() < kTakeUpAt) {
    return;
  }
  const std::uint64_t index = marksWritten.load(std::memory_order_relaxed);
  if (index - marksRead.load(std::memory_order_acquire) >= kMarks) {
    return; // the worker is far behind: this pass is skipped
  }
  marks[index % kMarks] = Mark{inputValues.Written(), outputValues.Written(), analyse};
  marksWritten.store(index + 1, std::memory_order_release);
  worker.Wake();
}

bool SpectrumWorker::Settled() const {
  return marksRead.load(std::memory_order_acquire) == marksWritten.load(std::memory_order_acquire);
}

void SpectrumWorker::Run() {
  while (worker.WaitForWake()) {
    std::uint64_t index = marksRead.load(std::memory_order_relaxed);
    while (index < marksWritten.load(std::memory_order_acquire)) {
      const Mark mark = marks[index % kMarks];
      inputValues.MoveInto(input, mark.inputEnd);
      outputValues.MoveInto(output, mark.outputEnd);
      if (mark.analyse) {
        input.Analyse();
        output.Analyse();
      }
      marksRead.store(++index, std::memory_order_release);
    }
  }
}

} // namespace zc
