#include "plugin/RecentBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using zc::RecentBlocks;

// Block b holds the values b * 1000 + i (left) and their negatives (right).
void AppendNumbered(RecentBlocks& blocks, int frames) {
  const auto b = static_cast<double>(blocks.Count());
  std::vector<double> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    left[static_cast<std::size_t>(i)] = b * 1000.0 + i;
    right[static_cast<std::size_t>(i)] = -left[static_cast<std::size_t>(i)];
  }
  blocks.Append(left.data(), right.data(), frames);
}

bool HoldsNumbered(const RecentBlocks& blocks, std::uint64_t index, int expectedFrames) {
  const double* channels[2] = {nullptr, nullptr};
  int frames = 0;
  if (!blocks.Get(index, channels, frames) || frames != expectedFrames) {
    return false;
  }
  for (int i = 0; i < frames; ++i) {
    const double want = static_cast<double>(index) * 1000.0 + i;
    if (channels[0][i] != want || channels[1][i] != -want) {
      return false;
    }
  }
  return true;
}

// Blocks that do not fit before the end of the storage start over at its
// front, whole; the oldest blocks then read as missing, never as other audio.
TEST(RecentBlocks, BlocksStayWholeAcrossTheEndOfTheStorageAndOldOnesGoMissing) {
  RecentBlocks blocks;
  constexpr int kBlock = 1000; // does not divide the storage
  const int fill = RecentBlocks::kFrames / kBlock + 3;
  for (int b = 0; b < fill; ++b) {
    AppendNumbered(blocks, kBlock);
  }
  // The three blocks that started over took the place of the first three.
  for (int b = 0; b < 3; ++b) {
    EXPECT_FALSE(HoldsNumbered(blocks, static_cast<std::uint64_t>(b), kBlock)) << b;
  }
  for (int b = 3; b < fill; ++b) {
    ASSERT_TRUE(HoldsNumbered(blocks, static_cast<std::uint64_t>(b), kBlock)) << b;
  }
  EXPECT_FALSE(HoldsNumbered(blocks, static_cast<std::uint64_t>(fill), kBlock)); // not appended yet
}

TEST(RecentBlocks, OversizedAndEmptyBlocksAndClear) {
  RecentBlocks blocks;
  AppendNumbered(blocks, 64);
  AppendNumbered(blocks, RecentBlocks::kFrames + 1);
  AppendNumbered(blocks, 0);
  AppendNumbered(blocks, 64);
  EXPECT_TRUE(HoldsNumbered(blocks, 0, 64));
  EXPECT_FALSE(HoldsNumbered(blocks, 1, RecentBlocks::kFrames + 1));
  EXPECT_TRUE(HoldsNumbered(blocks, 2, 0));
  EXPECT_TRUE(HoldsNumbered(blocks, 3, 64));

  blocks.Clear();
  EXPECT_EQ(blocks.Count(), 0u);
  EXPECT_FALSE(HoldsNumbered(blocks, 0, 64));
  AppendNumbered(blocks, 32);
  EXPECT_TRUE(HoldsNumbered(blocks, 0, 32));
}

// Many short blocks: the block count, not the frames, runs out first.
TEST(RecentBlocks, ShortBlocksAreKeptUpToTheBlockCount) {
  RecentBlocks blocks;
  const auto total = RecentBlocks::kBlocks + 10;
  for (std::uint64_t b = 0; b < total; ++b) {
    AppendNumbered(blocks, 1);
  }
  EXPECT_FALSE(HoldsNumbered(blocks, 9, 1));
  EXPECT_TRUE(HoldsNumbered(blocks, 10, 1));
  EXPECT_TRUE(HoldsNumbered(blocks, total - 1, 1));
}

} // namespace
