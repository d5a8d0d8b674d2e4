// Steady stereo bands run as one series of sections: the samples must be
// those of each band's Process in turn, and bands that do more than filter
// (or are mid-transition) must stay out of the series.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/eqBand.h"

namespace {

struct BandSetting {
  int shape;
  int hz;
  double q;
  double gainDb;
  bool listen;
};

// Shapes of one, four and eight sections per channel, and a listen set.
const BandSetting kSeries[] = {
    {4, 200, 1.0, 6.0, false},    {1, 8000, 8.0, 0.0, false}, {5, 1000, 8.0, -4.0, false},
    {13, 3000, 0.7, 0.0, false},  {6, 100, 1.0, 3.0, false},  {11, 5000, 4.0, 0.0, false},
    {9, 10000, 3.0, -3.0, false}, {12, 2500, 2.0, 0.0, false}, {8, 6000, 0.5, 2.0, true},
};

std::unique_ptr<eqBand> MakeBand(const BandSetting& s) {
  auto band = std::make_unique<eqBand>();
  band->SetSampleRate(48000);
  band->SetEnabled(true);
  band->SetShape(s.shape);
  band->SetFrequencyHz(s.hz);
  band->SetQ(s.q);
  band->SetGainDb(s.gainDb);
  if (s.listen) band->SetListenMode(true);
  return band;
}

struct Noise {
  std::vector<double> left, right;
  explicit Noise(int frames) : left(static_cast<std::size_t>(frames)), right(left.size()) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = d(rng);
      right[i] = d(rng);
    }
  }
};

TEST(BandSeries, SameSamplesAsEachBandInTurn) {
  std::vector<std::unique_ptr<eqBand>> alone, chained;
  for (const BandSetting& s : kSeries) {
    alone.push_back(MakeBand(s));
    chained.push_back(MakeBand(s));
  }
  // Blocks through the transitions (banded one by one) and well after.
  for (int block = 0; block < 12; ++block) {
    Noise a(256), c(256);
    double* aPtr[2] = {a.left.data(), a.right.data()};
    for (auto& band : alone) band->Process(aPtr, 256);
    double* cPtr[2] = {c.left.data(), c.right.data()};
    Dsp::StereoSectionChain chain;
    for (auto& band : chained) {
      if (chain.Room() < Dsp::kMaxStereoStages) chain.Run(256, cPtr[0], cPtr[1]);
      if (band->AppendSteadySections(chain)) continue;
      chain.Run(256, cPtr[0], cPtr[1]);
      band->Process(cPtr, 256);
    }
    chain.Run(256, cPtr[0], cPtr[1]);
    ASSERT_EQ(c.left, a.left) << "block " << block;
    ASSERT_EQ(c.right, a.right) << "block " << block;
  }
}

// A tilt band joins the series with its level on its section: the same
// samples up to rounding.
TEST(BandSeries, TiltLevelRidesOnItsSection) {
  auto alone = MakeBand({eqBand::kTiltShape, 700, 0.3, 7.0, false});
  auto chained = MakeBand({eqBand::kTiltShape, 700, 0.3, 7.0, false});
  Noise settle(48000);
  for (eqBand* band : {alone.get(), chained.get()}) {
    Noise copy = settle;
    double* ptr[2] = {copy.left.data(), copy.right.data()};
    band->Process(ptr, 48000);
  }
  Noise a(512), c(512);
  double* aPtr[2] = {a.left.data(), a.right.data()};
  alone->Process(aPtr, 512);
  Dsp::StereoSectionChain chain;
  ASSERT_TRUE(chained->AppendSteadySections(chain));
  chain.Run(512, c.left.data(), c.right.data());
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    ASSERT_NEAR(c.left[i], a.left[i], 1e-12) << i;
    ASSERT_NEAR(c.right[i], a.right[i], 1e-12) << i;
  }
  // Not an identity: the level is there.
  EXPECT_NE(c.left, Noise(512).left);
}

// Each of these does more than its two designs, or is not steady yet.
TEST(BandSeries, BandsThatDoMoreStayOut) {
  struct Case {
    const char* what;
    void (*set)(eqBand&);
  };
  const Case cases[] = {
      {"mid source", [](eqBand& b) { b.SetSource(1); }},
      {"side source", [](eqBand& b) { b.SetSource(2); }},
      {"analog", [](eqBand& b) { b.SetAnalog(true); }},
      {"saturation", [](eqBand& b) { b.SetSaturation(true); }},
      {"mono", [](eqBand& b) { b.SetChannelCount(1); b.SetSampleRate(48000); }},
      {"muted", [](eqBand& b) { b.SetMuted(true); }},
      {"off", [](eqBand& b) { b.SetEnabled(false); }},
      {"gain moving", [](eqBand& b) { b.SetGainDb(-3.0); }},
  };
  for (const Case& c : cases) {
    auto band = MakeBand(kSeries[0]);
    Noise settle(48000);
    double* ptr[2] = {settle.left.data(), settle.right.data()};
    band->Process(ptr, 48000);
    c.set(*band);
    Dsp::StereoSectionChain chain;
    EXPECT_FALSE(band->AppendSteadySections(chain)) << c.what;
    EXPECT_TRUE(chain.Empty()) << c.what;
  }
}

}  // namespace
