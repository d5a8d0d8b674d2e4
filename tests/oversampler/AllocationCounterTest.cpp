// The counting operator new that the allocation tests rely on: if it counted
// nothing, every "allocates nothing" test would pass for the wrong reason.
#include "tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(AllocationCounter, CountsEveryNewOfTheCountingThreadWhileItCounts) {
  std::vector<std::unique_ptr<int>> kept;
  kept.reserve(4);
  std::unique_ptr<int[]> array;
  const long counted = zc_test::AllocationsDuring([&] {
    kept.push_back(std::make_unique<int>(1));
    kept.push_back(std::make_unique<int>(2));
    array = std::make_unique<int[]>(8);
  });
  EXPECT_EQ(counted, 3);
  kept.push_back(std::make_unique<int>(3)); // not counting now
  EXPECT_EQ(zc_test::AllocationsDuring([] {}), 0);
  EXPECT_EQ(*kept[2] + array[7], 3);
}

} // namespace
