#include "plugin/ChannelMeanQueue.h"

#include <algorithm>

namespace zc {

void ChannelMeanQueue::Push(const double* const* channels, int channelCount, int frames) {
  if (channelCount < 1 || frames <= 0 || !Fits(frames)) {
    return;
  }
  const std::uint64_t start = written.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; ++i) {
    values[(start + static_cast<std::uint64_t>(i)) & mask] = SpectrumAnalyser::ChannelMean(channels, channelCount, i);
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
