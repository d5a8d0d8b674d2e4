#include "framework/SpscRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Ring = iplug::SpscRing<std::uint64_t>;

// The items of both runs, in order.
template <class Runs> std::vector<std::uint64_t> Items(const Runs& runs) {
  std::vector<std::uint64_t> items(runs.first.begin(), runs.first.end());
  items.insert(items.end(), runs.second.begin(), runs.second.end());
  return items;
}

// Each case moves a ring's positions `offset` items on (pushed and popped one
// by one), writes `push` numbered items in bulk, then reads at most `readMost`
// of them in bulk.
struct BulkCase {
  const char* name;
  std::size_t capacity;
  std::size_t offset;
  std::size_t push;
  std::size_t readMost;
  std::size_t expectedCapacity;
  std::size_t writeHead; // slots in the first write run; 0 with the second: refused whole
  std::size_t writeTail;
  std::size_t readHead;
  std::size_t readTail;
};

TEST(SpscRing, BulkRunsSplitAtTheWrapAndKeepOrder) {
  const BulkCase cases[] = {
      {"empty ring, nothing written", 8, 0, 0, 4, 8, 0, 0, 0, 0},
      {"filled exactly from the start", 8, 0, 8, 8, 8, 8, 0, 8, 0},
      {"ends on the storage's last slot", 8, 3, 5, 8, 8, 5, 0, 5, 0},
      {"bulk across the wrap", 8, 6, 5, 8, 8, 2, 3, 2, 3},
      {"after whole turns it starts at slot 0", 8, 16, 3, 8, 8, 3, 0, 3, 0},
      {"reads no more than asked", 8, 6, 5, 1, 8, 2, 3, 1, 0},
      {"more than the capacity is refused whole", 8, 3, 9, 8, 8, 0, 0, 0, 0},
      {"capacity rounded up, then across the wrap", 5, 6, 5, 8, 8, 2, 3, 2, 3},
      {"the smallest ring holds two", 1, 1, 2, 2, 2, 1, 1, 1, 1},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ring ring(c.capacity);
    ASSERT_EQ(ring.Capacity(), c.expectedCapacity);
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < c.offset; ++i) {
      ASSERT_TRUE(ring.Push(i));
      ASSERT_TRUE(ring.Pop(out));
    }

    const auto write = ring.WriteRuns(c.push);
    EXPECT_EQ(write.first.size(), c.writeHead);
    EXPECT_EQ(write.second.size(), c.writeTail);
    std::uint64_t next = 100;
    for (auto& slot : write.first) slot = next++;
    for (auto& slot : write.second) slot = next++;
    ring.Publish(write.size());
    EXPECT_EQ(ring.Written(), c.offset + write.size());
    EXPECT_EQ(ring.Unread(), write.size());

    const auto read = ring.ReadRuns(c.readMost);
    EXPECT_EQ(read.first.size(), c.readHead);
    EXPECT_EQ(read.second.size(), c.readTail);
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < read.size(); ++i) expected.push_back(100 + i);
    EXPECT_EQ(Items(read), expected);
    ring.Release(read.size());
    EXPECT_EQ(ring.Released(), c.offset + read.size());
    EXPECT_EQ(ring.Drained(), read.size() == write.size());
  }
}

// One at a time: a full ring refuses, a slot the consumer still reads in
// place is not reused before it is released, and order holds over many turns.
TEST(SpscRing, AFullRingRefusesUntilTheConsumerReleases) {
  Ring ring(4);
  std::uint64_t out = 0;
  EXPECT_EQ(ring.Front(), nullptr);
  EXPECT_FALSE(ring.Pop(out));
  EXPECT_TRUE(ring.Drained());
  std::uint64_t pushed = 0;
  std::uint64_t popped = 0;
  for (int turn = 0; turn < 5; ++turn) {
    while (ring.Push(pushed)) ++pushed;
    EXPECT_EQ(ring.Unread(), 4u);
    EXPECT_FALSE(ring.Fits(1));
    EXPECT_TRUE(ring.Fits(0));
    EXPECT_EQ(ring.WriteRuns(1).size(), 0u) << "nothing is offered while full";

    const std::uint64_t* oldest = ring.Front();
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(*oldest, popped);
    EXPECT_FALSE(ring.Push(999)) << "the slot read in place is still the consumer's";
    EXPECT_EQ(*oldest, popped);
    ring.Release(1);
    ++popped;
    EXPECT_TRUE(ring.Fits(1));

    while (ring.Pop(out)) EXPECT_EQ(out, popped++);
    EXPECT_EQ(popped, pushed);
    EXPECT_TRUE(ring.Drained());
  }
}

// A producer and a consumer thread, each mixing single items with bulk runs
// of changing sizes so that runs fall across the wrap in every way: every
// item arrives once and in order. Under ThreadSanitizer a missing
// acquire/release pairing shows as a race on the slots.
TEST(SpscRing, ProducerAndConsumerThreadsPassEveryItemInOrder) {
  constexpr std::uint64_t kItems = 200000;
  Ring ring(64);
  std::thread producer([&] {
    std::uint64_t next = 0;
    for (std::size_t step = 0; next < kItems; ++step) {
      if (step % 3 == 0) {
        if (ring.Push(next)) ++next;
        continue;
      }
      const std::size_t wanted = std::min<std::uint64_t>(1 + step % 50, kItems - next);
      const auto runs = ring.WriteRuns(wanted);
      for (auto& slot : runs.first) slot = next++;
      for (auto& slot : runs.second) slot = next++;
      ring.Publish(runs.size());
      if (runs.size() == 0) std::this_thread::yield();
    }
  });
  std::uint64_t expected = 0;
  bool inOrder = true;
  for (std::size_t step = 0; expected < kItems; ++step) {
    if (step % 4 == 0) {
      std::uint64_t item = 0;
      if (ring.Pop(item)) inOrder = inOrder && item == expected++;
      continue;
    }
    const auto runs = ring.ReadRuns(1 + step % 37);
    for (const std::uint64_t item : runs.first) inOrder = inOrder && item == expected++;
    for (const std::uint64_t item : runs.second) inOrder = inOrder && item == expected++;
    ring.Release(runs.size());
    if (runs.size() == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(expected, kItems);
  EXPECT_TRUE(ring.Drained());
  EXPECT_EQ(ring.Written(), kItems);
}

} // namespace
