#include "../editor_feed/FeedFixture.h"
#include "ResonantNoise.h"

#include "plugin/EditorMessages.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using feed_test::kParams;
using feed_test::PluginWithEditor;
using feed_test::ReadArbitraryScript;
using zc::BandParam;
using zc::BandParamIndex;

constexpr double kRate = learn_test::kRate;
constexpr int kBlock = 512;
// 50 ms of blocks between two timer ticks.
constexpr int kBlocksPerTick = 4;
using learn_test::ResonantNoise;

bool BandOn(const PluginWithEditor& p, int band) { return p.Value(BandParamIndex(band, BandParam::On)) >= 0.5; }

int BandsOn(const PluginWithEditor& p) {
  int count = 0;
  for (int band = 0; band < zc::kBandCount; ++band) count += BandOn(p, band) ? 1 : 0;
  return count;
}

class LearnRun : public ::testing::Test {
protected:
  LearnRun() {
    p.OpenEditor();
    // The analyser's history is full of the music by the time the user
    // starts a run.
    for (int i = 0; i < 100; ++i) ProcessBlock();
    p.DrainQueue();
    blocks = 0;
    p.PostMessage(zc::kTagLearn, "1");
  }

  void ProcessBlock() {
    source.Next(left, right);
    p.Process(left, right);
    ++blocks;
    if (blocks % kBlocksPerTick == 0) Tick();
  }

  // One timer tick; counts the learn answers and checks that each follows
  // every parameter value.
  void Tick() {
    p.view.ClearScripts();
    p.plugin->OnUiTimer();
    const auto& scripts = p.view.Scripts();
    if (scripts.empty() || ReadArbitraryScript(scripts.back()).msgTag != zc::kTagLearn) return;
    ++answers;
    ASSERT_GE(scripts.size(), static_cast<std::size_t>(kParams) + 1u);
    const std::size_t first = scripts.size() - 1 - kParams;
    for (int i = 0; i < kParams; ++i) {
      int idx = -1;
      double value = 0.0;
      ASSERT_EQ(std::sscanf(scripts[first + static_cast<std::size_t>(i)].c_str(), "SPVFD(%d, %lf)", &idx, &value), 2);
      ASSERT_EQ(idx, i);
    }
  }

  // Runs until the peak phase has written its cuts (some band switched on).
  void RunPeakPhase() {
    const int limit = static_cast<int>(60 * kRate / kBlock);
    while (BandsOn(p) == 0 && blocks < limit) ProcessBlock();
  }

  // Runs until the learn answer arrives. The learner analyses on its own
  // thread, so once plenty of audio has gone by the loop also gives it time.
  void RunToAnswer() {
    const int audioLimit = static_cast<int>(60 * kRate / kBlock);
    for (int waits = 0; answers == 0 && waits < 4000;) {
      ProcessBlock();
      if (blocks > audioLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++waits;
      }
    }
  }

  feed_test::ScratchDataHome home;
  PluginWithEditor p{kRate, kBlock};
  ResonantNoise source;
  std::vector<double> left = std::vector<double>(kBlock);
  std::vector<double> right = std::vector<double>(kBlock);
  int blocks = 0;
  int answers = 0;
};

TEST_F(LearnRun, ResonancesBecomeCutsThenBalanceBandsFillFreeBands) {
  std::vector<double> globals;
  for (int i = zc::kBandCount * zc::kParamsPerBand; i < kParams; ++i) globals.push_back(p.Value(i));

  RunPeakPhase();
  // Five seconds of unchanged peak counts: 430 at 44.1 kHz in 512-frame
  // blocks, ended in the 431st.
  EXPECT_GE(blocks, 431);
  const int cuts = BandsOn(p);
  ASSERT_GT(cuts, 0);
  ASSERT_LE(cuts, 30);
  bool resonanceFound = false;
  for (int band = 0; band < cuts; ++band) {
    ASSERT_TRUE(BandOn(p, band)) << band;
    EXPECT_LT(p.Value(BandParamIndex(band, BandParam::Gain)), 0.0) << band;
    const double hz = p.Value(BandParamIndex(band, BandParam::Freq));
    // Whole hertz (the value comes back through its normalised form, so
    // within rounding).
    EXPECT_NEAR(hz, std::round(hz), 1e-6) << band;
    resonanceFound = resonanceFound || std::abs(hz - learn_test::kResonanceBin * kRate / 8192.0) < 0.5;
    EXPECT_LE(p.Value(BandParamIndex(band, BandParam::Q)), 8.0);
  }
  EXPECT_TRUE(resonanceFound);
  EXPECT_EQ(answers, 0);

  RunToAnswer();
  ASSERT_EQ(answers, 1);
  EXPECT_FALSE(p.plugin->IsLearnRunActive());
  const int placed = BandsOn(p) - cuts;
  EXPECT_GT(placed, 0);
  EXPECT_LE(placed, 7);
  // The learned bands and the low cut come right after the cuts; the low cut
  // is a resonant high pass with Q 0.7 and no gain.
  int lowCuts = 0;
  for (int band = cuts; band < cuts + placed; ++band) {
    EXPECT_TRUE(BandOn(p, band)) << band;
    if (p.Value(BandParamIndex(band, BandParam::Shape)) == static_cast<double>(zc::BandShape::HighPassReso)) {
      ++lowCuts;
      EXPECT_NEAR(p.Value(BandParamIndex(band, BandParam::Q)), 0.7, 1e-9);
      EXPECT_EQ(p.Value(BandParamIndex(band, BandParam::Gain)), 0.0);
    } else {
      EXPECT_NE(p.Value(BandParamIndex(band, BandParam::Gain)), 0.0) << band;
    }
  }
  EXPECT_LE(lowCuts, 1);
  for (int i = zc::kBandCount * zc::kParamsPerBand; i < kParams; ++i)
    EXPECT_EQ(p.Value(i), globals[static_cast<std::size_t>(i - zc::kBandCount * zc::kParamsPerBand)]) << i;

  // Nothing more happens after the run.
  for (int i = 0; i < 40; ++i) ProcessBlock();
  EXPECT_EQ(answers, 1);

  // A second run needs the full five seconds again.
  p.PostMessage(zc::kTagLearn, "1");
  EXPECT_EQ(BandsOn(p), 0);
  blocks = 0;
  RunPeakPhase();
  EXPECT_GE(blocks, 431);
  EXPECT_EQ(BandsOn(p), cuts);
}

TEST_F(LearnRun, StopInThePeakPhaseWritesNothingAndAnswersOnce) {
  for (int i = 0; i < 100; ++i) ProcessBlock();
  p.PostMessage(zc::kTagLearn, "0");
  for (int i = 0; i < 600; ++i) ProcessBlock();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(BandsOn(p), 0);
  EXPECT_FALSE(p.plugin->IsLearnRunActive());
}

TEST_F(LearnRun, StopInTheBalancePhaseKeepsTheCuts) {
  RunPeakPhase();
  const int cuts = BandsOn(p);
  ASSERT_GT(cuts, 0);
  std::vector<double> written;
  for (int i = 0; i < kParams; ++i) written.push_back(p.Value(i));
  p.PostMessage(zc::kTagLearn, "0");
  for (int i = 0; i < 400; ++i) ProcessBlock();
  EXPECT_EQ(answers, 1);
  for (int i = 0; i < kParams; ++i) ASSERT_EQ(p.Value(i), written[static_cast<std::size_t>(i)]) << i;
}

// What only a learn run needs (the learner with its capture, the run's
// recent blocks) exists from the request until the UI tick after the run has
// ended, whether it ended with its results or by a stop.
TEST_F(LearnRun, ItsObjectsLiveOnlyWhileARunNeedsThem) {
  EXPECT_EQ(p.plugin->LiveLearnRuns(), 1) << "made on the request";
  p.PostMessage(zc::kTagLearn, "1"); // asked again before the audio thread took the first
  EXPECT_EQ(p.plugin->LiveLearnRuns(), 1) << "the untaken objects are replaced";

  RunToAnswer();
  ASSERT_EQ(answers, 1);
  ASSERT_GT(BandsOn(p), 0);
  for (int i = 0; i < kBlocksPerTick; ++i) ProcessBlock();
  EXPECT_EQ(p.plugin->LiveLearnRuns(), 0) << "released after the run";

  p.PostMessage(zc::kTagLearn, "1");
  for (int i = 0; i < 100; ++i) ProcessBlock();
  EXPECT_EQ(p.plugin->LiveLearnRuns(), 1);
  p.PostMessage(zc::kTagLearn, "0");
  for (int i = 0; i < kBlocksPerTick; ++i) ProcessBlock();
  EXPECT_EQ(p.plugin->LiveLearnRuns(), 0) << "released after a stop";
}

} // namespace

// A band-limited square wave (odd harmonics 1 .. 15 of `fundamental`, falling
// as 1/n) with a little noise.
class SquareWave {
public:
  SquareWave(double fundamentalHz, double sampleRate) : fundamental(fundamentalHz), rate(sampleRate) {}
  void Next(std::vector<double>& left, std::vector<double>& right) {
    for (std::size_t i = 0; i < left.size(); ++i, ++frame) {
      const double t = static_cast<double>(frame) / rate;
      double x = 0.0;
      for (int n = 1; n <= 15; n += 2) x += 0.3 / n * std::sin(2.0 * std::numbers::pi * n * fundamental * t);
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      left[i] = right[i] = x + 1e-3 * (static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53) - 0.5);
    }
  }

private:
  double fundamental;
  double rate;
  std::uint64_t state = 1;
  long long frame = 0;
};

// Each cut a learn run writes lands on the resonance it was found at, at
// every rate: within 1 % of a harmonic of a 300 Hz square wave; for a 50 Hz
// one, whose low harmonics are only a few bins wide, within half a bin (and
// the rounding to whole hertz).
TEST(LearnedCuts, LandOnTheHarmonicsOfASquareWaveAtEveryRate) {
  constexpr int kBlocks = 512;
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    const double binHz = rate / 8192.0;
    for (const double fundamental : {300.0, 50.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, fundamental " + std::to_string(fundamental));
      feed_test::ScratchDataHome home;
      PluginWithEditor p{rate, kBlocks};
      p.OpenEditor();
      SquareWave source(fundamental, rate);
      std::vector<double> left(kBlocks), right(kBlocks);
      for (int i = 0; i < 100; ++i) {
        source.Next(left, right);
        p.Process(left, right);
      }
      p.PostMessage(zc::kTagLearn, "1");
      for (int blocks = 0; BandsOn(p) == 0 && blocks < static_cast<int>(30 * rate / kBlocks); ++blocks) {
        source.Next(left, right);
        p.Process(left, right);
        if (blocks % kBlocksPerTick == 0) p.DrainQueue();
      }
      const int cuts = BandsOn(p);
      EXPECT_GE(cuts, 5);
      const double allowed = fundamental == 300.0 ? 0.0 : binHz / 2.0 + 0.5;
      for (int band = 0; band < cuts; ++band) {
        const double hz = p.Value(BandParamIndex(band, BandParam::Freq));
        const double harmonic = std::max(1.0, std::round(hz / fundamental)) * fundamental;
        EXPECT_LE(std::abs(hz - harmonic), std::max(0.01 * harmonic, allowed))
            << "band " << band << ": " << hz << " Hz";
      }
    }
  }
}
