#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "framework/Fft.h"
#include "framework/ResidentPages.h"

namespace zc {

// The sliding history of the last 8192 channel averages, and another 8192
// before them, so that a pass can still be analysed as it stood up to 8192
// values ago. Allocated by the constructor; Append runs on the audio thread
// without allocating. Kept on its own where nothing is analysed (the input
// history a learn run's search starts from), with the analysis below where
// spectra are made.
class SpectrumHistory {
public:
  static constexpr int kPoints = 8192;
  static constexpr int kHistory = 2 * kPoints;

  SpectrumHistory();

  // Appends the mean of the first channelCount channels of every frame; the
  // oldest values drop out.
  void Append(const double* const* channels, int channelCount, int frames);
  // The mean of frame i over the first channelCount channels (at least one):
  // the value the history keeps of that frame.
  static double ChannelMean(const double* const* channels, int channelCount, int i) {
    double sum = 0.0;
    for (int ch = 0; ch < channelCount; ++ch) {
      sum += channels[ch][i];
    }
    return channelCount == 1 ? sum : sum * (1.0 / channelCount);
  }
  // Appends values that are already channel averages.
  void AppendValues(const double* values, int count);

  // The history, oldest first (kPoints values).
  void CopyHistory(std::span<double> out) const { CopyHistoryAsItStood(0, out); }
  // The history as it stood `valuesAgo` appended values ago (0 to kPoints),
  // oldest first (kPoints values).
  void CopyHistoryAsItStood(int valuesAgo, std::span<double> out) const;
  // Every value kept (kHistory: the history and the kPoints before it),
  // oldest first; a copy that another analyser takes up through
  // AppendValues analyses every pass the same.
  void CopyKeptValues(std::span<double> out) const;

private:
  // Ring of kHistory values: the oldest sits at writeIndex. The audio thread
  // writes it: resident pages the system zero-filled.
  iplug::ResidentSamples history;
  int writeIndex = 0;
};

// One of the editor's two spectrum analysers: a history (above), a
// Hann-windowed copy, the FFT work buffers and the latest 4096 magnitudes.
// Everything is allocated by the constructor; Append and Analyse run on the
// audio thread without allocating.
//
// The magnitudes are also published for the user-interface thread as relaxed
// atomics, written after each analysis: a reader never blocks the audio
// thread and may see a spectrum that is half from one pass and half from the
// next.
class SpectrumAnalyser : public SpectrumHistory {
public:
  static constexpr int kBins = kPoints / 2;

  SpectrumAnalyser();

  // Window, transform and magnitudes of the history as it stood `valuesAgo`
  // appended values ago (0 to kPoints; 0: the current history); publishes them.
  void Analyse(int valuesAgo = 0);

  // The latest magnitudes, for the audio thread (kBins values).
  const std::vector<double>& Magnitudes() const { return magnitudes; }

  // The latest published magnitudes, for any thread (copies kBins values).
  void ReadPublished(std::span<double> out) const;

private:
  const std::vector<double>& windowShape; // (1 - cos) / 2 per point, shared by all analysers
  std::vector<double> window;
  std::vector<iplug::FftComplex> binsIn;
  std::vector<iplug::FftComplex> bins;
  std::vector<double> magnitudes;
  std::unique_ptr<std::atomic<double>[]> published;
};

} // namespace zc
