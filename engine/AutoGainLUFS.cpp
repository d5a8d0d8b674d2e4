#include "engine/AutoGainLUFS.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zc::engine {

AutoGainLUFS::AutoGainLUFS(int libraryModeForPieces, int libraryModeOtherwise)
    : interleaved(kInterleavedCapacity, 0.0), modeForPieces(libraryModeForPieces), modeOtherwise(libraryModeOtherwise) {
}

AutoGainLUFS::~AutoGainLUFS() {
  if (state != nullptr) ebur128_destroy(&state);
  for (auto& slot : madeStates) {
    if (ebur128_state* made = slot.exchange(nullptr)) ebur128_destroy(&made);
  }
  for (auto& slot : returnedStates) {
    if (ebur128_state* returned = slot.exchange(nullptr)) ebur128_destroy(&returned);
  }
}

void AutoGainLUFS::Init(int rate) {
  const bool madeAhead = statesMadeAhead.load(std::memory_order_acquire);
  if (madeAhead && state != nullptr && !stateFed && state->channels == static_cast<unsigned>(channelCount) &&
      state->samplerate == static_cast<unsigned long>(rate))
    return;                                 // still unfed: already what a new state would be
  ReleaseState();                           // never leak a state re-initialised by hand
  if (channelCount < 1 || rate < 1) return; // the library would see these as huge unsigned values
  if (madeAhead && TakeMadeState(rate)) return;
  state = ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(rate), LibraryMode(rate));
  stateFed = false;
  if (state != nullptr) SetChannelMap();
}

void AutoGainLUFS::Reset() {
  std::lock_guard<std::mutex> lock(meterMutex);
  Init(sampleRate);
}

// Handed back for the maker to destroy when states are made ahead.
void AutoGainLUFS::ReleaseState() {
  if (state == nullptr) return;
  if (statesMadeAhead.load(std::memory_order_acquire)) {
    for (auto& slot : returnedStates) {
      ebur128_state* empty = nullptr;
      if (slot.compare_exchange_strong(empty, state, std::memory_order_acq_rel)) {
        state = nullptr;
        return;
      }
    }
  }
  ebur128_destroy(&state); // every return slot full: the maker has fallen far behind
}

// A made state fits when it was made for this meter's channel count and rate;
// one made for another set-up stays for KeepStatesReady to replace.
bool AutoGainLUFS::TakeMadeState(int rate) {
  const std::uint64_t wanted = SetUpTag(channelCount, rate);
  for (std::size_t i = 0; i < madeStates.size(); ++i) {
    ebur128_state* made = madeStates[i].load(std::memory_order_acquire);
    // The tag, never the state: a state not yet taken may be destroyed by
    // the maker at any moment. Taking it only succeeds while it is there.
    if (made == nullptr || madeSetUps[i].load(std::memory_order_acquire) != wanted) continue;
    if (madeStates[i].compare_exchange_strong(made, nullptr, std::memory_order_acq_rel)) {
      state = made;
      stateFed = false;
      SetChannelMap();
      return true;
    }
  }
  return false;
}

void AutoGainLUFS::KeepStatesReady(int rate, std::span<const int> channelCounts) {
  const std::lock_guard<std::mutex> lock(makingStates);
  statesMadeAhead.store(true, std::memory_order_release);
  for (auto& slot : returnedStates) {
    if (ebur128_state* returned = slot.exchange(nullptr, std::memory_order_acq_rel)) ebur128_destroy(&returned);
  }
  auto wanted = [&](std::uint64_t tag) {
    return std::any_of(channelCounts.begin(), channelCounts.end(),
                       [&](int channels) { return tag == SetUpTag(channels, rate); });
  };
  for (std::size_t i = 0; i < madeStates.size(); ++i) {
    ebur128_state* made = madeStates[i].load(std::memory_order_acquire);
    if (made != nullptr && !wanted(madeSetUps[i].load(std::memory_order_acquire)) &&
        madeStates[i].compare_exchange_strong(made, nullptr, std::memory_order_acq_rel))
      ebur128_destroy(&made);
  }
  if (rate < 1) return;
  for (int channels : channelCounts) {
    if (channels < 1) continue;
    const std::uint64_t tag = SetUpTag(channels, rate);
    bool present = false;
    for (std::size_t i = 0; i < madeStates.size(); ++i) {
      present = present || (madeStates[i].load(std::memory_order_acquire) != nullptr &&
                            madeSetUps[i].load(std::memory_order_acquire) == tag);
    }
    if (present) continue;
    for (std::size_t i = 0; i < madeStates.size(); ++i) {
      // Only this (locked) maker fills slots, so an empty slot stays empty.
      if (madeStates[i].load(std::memory_order_acquire) != nullptr) continue;
      ebur128_state* made =
          ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), LibraryMode(rate));
      if (made != nullptr) {
        madeSetUps[i].store(tag, std::memory_order_release);
        madeStates[i].store(made, std::memory_order_release);
      }
      break;
    }
  }
}

// A mono signal is weighted as one centre channel; the common layouts get
// their speaker positions, anything else keeps the library's default order.
void AutoGainLUFS::SetChannelMap() {
  constexpr std::array<int, 1> mono{EBUR128_CENTER};
  constexpr std::array<int, 2> stereo{EBUR128_LEFT, EBUR128_RIGHT};
  constexpr std::array<int, 3> threeChannel{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER};
  constexpr std::array<int, 5> fiveChannel{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND,
                                           EBUR128_RIGHT_SURROUND};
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
  if (state == nullptr || channelCount > kInterleavedCapacity) return;
  stateFed = true;
  const auto count = static_cast<size_t>(channelCount);
  const int chunkFrames = std::max(1, kInterleavedCapacity / channelCount);
  for (int start = firstFrame; start < firstFrame + frames; start += chunkFrames) {
    const int chunk = std::min(chunkFrames, firstFrame + frames - start);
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

double AutoGainLUFS::WindowLoudness(unsigned long milliseconds) const {
  double loudness = -100.0;
  if (state != nullptr) ebur128_loudness_window(state, milliseconds, &loudness);
  return loudness;
}

double AutoGainLUFS::EnergyToLoudness(double energy) {
  return energy <= 0.0 ? -std::numeric_limits<double>::infinity() : 10.0 * std::log10(energy) - 0.691;
}

double AutoGainLUFS::LoudnessToEnergy(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

long AutoGainLUFS::PieceFrames(int rate) { return rate >= 100 && rate % 100 == 0 ? rate / 100 : 0; }

} // namespace zc::engine
