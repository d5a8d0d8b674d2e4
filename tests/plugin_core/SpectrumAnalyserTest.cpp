#include "plugin/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zc {
namespace {

TEST(SpectrumAnalyser, HistorySlidesAndAveragesChannels) {
  SpectrumAnalyser analyser;
  std::vector<double> left(100), right(100);
  for (int i = 0; i < 100; ++i) {
    left[i] = i;
    right[i] = i + 2.0;
  }
  const double* stereo[] = {left.data(), right.data()};
  analyser.Append(stereo, 2, 100);
  const double* mono[] = {left.data()};
  analyser.Append(mono, 1, 10);

  std::vector<double> history(SpectrumAnalyser::kPoints);
  analyser.CopyHistory(history);
  const std::size_t end = history.size();
  EXPECT_EQ(history[0], 0.0) << "still zeros at the old end";
  EXPECT_EQ(history[end - 110], 1.0) << "first stereo frame: (0 + 2) / 2";
  EXPECT_EQ(history[end - 11], 100.0) << "last stereo frame: (99 + 101) / 2";
  EXPECT_EQ(history[end - 1], 9.0) << "mono takes the channel alone";
}

TEST(SpectrumAnalyser, FullScaleSineAtABinReadsAboutOne) {
  SpectrumAnalyser analyser;
  constexpr int kBin = 100;
  std::vector<double> sine(SpectrumAnalyser::kPoints);
  for (int i = 0; i < SpectrumAnalyser::kPoints; ++i) {
    sine[i] = std::sin(2.0 * std::numbers::pi * kBin * i / SpectrumAnalyser::kPoints);
  }
  const double* channels[] = {sine.data()};
  analyser.Append(channels, 1, SpectrumAnalyser::kPoints);
  analyser.Analyse();

  const auto& magnitudes = analyser.Magnitudes();
  EXPECT_NEAR(magnitudes[kBin], 1.0, 0.01);
  EXPECT_NEAR(magnitudes[kBin + 1], 0.5, 0.01) << "Hann window: the neighbours carry half";
  EXPECT_LT(magnitudes[kBin + 5], 1e-5);
  std::vector<double> published(SpectrumAnalyser::kBins);
  analyser.ReadPublished(published);
  EXPECT_EQ(published[kBin], magnitudes[kBin]);
}

} // namespace
} // namespace zc
