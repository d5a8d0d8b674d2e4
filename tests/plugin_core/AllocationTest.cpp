// The audio thread allocates nothing once set up: every operator new made
// while a block is processed is counted.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "PluginHarness.h"

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zc::testing {
namespace {

TEST(AudioThreadAllocation, BlocksWithAutomationAllocateNothing) {
  for (double rate : {48000.0, 96000.0}) {
    PluginHarness h(rate, 512);
    for (int band = 0; band < kBandCount; ++band) {
      h.SetBand(band, BandParam::On, 1.0);
      h.SetBand(band, BandParam::Shape, static_cast<double>(band % kBandShapeCount));
      h.SetBand(band, BandParam::Freq, 40.0 + 500.0 * band);
      h.SetBand(band, BandParam::DynOn, band % 4 == 0 ? 1.0 : 0.0);
      h.SetBand(band, BandParam::Analog, band % 3 == 0 ? 1.0 : 0.0);
      h.SetBand(band, BandParam::Source, static_cast<double>(band % kBandSourceCount));
    }
    h.SetFromUi(GlobalParamIndex(GlobalParam::ConstantLoudness), 1.0);
    h.SetFromUi(GlobalParamIndex(GlobalParam::PhaseInvert), 1.0);

    std::vector<double> left(512), right(512);
    double* channels[] = {left.data(), right.data()};
    auto processBlock = [&](int block) {
      for (int i = 0; i < 512; ++i) {
        left[i] = 0.4 * std::sin(0.01 * (block * 512 + i));
        right[i] = 0.2 * std::sin(0.03 * (block * 512 + i));
      }
      h->ProcessBuffers(channels, channels, 512);
    };
    processBlock(0); // the first block builds the filters for the host rate

    counting.store(true);
    for (int block = 1; block < 40; ++block) {
      for (int band = 0; band < kBandCount; ++band) { // host automation on the audio thread
        h->ApplyHostParamChange(BandParamIndex(band, BandParam::Gain), (block % 9) / 9.0, 0);
      }
      counting.store(false);
      h.SetBand(block % kBandCount, BandParam::Freq, 100.0 + block); // the UI's change, drained by the block
      counting.store(true);
      processBlock(block);
    }
    counting.store(false);
    EXPECT_EQ(allocations.exchange(0), 0) << rate;
  }
}

} // namespace
} // namespace zc::testing
