/*
 * Moves channel averages, ready-made values or a copied history through a single-producer ring,
 * and drains them into an analyser. Every push asks for write runs, fills them, then publishes.
 * The drain reads runs up to a position, appends them and releases them.
 */
#include "plugin/ChannelMeanQueue.h"

#include <algorithm>

#include "plugin/BlockLoops.h"

namespace zc {

void ChannelMeanQueue::Push(const double* const* channels, int channelCount, int frames) {
  if (channelCount < 1 || frames <= 0) {
    return;
  }
  const auto runs = values.WriteRuns(static_cast<std::size_t>(frames));
  // An empty pair of runs means the ring has no room, so the whole push is dropped.
  if (runs.size() == 0) {
    return;
  }
  // Up to two runs: to the end of the ring, then from its start.
  const auto head = static_cast<int>(runs.first.size());
  ChannelMeans(channels, channelCount, 0, head, runs.first.data());
  if (!runs.second.empty()) {
    // The second run starts at frame head of each channel. For example, 100 frames with 30 slots
    // before the ring's end give 30 values, then 70 from its start.
    ChannelMeans(channels, channelCount, head, frames - head, runs.second.data());
  }
  // Values are filled before publishing so the consumer never reads half-written ones.
  values.Publish(runs.size());
}

void ChannelMeanQueue::PushValues(const double* source, int count) {
  if (count <= 0) {
    return;
  }
  const auto runs = values.WriteRuns(static_cast<std::size_t>(count));
  if (runs.size() == 0) {
    return;
  }
  std::copy_n(source, runs.first.size(), runs.first.begin());
  std::copy_n(source + runs.first.size(), runs.second.size(), runs.second.begin());
  values.Publish(runs.size());
}

void ChannelMeanQueue::PushHistoryOf(const SpectrumHistory& history) {
  const auto runs = values.WriteRuns(static_cast<std::size_t>(SpectrumAnalyser::kPoints));
  // A history split over the ring's end is skipped because CopyHistory fills one contiguous span.
  if (runs.size() == 0 || !runs.second.empty()) {
    return;
  }
  history.CopyHistory(runs.first);
  values.Publish(runs.size());
}

void ChannelMeanQueue::MoveInto(SpectrumAnalyser& analyser, std::uint64_t end) {
  const std::uint64_t from = values.Released();
  // An end at or behind the released position reads nothing.
  const auto runs = values.ReadRuns(end > from ? static_cast<std::size_t>(end - from) : 0);
  for (const auto run : {runs.first, runs.second}) {
    if (!run.empty()) {
      analyser.AppendValues(run.data(), static_cast<int>(run.size()));
    }
  }
  values.Release(runs.size());
}

} // namespace zc
