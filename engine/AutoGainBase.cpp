#include "engine/AutoGainBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zc::engine {

namespace {
constexpr double kDbToLinear = 0.1151292546497;
constexpr double kMaxBoostDb = 30.0;
} // namespace

void AutoGainBase::SetChannelCount(int count) {
  channelCount = count;
  StartMeasurement();
  Reset();
}

void AutoGainBase::SetSampleRate(int rate) {
  sampleRate = rate;
  StartMeasurement();
  Reset();
}

void AutoGainBase::SetFloorLufs(double lufs) { floorLufs = lufs; }

void AutoGainBase::SetTargetLufs(double lufs) {
  targetLufs = lufs;
  hasTarget = true;
  Accept(GetLoudness());
}

void AutoGainBase::Process(const double* const* channels, int frames) {
  AddFrames(channels, frames);
  Accept(GetLoudness());
}

void AutoGainBase::ProcessBuffers(const std::vector<std::vector<double>>& buffers) {
  if (buffers.empty() || static_cast<int>(buffers.size()) != channelCount) return;
  std::vector<const double*> channels;
  channels.reserve(buffers.size());
  size_t frames = buffers.front().size();
  for (const auto& buffer : buffers) {
    channels.push_back(buffer.data());
    frames = std::min(frames, buffer.size());
  }
  Process(channels.data(), static_cast<int>(std::min<size_t>(frames, std::numeric_limits<int>::max())));
}

void AutoGainBase::StartMeasurement() {
  targetGain = 1.0;
  lastAcceptedLufs = -100.0;
}

// Only a louder reading is taken, so the gain follows the loudest passage.
// Comparisons are false for NaN, which is therefore never accepted.
// Without a target there is nothing to aim at: the gain stays neutral and the
// reading is left for SetTargetLufs to accept.
void AutoGainBase::Accept(double loudness) {
  if (!hasTarget) return;
  if (!(loudness > lastAcceptedLufs && loudness >= floorLufs)) return;
  lastAcceptedLufs = loudness;
  targetGain = std::exp(std::min(kMaxBoostDb, targetLufs - loudness) * kDbToLinear);
}

} // namespace zc::engine
