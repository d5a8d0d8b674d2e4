// Hosts and signals that misbehave: the plug-in keeps running and stays finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PluginHarness.h"

namespace zc::testing {
namespace {

using Buffers = std::vector<std::vector<double>>;

// Returns false at the first NaN or infinity in any channel; empty buffers count as finite.
bool AllFinite(const Buffers& audio) {
  for (const auto& channel : audio) {
    for (double x : channel) {
      if (!std::isfinite(x)) {
        return false;
      }
    }
  }
  return true;
}

// Band 0 lifts 1 kHz by 12 dB and band 1 low-passes at 15 kHz; every 12 dB check below measures a
// 1 kHz sine.
void BoostAt1k(PluginHarness& h) {
  h.SetBand(0, BandParam::Freq, 1000.0);
  h.SetBand(0, BandParam::Gain, 12.0);
  h.SetBand(0, BandParam::On, 1.0);
  h.SetBand(1, BandParam::Shape, static_cast<double>(BandShape::LowPass));
  h.SetBand(1, BandParam::Freq, 15000.0);
  h.SetBand(1, BandParam::On, 1.0);
}

// Non-finite samples are silenced on the way in, so the filters, meters and
// analysers never see them; the boost works again right after.
TEST(BadInput, NonFiniteSamplesDoNotPoisonTheFilters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    PluginHarness h(48000.0, 512);
    BoostAt1k(h);
    h->HandleEditorOpened();
    Buffers warmUp(2, Sine(1000.0, 48000.0, 4096, 0.1));
    // 4096 frames in 512-frame blocks: eight blocks that settle the filters and meters before the
    // bad block.
    h.Process(warmUp, 512);

    Buffers poisoned(2, Sine(1000.0, 48000.0, 512, 0.1));
    poisoned[0][100] = bad;
    // One bad sample mid-block on the left, and one as the block's last frame on the right.
    poisoned[1][511] = bad;
    h.Process(poisoned, 512);
    // Processing is in place, so the poisoned buffers now hold the output.
    EXPECT_TRUE(AllFinite(poisoned)) << bad;
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(std::isfinite(h->MeterLevel(k))) << bad;
    }

    const auto input = Sine(1000.0, 48000.0, 24000, 0.1);
    Buffers after(2, input);
    h.Process(after, 512);
    EXPECT_TRUE(AllFinite(after));
    // RMS over frames 12000 to 24000 only, the second quarter second, past any settling; +12 dB is
    // an amplitude ratio of about 3.98.
    EXPECT_NEAR(ToDb(Rms(after[0], 12000, 24000) / Rms(input, 12000, 24000)), 12.0, 0.1) << bad;
    std::vector<double> spectrum(SpectrumAnalyser::kBins);
    h->ReadOutputMagnitudes(spectrum);
    for (double m : spectrum) {
      ASSERT_TRUE(std::isfinite(m));
    }
  }
}

// Hosts that announce one block size and deliver others, deliver nothing, or
// change the channel count between blocks.
TEST(BadInput, BlockSizesAndChannelCountsOutsideTheAnnouncement) {
  PluginHarness h(44100.0, 64);
  BoostAt1k(h);
  const auto input = Sine(1000.0, 44100.0, 22050, 0.1);

  Buffers big(2, input);
  // 22050 frames in 4096-frame blocks: five full blocks and one of 1570, all far above the 64
  // announced.
  h.Process(big, 4096); // 64 announced
  EXPECT_TRUE(AllFinite(big));
  EXPECT_NEAR(ToDb(Rms(big[0], 11025, 22050) / Rms(input, 11025, 22050)), 12.0, 0.1);

  std::vector<double*> none{big[0].data(), big[1].data()};
  // A zero-frame block with valid pointers; the checks below show processing goes on normally
  // after it.
  h->ProcessBuffers(none.data(), none.data(), 0);

  h->SetChannelConnections(1, 1);
  Buffers mono(1, input);
  h.Process(mono, 64);
  EXPECT_EQ(h->ChannelCount(), 1);
  EXPECT_EQ(h->MainBand(0).GetChannelCount(), 1);
  EXPECT_TRUE(AllFinite(mono));
  EXPECT_NEAR(ToDb(Rms(mono[0], 11025, 22050) / Rms(input, 11025, 22050)), 12.0, 0.1);

  h->SetChannelConnections(2, 2);
  Buffers stereo(2, input);
  // Back to stereo in 100-frame blocks; checking the right channel shows the second channel is
  // boosted again.
  h.Process(stereo, 100);
  EXPECT_EQ(h->MainBand(0).GetChannelCount(), 2);
  EXPECT_TRUE(AllFinite(stereo));
  EXPECT_NEAR(ToDb(Rms(stereo[1], 11025, 22050) / Rms(input, 11025, 22050)), 12.0, 0.1);
}

TEST(BadInput, EveryRateFrom8kTo384kStaysFinite) {
  for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 88200.0, 176400.0, 192000.0, 352800.0, 384000.0}) {
    PluginHarness h(rate, 256);
    for (int band = 0; band < 6; ++band) {
      h.SetBand(band, BandParam::Shape, static_cast<double>(band * 2));
      // Band 0 at 20 kHz lies above Nyquist for the lowest three rates; the others sit at 150,
      // 750, 3750, 18750 and 93750 Hz.
      h.SetBand(band, BandParam::Freq, band == 0 ? 20000.0 : 30.0 * std::pow(5.0, band));
      h.SetBand(band, BandParam::Gain, 12.0);
      h.SetBand(band, BandParam::DynOn, band % 2);
      h.SetBand(band, BandParam::On, 1.0);
    }
    h.SetFromUi(GlobalParamIndex(GlobalParam::ConstantLoudness), 1.0);
    Buffers audio(2, Sine(997.0, rate, 4096, 0.5));
    h.Process(audio, 256);
    EXPECT_TRUE(AllFinite(audio)) << rate;
    EXPECT_EQ(h->GetLatency(), rate <= 48000.0 ? 5 : 0) << rate;
  }
}

} // namespace
} // namespace zc::testing
