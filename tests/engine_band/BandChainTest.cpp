// Steady stereo bands run as one series of sections: the samples must be
// those of each band's Process in turn, and bands that do more than filter
// (or are mid-transition) must stay out of the series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/BandsTogether.h"
#include "engine/eqBand.h"
#include "tests/IsaTest.h"

using namespace zc::engine;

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
    {4, 200, 1.0, 6.0, false},    {1, 8000, 8.0, 0.0, false},  {5, 1000, 8.0, -4.0, false},
    {13, 3000, 0.7, 0.0, false},  {6, 100, 1.0, 3.0, false},   {11, 5000, 4.0, 0.0, false},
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
      {"mono",
       [](eqBand& b) {
         b.SetChannelCount(1);
         b.SetSampleRate(48000);
       }},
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

// The 512-bit series kernel (four sections of both channels per register,
// each a sample behind the one before it) against each channel filtered on
// its own by a one-channel band, whose sections run one at a time: every
// shape at every order, long random blocks and one shorter than the kernel's
// pipeline, and series cut at lengths that are not whole registers.
class BandSeriesWideKernel : public zc_test::IsaTest {};

TEST_P(BandSeriesWideKernel, WideKernelMatchesOneChannelBandsForEveryShapeAndOrder) {
  struct Trio {
    std::unique_ptr<eqBand> stereo, left, right;
  };
  std::vector<Trio> bands;
  for (int order = 1; order <= 8; ++order) {
    for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
      const int i = static_cast<int>(bands.size());
      // Corners and centres where a long series still passes some of the
      // noise: low-passes high, high-passes low, band-passes all at 2 kHz.
      int hz = 40 + (i * 1237) % 15000;
      if (shape <= 1) hz = 18000;
      if (shape == 2 || shape == 3) hz = 25;
      if (shape == 10 || shape == 11) hz = 2000;
      const BandSetting s{shape, hz, 0.5 + 0.25 * (i % 7), i % 2 ? 4.0 : -5.0, false};
      Trio t{MakeBand(s), MakeBand(s), MakeBand(s)};
      for (eqBand* band : {t.stereo.get(), t.left.get(), t.right.get()}) band->SetOrder(order);
      for (eqBand* band : {t.left.get(), t.right.get()}) {
        band->SetChannelCount(1);
        band->SetSampleRate(48000);
      }
      bands.push_back(std::move(t));
    }
  }
  auto runAlone = [&](Noise& a) {
    double* l = a.left.data();
    double* r = a.right.data();
    const int frames = static_cast<int>(a.left.size());
    for (Trio& t : bands) {
      t.left->Process(&l, frames);
      t.right->Process(&r, frames);
    }
  };
  { // past every transition
    Noise a(48000), c(48000);
    runAlone(a);
    double* ptr[2] = {c.left.data(), c.right.data()};
    for (Trio& t : bands) t.stereo->Process(ptr, 48000);
  }
  for (const int limit : {1, 3, 6, 13, 30, 45, Dsp::StereoSectionChain::kCapacity}) {
    for (const int frames : {4096, 7, 1001}) {
      Noise a(frames), c(frames);
      runAlone(a);
      Dsp::StereoSectionChain chain;
      int series = 0;
      for (Trio& t : bands) {
        Dsp::StereoSectionChain probe;
        ASSERT_TRUE(t.stereo->AppendSteadySections(probe)) << "steady after a second";
        const int sections = Dsp::StereoSectionChain::kCapacity - probe.Room();
        if (series + sections > limit) {
          chain.Run(frames, c.left.data(), c.right.data());
          series = 0;
        }
        ASSERT_TRUE(t.stereo->AppendSteadySections(chain));
        series += sections;
      }
      chain.Run(frames, c.left.data(), c.right.data());
      // Equal up to rounding (a tilt's level rides on its section here),
      // measured against the block's peak.
      for (const auto& [chained, alone] : {std::pair{&c.left, &a.left}, std::pair{&c.right, &a.right}}) {
        double peak = 0.0;
        for (double v : *alone) peak = std::max(peak, std::abs(v));
        ASSERT_GT(peak, 1e-5) << "the series lets the noise through";
        for (std::size_t k = 0; k < alone->size(); ++k) {
          ASSERT_NEAR((*chained)[k], (*alone)[k], 1e-10 * peak)
              << "series of up to " << limit << ", " << frames << " frames, sample " << k;
        }
      }
    }
  }
}
ZC_INSTANTIATE_ISA_TEST(BandSeriesWideKernel, Dsp::IsaSet{Dsp::Isa::Avx512});

// Bands moving to new settings at one point of their transitions take each
// control step together: the samples must be those of each band's Process in
// turn, through every step, a step cut by a block's end, and the steady rest
// of the block in which the transitions end; including a band whose section
// count changes on the way, and one in listen mode.
TEST(BandSeries, BandsMovingTogetherGiveEachBandsSamples) {
  const BandSetting settings[] = {
      {4, 200, 1.0, 6.0, false},    {5, 1000, 8.0, -4.0, false}, {6, 100, 1.0, 3.0, false},
      {9, 10000, 3.0, -3.0, false}, {8, 6000, 0.5, 2.0, true},   {7, 300, 2.0, 5.0, false},
  };
  std::vector<std::unique_ptr<eqBand>> alone, together;
  for (const BandSetting& s : settings) {
    alone.push_back(MakeBand(s));
    together.push_back(MakeBand(s));
  }
  // Bands that step with others at one point go together; the rest alone,
  // in order.
  auto run = [](std::vector<std::unique_ptr<eqBand>>& bands, Noise& n, bool jointly) {
    const int frames = static_cast<int>(n.left.size());
    double* ptr[2] = {n.left.data(), n.right.data()};
    std::vector<TogetherPart> moving;
    std::vector<Dsp::StereoSection> scratch(bands.size() * Dsp::kMaxStereoStages);
    auto schedule = std::make_unique<Dsp::StereoRampSchedule>();
    std::size_t most = 0;
    int at = -1;
    auto flush = [&] {
      ProcessTogether(moving.data(), static_cast<int>(moving.size()), ptr[0], ptr[1], frames, scratch.data(),
                      *schedule);
      most = std::max(most, moving.size());
      moving.clear();
    };
    for (auto& band : bands) {
      int remaining = 0;
      int length = 0;
      if (jointly && band->StepsWithOthers(remaining, length) && (moving.empty() || remaining == at)) {
        moving.push_back({band.get(), nullptr, 0});
        at = remaining;
        continue;
      }
      flush();
      band->Process(ptr, frames);
    }
    flush();
    return most;
  };
  for (auto* bands : {&alone, &together}) {
    Noise settle(48000);
    run(*bands, settle, false);
    for (std::size_t i = 0; i < bands->size(); ++i) {
      (*bands)[i]->SetGainDb(settings[i].gainDb - 7.0);
      (*bands)[i]->SetFrequencyHz(settings[i].hz * 5 / 4); // moves the listen set too
    }
    (*bands)[5]->SetQ(5.0); // a Butterworth shelf of order 2 becomes one of order 5
  }
  std::size_t movedTogether = 0;
  for (const int frames : {100, 64, 1000, 77, 3000}) {
    Noise a(frames), c(frames);
    run(alone, a, false);
    const std::size_t moved = run(together, c, true);
    movedTogether = std::max(movedTogether, moved);
    ASSERT_EQ(c.left, a.left) << frames << " frames";
    ASSERT_EQ(c.right, a.right) << frames << " frames";
  }
  EXPECT_EQ(movedTogether, std::size(settings)) << "every band stepped with the others";
  int remaining = 0;
  int length = 0;
  EXPECT_FALSE(together[0]->StepsWithOthers(remaining, length)) << "steady again";
}

// Bands moving to new gains (each keeping its sections) with steady bands
// between them take their control steps in sweeps that run the steady
// sections too: the samples must be those of each band's Process in turn,
// through pieces long and short, cut inside a control step, past the end of
// the transitions, and with more sections than one sweep holds.
TEST(BandSeries, SweepsWithSteadyBandsBetweenGiveEachBandsSamples) {
  std::vector<BandSetting> settings;
  for (int i = 0; i < 14; ++i) {
    // Bells, shelves and a tilt (its level after its section), every third
    // band steady.
    const int shapes[] = {4, 5, 7, 14, 9, 6, 1};
    settings.push_back({shapes[i % 7], 150 + 700 * i, i % 4 == 1 ? 4.0 : 1.0, i % 2 ? 4.0 : -3.0, false});
  }
  std::vector<std::unique_ptr<eqBand>> alone, together;
  for (const BandSetting& s : settings) {
    alone.push_back(MakeBand(s));
    together.push_back(MakeBand(s));
  }
  std::vector<std::unique_ptr<Dsp::StereoSectionChain>> steady;
  for (std::size_t i = 0; i < settings.size(); ++i) steady.push_back(std::make_unique<Dsp::StereoSectionChain>());
  auto schedule = std::make_unique<Dsp::StereoRampSchedule>();
  std::vector<Dsp::StereoSection> scratch(settings.size() * Dsp::kMaxStereoStages);
  auto run = [&](std::vector<std::unique_ptr<eqBand>>& bands, Noise& n, bool jointly) {
    const int frames = static_cast<int>(n.left.size());
    double* ptr[2] = {n.left.data(), n.right.data()};
    std::vector<TogetherPart> parts;
    int moving = 0;
    auto flush = [&] {
      ProcessTogether(parts.data(), static_cast<int>(parts.size()), ptr[0], ptr[1], frames, scratch.data(), *schedule);
      parts.clear();
    };
    for (std::size_t i = 0; i < bands.size(); ++i) {
      int remaining = 0;
      int length = 0;
      steady[i]->Clear();
      if (jointly && bands[i]->StepsWithOthers(remaining, length)) {
        parts.push_back({bands[i].get(), nullptr, 0});
        ++moving;
      } else if (jointly && bands[i]->GetShape() != eqBand::kTiltShape) {
        // (A steady tilt's level rides on its section's numerator in a
        // series, which rounds differently: it stays out here.)
        EXPECT_TRUE(bands[i]->AppendSteadySections(*steady[i])) << "band " << i;
        parts.push_back({nullptr, steady[i]->Sections(), steady[i]->Size()});
      } else {
        flush();
        bands[i]->Process(ptr, frames);
      }
    }
    flush();
    return moving;
  };
  for (auto* bands : {&alone, &together}) {
    Noise settle(48000);
    run(*bands, settle, false);
  }
  int movedWithSteady = 0;
  for (int round = 0; round < 3; ++round) {
    for (auto* bands : {&alone, &together}) {
      for (std::size_t i = 0; i < bands->size(); ++i) {
        if (i % 3 != 2) (*bands)[i]->SetGainDb(settings[i].gainDb + 2.5 * (round + 1));
      }
    }
    // Pieces that end inside a control step; the transitions end inside one.
    for (const int frames : {1000, 300, 2900, 517, 64}) {
      Noise a(frames), c(frames);
      run(alone, a, false);
      movedWithSteady = std::max(movedWithSteady, run(together, c, true));
      ASSERT_EQ(c.left, a.left) << frames << " frames, round " << round;
      ASSERT_EQ(c.right, a.right) << frames << " frames, round " << round;
    }
  }
  EXPECT_EQ(movedWithSteady, 8) << "most bands moved, between steady ones";
}

} // namespace
