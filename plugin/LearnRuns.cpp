// Learn runs on the audio thread: the resonance search writes cuts into the
// first bands, then the tonal-balance learner's bands and low cut go into
// free bands. Runs inside ProcessBlock (step 7) on the input after the input
// gain; every result goes through the parameters' set-value path.

#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/LearnPlacement.h"
#include "plugin/LevelRules.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

constexpr int kMaxLearnedPeaks = 30;
constexpr int kAnalyserPoints = 8192;
constexpr double kMaxLearnedQ = 8.0;
constexpr double kPeakGainPerDb = 0.2;
constexpr double kLowestLowCutHz = 20.0;
constexpr double kLowCutQ = 0.7;
constexpr int kLowCutShape = static_cast<int>(BandShape::HighPassReso);

int ParamOf(int band, BandParam k) { return BandParamIndex(band, k); }

} // namespace

void ZendraCorvaneMK2::RunLearnPhases(double* const* inputs, int channels, int nFrames) {
  TakeLearnRequest();
  if (peakLearnActive.load(std::memory_order_relaxed)) {
    RunPeakPhase();
  }
  if (balanceLearnActive.load(std::memory_order_relaxed) && !peakLearnActive.load(std::memory_order_relaxed)) {
    RunBalancePhase(inputs, channels, nFrames);
  }
}

void ZendraCorvaneMK2::TakeLearnRequest() {
  const int request = learnRequest.exchange(kLearnNoRequest);
  switch (request) {
  case kLearnStartRequest:
  case kLearnStartKeepingFinderRequest:
    // Refused by the learner while its worker still analyses; the balance
    // phase then places what it holds once it is idle.
    learner->StartCapture();
    if (request == kLearnStartRequest) {
      peakDetector->Reset();
    }
    // The search starts from the latest pass's input spectrum, analysed here
    // from the history as it stood at that pass.
    inputAnalyser.Analyse(inputValuesSincePass);
    peakLearnCountdown = currentSampleRate.load() * 5 / currentBlockSize.load();
    peakLearnActive.store(true);
    balanceLearnActive.store(true);
    break;
  case kLearnStopRequest:
    peakLearnActive.store(false);
    balanceLearnActive.store(false);
    break;
  default: break;
  }
}

void ZendraCorvaneMK2::RunPeakPhase() {
  // Blocks without a new analysis pass feed the same spectrum again.
  peakDetector->Accumulate(inputAnalyser.Magnitudes().data());
  peakDetector->Detect();
  const int peakCount = static_cast<int>(peakDetector->GetPeaks().size());
  if (previousPeakCount > 0 && peakCount == previousPeakCount) {
    // Counts the blocks with an unchanged count, consecutive or not.
    const int remaining = peakLearnCountdown--;
    if (remaining < 1) {
      peakLearnActive.store(false);
      WritePeaks(peakCount);
    }
  } else {
    previousPeakCount = peakCount;
  }
}

void ZendraCorvaneMK2::WritePeaks(int peakCount) {
  // Whole hertz per bin, as the document's frequencies are whole numbers.
  const int hzPerBin = currentSampleRate.load() / kAnalyserPoints;
  // Below 8192 Hz a bin has no whole-hertz width: nothing sensible to write.
  if (hzPerBin <= 0) {
    return;
  }
  const double floorMagnitude = peakDetector->GetFloor();
  const auto& peaks = peakDetector->GetPeaks();
  const int count = std::min({peakCount, kMaxLearnedPeaks, static_cast<int>(peaks.size())});
  for (int k = 0; k < count; ++k) {
    const SpectralPeak& peak = peaks[static_cast<std::size_t>(k)];
    const double floorDb = std::log(std::abs(floorMagnitude / peak.magnitude)) * kLogToDb;
    // Only peaks above the floor become cuts (NaN fails too).
    if (!(floorDb < 0.0)) {
      continue;
    }
    const double frequency = static_cast<double>(peak.bin) * hzPerBin;
    const double q = std::min(kMaxLearnedQ, frequency / (static_cast<double>(peak.width) * hzPerBin));
    SwitchBandOnFromLearn(k);
    WriteLearnedValue(ParamOf(k, BandParam::Freq), frequency);
    WriteLearnedValue(ParamOf(k, BandParam::Q), q);
    WriteLearnedValue(ParamOf(k, BandParam::Gain), kPeakGainPerDb * floorDb);
  }
}

void ZendraCorvaneMK2::RunBalancePhase(double* const* inputs, int channels, int nFrames) {
  if (learner->IsBusy()) {
    // The learner always takes two channels; a mono path gives it its one
    // channel twice.
    const double* captureChannels[2] = {inputs[0], channels > 1 ? inputs[1] : inputs[0]};
    learner->Capture(captureChannels, static_cast<unsigned int>(std::max(nFrames, 0)));
    return;
  }
  PlaceBalanceResults();
  balanceLearnActive.store(false);
  learnFinished.store(true);
}

void ZendraCorvaneMK2::PlaceBalanceResults() {
  std::array<bool, kBandCount> inUse{};
  for (int band = 0; band < kBandCount; ++band) {
    inUse[static_cast<std::size_t>(band)] = mainBands[band]->IsEnabled();
  }
  std::array<bool, TonalBalanceLearner::kBandCount> hasGain{};
  for (int learned = 0; learned < TonalBalanceLearner::kBandCount; ++learned) {
    hasGain[static_cast<std::size_t>(learned)] = learner->GetBandGainDb(learned) != 0.0;
  }
  const double lowCutHz = learner->GetLowCutFrequencyHz();
  const BalancePlacement placement = PlanBalancePlacement(inUse, hasGain, lowCutHz > kLowestLowCutHz);

  for (int learned = 0; learned < TonalBalanceLearner::kBandCount; ++learned) {
    const int band = placement.learnedBand[static_cast<std::size_t>(learned)];
    if (band < 0) {
      continue;
    }
    const auto index = static_cast<unsigned int>(learned);
    SwitchBandOnFromLearn(band);
    WriteLearnedValue(ParamOf(band, BandParam::Freq), learner->GetBandFrequencyHz(index));
    WriteLearnedValue(ParamOf(band, BandParam::Q), learner->GetBandQ(index));
    WriteLearnedValue(ParamOf(band, BandParam::Gain), learner->GetBandGainDb(learned));
    WriteLearnedValue(ParamOf(band, BandParam::Shape), learner->GetBandShape(index));
  }
  if (const int band = placement.lowCutBand; band >= 0) {
    SwitchBandOnFromLearn(band);
    WriteLearnedValue(ParamOf(band, BandParam::Shape), kLowCutShape);
    WriteLearnedValue(ParamOf(band, BandParam::Freq), lowCutHz);
    WriteLearnedValue(ParamOf(band, BandParam::Q), kLowCutQ);
    WriteLearnedValue(ParamOf(band, BandParam::Gain), 0.0);
  }
}

void ZendraCorvaneMK2::SwitchBandOnFromLearn(int band) {
  const int index = ParamOf(band, BandParam::On);
  SetParamFromPlugin(index, 1.0);
  QueueParamToUi(index, 1.0, true);
}

void ZendraCorvaneMK2::WriteLearnedValue(int paramIdx, double value) {
  iplug::IParam* param = GetParam(paramIdx);
  // Set rounds to the step and limits to the range; NaN is refused there.
  if (param == nullptr || !param->Set(value)) {
    return;
  }
  const double normalised = std::clamp(ToNormalisedValue(paramIdx), 0.0, 1.0);
  SetParamFromPlugin(paramIdx, normalised);
  QueueParamToUi(paramIdx, normalised, true);
}

} // namespace zc
