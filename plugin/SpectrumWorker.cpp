#include "plugin/SpectrumWorker.h"

#include <algorithm>
#include <system_error>

namespace zc {

SpectrumWorker::SpectrumWorker() {
  try {
    worker = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without the thread the editor's spectra stay empty; audio is unaffected.
  }
}

SpectrumWorker::~SpectrumWorker() {
  stopRequested.store(true, std::memory_order_relaxed);
  wake.release();
  if (worker.joinable()) {
    worker.join();
  }
}

// A full queue drops the block's values (the worker has fallen a whole queue
// behind): the spectra then miss that audio, the audio thread never waits.
void SpectrumWorker::ValueQueue::Push(const double* const* channels, int channelCount, int frames) {
  if (channelCount < 1 || frames <= 0) {
    return;
  }
  const std::uint64_t start = written.load(std::memory_order_relaxed);
  if (start + static_cast<std::uint64_t>(frames) - read.load(std::memory_order_acquire) > kCapacity) {
    return;
  }
  for (int i = 0; i < frames; ++i) {
    values[(start + static_cast<std::uint64_t>(i)) & (kCapacity - 1)] = SpectrumAnalyser::ChannelMean(channels, channelCount, i);
  }
  written.store(start + static_cast<std::uint64_t>(frames), std::memory_order_release);
}

void SpectrumWorker::ValueQueue::MoveInto(SpectrumAnalyser& analyser, std::uint64_t end) {
  std::uint64_t from = read.load(std::memory_order_relaxed);
  end = std::min(end, written.load(std::memory_order_acquire));
  while (from < end) {
    const std::uint64_t offset = from & (kCapacity - 1);
    const auto count = static_cast<int>(std::min(end - from, kCapacity - offset));
    analyser.AppendValues(values.data() + offset, count);
    from += static_cast<std::uint64_t>(count);
  }
  read.store(from, std::memory_order_release);
}

void SpectrumWorker::AppendInput(const double* const* channels, int channelCount, int frames) {
  inputValues.Push(channels, channelCount, frames);
}

void SpectrumWorker::AppendOutput(const double* const* channels, int channelCount, int frames) {
  outputValues.Push(channels, channelCount, frames);
}

void SpectrumWorker::EndBlock(bool analyse) {
  constexpr std::uint64_t kTakeUpAt = ValueQueue::kCapacity / 4;
  if (!analyse && inputValues.Unread() < kTakeUpAt && outputValues.Unread() < kTakeUpAt) {
    return;
  }
  const std::uint64_t index = marksWritten.load(std::memory_order_relaxed);
  if (index - marksRead.load(std::memory_order_acquire) >= kMarks) {
    return; // the worker is far behind: this pass is skipped
  }
  marks[index % kMarks] = Mark{inputValues.Written(), outputValues.Written(), analyse};
  marksWritten.store(index + 1, std::memory_order_release);
  wake.release();
}

bool SpectrumWorker::Settled() const {
  return marksRead.load(std::memory_order_acquire) == marksWritten.load(std::memory_order_acquire);
}

void SpectrumWorker::Run() {
  for (;;) {
    wake.acquire();
    if (stopRequested.load(std::memory_order_relaxed)) {
      return;
    }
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
