#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "plugin/SpectrumAnalyser.h"

namespace zc {

// Channel averages handed from the audio thread to a worker that keeps its
// own copy of an analyser's history: single producer, single consumer,
// storage made by the constructor. A push that does not fit is dropped whole
// (the worker has fallen a whole queue behind); the audio thread never waits.
class ChannelMeanQueue {
public:
  // capacity: a power of two.
  explicit ChannelMeanQueue(std::uint64_t capacity) : values(capacity), mask(capacity - 1) {}

  // The mean of the first channelCount channels of every frame.
  void Push(const double* const* channels, int channelCount, int frames);
  // Values that are already channel averages.
  void PushValues(const double* source, int count);
  // The history another analyser or history keeps (kPoints values, oldest first), when
  // it fits in one run of the ring, as a fresh queue's does.
  void PushHistoryOf(const SpectrumHistory& history);
  // Moves values into the history up to position `end` (counted from the
  // first value ever pushed).
  void MoveInto(SpectrumAnalyser& analyser, std::uint64_t end);
  std::uint64_t Written() const { return written.load(std::memory_order_relaxed); }
  std::uint64_t Unread() const {
    return written.load(std::memory_order_relaxed) - read.load(std::memory_order_relaxed);
  }
  // Producer: `count` more values would fit.
  bool Fits(int count) const {
    return written.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(count) -
               read.load(std::memory_order_acquire) <=
           values.size();
  }

private:
  std::vector<double> values;
  const std::uint64_t mask;
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> read{0};
};

} // namespace zc
