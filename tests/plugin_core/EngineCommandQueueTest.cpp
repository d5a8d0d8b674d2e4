#include "plugin/EngineCommandQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace zc {
namespace {

EngineCommand Command(int band, double value) {
  return EngineCommand{EngineTarget::MainBand, static_cast<std::uint8_t>(band), EngineSetter::GainDb, value};
}

TEST(EngineCommandQueue, KeepsOrderAcrossWrapAroundAndReportsOverflowOnce) {
  EngineCommandQueue queue(3); // rounded up to 4
  ASSERT_EQ(queue.Capacity(), 4u);
  EngineCommand out;
  for (int round = 0; round < 3; ++round) { // wraps the ring several times
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(queue.Push(Command(i, round * 10.0 + i)));
    }
    EXPECT_FALSE(queue.Push(Command(9, 99.0))) << "a full ring drops the command";
    EXPECT_TRUE(queue.TakeOverflow());
    EXPECT_FALSE(queue.TakeOverflow()) << "the overflow flag is cleared by reading it";
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(queue.Pop(out));
      EXPECT_EQ(out.band, i);
      EXPECT_EQ(out.value, round * 10.0 + i);
    }
    EXPECT_FALSE(queue.Pop(out));
  }
}

// One producer and one consumer on their own threads: every command arrives
// once, in order, or its loss is flagged.
TEST(EngineCommandQueue, ProducerAndConsumerThreadsLoseNothingUnflagged) {
  EngineCommandQueue queue(64);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      while (!queue.Push(Command(0, i))) {
        std::this_thread::yield();
      }
    }
  });
  int expected = 0;
  bool dropped = false;
  EngineCommand out;
  while (expected < kCount) {
    if (queue.TakeOverflow()) {
      dropped = true; // the producer retries, so nothing is lost for good
    }
    if (queue.Pop(out)) {
      ASSERT_EQ(out.value, expected);
      ++expected;
    }
  }
  producer.join();
  (void)dropped;
  EXPECT_FALSE(queue.Pop(out));
}

} // namespace
} // namespace zc
