#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/BlockGate.h"
#include "framework/BoundedQueue.h"
#include "framework/Timer.h"
#include "framework/WorkerThread.h"

namespace {

// Two producers (audio and UI thread) and one consumer: nothing is lost or
// reordered within a producer, and nothing is invented.
TEST(BoundedQueueThreads, TwoProducersOneConsumerKeepEachProducersOrder) {
  constexpr int kPerProducer = 20000;
  iplug::BoundedQueue<int, 512> queue;
  auto produce = [&](int base) {
    for (int i = 0; i < kPerProducer; ++i) {
      while (!queue.Push(base + i)) {
        std::this_thread::yield();
      }
    }
  };
  std::thread a(produce, 0);
  std::thread b(produce, 1000000);
  int nextA = 0;
  int nextB = 1000000;
  int received = 0;
  while (received < 2 * kPerProducer) {
    int v = 0;
    if (!queue.Pop(v)) {
      std::this_thread::yield();
      continue;
    }
    ++received;
    if (v < 1000000) {
      ASSERT_EQ(v, nextA++);
    } else {
      ASSERT_EQ(v, nextB++);
    }
  }
  a.join();
  b.join();
  int extra = 0;
  EXPECT_FALSE(queue.Pop(extra));
}

// Wake-ups posted from another thread while the worker runs, then a stop at
// once: every wake is seen, and every stop's join returns. A lost wake-up
// (seen with MinGW's std::counting_semaphore) leaves a worker asleep with
// work pending (a failure after a bounded wait), or its owner joining it
// forever (the test's timeout).
TEST(WorkerThreadWake, EveryWakeIsSeenAndEveryStopJoins) {
  constexpr int kWorkers = 200;
  constexpr int kWakesPerWorker = 50;
  for (int round = 0; round < kWorkers; ++round) {
    std::atomic<int> seen{0};
    auto worker = std::make_unique<iplug::WorkerThread>();
    iplug::WorkerThread* self = worker.get();
    ASSERT_TRUE(worker->Start([self, &seen] {
      while (self->WaitForWake()) seen.fetch_add(1);
    }));
    std::thread waker([&] {
      for (int i = 0; i < kWakesPerWorker; ++i) worker->Wake();
    });
    waker.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.load() < kWakesPerWorker && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(seen.load(), kWakesPerWorker) << "round " << round;
    // Stop right after a wake, the moment the prototype hung in.
    worker->Wake();
    worker.reset();
  }
}

TEST(TimerThread, RunsTheCallbackUntilStopped) {
  std::atomic<int> ticks{0};
  std::promise<void> twoTicks;
  iplug::Timer timer(
      [&] {
        if (++ticks == 2) {
          twoTicks.set_value();
        }
      },
      std::chrono::milliseconds(1));
  timer.Start();
  EXPECT_TRUE(timer.IsRunning());
  twoTicks.get_future().wait();
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  const int afterStop = ticks.load();
  timer.Tick(); // by hand, on this thread
  EXPECT_EQ(ticks.load(), afterStop + 1);
}

// Which calls pass the gate: blocks only while it is open; calls with
// parameter changes only also while it is closed, but not during a set-up.
TEST(BlockGate, BlocksPassOnlyWhileOpenChangesAlsoWhileNoSetUpRuns) {
  using Call = iplug::BlockGate::Call;
  iplug::BlockGate gate;
  const auto passes = [&gate](Call call) { return iplug::BlockGate::Pass(gate, call).Admitted(); };
  EXPECT_FALSE(passes(Call::Block)) << "closed from the start";
  EXPECT_TRUE(passes(Call::ChangesOnly));
  {
    const iplug::BlockGate::SetUp setUp(gate);
    EXPECT_FALSE(passes(Call::Block));
    EXPECT_FALSE(passes(Call::ChangesOnly));
    // Not opened: still closed afterwards.
  }
  EXPECT_FALSE(passes(Call::Block));
  {
    iplug::BlockGate::SetUp setUp(gate);
    setUp.OpenForBlocks();
    EXPECT_FALSE(passes(Call::Block)) << "open only once the set-up has ended";
  }
  EXPECT_TRUE(passes(Call::Block));
  EXPECT_TRUE(passes(Call::ChangesOnly));
  { const iplug::BlockGate::SetUp closing(gate); }
  EXPECT_FALSE(passes(Call::Block));
}

// A set-up on another thread waits for the block inside the gate, whose
// objects stay as they were until it leaves.
TEST(BlockGate, ASetUpWaitsForTheBlockInside) {
  using Call = iplug::BlockGate::Call;
  iplug::BlockGate gate;
  {
    iplug::BlockGate::SetUp opening(gate);
    opening.OpenForBlocks();
  }
  std::atomic<bool> setUpDone{false};
  auto inside = std::make_unique<iplug::BlockGate::Pass>(gate, Call::Block);
  ASSERT_TRUE(inside->Admitted());
  std::thread setUpThread([&] {
    const iplug::BlockGate::SetUp setUp(gate);
    setUpDone = true;
  });
  // Once calls with changes only are turned away, the set-up has begun.
  while (iplug::BlockGate::Pass(gate, Call::ChangesOnly).Admitted()) std::this_thread::yield();
  EXPECT_FALSE(iplug::BlockGate::Pass(gate, Call::Block).Admitted());
  EXPECT_FALSE(setUpDone.load()) << "the set-up went on while a block was inside";
  inside.reset();
  setUpThread.join();
  EXPECT_TRUE(setUpDone.load());
}

} // namespace
