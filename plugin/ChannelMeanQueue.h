#pragma once

#include <cstdint>

#include "framework/SpscRing.h"
#include "plugin/SpectrumAnalyser.h"

namespace zc {

// Channel averages handed from the audio thread to a worker that keeps its
// own copy of an analyser's history: single producer, single consumer,
// storage made by the constructor. A push that does not fit is dropped whole
// (the worker has fallen a whole queue behind); the audio thread never waits.
class ChannelMeanQueue {
public:
  // capacity: rounded up to a power of two.
  explicit ChannelMeanQueue(std::uint64_t capacity) : values(capacity) {}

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
  std::uint64_t Written() const { return values.Written(); }
  std::uint64_t Unread() const { return values.Unread(); }
  // Producer: `count` more values would fit.
  bool Fits(int count) const { return values.Fits(static_cast<std::size_t>(count)); }

private:
  iplug::SpscRing<double> values;
};

} // namespace zc
