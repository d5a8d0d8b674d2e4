// The audio thread allocates nothing once set up: every allocation and every
// release made on the processing thread while a block is processed is
// counted, C++ and C alike -- malloc, calloc, realloc, aligned allocation and
// free are interposed in this executable, so what a library (libebur128,
// KissFFT) does on the audio thread is counted too. Other threads (the
// learner's analysis worker) may allocate freely.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <numbers>
#include <random>
#include <thread>

#include "PluginHarness.h"
#include "plugin/EditorMessages.h"
#include "tests/AllocationCounter.h"

// The C library's own entry points, which the interposed functions forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  zc_test::NoteAllocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  zc_test::NoteAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  zc_test::NoteAllocation();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  zc_test::NoteAllocation();
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  zc_test::NoteAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  zc_test::NoteAllocation();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) noexcept {
  if (p != nullptr) zc_test::NoteAllocation();
  __libc_free(p);
}
}

// operator new and delete (tests/AllocationCounter.cpp) count a new once, and
// a delete through the interposed free.

namespace zc::testing {
namespace {

using zc_test::AllocationsDuring;

// Stereo test music: a low tone, two tones standing out between its
// harmonics, and noise; steady, so a learn run settles.
class TestMusic {
public:
  explicit TestMusic(double sampleRate) : rate(sampleRate) {}
  void Next(std::vector<double>& left, std::vector<double>& right, int frames) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (int i = 0; i < frames; ++i, ++frame) {
      const double t = static_cast<double>(frame) / rate;
      const double tones = 0.4 * std::sin(kTwoPi * 200.0 * t) + 0.1 * std::sin(kTwoPi * 1077.0 * t) +
                           0.05 * std::sin(kTwoPi * 3000.0 * t);
      left[i] = tones + noise(random);
      right[i] = tones + noise(random);
    }
  }

private:
  double rate;
  long long frame = 0;
  std::minstd_rand random{12345};
  std::uniform_real_distribution<double> noise{-0.05, 0.05};
};

// A plug-in with every band on in mixed shapes, some dynamic, constant
// loudness and phase invert: the costliest set-up of the audio path.
class BusyPlugin {
public:
  BusyPlugin(double rate, int blockSize) : h(rate, blockSize), music(rate) {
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
    // The test host records what it is told; room for that is not the
    // plug-in's allocation.
    h.host.informs.reserve(100000);
    h.host.latencies.reserve(1000);
  }

  void ProcessBlock(int frames) {
    music.Next(left, right, frames);
    double* channels[] = {left.data(), right.data()};
    h->ProcessBuffers(channels, channels, frames);
  }

  PluginHarness h;
  TestMusic music;
  // Room for the largest block any case gives.
  std::vector<double> left = std::vector<double>(8192);
  std::vector<double> right = std::vector<double>(8192);
};

TEST(AudioThreadAllocation, BlocksWithAutomationAllocateNothing) {
  for (double rate : {48000.0, 96000.0}) {
    BusyPlugin p(rate, 512);
    p.ProcessBlock(512); // the first block builds the filters for the host rate

    long count = 0;
    for (int block = 1; block < 40; ++block) {
      p.h.SetBand(block % kBandCount, BandParam::Freq, 100.0 + block); // the UI's change, drained by the block
      count += AllocationsDuring([&] {
        for (int band = 0; band < kBandCount; ++band) { // host automation on the audio thread
          p.h->ApplyHostParamChange(BandParamIndex(band, BandParam::Gain), (block % 9) / 9.0, 0);
        }
        p.ProcessBlock(512);
      });
    }
    EXPECT_EQ(count, 0) << rate;
  }
}

// The host changes its rate or block size between two process calls; the
// plug-in meets the change inside ProcessBlock and re-initialises there: the
// bands are re-rated, the work buffers, oversampler and dynamics resized, the
// learner re-rated and the meters reset.
TEST(AudioThreadAllocation, SetUpChangesMetWhileProcessingAllocateNothing) {
  struct Change {
    const char* what;
    double rate;
    int blockSize;
  };
  const Change changes[] = {
      {"smaller block", 48000.0, 256},
      {"larger block", 48000.0, 4096},
      {"rate above the oversampling limit", 96000.0, 512},
      {"rate back into oversampling", 44100.0, 512},
      {"rate and block together", 192000.0, 2048},
      {"largest block, lowest rate", 8000.0, 8192},
  };
  BusyPlugin p(48000.0, 512);
  p.ProcessBlock(512);
  for (const Change& c : changes) {
    p.h->SetSampleRate(c.rate);
    p.h->SetBlockSize(c.blockSize);
    const long count = AllocationsDuring([&] {
      for (int block = 0; block < 8; ++block) {
        p.ProcessBlock(c.blockSize);
      }
    });
    EXPECT_EQ(count, 0) << c.what;
  }
}

// A whole learn run: the resonance search, the balance capture, the hand-over
// to the analysis worker and the results written into the bands.
TEST(AudioThreadAllocation, LearnRunAllocatesNothingOnTheAudioThread) {
  constexpr double kRate = 44100.0;
  constexpr int kBlock = 512;
  BusyPlugin p(kRate, kBlock);
  for (int block = 0; block < 100; ++block) { // the analyser's history fills
    p.ProcessBlock(kBlock);
  }
  const char start[] = "1";
  ASSERT_TRUE(p.h->HandleUiMessage(kTagLearn, -1, 1, start));

  long count = 0;
  const int audioLimit = static_cast<int>(60 * kRate / kBlock);
  // The request is taken by the next block.
  for (int block = 0, waits = 0; (block == 0 || p.h->IsLearnRunActive()) && waits < 4000; ++block) {
    count += AllocationsDuring([&] { p.ProcessBlock(kBlock); });
    if (block > audioLimit) { // the worker analyses on its own time
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++waits;
    }
  }
  ASSERT_FALSE(p.h->IsLearnRunActive()) << "the learn run never finished";
  int bandsOn = 0;
  for (int band = 0; band < kBandCount; ++band) {
    bandsOn += p.h.Value(BandParamIndex(band, BandParam::On)) >= 0.5 ? 1 : 0;
  }
  EXPECT_GT(bandsOn, 0) << "the run wrote no bands";
  EXPECT_EQ(count, 0);
}

// The host changes its rate while a learn run's balance phase captures: the
// capture meter is re-rated on the audio thread and takes the library state
// made when the rate was set.
TEST(AudioThreadAllocation, RateChangeDuringALearnRunAllocatesNothing) {
  constexpr int kBlock = 512;
  BusyPlugin p(44100.0, kBlock);
  for (int block = 0; block < 100; ++block) {
    p.ProcessBlock(kBlock);
  }
  const char start[] = "1";
  ASSERT_TRUE(p.h->HandleUiMessage(kTagLearn, -1, 1, start));
  for (int block = 0; block < 600; ++block) { // past the resonance search, into the capture
    p.ProcessBlock(kBlock);
  }
  ASSERT_TRUE(p.h->IsLearnRunActive());
  p.h->SetSampleRate(48000.0);
  long count = 0;
  for (int block = 0; block < 100; ++block) {
    count += AllocationsDuring([&] { p.ProcessBlock(kBlock); });
  }
  EXPECT_EQ(count, 0);
}

} // namespace
} // namespace zc::testing
