// The UI thread automates parameters, recalls states and reads the curves
// while the audio thread processes; ThreadSanitizer runs this suite.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PluginHarness.h"

namespace zc::testing {
namespace {

TEST(Concurrency, UiChangesRecallsAndCurvesWhileAudioRuns) {
  PluginHarness h(48000.0, 256);
  std::atomic<bool> uiDone{false};

  std::thread audio([&] {
    std::vector<double> left(256), right(256);
    double* channels[] = {left.data(), right.data()};
    int block = 0;
    // The audio thread runs at least 50 blocks and stops only once the UI thread has finished.
    while (!uiDone.load() || block < 50) {
      for (int i = 0; i < 256; ++i) {
        left[i] = 0.3 * std::sin(0.05 * (block * 256 + i));
        right[i] = -left[i];
      }
      // Host automation arrives on the audio thread.
      const int gainIndex = BandParamIndex(block % kBandCount, BandParam::Gain);
      // Host automation sweeps the gain of one band per block, with normalised values from 0 to
      // 6/7, racing the UI's own changes.
      h->ApplyHostParamChange(gainIndex, (block % 7) / 7.0, 0);
      h->ProcessBuffers(channels, channels, 256);
      ++block;
    }
  });

  for (int round = 0; round < 20; ++round) {
    for (int band = 0; band < 8; ++band) {
      h.SetBand(band, BandParam::On, 1.0);
      h.SetBand(band, BandParam::Freq, 200.0 + 100.0 * band + round);
      h.SetBand(band, BandParam::Shape, static_cast<double>((band + round) % kBandShapeCount));
      h.SetBand(band, BandParam::DynOn, band % 2);
      h.SetBand(band, BandParam::Solo, (round % 5 == 0 && band == 3) ? 1.0 : 0.0);
    }
    h.SetFromUi(GlobalParamIndex(GlobalParam::InputGain), round % 3);
    if (round % 10 == 0) {
      // Source 2 makes this look like a recall, as the harness's SetFromRecall does.
      h->NotifyAllParamsChanged(2); // a recall
    }
    h->HandleIdleTick();
    for (double f : {50.0, 1000.0, 12000.0}) {
      // The curves are read while the audio thread changes bands; the dynamic curve is read only
      // so ThreadSanitizer sees the access.
      EXPECT_FALSE(std::isnan(h->EqCurveDb(f)));
      (void)h->DynEqCurveDb(f);
    }
    std::vector<double> spectrum(SpectrumAnalyser::kBins);
    h->ReadOutputMagnitudes(spectrum);
    (void)h->MeterLevel(2);
  }
  uiDone.store(true);
  audio.join();

  // After the audio thread has drained everything, both sides agree with the parameters.
  std::vector<double> left(256, 0.0), right(256, 0.0);
  double* channels[] = {left.data(), right.data()};
  // One more block, after the audio thread has joined, drains any commands still queued, and
  // SyncUiBands brings the display copies up to date before comparing.
  h->ProcessBuffers(channels, channels, 256);
  h->SyncUiBands();
  for (int band = 0; band < 8; ++band) {
    EXPECT_EQ(h->MainBand(band).GetShape(), static_cast<int>(h.Value(BandParamIndex(band, BandParam::Shape))));
    EXPECT_EQ(h->DisplayBand(band).GetShape(), h->MainBand(band).GetShape());
    EXPECT_EQ(h->DisplayBand(band).GetFrequencyHz(), h->MainBand(band).GetFrequencyHz());
    // Round 19 leaves every solo off, but the check holds either way: bands other than 3 are muted
    // exactly when a solo is active.
    EXPECT_EQ(h->MainBand(band).IsMuted(), band != 3 && h->IsSoloActive());
  }
}

} // namespace
} // namespace zc::testing
