#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <atomic>
#include <vector>

#include "TestSignals.h"
#include "engine/AutoGainLUFSIntegrated.h"
#include "engine/AutoGainLUFSShortTerm.h"

using namespace zc::engine;

namespace {

using test_signals::Channels;
using test_signals::Pointers;
using test_signals::Sine;

constexpr int kRate = 48000;
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();
// The meters sum the library's energies of shorter windows, in another order
// than the library sums its samples: equal readings differ by rounding only.
constexpr double kRoundingLu = 1e-9;

// Loudness of `audio` straight from libebur128, with an explicit channel map
// or (nullopt) the library's default one.
double LibraryLoudness(const Channels& audio, int rate, int mode, std::optional<std::vector<int>> map) {
  const auto count = static_cast<unsigned>(audio.size());
  ebur128_state* st = ebur128_init(count, static_cast<unsigned long>(rate), mode);
  if (map) {
    for (unsigned c = 0; c < count; ++c) ebur128_set_channel(st, c, (*map)[c]);
  }
  std::vector<double> interleaved;
  for (size_t i = 0; i < audio[0].size(); ++i)
    for (const auto& channel : audio) interleaved.push_back(channel[i]);
  ebur128_add_frames_double(st, interleaved.data(), audio[0].size());
  double loudness = 0.0;
  if (mode == EBUR128_MODE_S)
    ebur128_loudness_shortterm(st, &loudness);
  else
    ebur128_loudness_global(st, &loudness);
  ebur128_destroy(&st);
  return loudness;
}

template <typename Meter> std::unique_ptr<Meter> MakeMeter(int channels, int rate = kRate) {
  auto meter = std::make_unique<Meter>();
  meter->SetSampleRate(rate);
  meter->SetFloorLufs(-120.0);
  meter->SetChannelCount(channels);
  return meter;
}

Channels Copies(const std::vector<double>& signal, int channels) {
  return Channels(static_cast<size_t>(channels), signal);
}

void Feed(AutoGainBase& meter, const Channels& audio) {
  auto pointers = Pointers(audio);
  meter.Process(pointers.data(), static_cast<int>(audio[0].size()));
}

double ExpectedGain(double targetLufs, double loudness) {
  return std::pow(10.0, std::min(30.0, targetLufs - loudness) / 20.0);
}

TEST(LoudnessMeter, MonoWeightsItsChannelAsCentreAndStereoSumsTwo) {
  const auto sine = Sine(1000.0, 1.0, kRate, 3 * kRate);
  auto mono = MakeMeter<AutoGainLUFSShortTerm>(1);
  auto stereo = MakeMeter<AutoGainLUFSShortTerm>(2);
  Feed(*mono, Copies(sine, 1));
  Feed(*stereo, Copies(sine, 2));

  EXPECT_NEAR(stereo->GetLoudness() - mono->GetLoudness(), 10.0 * std::log10(2.0), 1e-6);
  EXPECT_NEAR(mono->GetLoudness(), LibraryLoudness(Copies(sine, 1), kRate, EBUR128_MODE_S, {{EBUR128_CENTER}}),
              kRoundingLu);
  EXPECT_NEAR(stereo->GetLoudness(),
              LibraryLoudness(Copies(sine, 2), kRate, EBUR128_MODE_S, {{EBUR128_LEFT, EBUR128_RIGHT}}), kRoundingLu);
}

// A tone on one channel at a time shows which weight the meter gives that
// channel; the reference gets the expected map set explicitly (or none).
TEST(LoudnessMeter, ChannelMapPerChannelCount) {
  struct Case {
    int channels;
    std::optional<std::vector<int>> map;
  };
  const Case cases[] = {
      {1, {{EBUR128_CENTER}}},
      {2, {{EBUR128_LEFT, EBUR128_RIGHT}}},
      {3, {{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER}}},
      {4, std::nullopt},
      {5, {{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND}}},
      {6,
       {{EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND}}},
      {7, std::nullopt},
  };
  const auto tone = Sine(1000.0, 0.5, kRate, kRate);
  for (const auto& c : cases) {
    for (int active = 0; active < c.channels; ++active) {
      SCOPED_TRACE(testing::Message() << c.channels << " channels, tone on channel " << active);
      Channels audio(static_cast<size_t>(c.channels), std::vector<double>(tone.size(), 0.0));
      audio[active] = tone;
      auto meter = MakeMeter<AutoGainLUFSIntegrated>(c.channels);
      Feed(*meter, audio);
      const double expected = LibraryLoudness(audio, kRate, EBUR128_MODE_I, c.map);
      if (std::isinf(expected)) {
        EXPECT_EQ(meter->GetLoudness(), expected); // an unused channel alone: nothing passes the gate
      } else {
        EXPECT_NEAR(meter->GetLoudness(), expected, kRoundingLu);
      }
    }
  }
}

TEST(LoudnessMeter, SilenceReadsMinusInfinityAndIsNeverAccepted) {
  auto meter = MakeMeter<AutoGainLUFSShortTerm>(2);
  meter->SetTargetLufs(-24.0);
  Feed(*meter, Copies(std::vector<double>(kRate, 0.0), 2));
  EXPECT_EQ(meter->GetLoudness(), kMinusInf);
  EXPECT_EQ(meter->GetTargetGain(), 1.0);

  // Silence after an accepted reading leaves that reading's gain (the
  // weighting filters' tails keep the reading just above minus infinity).
  Feed(*meter, Copies(Sine(1000.0, 0.1, kRate, kRate), 2));
  const double gain = meter->GetTargetGain();
  EXPECT_NE(gain, 1.0);
  Feed(*meter, Copies(std::vector<double>(4 * kRate, 0.0), 2));
  EXPECT_LT(meter->GetLoudness(), -200.0);
  EXPECT_EQ(meter->GetTargetGain(), gain);
}

TEST(LoudnessMeter, IntegratedWaitsForFirstGatingBlockShortTermReadsAtOnce) {
  const auto sine = Copies(Sine(1000.0, 1.0, kRate, kRate), 2);
  auto integrated = MakeMeter<AutoGainLUFSIntegrated>(2);
  auto shortTerm = MakeMeter<AutoGainLUFSShortTerm>(2);

  const int blockFrames = 512;
  const int gatingBlock = kRate * 4 / 10;
  auto pointers = Pointers(sine);
  int fed = 0;
  while (fed + blockFrames < gatingBlock) {
    std::vector<const double*> block{pointers[0] + fed, pointers[1] + fed};
    integrated->Process(block.data(), blockFrames);
    shortTerm->Process(block.data(), blockFrames);
    fed += blockFrames;
    EXPECT_EQ(integrated->GetLoudness(), kMinusInf) << "after " << fed << " frames";
    ASSERT_TRUE(std::isfinite(shortTerm->GetLoudness())) << "after " << fed << " frames";
  }
  std::vector<const double*> rest{pointers[0] + fed, pointers[1] + fed};
  integrated->Process(rest.data(), gatingBlock - fed);
  Channels firstBlock{{sine[0].begin(), sine[0].begin() + gatingBlock},
                      {sine[1].begin(), sine[1].begin() + gatingBlock}};
  EXPECT_NEAR(integrated->GetLoudness(),
              LibraryLoudness(firstBlock, kRate, EBUR128_MODE_I, {{EBUR128_LEFT, EBUR128_RIGHT}}), kRoundingLu);
}

TEST(LoudnessMeter, TargetGainFollowsAcceptedLoudnessUpToThirtyDb) {
  struct Case {
    double amplitude;
    bool capped;
  };
  // -60 dBFS lies more than 30 dB below -24 LUFS; 0.1 well within reach.
  const Case cases[] = {{0.001, true}, {0.1, false}, {1.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amplitude);
    auto meter = MakeMeter<AutoGainLUFSShortTerm>(2);
    meter->SetTargetLufs(-24.0);
    const auto audio = Copies(Sine(1000.0, c.amplitude, kRate, 3 * kRate), 2);
    Feed(*meter, audio);
    const double loudness = meter->GetLoudness();
    EXPECT_NEAR(loudness, LibraryLoudness(audio, kRate, EBUR128_MODE_S, {{EBUR128_LEFT, EBUR128_RIGHT}}), kRoundingLu);
    if (c.capped) {
      EXPECT_LT(loudness, -54.0);
      EXPECT_NEAR(meter->GetTargetGain(), 31.6227766, 1e-6);
    } else {
      EXPECT_NEAR(meter->GetTargetGain(), ExpectedGain(-24.0, loudness), 1e-9);
    }
  }
}

TEST(LoudnessMeter, AcceptsOnlyRisingLoudnessUntilMeasurementRestarts) {
  auto meter = MakeMeter<AutoGainLUFSShortTerm>(2);
  meter->SetTargetLufs(-24.0);
  const auto loud = Copies(Sine(1000.0, 0.3, kRate, 3 * kRate), 2);
  const auto quiet = Copies(Sine(1000.0, 0.05, kRate, 3 * kRate), 2);

  Feed(*meter, loud);
  const double loudGain = meter->GetTargetGain();
  Feed(*meter, quiet);
  EXPECT_LT(meter->GetLoudness(), -20.0);
  EXPECT_EQ(meter->GetTargetGain(), loudGain);

  // Reset forgets the frames but not the accepted reading.
  meter->Reset();
  Feed(*meter, quiet);
  EXPECT_EQ(meter->GetTargetGain(), loudGain);

  meter->SetSampleRate(kRate);
  EXPECT_EQ(meter->GetTargetGain(), 1.0);
  Feed(*meter, quiet);
  EXPECT_NEAR(meter->GetTargetGain(), ExpectedGain(-24.0, meter->GetLoudness()), 1e-9);
  EXPECT_GT(meter->GetTargetGain(), loudGain);
}

TEST(LoudnessMeter, FloorAndTargetSetAfterFeeding) {
  auto meter = MakeMeter<AutoGainLUFSIntegrated>(2);
  meter->SetFloorLufs(-20.0);
  meter->SetTargetLufs(-24.0);
  const auto audio = Copies(Sine(1000.0, 0.05, kRate, kRate), 2);
  Feed(*meter, audio);
  EXPECT_LT(meter->GetLoudness(), -20.0);
  EXPECT_EQ(meter->GetTargetGain(), 1.0); // below the floor

  // Setting the target accepts the current reading without new frames.
  auto late = MakeMeter<AutoGainLUFSIntegrated>(2);
  Feed(*late, audio);
  EXPECT_EQ(late->GetTargetGain(), 1.0);
  late->SetTargetLufs(-24.0);
  EXPECT_NEAR(late->GetTargetGain(), ExpectedGain(-24.0, late->GetLoudness()), 1e-9);
}

TEST(LoudnessMeter, RefusedSetupKeepsFallbacks) {
  struct Case {
    int channels;
    int rate;
  };
  const Case cases[] = {{0, kRate}, {-1, kRate}, {65, kRate}, {2, 0}, {2, -44100}, {2, 8}, {2, 3000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
    auto shortTerm = MakeMeter<AutoGainLUFSShortTerm>(c.channels, c.rate);
    auto integrated = MakeMeter<AutoGainLUFSIntegrated>(c.channels, c.rate);
    shortTerm->SetTargetLufs(-24.0);
    integrated->SetTargetLufs(-24.0);
    const auto audio = Copies(Sine(1000.0, 0.5, 48000, 4800), std::max(c.channels, 1));
    Feed(*shortTerm, audio);
    Feed(*integrated, audio);
    EXPECT_EQ(shortTerm->GetLoudness(), -100.0);
    EXPECT_EQ(integrated->GetLoudness(), kMinusInf);
    EXPECT_EQ(shortTerm->GetTargetGain(), 1.0);
    EXPECT_EQ(integrated->GetTargetGain(), 1.0);
  }
}

TEST(LoudnessMeter, NonFiniteSamplesAreMeteredAsSilence) {
  auto signal = Sine(1000.0, 0.5, kRate, kRate);
  auto cleaned = signal;
  const std::pair<size_t, double> bad[] = {{100, std::nan("")},
                                           {7000, std::numeric_limits<double>::infinity()},
                                           {20000, -std::numeric_limits<double>::infinity()}};
  for (const auto& [index, value] : bad) {
    signal[index] = value;
    cleaned[index] = 0.0;
  }
  auto meter = MakeMeter<AutoGainLUFSIntegrated>(1);
  meter->SetTargetLufs(-24.0);
  Feed(*meter, Copies(signal, 1));
  EXPECT_NEAR(meter->GetLoudness(), LibraryLoudness(Copies(cleaned, 1), kRate, EBUR128_MODE_I, {{EBUR128_CENTER}}),
              kRoundingLu);
  EXPECT_TRUE(std::isfinite(meter->GetTargetGain()));
}

TEST(LoudnessMeter, ProcessBuffersFeedsOnlyMatchingBuffers) {
  const auto audio = Copies(Sine(1000.0, 0.5, kRate, kRate), 2);
  auto meter = MakeMeter<AutoGainLUFSIntegrated>(2);
  meter->SetTargetLufs(-24.0);

  meter->ProcessBuffers(Channels(2)); // empty buffers
  meter->ProcessBuffers({audio[0]});  // one buffer short
  meter->ProcessBuffers({});
  EXPECT_EQ(meter->GetLoudness(), kMinusInf);
  EXPECT_EQ(meter->GetTargetGain(), 1.0);

  // A shorter second buffer limits the frames fed instead of being overread.
  Channels uneven = audio;
  uneven[1].resize(uneven[1].size() / 2);
  meter->ProcessBuffers(uneven);
  Channels prefix{{audio[0].begin(), audio[0].begin() + static_cast<long>(uneven[1].size())}, uneven[1]};
  EXPECT_NEAR(meter->GetLoudness(), LibraryLoudness(prefix, kRate, EBUR128_MODE_I, {{EBUR128_LEFT, EBUR128_RIGHT}}),
              kRoundingLu);
  EXPECT_NEAR(meter->GetTargetGain(), ExpectedGain(-24.0, meter->GetLoudness()), 1e-9);
}

TEST(LoudnessMeter, ZeroOrNegativeFrameCountsFeedNothing) {
  const auto audio = Copies(Sine(1000.0, 0.5, kRate, kRate), 2);
  auto pointers = Pointers(audio);
  auto meter = MakeMeter<AutoGainLUFSShortTerm>(2);
  meter->Process(pointers.data(), 0);
  meter->Process(pointers.data(), -5);
  meter->Process(nullptr, 100);
  EXPECT_EQ(meter->GetLoudness(), kMinusInf);
}

// The meter reads the library at most once per refresh interval of fed
// audio. Fed in blocks of awkward sizes, its reading must always equal what a
// library state fed the same audio read no more than one interval earlier,
// and it must equal the library's current reading right after a reset.
// The reading the library gives over its whole 3 s window, and the meter's
// reading from its 10 ms pieces, on the same audio in blocks of every size:
// the meter reads what the library read at the last 100 ms boundary of the
// fed audio (or, before the first, at its first block), within rounding.
TEST(LoudnessMeter, ShortTermReadingEqualsTheLibrarysAtEachHundredMilliseconds) {
  constexpr int kChannels = 2;
  struct Case {
    int rate;
    int blockFrames;
  };
  const Case cases[] = {{48000, 64},   {48000, 17}, {48000, 511}, {48000, 4801},
                        {48000, 9600}, {96000, 64}, {44100, 512}, {8000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.blockFrames << "-frame blocks");
    // A level that changes within every interval, so a stale reading shows;
    // longer than the 3 s window, so pieces leave the ring.
    const long total = 4L * c.rate;
    std::vector<double> signal(static_cast<size_t>(total));
    for (size_t i = 0; i < signal.size(); ++i) {
      const double t = static_cast<double>(i) / c.rate;
      signal[i] = (0.05 + 0.9 * std::fabs(std::sin(7.0 * t))) * std::sin(2.0 * std::numbers::pi * 997.0 * t);
    }
    const auto audio = Copies(signal, kChannels);
    const auto pointers = Pointers(audio);
    auto meter = MakeMeter<AutoGainLUFSShortTerm>(kChannels, c.rate);
    const long interval = meter->RefreshFrames();
    ASSERT_EQ(interval, c.rate / 10);
    ebur128_state* reference = ebur128_init(kChannels, static_cast<unsigned long>(c.rate), EBUR128_MODE_S);
    ebur128_set_channel(reference, 0, EBUR128_LEFT);
    ebur128_set_channel(reference, 1, EBUR128_RIGHT);
    std::vector<double> interleaved;
    long referenceFed = 0;
    // Feeds the reference up to `frames` and reads its whole window there.
    auto referenceAt = [&](long frames) {
      interleaved.clear();
      for (long i = referenceFed; i < frames; ++i)
        for (int ch = 0; ch < kChannels; ++ch)
          interleaved.push_back(audio[static_cast<size_t>(ch)][static_cast<size_t>(i)]);
      ebur128_add_frames_double(reference, interleaved.data(), static_cast<size_t>(frames - referenceFed));
      referenceFed = frames;
      double lufs = 0.0;
      ebur128_loudness_shortterm(reference, &lufs);
      return lufs;
    };

    double expected = 0.0;
    for (long start = 0; start < total; start += c.blockFrames) {
      const long frames = std::min<long>(c.blockFrames, total - start);
      std::vector<const double*> block{pointers[0] + start, pointers[1] + start};
      meter->Process(block.data(), static_cast<int>(frames));
      const long fed = start + frames;
      for (long boundary = (start / interval + 1) * interval; boundary <= fed; boundary += interval) {
        expected = referenceAt(boundary);
      }
      if (start == 0 && fed < interval) {
        expected = referenceAt(fed);
      }
      ASSERT_NEAR(meter->GetLoudness(), expected, kRoundingLu) << "after " << fed << " frames";
    }
    ebur128_destroy(&reference);
  }
}

// The integrated reading after every block, against a library state in
// integrated mode fed the same audio: the meter forms the same gating blocks
// at the same 100 ms boundaries (from its 10 ms pieces, or from the library's
// 400 ms reading where 10 ms is no whole number of frames), so the readings
// agree within rounding at every point — including while quiet passages fall
// below the relative gate and after the ring of pieces has turned many times.
TEST(LoudnessMeter, IntegratedReadingEqualsTheLibrarysAfterEveryBlock) {
  constexpr int kChannels = 2;
  struct Case {
    int rate;
    int blockFrames;
  };
  const Case cases[] = {{48000, 64}, {48000, 511}, {48000, 9600}, {96000, 64}, {44100, 512}, {22050, 300}, {8000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.blockFrames << "-frame blocks");
    // Loud and quiet passages, so that the relative gate drops blocks.
    const long total = 5L * c.rate;
    std::vector<double> signal(static_cast<size_t>(total));
    for (size_t i = 0; i < signal.size(); ++i) {
      const double t = static_cast<double>(i) / c.rate;
      const double level = std::fmod(t, 2.0) < 1.2 ? 0.5 : 0.01;
      signal[i] = level * (0.4 + 0.6 * std::fabs(std::sin(5.0 * t))) * std::sin(2.0 * std::numbers::pi * 613.0 * t);
    }
    const auto audio = Copies(signal, kChannels);
    const auto pointers = Pointers(audio);
    auto meter = MakeMeter<AutoGainLUFSIntegrated>(kChannels, c.rate);
    ebur128_state* reference = ebur128_init(kChannels, static_cast<unsigned long>(c.rate), EBUR128_MODE_I);
    ebur128_set_channel(reference, 0, EBUR128_LEFT);
    ebur128_set_channel(reference, 1, EBUR128_RIGHT);
    std::vector<double> interleaved;
    for (long start = 0; start < total; start += c.blockFrames) {
      const long frames = std::min<long>(c.blockFrames, total - start);
      std::vector<const double*> block{pointers[0] + start, pointers[1] + start};
      meter->Process(block.data(), static_cast<int>(frames));
      interleaved.clear();
      for (long i = start; i < start + frames; ++i)
        for (int ch = 0; ch < kChannels; ++ch)
          interleaved.push_back(audio[static_cast<size_t>(ch)][static_cast<size_t>(i)]);
      ebur128_add_frames_double(reference, interleaved.data(), static_cast<size_t>(frames));
      double expected = 0.0;
      ebur128_loudness_global(reference, &expected);
      if (std::isinf(expected)) {
        ASSERT_EQ(meter->GetLoudness(), expected) << "after " << start + frames << " frames";
      } else {
        ASSERT_NEAR(meter->GetLoudness(), expected, kRoundingLu) << "after " << start + frames << " frames";
      }
    }
    ebur128_destroy(&reference);
  }
}

// States made and destroyed on another thread while the meter is re-rated,
// reset and fed: the meter takes a made state when one fits and makes its own
// otherwise, never uses a state the other thread destroys, and measures as
// before once the set-up settles.
TEST(LoudnessMeter, StatesMadeOnAnotherThreadWhileTheMeterIsResetAndFed) {
  auto meter = MakeMeter<AutoGainLUFSShortTerm>(2);
  const auto block = Copies(Sine(1000.0, 0.5, kRate, 256), 2);
  const auto pointers = Pointers(block);
  constexpr int kRates[] = {44100, 48000};
  constexpr int kChannelCounts[] = {1, 2};
  std::atomic<bool> done{false};
  std::thread maker([&] {
    for (int round = 0; !done.load(); ++round) meter->KeepStatesReady(kRates[round % 2], kChannelCounts);
  });
  for (int round = 0; round < 400; ++round) {
    if (round % 3 == 0) meter->SetSampleRate(kRates[(round / 3) % 2]);
    if (round % 7 == 0) meter->Reset();
    meter->Process(pointers.data(), 256);
    const double reading = meter->GetLoudness();
    ASSERT_TRUE(reading == -100.0 || std::isfinite(reading)) << reading;
  }
  done.store(true);
  maker.join();

  meter->KeepStatesReady(kRate, kChannelCounts);
  meter->SetSampleRate(kRate);
  const auto sine = Copies(Sine(1000.0, 0.5, kRate, 3 * kRate), 2);
  Feed(*meter, sine);
  EXPECT_NEAR(meter->GetLoudness(), LibraryLoudness(sine, kRate, EBUR128_MODE_S, {{EBUR128_LEFT, EBUR128_RIGHT}}),
              kRoundingLu);
}

} // namespace
