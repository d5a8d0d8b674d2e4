/*
 * Keeps a ring of per-frame channel averages and turns a chosen 8192-value stretch of it into
 * Hann-windowed magnitude spectra. SpectrumHistory appends frames or ready-made averages and
 * copies stretches out oldest first. SpectrumAnalyser adds Analyse, which copies the history as it
 * stood, windows it with a shape built once per process and transforms it. It stores the
 * magnitudes for the audio thread and also as relaxed atomics that ReadPublished copies on any
 * thread.
 */
#include "plugin/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zc {

namespace {
// kHistory is 2 x 8192, a power of two, so this mask wraps ring indices.
constexpr int kHistoryMask = SpectrumHistory::kHistory - 1;

// (1 - cos) / 2 per point: the same for every analyser of the process, made once.
const std::vector<double>& SharedWindowShape() {
  static const std::vector<double> shape = [] {
    std::vector<double> values(SpectrumAnalyser::kPoints);
    for (int i = 0; i < SpectrumAnalyser::kPoints; ++i) {
      // The cosine is taken in single precision of a single-precision argument,
      // the window product in double.
      const auto angle = static_cast<float>(2.0 * i * std::numbers::pi / SpectrumAnalyser::kPoints);
      const float c = std::cos(angle);
      values[static_cast<std::size_t>(i)] = (1.0 - static_cast<double>(c)) * 0.5;
    }
    return values;
  }();
  return shape;
}
} // namespace

SpectrumHistory::SpectrumHistory() { history.Zero(kHistory); }

SpectrumAnalyser::SpectrumAnalyser()
    : windowShape(SharedWindowShape()), window(kPoints, 0.0), binsIn(kPoints), bins(kPoints), magnitudes(kBins, 0.0),
      published(new std::atomic<double>[kBins]) {
  iplug::FftInit(kPoints);
  for (int k = 0; k < kBins; ++k) {
    published[k].store(0.0, std::memory_order_relaxed);
  }
}

void SpectrumHistory::Append(const double* const* channels, int channelCount, int frames) {
  if (channelCount < 1) {
    return;
  }
  for (int i = 0; i < frames; ++i) {
    history.data()[writeIndex] = ChannelMean(channels, channelCount, i);
    writeIndex = (writeIndex + 1) & kHistoryMask;
  }
}

void SpectrumHistory::AppendValues(const double* values, int count) {
  // At most the newest kHistory values count; they go in as up to two runs
  // (to the end of the ring, then from its start).
  if (count > kHistory) {
    // Example: 20000 values keep only their last 16384; with writeIndex 16000 and 1000 values, 384
    // fill the ring's end and 616 its start.
    values += count - kHistory;
    count = kHistory;
  }
  while (count > 0) {
    const int run = std::min(count, kHistory - writeIndex);
    std::copy_n(values, run, history.data() + writeIndex);
    writeIndex = (writeIndex + run) & kHistoryMask;
    values += run;
    count -= run;
  }
}

void SpectrumAnalyser::Analyse(int valuesAgo) {
  CopyHistoryAsItStood(valuesAgo, window);
  for (int i = 0; i < kPoints; ++i) {
    window[i] = windowShape[i] * window[i];
    binsIn[i].re = static_cast<float>(window[i]);
    binsIn[i].im = 0.0f;
  }
  // A failed transform keeps the previous pass's magnitudes, both local and published.
  if (!iplug::FftTransform(binsIn.data(), bins.data(), kPoints)) {
    return;
  }
  for (int k = 0; k < kBins; ++k) {
    const iplug::FftComplex& bin = bins[iplug::FftPermutedIndex(kPoints, k)];
    const float modulus = std::sqrt(bin.re * bin.re + bin.im * bin.im);
    // A sine of amplitude A on a bin gives a Hann-windowed modulus near A x 8192 / 4, so 2 / 4096
    // reads it back as A.
    magnitudes[k] = static_cast<double>(modulus) * 2.0 / 4096.0;
    published[k].store(magnitudes[k], std::memory_order_relaxed);
  }
}

void SpectrumHistory::CopyHistoryAsItStood(int valuesAgo, std::span<double> out) const {
  // The current window starts kPoints past the oldest kept value, and each value ago moves it one
  // back; with writeIndex 100, 0 ago starts at 8292 and 8192 ago at 100, the oldest value.
  const int oldest = writeIndex + kPoints - std::clamp(valuesAgo, 0, kPoints);
  const std::size_t n = std::min<std::size_t>(out.size(), kPoints);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = history.data()[(oldest + static_cast<int>(i)) & kHistoryMask];
  }
}

void SpectrumHistory::CopyKeptValues(std::span<double> out) const {
  const std::size_t n = std::min<std::size_t>(out.size(), kHistory);
  const auto oldest = writeIndex + kHistory - static_cast<int>(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = history.data()[(oldest + static_cast<int>(i)) & kHistoryMask];
  }
}

void SpectrumAnalyser::ReadPublished(std::span<double> out) const {
  const std::size_t n = std::min<std::size_t>(out.size(), kBins);
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = published[k].load(std::memory_order_relaxed);
  }
}

} // namespace zc
