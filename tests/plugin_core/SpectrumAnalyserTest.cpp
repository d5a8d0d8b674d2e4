/*
 * Tests SpectrumAnalyser, which keeps a sliding history of channel-averaged samples and turns it
 * into windowed magnitude spectra. It also tests SpectrumWorker, which takes the same input and
 * output blocks and computes spectra away from the caller, but only for blocks marked as passes.
 * Analysers fed the same blocks and analysed on the spot serve as reference values, and the worker
 * must match them bin for bin.
 */
#include "plugin/SpectrumAnalyser.h"
#include "plugin/SpectrumWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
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

  // The newest value is last; 110 values were appended, so everything before end − 110 is still
  // the initial zero.
  std::vector<double> history(SpectrumAnalyser::kPoints);
  analyser.CopyHistory(history);
  const std::size_t end = history.size();
  EXPECT_EQ(history[0], 0.0) << "still zeros at the old end";
  EXPECT_EQ(history[end - 110], 1.0) << "first stereo frame: (0 + 2) / 2";
  EXPECT_EQ(history[end - 11], 100.0) << "last stereo frame: (99 + 101) / 2";
  EXPECT_EQ(history[end - 1], 9.0) << "mono takes the channel alone";
}

// Runs of ready averages of any length, across the ring's end and longer
// than all it keeps, leave the history one value at a time would; the kept
// values copied into another analyser give it the same history.
TEST(SpectrumAnalyser, RunsOfValuesKeepWhatSingleValuesKeep) {
  SpectrumAnalyser runs;
  SpectrumAnalyser singles;
  std::vector<double> values(4 * SpectrumAnalyser::kHistory);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  std::size_t at = 0;
  // Counts cross the ring's end, and the last three exceed everything the history keeps.
  for (int count : {1, 300, 8191, SpectrumAnalyser::kHistory, 5, SpectrumAnalyser::kHistory + 4000, 12000}) {
    runs.AppendValues(values.data() + at, count);
    for (int i = 0; i < count; ++i) singles.AppendValues(values.data() + at + i, 1);
    at += static_cast<std::size_t>(count);
    std::vector<double> a(SpectrumAnalyser::kHistory), b(SpectrumAnalyser::kHistory);
    runs.CopyKeptValues(a);
    singles.CopyKeptValues(b);
    ASSERT_EQ(a, b) << count;
    // The newest kept value is always the last one appended.
    EXPECT_EQ(a.back(), static_cast<double>(at - 1)) << count;
    SpectrumAnalyser copy;
    copy.AppendValues(a.data(), static_cast<int>(a.size()));
    std::vector<double> c(SpectrumAnalyser::kHistory);
    copy.CopyKeptValues(c);
    ASSERT_EQ(c, a) << count;
  }
}

TEST(SpectrumAnalyser, FullScaleSineAtABinReadsAboutOne) {
  SpectrumAnalyser analyser;
  // 100 whole cycles in kPoints samples put the tone exactly on bin 100.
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
  // Magnitudes are scaled so a full-scale sine reads 1; the Hann window spreads half of that onto
  // each neighbour and leaves bins further out at rounding level.
  EXPECT_NEAR(magnitudes[kBin + 1], 0.5, 0.01) << "Hann window: the neighbours carry half";
  EXPECT_LT(magnitudes[kBin + 5], 1e-5);
  std::vector<double> published(SpectrumAnalyser::kBins);
  // The published copy must hold the same values as Magnitudes after Analyse.
  analyser.ReadPublished(published);
  EXPECT_EQ(published[kBin], magnitudes[kBin]);
}

// A pass analysed later, from the history as it stood then, is the pass
// analysed at once.
TEST(SpectrumAnalyser, PassAnalysedFromAnEarlierHistoryEqualsThePassAtItsTime) {
  SpectrumAnalyser now;
  SpectrumAnalyser later;
  std::minstd_rand random(3);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> block(3000);
  const double* channels[] = {block.data()};
  for (int round = 0; round < 4; ++round) {
    for (double& x : block) {
      x = noise(random);
    }
    now.Append(channels, 1, 3000);
    later.Append(channels, 1, 3000);
  }
  now.Analyse();
  const std::vector<double> atThePass = now.Magnitudes();
  for (double& x : block) {
    x = noise(random);
  }
  later.Append(channels, 1, 3000);
  // Leaves out the newest 3000 frames, so this pass sees the same 12000 frames `now` analysed
  // after round four.
  later.Analyse(3000);
  EXPECT_EQ(later.Magnitudes(), atThePass);
}

// The worker's spectra, pass by pass, against analysers fed the same blocks
// and analysed on the spot: equal in every bin, whatever the block sizes, and
// nothing from blocks without a marked pass.
TEST(SpectrumWorker, SpectraEqualTheAnalysisOnTheSpotAtEveryMarkedPass) {
  // The worker's results are compared with these two analysers, one fed the stereo input and one
  // the mono output.
  SpectrumWorker worker;
  SpectrumAnalyser input;
  SpectrumAnalyser output;
  std::minstd_rand random(11);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> left(2048), right(2048), out(2048);
  const double* stereo[] = {left.data(), right.data()};
  const double* mono[] = {out.data()};
  std::vector<double> fromWorker(SpectrumAnalyser::kBins);
  int passes = 0;
  for (int block = 0; block < 60; ++block) {
    // Block sizes from 1 to 2048 frames, so history updates fall at unaligned points.
    const int frames = 1 + static_cast<int>(random() % 2048);
    for (int i = 0; i < frames; ++i) {
      left[i] = noise(random);
      right[i] = noise(random);
      out[i] = 0.5 * noise(random);
    }
    input.Append(stereo, 2, frames);
    worker.AppendInput(stereo, 2, frames);
    output.Append(mono, 1, frames);
    worker.AppendOutput(mono, 1, frames);
    // Every third block is marked as a pass; the others must not change what the worker publishes.
    const bool pass = block % 3 == 2;
    worker.EndBlock(pass);
    if (!pass) {
      continue;
    }
    ++passes;
    input.Analyse();
    output.Analyse();
    // Polls for up to about ten seconds at 1 ms steps before the assertion gives up.
    for (int polls = 0; !worker.Settled() && polls < 10000; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(worker.Settled());
    worker.ReadInput(fromWorker);
    ASSERT_EQ(fromWorker, input.Magnitudes()) << "pass " << passes;
    worker.ReadOutput(fromWorker);
    ASSERT_EQ(fromWorker, output.Magnitudes()) << "pass " << passes;
  }
}

} // namespace
} // namespace zc
