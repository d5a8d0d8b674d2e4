#include "engine/AutoGainLUFS.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Frames interleaved per library call.
constexpr int kChunkFrames = 256;
}  // namespace

AutoGainLUFS::~AutoGainLUFS() {
  if (state != nullptr) ebur128_destroy(&state);
}

void AutoGainLUFS::Init(int rate) {
  if (state != nullptr) ebur128_destroy(&state);  // never leak a state re-initialised by hand
  if (channelCount < 1 || rate < 1) return;  // the library would see these as huge unsigned values
  state = ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(rate), mode);
  if (state == nullptr) return;
  SetChannelMap();
  interleaved.assign(static_cast<size_t>(channelCount) * kChunkFrames, 0.0);
}

void AutoGainLUFS::Reset() {
  std::lock_guard<std::mutex> lock(meterMutex);
  if (state != nullptr) ebur128_destroy(&state);
  Init(sampleRate);
}

// A mono signal is weighted as one centre channel; the common layouts get
// their speaker positions, anything else keeps the library's default order.
void AutoGainLUFS::SetChannelMap() {
  constexpr std::array<int, 1> mono{EBUR128_CENTER};
  constexpr std::array<int, 2> stereo{EBUR128_LEFT, EBUR128_RIGHT};
  constexpr std::array<int, 3> threeChannel{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER};
  constexpr std::array<int, 5> fiveChannel{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER,
                                           EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  constexpr std::array<int, 6> sixChannel{EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                                          EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  auto apply = [this](const auto& map) {
    for (size_t i = 0; i < map.size(); ++i) ebur128_set_channel(state, static_cast<unsigned>(i), map[i]);
  };
  switch (channelCount) {
    case 1: apply(mono); break;
    case 2: apply(stereo); break;
    case 3: apply(threeChannel); break;
    case 5: apply(fiveChannel); break;
    case 6: apply(sixChannel); break;
    default: break;
  }
}

// Non-finite samples are fed as silence: one of them would otherwise leave the
// library's filters at NaN for the rest of the measurement.
void AutoGainLUFS::FeedLocked(const double* const* channels, int firstFrame, int frames) {
  if (state == nullptr) return;
  const auto count = static_cast<size_t>(channelCount);
  for (int start = firstFrame; start < firstFrame + frames; start += kChunkFrames) {
    const int chunk = std::min(kChunkFrames, firstFrame + frames - start);
    double* out = interleaved.data();
    for (int i = start; i < start + chunk; ++i) {
      for (size_t c = 0; c < count; ++c) {
        const double sample = channels[c][i];
        *out++ = std::isfinite(sample) ? sample : 0.0;
      }
    }
    ebur128_add_frames_double(state, interleaved.data(), static_cast<size_t>(chunk));
  }
}
