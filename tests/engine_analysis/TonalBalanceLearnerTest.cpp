#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "TestSignals.h"
#include "engine/AutoGainLUFSIntegrated.h"
#include "engine/TonalBalanceLearner.h"

using namespace zc::engine;

namespace {

using test_signals::Channels;

constexpr int kRate = 44100;
constexpr unsigned kBlock = 512;

// Stereo test audio: pink-ish noise plus optional tones.
struct Tone {
  double frequencyHz;
  double amplitude;
};

Channels Audio(double noiseAmplitude, std::vector<Tone> tones, int frames, int rate = kRate) {
  Channels audio(2, test_signals::PinkNoise(noiseAmplitude, frames));
  audio[1] = test_signals::PinkNoise(noiseAmplitude, frames, 0x13579bdfu);
  for (const auto& tone : tones) {
    const auto sine = test_signals::Sine(tone.frequencyHz, tone.amplitude, rate, frames);
    for (auto& channel : audio)
      for (size_t i = 0; i < channel.size(); ++i) channel[i] += sine[i];
  }
  return audio;
}

void CaptureBlock(TonalBalanceLearner& learner, const Channels& audio, size_t offset, unsigned frames) {
  const double* block[2] = {audio[0].data() + offset, audio[1].data() + offset};
  learner.Capture(block, frames);
}

// Feeds blocks, as the plug-in does, until the analysis has started; returns
// the number of blocks fed, or -1 when the audio ran out first.
int FeedUntilAnalysis(TonalBalanceLearner& learner, const Channels& audio) {
  int blocks = 0;
  for (size_t offset = 0; offset + kBlock <= audio[0].size(); offset += kBlock) {
    CaptureBlock(learner, audio, offset, kBlock);
    ++blocks;
    if (!learner.IsCapturing()) return blocks;
  }
  return -1;
}

// The owner keeps polling once per block until the worker is done. The
// bound only keeps a learner stuck in capturing from hanging the suite.
void WaitUntilIdle(TonalBalanceLearner& learner) {
  for (int polls = 0; learner.IsBusy(); ++polls) {
    ASSERT_LT(polls, 120000) << "the learner never became idle";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct Result {
  std::vector<double> gains;
  double lowCutHz;
};

Result Learn(const Channels& audio, int rate) {
  TonalBalanceLearner learner;
  learner.SetSampleRate(rate);
  const bool started = FeedUntilAnalysis(learner, audio) > 0;
  EXPECT_TRUE(started) << "the loudness never held still";
  if (!started) return {std::vector<double>(TonalBalanceLearner::kBandCount, std::nan("")), std::nan("")};
  WaitUntilIdle(learner);
  Result result{{}, learner.GetLowCutFrequencyHz()};
  for (int b = 0; b < TonalBalanceLearner::kBandCount; ++b) result.gains.push_back(learner.GetBandGainDb(b));
  return result;
}

// Block in which the analysis must start: 2 s of loud frames after the block
// in which the rounded integrated loudness last changed. The loudness comes
// from a meter of our own fed the same loud blocks.
int ExpectedStartBlock(const std::vector<Channels>& blocks, const std::vector<bool>& loud) {
  AutoGainLUFSIntegrated meter;
  meter.SetChannelCount(2);
  meter.SetSampleRate(kRate);
  std::vector<double> rounded(blocks.size(), std::nan(""));
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (!loud[b]) continue;
    const double* block[2] = {blocks[b][0].data(), blocks[b][1].data()};
    meter.AddFrames(block, static_cast<int>(blocks[b][0].size()));
    rounded[b] = std::round(10.0 * meter.GetLoudness()) / 10.0;
  }
  for (size_t change = 0; change < blocks.size(); ++change) {
    if (!loud[change] || !(rounded[change] >= -90.0)) continue;
    long long remaining = 2LL * kRate;
    for (size_t b = change + 1; b < blocks.size(); ++b) {
      if (!loud[b]) continue;
      if (rounded[b] != rounded[change]) break;
      remaining -= static_cast<long long>(blocks[b][0].size());
      if (remaining <= 0) return static_cast<int>(b);
    }
  }
  return -1;
}

TEST(TonalBalanceLearner, NewLearnerIsCapturingWithDefaultBands) {
  TonalBalanceLearner learner;
  EXPECT_TRUE(learner.IsBusy());
  EXPECT_TRUE(learner.IsCapturing());
  const double centres[] = {200, 400, 800, 1600, 3200, 6400};
  const int shapes[] = {6, 4, 4, 4, 4, 8};
  const double qs[] = {0.7, 0.5, 0.5, 0.5, 0.5, 0.7};
  for (unsigned b = 0; b < 6; ++b) {
    EXPECT_EQ(learner.GetBandFrequencyHz(b), centres[b]);
    EXPECT_EQ(learner.GetBandShape(b), shapes[b]);
    EXPECT_DOUBLE_EQ(learner.GetBandQ(b), qs[b]);
    EXPECT_EQ(learner.GetBandGainDb(static_cast<int>(b)), 0.0);
  }
  EXPECT_EQ(learner.GetLowCutFrequencyHz(), 30.0);
  for (unsigned outside : {6u, 7u, 1000u}) {
    EXPECT_EQ(learner.GetBandFrequencyHz(outside), 0.0);
    EXPECT_EQ(learner.GetBandQ(outside), 0.0);
    EXPECT_EQ(learner.GetBandShape(outside), 4);
  }
  EXPECT_EQ(learner.GetBandGainDb(-1), 0.0);
  EXPECT_EQ(learner.GetBandGainDb(6), 0.0);
}

// Quiet blocks (below -90 dBFS) and blocks with non-finite samples are
// neither captured nor metered and do not count towards the two seconds.
TEST(TonalBalanceLearner, AnalysisStartsAfterTwoSecondsOfUnchangedLoudness) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(Channels&, int)> spoil; // applied to every third block
  };
  const Case cases[] = {
      {"loud blocks only", nullptr},
      {"quiet blocks between",
       [](Channels& block, int) {
         for (auto& c : block)
           for (auto& s : c) s *= 1e-6;
       }},
      {"empty blocks between",
       [](Channels& block, int) {
         for (auto& c : block) c.clear();
       }},
      {"NaN blocks between", [](Channels& block, int) { block[1][7] = std::nan(""); }},
      {"infinite blocks between", [inf](Channels& block, int) { block[0][0] = -inf; }},
  };
  const auto audio = Audio(0.3, {{1000.0, 0.2}}, 6 * kRate);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Channels> blocks;
    std::vector<bool> loud;
    for (size_t offset = 0; offset + kBlock <= audio[0].size(); offset += kBlock) {
      Channels block{
          {audio[0].begin() + static_cast<long>(offset), audio[0].begin() + static_cast<long>(offset + kBlock)},
          {audio[1].begin() + static_cast<long>(offset), audio[1].begin() + static_cast<long>(offset + kBlock)}};
      const bool spoiled = c.spoil && blocks.size() % 3 == 1;
      if (spoiled) c.spoil(block, static_cast<int>(blocks.size()));
      blocks.push_back(block);
      loud.push_back(!spoiled);
    }
    const int expected = ExpectedStartBlock(blocks, loud);
    ASSERT_GT(expected, 0);

    TonalBalanceLearner learner;
    for (int b = 0; b < expected; ++b) {
      const double* block[2] = {blocks[b][0].data(), blocks[b][1].data()};
      learner.Capture(block, static_cast<unsigned>(blocks[b][0].size()));
      ASSERT_TRUE(learner.IsCapturing()) << "block " << b;
    }
    const double* last[2] = {blocks[expected][0].data(), blocks[expected][1].data()};
    learner.Capture(last, kBlock);
    EXPECT_FALSE(learner.IsCapturing()) << "block " << expected;
    EXPECT_TRUE(learner.IsBusy());
  }
}

TEST(TonalBalanceLearner, SilenceAndGarbageNeverStartAnAnalysis) {
  TonalBalanceLearner learner;
  const Channels silence(2, std::vector<double>(kBlock, 0.0));
  Channels garbage(2, std::vector<double>(kBlock, std::nan("")));
  Channels barelyAudible = Audio(0.0, {{1000.0, 3.0e-5}}, static_cast<int>(kBlock));
  for (int b = 0; b < 5 * kRate / static_cast<int>(kBlock); ++b) {
    CaptureBlock(learner, silence, 0, kBlock);
    CaptureBlock(learner, garbage, 0, kBlock);
    CaptureBlock(learner, barelyAudible, 0, kBlock);
    CaptureBlock(learner, silence, 0, 0);
    learner.Capture(nullptr, kBlock);
  }
  EXPECT_TRUE(learner.IsCapturing());
}

// Rates the loudness library refuses leave the capture meter without a
// reading, so the run never reaches an analysis.
TEST(TonalBalanceLearner, RefusedSampleRateNeverStartsAnAnalysis) {
  const auto audio = Audio(0.3, {{1000.0, 0.2}}, 3 * kRate);
  for (int rate : {0, -44100, 8, 3000000}) {
    SCOPED_TRACE(rate);
    TonalBalanceLearner learner;
    learner.SetSampleRate(rate);
    EXPECT_EQ(FeedUntilAnalysis(learner, audio), -1);
    EXPECT_TRUE(learner.IsCapturing());
  }
}

// The gains follow the spectrum: a region holding more energy is cut more.
// A low rate keeps the runs short under the sanitizers.
TEST(TonalBalanceLearner, GainsAndLowCutFollowTheInputSpectrum) {
  constexpr int kLowRate = 22050;
  const int frames = 8 * kLowRate;
  const auto noise = Learn(Audio(0.3, {}, frames, kLowRate), kLowRate);
  const auto noisePlus3k = Learn(Audio(0.3, {{3200.0, 0.1}}, frames, kLowRate), kLowRate);
  // The extra energy at 3.2 kHz is cut there; normalisation moves the other
  // bands less.
  double smallestChange = 0.0;
  int mostCut = -1;
  for (int b = 0; b < TonalBalanceLearner::kBandCount; ++b) {
    EXPECT_NE(noise.gains[b], 0.0) << "band " << b;
    const double change = noisePlus3k.gains[b] - noise.gains[b];
    if (change < smallestChange) {
      smallestChange = change;
      mostCut = b;
    }
  }
  EXPECT_EQ(mostCut, 4);
  EXPECT_LT(smallestChange, -2.0);

  // A dominant tone is the reference: its band gets a cut, bands more than
  // 10 dB below it are left at 0. The low cut lands where the last frame's
  // spectrum first comes within 15 dB of the strongest component: just
  // below the 250 Hz tone.
  const auto tones = Learn(Audio(0.01, {{1000.0, 0.4}, {250.0, 0.3}}, frames, kLowRate), kLowRate);
  EXPECT_LT(tones.gains[2], -3.0);
  EXPECT_EQ(tones.gains[5], 0.0);
  EXPECT_GE(tones.lowCutHz, 150.0);
  EXPECT_LE(tones.lowCutHz, 250.0);

  // A strongest component at or below 100 Hz switches the low cut off.
  const auto deepBass = Learn(Audio(0.01, {{60.0, 0.5}, {1000.0, 0.1}}, frames, kLowRate), kLowRate);
  EXPECT_EQ(deepBass.lowCutHz, -1.0);
}

TEST(TonalBalanceLearner, RequestsDuringAnalysisAreRefusedOrDeferred) {
  const auto audio = Audio(0.2, {{3200.0, 0.3}}, 4 * kRate);
  const auto reference = Learn(audio, kRate);

  TonalBalanceLearner learner;
  ASSERT_GT(FeedUntilAnalysis(learner, audio), 0);
  // Arrive while the worker runs (or just after it): a new run is refused,
  // the rate change waits for the worker, setters are ignored.
  learner.StartCapture();
  learner.SetSampleRate(48000);
  learner.SetBandGainDb(0, 12.0);
  learner.SetLowCutFrequencyHz(500.0);
  CaptureBlock(learner, audio, 0, kBlock);
  WaitUntilIdle(learner);

  EXPECT_FALSE(learner.IsCapturing());
  for (int b = 0; b < TonalBalanceLearner::kBandCount; ++b) EXPECT_EQ(learner.GetBandGainDb(b), reference.gains[b]);
  // The deferred re-rate has put the low cut back to its default.
  EXPECT_EQ(learner.GetLowCutFrequencyHz(), 30.0);
  EXPECT_EQ(learner.GetBandFrequencyHz(4), 3200.0);

  // Idle again: a new run starts from zero gains.
  learner.StartCapture();
  EXPECT_TRUE(learner.IsCapturing());
  EXPECT_EQ(learner.GetBandGainDb(4), 0.0);
}

TEST(TonalBalanceLearner, DestroyedWhileAnalysing) {
  const auto audio = Audio(0.2, {{1000.0, 0.3}}, 4 * kRate);
  for (int run = 0; run < 2; ++run) {
    auto learner = std::make_unique<TonalBalanceLearner>();
    ASSERT_GT(FeedUntilAnalysis(*learner, audio), 0);
    EXPECT_TRUE(learner->IsBusy());
    learner.reset();
  }
}

TEST(TonalBalanceLearner, AppliedGainFollowsTiltAndAmount) {
  struct Case {
    double tilt;
    double amount;
    std::vector<double> applied;
  };
  const std::vector<double> gains{1, -2, 3, 0, 0.5, -1};
  const Case cases[] = {
      {0.0, 1.0, {1, -2, 3, 0, 0.5, -1}},       {1.0, 1.0, {-5, -5, 3, 1, 2.5, 6}},
      {-2.0, 1.0, {5, -6, -5, -8, -11.5, -19}}, {0.0, 0.5, {0.5, -1, 1.5, 0, 0.25, -0.5}},
      {1.0, 2.0, {-5, -5, 3, 1, 2.5, 6}}, // amounts above 1 leave the gain as is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << ", amount " << c.amount);
    TonalBalanceLearner learner;
    for (int b = 0; b < 6; ++b) learner.SetBandGainDb(b, gains[b]);
    EXPECT_FALSE(learner.IsBusy()); // setting the curve ends the capture
    learner.SetTilt(c.tilt);
    learner.SetAmount(c.amount);
    Channels buffers = Audio(0.1, {}, 1024);
    learner.ApplyToBuffers(buffers, 1024);
    for (int b = 0; b < 6; ++b) EXPECT_DOUBLE_EQ(learner.GetBandAppliedGainDb(b), c.applied[b]) << "band " << b;
  }
}

TEST(TonalBalanceLearner, DirectSettersAndLevels) {
  TonalBalanceLearner learner;
  for (int b = 0; b < 6; ++b) EXPECT_EQ(learner.GetBandLevel(b), -48.0);
  learner.SetBandLevel(2, -30.5);
  EXPECT_EQ(learner.GetBandLevel(2), -30.5);
  EXPECT_FALSE(learner.IsBusy());

  struct Case {
    double set;
    double reads;
  };
  const Case cases[] = {{120.7, 120.0}, {-1.0, -1.0}, {45.0, 45.0}, {std::nan(""), 45.0}};
  for (const auto& c : cases) {
    learner.SetLowCutFrequencyHz(c.set);
    EXPECT_EQ(learner.GetLowCutFrequencyHz(), c.reads) << c.set;
  }
  learner.SetSampleRate(96000);
  EXPECT_EQ(learner.GetLowCutFrequencyHz(), 30.0);

  // Mismatched buffers are left alone.
  Channels one(1, std::vector<double>(64, 0.5));
  learner.ApplyToBuffers(one, 64);
  EXPECT_EQ(one[0][10], 0.5);
}

} // namespace

// The capture storage is bounded; a longer run keeps its newest audio. Here a
// swelling 200 Hz passage (its loudness never holds still) is followed by a
// long steady 3.2 kHz one: with room for the whole run band 0 hears the
// 200 Hz passage, with room for 3 s it does not.
TEST(TonalBalanceLearner, RunLongerThanItsStorageAnalysesTheNewestAudio) {
  constexpr int kLowRate = 22050;
  auto audio = Audio(0.01, {}, 4 * kLowRate, kLowRate);
  const auto swell = test_signals::Sine(200.0, 1.0, kLowRate, 4 * kLowRate);
  for (auto& channel : audio) {
    for (size_t i = 0; i < channel.size(); ++i)
      channel[i] += swell[i] * 0.4 * static_cast<double>(i) / static_cast<double>(channel.size());
  }
  const auto later = Audio(0.01, {{3200.0, 0.25}}, 20 * kLowRate, kLowRate);
  for (size_t c = 0; c < audio.size(); ++c) audio[c].insert(audio[c].end(), later[c].begin(), later[c].end());

  struct Case {
    int capacityFrames;
    bool hearsBand0;
  };
  for (const Case c : {Case{24 * kLowRate, true}, Case{3 * kLowRate, false}}) {
    TonalBalanceLearner learner(kWindowsEngineProfile, c.capacityFrames);
    learner.SetSampleRate(kLowRate);
    ASSERT_GT(FeedUntilAnalysis(learner, audio), 0) << "the loudness never held still";
    WaitUntilIdle(learner);
    const double band0 = learner.GetBandLevel(0);
    const double band4 = learner.GetBandLevel(4);
    if (c.hearsBand0) {
      EXPECT_GT(band0, band4 - 10.0) << c.capacityFrames;
    } else {
      EXPECT_LT(band0, band4 - 20.0) << c.capacityFrames;
    }
  }
}
