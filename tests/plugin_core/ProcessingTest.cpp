/*
 * Drives a ZendraCorvaneMK2 instance through PluginHarness, which sets the host rate, block size
 * and channel counts and feeds Buffers (one vector per channel) in blocks of a given size,
 * processing in place. The tests check how the host rate chooses the oversampling factor, latency
 * and band rate, how enabled bands change the level of a sine, and which signal the detector
 * hears. They also cover when spectrum passes run, meter peaks, constant loudness and tail length,
 * and whether band changes reach the output. Parameters go in through SetBand or SetFromUi before
 * or between calls to Process, and results are read back through the harness's arrow operator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "PluginHarness.h"

namespace zc::testing {
namespace {

using Buffers = std::vector<std::vector<double>>;

// Puts left at index 0 and right at index 1, the channel order Process and the meters use.
Buffers Stereo(const std::vector<double>& left, const std::vector<double>& right) { return {left, right}; }

TEST(BlockProcessing, NothingHappensBeforeTheFirstReset) {
  // Built directly, not through PluginHarness, so no sample rate reaches the plugin; the block
  // must leave the samples as they were, meter 0 at zero and the band rate at 0.
  auto plugin = std::make_unique<ZendraCorvaneMK2>(iplug::InstanceInfo{});
  plugin->SetChannelConnections(2, 2);
  std::vector<double> left(64, 0.5), right(64, -0.5);
  // The same arrays serve as input and output, so an unchanged left[0] shows nothing was written.
  double* channels[] = {left.data(), right.data()};
  plugin->ProcessBlock(channels, channels, 64);
  EXPECT_EQ(left[0], 0.5);
  EXPECT_EQ(plugin->MeterLevel(0), 0.0);
  EXPECT_EQ(plugin->BandSampleRate(), 0);
  // The constructed engine: one-channel listening detectors, two-channel bands.
  EXPECT_EQ(plugin->DetectorBand(0).GetChannelCount(), 1);
  EXPECT_TRUE(plugin->DetectorBand(35).IsListenMode());
  EXPECT_EQ(plugin->MainBand(0).GetChannelCount(), 2);
  EXPECT_EQ(plugin->DisplayBand(0).GetChannelCount(), 2);
}

TEST(PluginObject, EngineFollowsTheDeliverable) {
  struct Case {
    const DeliverableProfile* deliverable;
    const engine::EngineProfile* engine;
  };
  // The Linux VST3 deliverable shares the Windows engine profile. Profiles are compared by
  // address, so each band must point at the shared constant itself, not at a copy.
  const Case cases[] = {{&zc::kWindowsVst3Profile, &engine::kWindowsEngineProfile},
                        {&zc::kLinuxVst3Profile, &engine::kWindowsEngineProfile},
                        {&zc::kMacVst3Profile, &engine::kMacEngineProfile},
                        {&zc::kAaxProfile, &engine::kAaxEngineProfile}};
  for (const Case& c : cases) {
    ZendraCorvaneMK2 plugin(iplug::InstanceInfo{}, *c.deliverable);
    EXPECT_EQ(&plugin.MainBand(0).GetProfile(), c.engine) << c.deliverable->deliverableName;
    // Checks a detector band as well as a main band, so both kinds take the deliverable's engine.
    EXPECT_EQ(&plugin.DetectorBand(35).GetProfile(), c.engine) << c.deliverable->deliverableName;
  }
}

TEST(BlockProcessing, HostRateChoosesOversamplingLatencyAndBandRate) {
  struct Case {
    double hostRate;
    int latency;
    int bandRate;
  };
  // At 44100 and 48000 Hz the bands run at twice the host rate and 5 samples of latency are
  // reported, e.g. 44100 becomes 88200. At 48001 and 96000 Hz they run at the host rate with no
  // latency, so the switch lies between 48000 and 48001.
  const Case cases[] = {{48000.0, 5, 96000}, {48001.0, 0, 48001}, {44100.0, 5, 88200}, {96000.0, 0, 96000}};
  for (const Case& c : cases) {
    PluginHarness h(c.hostRate, 256);
    Buffers audio = Stereo(Sine(440.0, c.hostRate, 256), Sine(440.0, c.hostRate, 256));
    h.Process(audio, 256);
    EXPECT_EQ(h->GetLatency(), c.latency) << c.hostRate;
    EXPECT_EQ(h->BandSampleRate(), c.bandRate) << c.hostRate;
    // The main and detector bands must both be told the band rate, not the host rate.
    EXPECT_EQ(h->MainBand(0).GetSampleRate(), c.bandRate);
    EXPECT_EQ(h->DetectorBand(0).GetSampleRate(), c.bandRate);
  }
}

// A rate or block-size change after the first block reaches the bands and
// the oversampler, and the latency reported agrees with the factor.
TEST(BlockProcessing, LaterRateChangeReachesBandsAndLatency) {
  PluginHarness h(96000.0, 256);
  Buffers audio = Stereo(Sine(440.0, 96000.0, 512), Sine(440.0, 96000.0, 512));
  h.Process(audio, 256);
  ASSERT_EQ(h->GetLatency(), 0);
  h->SetSampleRate(44100.0);
  h->SetBlockSize(128);
  // The same 512 frames, now in 128-frame blocks at the new rate; the rate change must take effect
  // without a new harness.
  h.Process(audio, 128);
  EXPECT_EQ(h->BandSampleRate(), 88200);
  EXPECT_EQ(h->GetLatency(), 5);
  // host.latencies holds each latency reported to the host, so the change must be announced, not
  // only returned by GetLatency.
  EXPECT_EQ(h.host.latencies.back(), 5);
  EXPECT_EQ(h->CurrentBlockSize(), 128);
}

TEST(BlockProcessing, NoBandEnabledPassesAudioUnchangedAt1x) {
  PluginHarness h(96000.0, 256);
  const auto left = Sine(1000.0, 96000.0, 1024), right = Sine(3000.0, 96000.0, 1024, 0.25);
  Buffers audio = Stereo(left, right);
  h.Process(audio, 256);
  // Exact equality: at 96 kHz nothing is oversampled, and with no band on no stage may alter a
  // single sample.
  EXPECT_EQ(audio[0], left);
  EXPECT_EQ(audio[1], right);
}

// Output level change of a sine, in dB, measured after the filters settled.
double LevelChangeDb(double hostRate, double frequency, const std::function<void(PluginHarness&)>& setUp,
                     int outputs = 2) {
  PluginHarness h(hostRate, 512, outputs);
  setUp(h);
  // With 48000 frames the comparison runs over frames 24000 to 48000, after filter and oversampler
  // transients have passed.
  const int frames = static_cast<int>(hostRate); // one second
  const auto input = Sine(frequency, hostRate, frames, 0.1);
  // Every channel gets the same 0.1-amplitude sine; only channel 0 is measured.
  Buffers audio(outputs, input);
  h.Process(audio, 512);
  const int from = frames / 2;
  // A ratio of RMS values in dB, e.g. a 12 dB boost gives an output RMS about 3.98 times the
  // input's.
  return ToDb(Rms(audio[0], from, frames) / Rms(input, from, frames));
}

TEST(BandPass, BellBoostsItsFrequencyByItsGainAtEveryRate) {
  // Covers both oversampled rates and the 1x rate; the bell must peak at 1000 Hz in each.
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    const double change = LevelChangeDb(rate, 1000.0, [](PluginHarness& h) {
      h.SetBand(0, BandParam::Shape, static_cast<double>(BandShape::Bell));
      h.SetBand(0, BandParam::Freq, 1000.0);
      h.SetBand(0, BandParam::Gain, 12.0);
      h.SetBand(0, BandParam::On, 1.0);
    });
    EXPECT_NEAR(change, 12.0, 0.1) << rate;
  }
}

TEST(BandPass, ButterworthLowPassAttenuatesByItsOrder) {
  // Q 2 gives order 2; the bilinear design at the band rate (2x at 48 kHz).
  const double bandRate = 96000.0;
  // The bilinear design warps a frequency f to tan(pi f / fs): about 0.3395 for 10 kHz and 0.03274
  // for 1 kHz, a ratio near 10.37. A second-order Butterworth has |H|² = 1 / (1 + ratio⁴), so
  // about -40.6 dB is expected at 10 kHz.
  const double ratio = std::tan(std::numbers::pi * 10000.0 / bandRate) / std::tan(std::numbers::pi * 1000.0 / bandRate);
  const double expected = -10.0 * std::log10(1.0 + std::pow(ratio, 4.0));
  const double change = LevelChangeDb(48000.0, 10000.0, [](PluginHarness& h) {
    h.SetBand(3, BandParam::Shape, static_cast<double>(BandShape::LowPass));
    h.SetBand(3, BandParam::Freq, 1000.0);
    h.SetBand(3, BandParam::Q, 2.0);
    h.SetBand(3, BandParam::On, 1.0);
  });
  EXPECT_NEAR(change, expected, 0.3);
}

TEST(BandPass, MonoPathFiltersItsOneChannel) {
  // A single output channel; Shape is left at band 0's default, and the test relies on that shape
  // giving its full gain at its frequency.
  const double change = LevelChangeDb(
      48000.0, 1000.0,
      [](PluginHarness& h) {
        h.SetBand(0, BandParam::Freq, 1000.0);
        h.SetBand(0, BandParam::Gain, -6.0);
        h.SetBand(0, BandParam::On, 1.0);
      },
      1);
  EXPECT_NEAR(change, -6.0, 0.1);
}

// A dynamic bell at 1 kHz with a low threshold: the detector reduces by far
// more than the band gain, so the band takes its full gain.
struct DetectorCase {
  // Label printed when the case fails.
  const char* what;
  int outputs;
  // -1 gives as many inputs as outputs; 4 adds two side-chain inputs after the two main ones.
  int inputs;
  BandSource source;
  // When false on a stereo path, channel 1 is the negated tone, so mid is zero and side carries
  // all of it.
  bool identicalChannels;
  double thresholdDb;
  // True requires the band's gain to end above 1 dB; false requires exactly 0 dB, meaning the
  // detector heard nothing over threshold.
  bool expectReduction;
};

class DetectorSources : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(DetectorSources, DetectorHearsTheChosenSignal) {
  const DetectorCase& c = GetParam();
  PluginHarness h(96000.0, 512, c.outputs, c.inputs);
  h.SetBand(0, BandParam::Freq, 1000.0);
  h.SetBand(0, BandParam::Gain, 6.0);
  h.SetBand(0, BandParam::Source, static_cast<double>(c.source));
  // Automatic threshold off, so each case's fixed threshold decides whether the tone is heard.
  h.SetBand(0, BandParam::DynAuto, 0.0);
  h.SetBand(0, BandParam::DynThreshold, c.thresholdDb);
  h.SetBand(0, BandParam::DynAttack, 1.0);
  h.SetBand(0, BandParam::DynOn, 1.0);
  h.SetBand(0, BandParam::On, 1.0);
  const int frames = 48000;
  const auto tone = Sine(1000.0, 96000.0, frames, 0.25); // about -15 dBFS rms
  // With 4 inputs the tone also fills channels 2 and 3, the side-chain the External source reads.
  Buffers audio(c.inputs < 0 ? c.outputs : c.inputs, tone);
  if (!c.identicalChannels && c.outputs == 2) {
    for (double& x : audio[1]) {
      x = -x; // pure side signal
    }
  }
  h.Process(audio, 512);
  // Read after the whole half second, by which time a 1.0 attack has long reacted.
  const double gain = h->MainBand(0).GetGainDb();
  if (c.expectReduction) {
    EXPECT_GT(gain, 1.0) << c.what;
  } else {
    EXPECT_EQ(gain, 0.0) << c.what;
  }
}

// Names use the index because gtest allows only letters, digits and underscores in test names; the
// description is printed on failure instead.
INSTANTIATE_TEST_SUITE_P(
    Paths, DetectorSources,
    ::testing::Values(
        DetectorCase{"side of a mono signal is silent", 2, -1, BandSource::Side, true, -40.0, false},
        DetectorCase{"side of a side signal", 2, -1, BandSource::Side, false, -40.0, true},
        DetectorCase{"mid of a side signal is silent", 2, -1, BandSource::Mid, false, -40.0, false},
        // -12 dBFS peak per channel: only the un-halved sum of both passes -10 dB.
        DetectorCase{"stereo hears L + R", 2, -1, BandSource::Stereo, true, -10.0, true},
        DetectorCase{"side on a mono path hears the channel", 1, -1, BandSource::Side, true, -40.0, true},
        DetectorCase{"external without a side-chain hears silence", 2, -1, BandSource::External, true, -40.0, false},
        DetectorCase{"external with a side-chain", 2, 4, BandSource::External, true, -40.0, true},
        DetectorCase{"external on a mono path without side-chain", 1, -1, BandSource::External, true, -40.0, false}),
    [](const ::testing::TestParamInfo<DetectorCase>& testInfo) { return "case" + std::to_string(testInfo.index); });

TEST(BlockProcessing, AnalysisPassCadenceFollowsTheBlockSize) {
  struct Case {
    int blockSize;
    int period;
  };
  // The periods are each close to 256 frames: 64 × 4 = 256, 85 × 3 = 255, 256 × 1 = 256.
  for (const Case c : {Case{64, 4}, Case{85, 3}, Case{256, 1}}) {
    PluginHarness h(96000.0, c.blockSize);
    h->HandleEditorOpened(); // the spectra are computed while someone reads them
    // Fixed seed with fresh noise each block, so every pass changes the input spectrum and a pass
    // cannot go unseen.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    std::vector<double> previous(SpectrumAnalyser::kBins), current(SpectrumAnalyser::kBins);
    std::vector<int> passBlocks;
    for (int block = 1; block <= 12; ++block) {
      Buffers audio(2, std::vector<double>(c.blockSize));
      for (auto& channel : audio) {
        for (double& x : channel) {
          x = noise(random);
        }
      }
      h.Process(audio, c.blockSize);
      // Waits so the read below sees any pass this block started, not a stale spectrum.
      h.WaitForSpectra();
      h->ReadInputMagnitudes(current);
      if (current != previous) {
        passBlocks.push_back(block);
      }
      previous = current;
    }
    ASSERT_FALSE(passBlocks.empty());
    // Blocks count from 1, so the first pass falls on block `period` itself, with no extra
    // warm-up.
    EXPECT_EQ(passBlocks.front(), c.period) << c.blockSize;
    for (std::size_t i = 1; i < passBlocks.size(); ++i) {
      EXPECT_EQ(passBlocks[i] - passBlocks[i - 1], c.period) << c.blockSize;
    }
  }
}

TEST(BlockProcessing, SpectraWaitForAReaderButHistoriesDoNot) {
  PluginHarness h(96000.0, 512);
  Buffers audio = Stereo(Sine(3000.0, 96000.0, 8192), Sine(3000.0, 96000.0, 8192));
  h.Process(audio, 512);
  h.WaitForSpectra();
  std::vector<double> spectrum(SpectrumAnalyser::kBins);
  h->ReadInputMagnitudes(spectrum);
  // No editor is open, so no pass may have run although 8192 frames went through.
  EXPECT_EQ(*std::max_element(spectrum.begin(), spectrum.end()), 0.0) << "no editor, no learn run";

  h->HandleEditorOpened();
  Buffers one = Stereo(Sine(3000.0, 96000.0, 512), Sine(3000.0, 96000.0, 512));
  // Only 512 new frames. The 3000 Hz peak shows in full only if the earlier frames stayed in the
  // history while no one was reading.
  h.Process(one, 512);
  h.WaitForSpectra();
  h->ReadInputMagnitudes(spectrum);
  // A 3000 Hz tone on an 8192-point transform at 96 kHz lands on bin round(3000 × 8192 / 96000) =
  // 256.
  const int bin = static_cast<int>(std::lround(3000.0 * 8192 / 96000.0));
  EXPECT_NEAR(spectrum[bin], 0.5, 0.05) << "the whole history is there at the first pass";
}

TEST(BlockProcessing, MetersTakeBlockPeaksAndMonoCopiesChannelZero) {
  PluginHarness stereo(96000.0, 64);
  // Meters hold block peaks in pairs, 0/1 and 2/3, one per channel.
  Buffers audio(2, std::vector<double>(64, 0.25));
  audio[0][10] = -0.9;
  audio[1][3] = 0.6;
  stereo.Process(audio, 64);
  // Peaks are absolute values, so the -0.9 sample reads as 0.9, above the 0.25 body.
  EXPECT_EQ(stereo->MeterLevel(0), 0.9);
  EXPECT_EQ(stereo->MeterLevel(1), 0.6);
  EXPECT_EQ(stereo->MeterLevel(2), 0.9);

  Buffers none(2, std::vector<double>());
  std::vector<double*> pointers{audio[0].data(), audio[1].data()};
  // A zero-frame call must drop all four meters to 0 rather than keep the previous block's peaks.
  stereo->ProcessBuffers(pointers.data(), pointers.data(), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(stereo->MeterLevel(k), 0.0) << "zero frames";
  }

  PluginHarness mono(96000.0, 64, 1);
  Buffers one(1, std::vector<double>(64, 0.1));
  one[0][5] = 0.7;
  mono.Process(one, 64);
  // On a one-channel path the second meter of each pair copies the first.
  EXPECT_EQ(mono->MeterLevel(1), mono->MeterLevel(0));
  EXPECT_EQ(mono->MeterLevel(3), mono->MeterLevel(2));
  EXPECT_EQ(mono->MeterLevel(0), 0.7);
}

TEST(BlockProcessing, ConstantLoudnessFollowsTheInput) {
  PluginHarness h(48000.0, 512);
  h.SetBand(0, BandParam::Freq, 1000.0);
  h.SetBand(0, BandParam::Gain, 6.0);
  h.SetBand(0, BandParam::On, 1.0);
  // Band 0 boosts 6 dB at 1 kHz; constant loudness has to take that back out.
  h.SetFromUi(GlobalParamIndex(GlobalParam::ConstantLoudness), 1.0);
  // Five seconds of noise; only the last three are compared, giving the automatic gain two seconds
  // to settle.
  const int frames = 48000 * 5;
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::vector<double> input(frames);
  for (double& x : input) {
    x = noise(random);
  }
  Buffers audio(2, input);
  h.Process(audio, 512);

  // Separate short-term meters measure the plugin's input and output after the fact.
  engine::AutoGainLUFSShortTerm in, out;
  for (engine::AutoGainLUFSShortTerm* meter : {&in, &out}) {
    meter->SetSampleRate(48000);
    meter->SetChannelCount(2);
  }
  const int from = frames - 3 * 48000; // the last three seconds
  // Both input channels point at the same vector, as both plugin channels were filled from it.
  const double* inChannels[] = {input.data() + from, input.data() + from};
  const double* outChannels[] = {audio[0].data() + from, audio[1].data() + from};
  in.AddFrames(inChannels, frames - from);
  out.AddFrames(outChannels, frames - from);
  EXPECT_NEAR(out.GetLoudness(), in.GetLoudness(), 0.5);
}

TEST(BlockProcessing, ConstantLoudnessLeavesAudioAloneWhileNothingWasMeasured) {
  PluginHarness h(96000.0, 256);
  h.SetFromUi(GlobalParamIndex(GlobalParam::ConstantLoudness), 1.0);
  // Exact zeros: a gain computed from no measured loudness, if infinite or NaN, would turn silence
  // into NaN, which fails the comparison.
  Buffers silence(2, std::vector<double>(96000, 0.0));
  h.Process(silence, 256);
  for (double x : silence[0]) {
    ASSERT_EQ(x, 0.0);
  }
}

TEST(BlockProcessing, LogicGetsTheLongTail) {
  // The fifth argument is the host's name; one name gets a tail of 16777215 samples (2²⁴ − 1) and
  // the other gets 0.
  PluginHarness logic(48000.0, 512, 2, -1, "Logic Pro X");
  EXPECT_EQ(logic->GetTailLength(), 16777215);
  PluginHarness other(48000.0, 512, 2, -1, "Ardour");
  EXPECT_EQ(other->GetTailLength(), 0);
}

// The steady bands' sections are gathered once and kept from block to block:
// a change to any band, made while they are kept, must reach the output. The
// changed instance ends up with the same settings as one set that way from
// the start; once both have settled their outputs agree (up to what is left
// of their different pasts).
TEST(BandPass, ChangesReachKeptSeriesOfSteadyBands) {
  using Set = std::function<void(PluginHarness&)>;
  auto bell = [](PluginHarness& h, int band, double hz, double gainDb) {
    h.SetBand(band, BandParam::Shape, static_cast<double>(BandShape::Bell));
    h.SetBand(band, BandParam::Freq, hz);
    h.SetBand(band, BandParam::Gain, gainDb);
    h.SetBand(band, BandParam::Q, 1.0);
    h.SetBand(band, BandParam::On, 1.0);
  };
  const Set start = [&](PluginHarness& h) {
    // Bells from 60 Hz up to about 10.6 kHz (60 × 1.6¹¹), 5 dB on odd bands and -4 dB on even
    // ones.
    for (int band = 0; band < 12; ++band) bell(h, band, 60.0 * std::pow(1.6, band), band % 2 ? 5.0 : -4.0);
    h.SetBand(12, BandParam::Freq, 3000.0); // off until a case turns it on
  };
  struct Case {
    const char* what;
    Set change;
  };
  const Case cases[] = {
      {"gain of a band in the middle", [](PluginHarness& h) { h.SetBand(5, BandParam::Gain, 11.0); }},
      {"frequency", [](PluginHarness& h) { h.SetBand(7, BandParam::Freq, 1234.0); }},
      {"a band turned off", [](PluginHarness& h) { h.SetBand(4, BandParam::On, 0.0); }},
      {"a band turned on", [](PluginHarness& h) { h.SetBand(12, BandParam::On, 1.0); }},
      {"a band muted", [](PluginHarness& h) { h.SetBand(9, BandParam::Mute, 1.0); }},
      {"shape to an eighth-order low pass",
       [](PluginHarness& h) {
         h.SetBand(11, BandParam::Shape, static_cast<double>(BandShape::LowPass));
         h.SetBand(11, BandParam::Q, 8.0);
       }},
      {"source to mid",
       [](PluginHarness& h) { h.SetBand(3, BandParam::Source, static_cast<double>(BandSource::Mid)); }},
      {"saturation", [](PluginHarness& h) { h.SetBand(2, BandParam::SatOn, 1.0); }},
  };
  // A 48000-frame head before the change and a 96000-frame tail after it.
  const int rate = 96000;
  const int settle = rate / 2;
  const int after = rate;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-0.25, 0.25);
  Buffers input(2, std::vector<double>(settle + after));
  for (auto& channel : input) {
    for (double& v : channel) v = noise(rng);
  }
  for (const Case& c : cases) {
    PluginHarness changed(rate, 64), direct(rate, 64);
    start(changed);
    start(direct);
    // The direct instance gets the change before any audio, so its series is gathered with the
    // final settings from the start.
    c.change(direct);
    Buffers directOut = input;
    Buffers head(2), tail(2);
    for (int ch = 0; ch < 2; ++ch) {
      head[ch].assign(input[ch].begin(), input[ch].begin() + settle);
      tail[ch].assign(input[ch].begin() + settle, input[ch].end());
    }
    changed.Process(head, 64);
    // Applied between blocks, while the changed instance keeps the series gathered from the head.
    c.change(changed);
    changed.Process(tail, 64);
    direct.Process(directOut, 64);
    double peak = 0.0;
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
      // Only the last 24000 frames of the tail count, by which point the two instances' different
      // pasts have died away.
      for (int i = after - rate / 4; i < after; ++i) {
        const double want = directOut[ch][static_cast<std::size_t>(settle + i)];
        peak = std::max(peak, std::abs(want));
        worst = std::max(worst, std::abs(tail[ch][static_cast<std::size_t>(i)] - want));
      }
    }
    // Relative to the peak, so the bound holds whatever gain the case leaves.
    EXPECT_LT(worst, 1e-9 * peak) << c.what;
  }
}

} // namespace
} // namespace zc::testing
