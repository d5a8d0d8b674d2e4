/*
 * Tests the FFT glue against a double-precision reference: FftInit prepares a size, FftTransform
 * then transforms out of place, and FftPermutedIndex maps natural bin k to where that bin sits in
 * the output. The cases cover odd and non-power-of-two sizes, a cosine landing on its bin,
 * refusals that leave the output untouched, and threads preparing and transforming at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "framework/Fft.h"

namespace {

using iplug::FftComplex;

// Seeded linear congruential generator: state >> 8 keeps 24 bits (0 to 16777215), and dividing by
// 8388608 then subtracting 1 gives values in [-1, 1), the same for every run with one seed.
std::vector<FftComplex> RandomBins(int points, unsigned seed) {
  std::vector<FftComplex> bins(static_cast<size_t>(points));
  unsigned state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  };
  for (auto& bin : bins) bin = {next(), next()};
  return bins;
}

// Textbook DFT in double precision, bin k at index k.
std::vector<std::complex<double>> ReferenceDft(const std::vector<FftComplex>& in, bool inverse) {
  const auto n = static_cast<int>(in.size());
  const double sign = inverse ? 1.0 : -1.0;
  std::vector<std::complex<double>> out(in.size());
  for (int k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (int j = 0; j < n; ++j) {
      // Forward uses exp(-i...), inverse exp(+i...), with no 1/n scaling, so the transform's
      // inverse is expected unscaled.
      const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(j) * k / n;
      sum += std::complex<double>(in[j].re, in[j].im) * std::polar(1.0, angle);
    }
    out[k] = sum;
  }
  return out;
}

TEST(FftGlue, MatchesDirectTransformInNaturalOrder) {
  for (int points : {1, 2, 12, 64, 100, 1024}) {
    ASSERT_TRUE(iplug::FftInit(points));
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << points << " points, inverse " << inverse);
      const auto in = RandomBins(points, static_cast<unsigned>(points));
      std::vector<FftComplex> out(in.size());
      ASSERT_TRUE(iplug::FftTransform(in.data(), out.data(), points, inverse));
      const auto expected = ReferenceDft(in, inverse);
      // Float rounding builds up over the n terms of each bin, so the bound scales with size: 1024
      // points allow about 0.01.
      const double tolerance = 1e-5 * points;
      for (int k = 0; k < points; ++k) {
        // The output is not in natural order; bin k is read through the permuted index.
        const FftComplex& bin = out[iplug::FftPermutedIndex(points, k)];
        EXPECT_NEAR(bin.re, expected[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR(bin.im, expected[k].imag(), tolerance) << "bin " << k;
      }
    }
  }
}

// The analysers' use: a full-scale cosine on a bin of an 8192-point frame.
TEST(FftGlue, CosineOnABinLandsOnThatBin) {
  constexpr int kPoints = 8192;
  constexpr int kBin = 93;
  ASSERT_TRUE(iplug::FftInit(kPoints));
  std::vector<FftComplex> in(kPoints);
  for (int j = 0; j < kPoints; ++j)
    in[j].re = static_cast<float>(std::cos(2.0 * std::numbers::pi * kBin * j / kPoints));
  std::vector<FftComplex> out(kPoints);
  ASSERT_TRUE(iplug::FftTransform(in.data(), out.data(), kPoints));
  for (int k = 0; k < kPoints / 2; ++k) {
    const FftComplex& bin = out[iplug::FftPermutedIndex(kPoints, k)];
    // A unit cosine puts N/2 into its bin: hypot gives 4096 for N = 8192, and 4096 * 2 / 4096 = 2,
    // while every other bin should be near 0.
    const double magnitude = std::hypot(bin.re, bin.im) * 2.0 / (kPoints / 2);
    EXPECT_NEAR(magnitude, k == kBin ? 2.0 : 0.0, 1e-3) << "bin " << k;
  }
}

TEST(FftGlue, RefusesUnpreparedSizesAndBadBuffers) {
  EXPECT_FALSE(iplug::FftInit(0));
  EXPECT_FALSE(iplug::FftInit(-8));

  std::vector<FftComplex> in(16, FftComplex{1.0f, 0.0f});
  std::vector<FftComplex> out(16, FftComplex{7.0f, 7.0f});
  // 7429 points, a size no FftInit call here prepares.
  EXPECT_FALSE(iplug::FftTransform(in.data(), out.data(), 17 * 19 * 23)); // never prepared
  ASSERT_TRUE(iplug::FftInit(16));
  EXPECT_FALSE(iplug::FftTransform(in.data(), in.data(), 16));    // in place
  EXPECT_FALSE(iplug::FftTransform(in.data(), in.data() + 8, 8)); // overlapping
  EXPECT_FALSE(iplug::FftTransform(nullptr, out.data(), 16));
  EXPECT_FALSE(iplug::FftTransform(in.data(), nullptr, 16));
  EXPECT_FALSE(iplug::FftTransform(in.data(), out.data(), 0));
  // Out was filled with 7s, so any write by a refused call would show here.
  for (const auto& bin : out) EXPECT_EQ(bin.re, 7.0f); // untouched on refusal

  EXPECT_EQ(iplug::FftPermutedIndex(16, -1), -1);
  EXPECT_EQ(iplug::FftPermutedIndex(16, 16), -1);
}

// Several threads preparing and transforming at once, as the audio thread's
// analysers and the learner's worker do.
TEST(FftGlue, ConcurrentPreparationAndTransformsAgree) {
  constexpr int kPoints = 2048;
  const auto in = RandomBins(kPoints, 99u);
  ASSERT_TRUE(iplug::FftInit(kPoints));
  std::vector<FftComplex> expected(kPoints);
  ASSERT_TRUE(iplug::FftTransform(in.data(), expected.data(), kPoints));

  constexpr int kThreads = 4;
  std::vector<std::vector<FftComplex>> results(kThreads, std::vector<FftComplex>(kPoints));
  std::vector<char> prepared(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread first prepares its own other size (2050, 2052, ...) and then the shared one,
      // so preparation of new sizes overlaps other threads' transforms.
      prepared[t] = iplug::FftInit(kPoints + 2 * (t + 1)) && iplug::FftInit(kPoints);
      for (int round = 0; round < 20; ++round) iplug::FftTransform(in.data(), results[t].data(), kPoints);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(prepared[t]);
    for (int k = 0; k < kPoints; ++k) {
      // Exact equality: the same input and size must give the same bits on every thread.
      ASSERT_EQ(results[t][k].re, expected[k].re);
      ASSERT_EQ(results[t][k].im, expected[k].im);
    }
  }
}

} // namespace
