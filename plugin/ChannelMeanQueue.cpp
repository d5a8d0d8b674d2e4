#include "plugin/ChannelMeanQueue.h"

#include <algorithm>
#include <span>

#include "plugin/BlockLoops.h"

namespace zc {

void ChannelMeanQueue::Push(const double* const* channels, int channelCount, int frames) {
  if (channelCount < 1 || frames <= 0 || !Fits(frames)) {
    return;
  }
  const std::uint64_t start = written.load(std::memory_order_relaxed);
  // Up to two runs: to the end of the ring, then from its start.
  for (int done = 0; done < frames;) {
    const std::uint64_t at = (start + static_cast<std::uint64_t>(done)) & mask;
    const int run = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(frames - done), mask + 1 - at));
    ChannelMeans(channels, channelCount, done, run, values.data() + at);
    done += run;
  }
  written.store(start + static_cast<std::uint64_t>(frames), std::memory_order_release);
}

void ChannelMeanQueue::PushValues(const double* source, int count) {
  if (count <= 0 || !Fits(count)) {
    return;
  }
  const std::uint64_t start = written.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    values[(start + static_cast<std::uint64_t>(i)) & mask] = source[i];
  }
  written.store(start + static_cast<std::uint64_t>(count), std::memory_order_release);
}

void ChannelMeanQueue::PushHistoryOf(const SpectrumHistory& history) {
  constexpr auto kCount = static_cast<std::uint64_t>(SpectrumAnalyser::kPoints);
  const std::uint64_t start = written.load(std::memory_order_relaxed);
  const std::uint64_t at = start & mask;
  if (!Fits(SpectrumAnalyser::kPoints) || at + kCount > values.size()) {
    return;
  }
  history.CopyHistory(std::span<double>(values.data() + at, kCount));
  written.store(start + kCount, std::memory_order_release);
}

void ChannelMeanQueue::MoveInto(SpectrumAnalyser& analyser, std::uint64_t end) {
  std::uint64_t from = read.load(std::memory_order_relaxed);
  end = std::min(end, written.load(std::memory_order_acquire));
  while (from < end) {
    const std::uint64_t offset = from & mask;
    const auto count = static_cast<int>(std::min(end - from, values.size() - offset));
    analyser.AppendValues(values.data() + offset, count);
    from += static_cast<std::uint64_t>(count);
  }
  read.store(from, std::memory_order_release);
}

} // namespace zc
