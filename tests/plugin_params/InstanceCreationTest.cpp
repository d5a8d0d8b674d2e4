/*
 * Tests ConstructUnderInstanceLock and NewPluginInstance. Constructions started from several
 * threads must run one at a time, a throwing constructor must still release the lock and free its
 * memory, and real instances built concurrently must come out complete. ConstructionProbe counts
 * overlapping constructors in static atomics shared across the tests.
 */
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/NewPluginInstance.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace {

// Counts how many constructors run at once; widens the window by yielding.
struct ConstructionProbe {
  static inline std::atomic<int> running{0};
  static inline std::atomic<int> mostAtOnce{0};
  static inline std::atomic<int> built{0};

  explicit ConstructionProbe(bool fail) {
    // Compare-exchange raises mostAtOnce to `now` only if it is still larger, retrying when
    // another thread moved the value first.
    const int now = ++running;
    int seen = mostAtOnce.load();
    while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
    }
    // Yielding keeps the constructor running longer, so unserialized creations would very likely
    // overlap.
    for (int i = 0; i < 200; ++i) {
      std::this_thread::yield();
    }
    // Decremented before the throw, so a failed construction does not leave the count raised.
    --running;
    if (fail) {
      throw std::runtime_error("construction failed");
    }
    ++built;
  }
};

TEST(InstanceCreation, ConcurrentCreationsRunOneAfterAnother) {
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<ConstructionProbe>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      made[static_cast<std::size_t>(t)].reset(zc::ConstructUnderInstanceLock<ConstructionProbe>(false));
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  // A peak of 1 means no two constructors ever overlapped.
  EXPECT_EQ(ConstructionProbe::mostAtOnce.load(), 1);
  EXPECT_EQ(ConstructionProbe::built.load(), kThreads);
  for (const auto& p : made) {
    EXPECT_NE(p, nullptr);
  }
}

TEST(InstanceCreation, ThrowingConstructionReleasesTheLock) {
  EXPECT_THROW(zc::ConstructUnderInstanceLock<ConstructionProbe>(true), std::runtime_error);
  // The lock is free again and the memory was freed (the leak checker of the
  // sanitizer build would report it otherwise).
  std::unique_ptr<ConstructionProbe> next(zc::ConstructUnderInstanceLock<ConstructionProbe>(false));
  // Only succeeds if the failed construction released the lock.
  EXPECT_NE(next, nullptr);
}

TEST(InstanceCreation, RealInstancesFromSeveralThreadsAreComplete) {
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<zc::ZendraCorvaneMK2>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(
        [&made, t] { made[static_cast<std::size_t>(t)].reset(zc::NewPluginInstance(iplug::InstanceInfo{})); });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (const auto& p : made) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NParams(), zc::kParamCount);
    // Index 584 is the last of the 585 parameters; a complete instance has it named.
    EXPECT_EQ(p->GetParam(584)->Name(), "Bypass");
  }
}

} // namespace
