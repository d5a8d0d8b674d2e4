#include "framework/ResidentPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace {

using iplug::ResidentSamples;

bool AllZero(const double* samples, std::size_t count) {
  return std::all_of(samples, samples + count, [](double v) { return v == 0.0; });
}

// Growing hands out fresh zeros; zeroing within the room held fills the
// samples asked for in place (no new storage, as on the audio thread) and
// leaves the rest alone; growing again drops what was held.
TEST(ResidentSamples, ZeroGrowsOnlyWhenItMustAndAlwaysLeavesZeros) {
  ResidentSamples samples;
  EXPECT_EQ(samples.Capacity(), 0u);
  samples.Zero(0);
  EXPECT_EQ(samples.Capacity(), 0u);

  samples.Zero(20000);
  ASSERT_EQ(samples.Capacity(), 20000u);
  EXPECT_TRUE(AllZero(samples.data(), 20000));
  std::fill(samples.data(), samples.data() + 20000, 1.5);

  const double* held = samples.data();
  samples.Zero(300);
  EXPECT_EQ(samples.data(), held);
  EXPECT_EQ(samples.Capacity(), 20000u);
  EXPECT_TRUE(AllZero(samples.data(), 300));
  EXPECT_EQ(samples.data()[300], 1.5);
  samples.Zero(20000);
  EXPECT_EQ(samples.data(), held);
  EXPECT_TRUE(AllZero(samples.data(), 20000));

  std::fill(samples.data(), samples.data() + 20000, -2.0);
  samples.Zero(50001);
  EXPECT_EQ(samples.Capacity(), 50001u);
  EXPECT_TRUE(AllZero(samples.data(), 50001));

  ResidentSamples moved = std::move(samples);
  EXPECT_EQ(samples.Capacity(), 0u);
  EXPECT_EQ(moved.Capacity(), 50001u);
  EXPECT_TRUE(AllZero(moved.data(), 50001));
}

// A sanitizer's shadow memory faults on its own: counted without one only.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
long PageFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The pages are resident when handed out, though nothing was written to
// them: the first writes (an audio thread's) take no page fault.
TEST(ResidentSamples, FirstWritesTakeNoPageFault) {
  for (std::size_t count : {std::size_t{1}, std::size_t{4096}, std::size_t{2} * 8192 * 4}) {
    ResidentSamples samples;
    samples.Zero(count);
    const long before = PageFaultsOfThisThread();
    double* at = samples.data();
    for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<double>(i);
    EXPECT_EQ(PageFaultsOfThisThread() - before, 0) << count;
  }
}
#endif

} // namespace
