#include "plugin/BlockLoops.h"
#include "plugin/SpectrumAnalyser.h"
#include "tests/IsaTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The plain loops the block passes must match bit for bit.
double ReferencePeak(const std::vector<double>& samples) {
  double peak = 0.0;
  for (double x : samples) peak = std::max(peak, std::abs(x));
  return peak;
}

double ReferenceGain(double sample, double gain) {
  const double x = sample * gain;
  return std::isfinite(x) ? x : 0.0;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One test per build of the passes (tests/IsaTest.h).
class BlockLoopsOnEachBuild : public zc_test::IsaTest {};

// Random samples with every kind of value a host may send sprinkled in.
std::vector<double> Samples(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.5, 1.5);
  std::uniform_int_distribution<int> pick(0, 63);
  const double specials[] = {kInf, -kInf, kNaN, -kNaN, 0.0, -0.0, 4.9e-324, -2.2e-308, 1e308, -1.7e308};
  std::vector<double> samples(count);
  for (auto& x : samples) {
    const int p = pick(random);
    x = p < 10 ? specials[p] : uniform(random);
  }
  return samples;
}

TEST_P(BlockLoopsOnEachBuild, PeakMatchesOneRunningMaximumForEveryLengthAndValue) {
  for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 63u, 64u, 513u, 4096u, 100003u}) {
    for (unsigned seed = 0; seed < 8; ++seed) {
      const auto samples = Samples(length, seed);
      EXPECT_TRUE(SameBits(zc::BlockPeak(samples.data(), static_cast<int>(length)), ReferencePeak(samples)))
          << length << " " << seed;
    }
  }
  // The largest magnitude sits in each of the four running maxima in turn,
  // and in the tail after them.
  for (std::size_t at = 0; at < 11; ++at) {
    std::vector<double> samples(11, 0.25);
    samples[at] = -0.75;
    EXPECT_EQ(zc::BlockPeak(samples.data(), 11), 0.75) << at;
  }
  const std::vector<double> onlyNaN(9, kNaN);
  EXPECT_TRUE(SameBits(zc::BlockPeak(onlyNaN.data(), 9), 0.0));
}

TEST_P(BlockLoopsOnEachBuild, InputGainMatchesTheFiniteTestForEveryValueAndGain) {
  for (double gain : {1.0, 0.0, -1.0, 0.5011872336272722, 31.622776601683793, 1e300, kInf, kNaN}) {
    const auto left = Samples(4099, 11);
    const auto right = Samples(4099, 12);
    auto l = left;
    auto r = right;
    double* channels[2] = {l.data(), r.data()};
    zc::ApplyInputGain(channels, 2, 4099, gain);
    for (std::size_t i = 0; i < left.size(); ++i) {
      ASSERT_TRUE(SameBits(l[i], ReferenceGain(left[i], gain))) << gain << " " << i << " " << left[i];
      ASSERT_TRUE(SameBits(r[i], ReferenceGain(right[i], gain))) << gain << " " << i << " " << right[i];
    }
  }
}

// The analysers' history keeps ChannelMean of each frame; the block passes
// make the same values (a NaN stays a NaN, whichever of two it carries).
TEST_P(BlockLoopsOnEachBuild, ChannelMeansMatchTheMeanOfEachFrame) {
  for (int channels : {1, 2, 3}) {
    std::vector<std::vector<double>> samples;
    std::vector<const double*> pointers;
    for (int ch = 0; ch < channels; ++ch) samples.push_back(Samples(1100, static_cast<unsigned>(30 + ch)));
    for (const auto& s : samples) pointers.push_back(s.data());
    for (int first : {0, 3}) {
      for (int count : {0, 1, 7, 8, 9, 256, 1097}) {
        std::vector<double> out(static_cast<std::size_t>(count), 123.0);
        zc::ChannelMeans(pointers.data(), channels, first, count, out.data());
        for (int i = 0; i < count; ++i) {
          const double expected = zc::SpectrumAnalyser::ChannelMean(pointers.data(), channels, first + i);
          const double got = out[static_cast<std::size_t>(i)];
          ASSERT_TRUE(SameBits(got, expected) || (std::isnan(got) && std::isnan(expected)))
              << channels << " channels, first " << first << ", frame " << i;
        }
      }
    }
  }
}

ZC_INSTANTIATE_ISA_TEST(BlockLoopsOnEachBuild, zc::kBlockLoopIsas);

} // namespace
