#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

#include "engine/SpectralPeakDetector.h"

using namespace zc::engine;

namespace {

constexpr int kBins = 1000;

// A spectrum of zeros with the given spikes.
std::vector<double> Spikes(const std::map<int, double>& spikes) {
  std::vector<double> spectrum(kBins, 0.0);
  for (const auto& [bin, value] : spikes) spectrum[bin] = value;
  return spectrum;
}

struct Expected {
  int bin;
  int width;
  double magnitude;
};

void ExpectPeaks(const SpectralPeakDetector& detector, const std::vector<Expected>& expected) {
  const auto& peaks = detector.GetPeaks();
  ASSERT_EQ(peaks.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(peaks[i].bin, expected[i].bin);
    EXPECT_EQ(peaks[i].width, expected[i].width);
    EXPECT_EQ(peaks[i].magnitude, expected[i].magnitude);
  }
}

SpectralPeakDetector MakeDetector(int harmonics, double divisor) {
  SpectralPeakDetector detector(kBins);
  detector.SetHarmonicCount(harmonics);
  detector.SetWidthDivisor(divisor);
  return detector;
}

void Feed(SpectralPeakDetector& detector, const std::map<int, double>& spikes) {
  const auto spectrum = Spikes(spikes);
  detector.Accumulate(spectrum.data());
  detector.Detect();
}

TEST(SpectralPeakDetector, KeepLocalMaximaKeepsOnlyStrictMaxima) {
  struct Case {
    std::vector<double> values;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{1, 2, 3, 5, 4}, {0, 0, 0, 5, 0}}, {{1, 2}, {0, 0}},       {{7}, {0}}, {{1, 3, 1, 3, 1}, {0, 3, 0, 3, 0}},
      {{1, 3, 3, 1}, {0, 0, 0, 0}},                               // a plateau is no strict maximum
      {{-3, -1, -2}, {0, -1, 0}},         {{9, 1, 9}, {0, 0, 0}}, // the ends never survive
  };
  for (const auto& c : cases) {
    auto values = c.values;
    SpectralPeakDetector::KeepLocalMaxima(values.data(), static_cast<int>(values.size()));
    EXPECT_EQ(values, c.expected) << testing::PrintToString(c.values);
  }
}

TEST(SpectralPeakDetector, FloorRisesWithTheHeldSpectrumOnly) {
  SpectralPeakDetector detector(4);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Step {
    std::vector<double> spectrum;
    double floor;
  };
  const Step steps[] = {
      {{1, 2, 3, 4}, 0.3 * 2.5},
      {{0, 0, 0, 0}, 0.3 * 2.5}, // held values stay
      {{4, 0, 0, 8}, 0.3 * (4 + 2 + 3 + 8) / 4.0},
      {{nan, inf, -inf, 1}, 0.3 * (4 + 2 + 3 + 8) / 4.0}, // non-finite counts as 0
  };
  for (const auto& step : steps) {
    detector.Accumulate(step.spectrum.data());
    EXPECT_DOUBLE_EQ(detector.GetFloor(), step.floor);
  }
  detector.Reset();
  EXPECT_EQ(detector.GetFloor(), 0.0);
}

TEST(SpectralPeakDetector, DetectWithoutFloorKeepsPeakListAndResetEmptiesIt) {
  auto detector = MakeDetector(30, 48.0);
  detector.Detect();
  EXPECT_TRUE(detector.GetPeaks().empty());

  Feed(detector, {{100, 1.0}, {150, 0.5}});
  ASSERT_EQ(detector.GetPeaks().size(), 1u);
  detector.Reset();
  EXPECT_TRUE(detector.GetPeaks().empty());
  detector.Detect();
  EXPECT_TRUE(detector.GetPeaks().empty());
  // The earlier candidate is gone too.
  Feed(detector, {{100, 1.0}});
  EXPECT_TRUE(detector.GetPeaks().empty());
}

// Candidates lie strictly between consecutive multiples of the strongest bin,
// within the configured number of multiples.
TEST(SpectralPeakDetector, SearchIsBoundedByMultiplesOfTheStrongestBin) {
  struct Case {
    const char* name;
    int harmonics;
    std::map<int, double> spikes;
    std::vector<int> bins; // expected peak bins, loudest first
  };
  const Case cases[] = {
      {"single bin is the strongest", 30, {{100, 1.0}}, {}},
      {"multiples are skipped", 30, {{100, 1.0}, {200, 0.8}, {300, 0.7}, {250, 0.6}}, {250}},
      {"harmonic count 1 finds nothing", 1, {{100, 1.0}, {150, 0.5}}, {}},
      {"harmonic count 0 finds nothing", 0, {{100, 1.0}, {150, 0.5}}, {}},
      {"beyond the last multiple", 3, {{100, 1.0}, {250, 0.5}, {350, 0.5}}, {250}},
      {"below the strongest bin", 30, {{100, 1.0}, {50, 0.5}}, {}},
      {"bin 0 strongest", 30, {{0, 1.0}, {150, 0.5}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto detector = MakeDetector(c.harmonics, 48.0);
    Feed(detector, c.spikes);
    std::vector<int> bins;
    for (const auto& peak : detector.GetPeaks()) bins.push_back(peak.bin);
    EXPECT_EQ(bins, c.bins);
  }
}

TEST(SpectralPeakDetector, WidthReachesNearestBoundaryAndAtLeastBinOverDivisor) {
  struct Case {
    double divisor;
    int strongest;
    int candidate;
    int width;
  };
  const Case cases[] = {
      {8.0, 98, 100, 13},   // found with width 4, raised to ceil(12.5)
      {8.0, 50, 99, 13},    // found with width 2 next to the multiple 100
      {8.0, 100, 150, 100}, // halfway between 100 and 200
      {48.0, 148, 150, 4},  // ceil(150 / 48) = 4 equals the found width
      {48.0, 100, 105, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "candidate " << c.candidate << ", divisor " << c.divisor);
    auto detector = MakeDetector(30, c.divisor);
    Feed(detector, {{c.strongest, 1.0}, {c.candidate, 0.5}});
    ExpectPeaks(detector, {{c.candidate, c.width, 0.5}});
  }
}

TEST(SpectralPeakDetector, OverlappingCloseCandidatesMergeIntoTheLouder) {
  struct Case {
    double at100;
    double at110;
    Expected peak;
  };
  // With divisor 8: 100 has range 94..106, 110 has 100..120; 10 < 13 + 14.
  const Case cases[] = {
      {0.5, 0.6, {110, 20, 0.6}},
      {0.6, 0.5, {100, 13, 0.6}},
      {0.5, 0.5, {100, 13, 0.5}}, // equal: the range sorted first stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at100 << " / " << c.at110);
    auto detector = MakeDetector(30, 8.0);
    Feed(detector, {{98, 1.0}, {100, c.at100}, {110, c.at110}});
    ExpectPeaks(detector, {c.peak});
  }
}

TEST(SpectralPeakDetector, GroupsOfTouchingRangesGivePeaksLoudestFirst) {
  struct Case {
    const char* name;
    std::map<int, double> spikes;
    std::vector<Expected> peaks;
  };
  const Case cases[] = {
      // Ranges 105: 100..110, 195: 190..200, 230: 220..240, 240: 230..250;
      // 240 is not close to 230 (10 < 5 + 5 fails) but extends its group.
      {"separate groups",
       {{100, 1.0}, {105, 0.3}, {195, 0.6}, {230, 0.4}, {240, 0.2}},
       {{195, 10, 0.6}, {230, 20, 0.4}, {105, 10, 0.3}}},
      // 250's range 200..300 starts where 195's ends: one group.
      {"touching at a multiple", {{100, 1.0}, {105, 0.3}, {195, 0.6}, {250, 0.4}}, {{195, 10, 0.6}, {105, 10, 0.3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto detector = MakeDetector(30, 48.0);
    Feed(detector, c.spikes);
    ExpectPeaks(detector, c.peaks);
  }
}

TEST(SpectralPeakDetector, CandidatesPersistAndNarrowAcrossFeeds) {
  auto detector = MakeDetector(30, 48.0);
  Feed(detector, {{100, 1.0}, {150, 0.6}});
  ExpectPeaks(detector, {{150, 100, 0.6}});

  // A new neighbour narrows 150; it keeps the magnitude it was found with
  // although its held value rose, and absorbs the quieter neighbour.
  Feed(detector, {{150, 0.8}, {160, 0.3}});
  ExpectPeaks(detector, {{150, 20, 0.6}});

  // Once bin 0 is the strongest no new candidate appears, old ones remain.
  Feed(detector, {{0, 5.0}, {420, 0.9}});
  ExpectPeaks(detector, {{150, 20, 0.6}});
}

TEST(SpectralPeakDetector, BadSettingsAreKeptInRange) {
  auto detector = MakeDetector(100000, 0.0); // clamped to 256; divisor 0 ignored
  detector.SetWidthDivisor(std::numeric_limits<double>::quiet_NaN());
  Feed(detector, {{3, 1.0}, {5, 0.5}, {767, 0.5}, {769, 0.5}});
  // Multiples reach 768 = 256 x 3, so 769 lies beyond them. 5 is found with
  // width 2 (next to 6); 767 with width 2, raised to ceil(767 / 48) = 16.
  ExpectPeaks(detector, {{5, 2, 0.5}, {767, 16, 0.5}});
}

} // namespace
