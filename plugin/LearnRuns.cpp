// Learn runs, driven from the audio thread: the resonance search (analysed
// on its own worker) writes cuts into the first bands, then the tonal-balance
// learner's bands and low cut go into free bands. Runs inside ProcessBlock
// (step 7) on the input after the input gain; every result goes through the
// parameters' set-value path.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "plugin/LearnPlacement.h"
#include "plugin/LevelRules.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

constexpr int kMaxLearnedPeaks = ResonanceSearch::kMaxPeaks;
constexpr int kAnalyserPoints = 8192;
constexpr double kMaxLearnedQ = 8.0;
constexpr double kPeakGainPerDb = 0.2;
constexpr double kLowestLowCutHz = 20.0;
constexpr double kLowCutQ = 0.7;
constexpr int kLowCutShape = static_cast<int>(BandShape::HighPassReso);

int ParamOf(int band, BandParam k) { return BandParamIndex(band, k); }

} // namespace

void ZendraCorvaneMK2::RunLearnPhases(double* const* inputs, int channels, int nFrames, bool analysisPass) {
  const int countdown = pendingSearchCountdown.exchange(-1);
  if (countdown >= 0 && peakLearnActive.load(std::memory_order_relaxed)) {
    resonanceSearch->SetCountdown(countdown);
  }
  const bool started = TakeLearnRequest();
  if (peakLearnActive.load(std::memory_order_relaxed)) {
    RunPeakPhase(inputs, channels, nFrames, analysisPass, started);
    return;
  }
  if (!balanceLearnActive.load(std::memory_order_relaxed)) {
    GiveBackEndedLearnRun();
    return;
  }
  if (balanceBacklogNext >= 0) {
    learnRun->searchedBlocks.Append(inputs[0], channels > 1 ? inputs[1] : inputs[0], nFrames);
    CatchUpBalancePhase(nFrames);
    return;
  }
  RunBalancePhase(inputs, channels, nFrames);
}

bool ZendraCorvaneMK2::TakeLearnRequest() {
  const int request = learnRequest.exchange(kLearnNoRequest);
  switch (request) {
  case kLearnStartRequest:
  case kLearnStartKeepingFinderRequest:
    if (!TakeLearnRunObjects()) {
      learnFinished.store(true); // nothing to run with: the run ends at once
      break;
    }
    // Refused by the learner while its worker still analyses; the balance
    // phase then places what it holds once it is idle.
    learnRun->learner.StartCapture();
    // The search starts from the latest pass's input spectrum: the history
    // as it stood at that pass.
    resonanceSearch->Start(inputHistory, inputValuesSincePass, request == kLearnStartRequest,
                           currentSampleRate.load() * 5 / currentBlockSize.load());
    learnRun->searchedBlocks.Clear();
    balanceBacklogNext = -1;
    peakLearnActive.store(true);
    balanceLearnActive.store(true);
    return true;
  case kLearnStopRequest:
    balanceBacklogNext = -1;
    peakLearnActive.store(false);
    balanceLearnActive.store(false);
    break;
  default: break;
  }
  return false;
}

bool ZendraCorvaneMK2::TakeLearnRunObjects() {
  LearnRunObjects* offered = learnRuns.Take();
  if (offered == nullptr || (learnRun != nullptr && learnRun->learner.IsAnalysing())) {
    // A learner still analysing keeps the run going with it, as it keeps
    // what it finds; the objects offered are not needed.
    learnRuns.GiveBack(offered);
    return learnRun != nullptr;
  }
  learnRuns.GiveBack(std::exchange(learnRun, offered));
  // The set-up may have changed since the UI thread made the run.
  if (const int rate = currentSampleRate.load(); rate != learnRun->madeForRate) {
    learnRun->learner.SetSampleRate(rate);
  }
  return true;
}

void ZendraCorvaneMK2::GiveBackEndedLearnRun() {
  if (learnRun != nullptr && !learnRun->learner.IsAnalysing()) {
    learnRuns.GiveBack(std::exchange(learnRun, nullptr));
  }
}

// The search runs on its worker, which finds the block in which it ended a
// little later; the input is kept until then, and the balance phase takes the
// blocks from that one on, so both phases see what they would have seen had
// the search ended in that very block. The balance phase works through that
// backlog a few blocks at a time, so no single block does the work of many.
void ZendraCorvaneMK2::RunPeakPhase(double* const* inputs, int channels, int nFrames, bool analysisPass, bool started) {
  if (!started) {
    resonanceSearch->Block(inputs, channels, nFrames, analysisPass);
  }
  learnRun->searchedBlocks.Append(inputs[0], channels > 1 ? inputs[1] : inputs[0], nFrames);
  const ResonanceSearch::Outcome* outcome = resonanceSearch->TakeOutcome();
  if (outcome == nullptr) {
    return;
  }
  peakLearnActive.store(false);
  WritePeaks(*outcome);
  balanceBacklogNext = static_cast<std::int64_t>(outcome->endBlock);
  CatchUpBalancePhase(nFrames);
}

void ZendraCorvaneMK2::CatchUpBalancePhase(int nFrames) {
  // Up to three blocks' worth of audio per block: the backlog shrinks by two
  // blocks each block, and a block's share of the learner's work stays small.
  const int budget = 3 * std::max(nFrames, 1);
  int taken = 0;
  auto block = static_cast<std::uint64_t>(balanceBacklogNext);
  const RecentBlocks& searchedBlocks = learnRun->searchedBlocks;
  while (block < searchedBlocks.Count() && taken < budget && balanceLearnActive.load(std::memory_order_relaxed)) {
    const double* stereo[2] = {nullptr, nullptr};
    int frames = 0;
    // Blocks no longer held (a worker starved for seconds) are lost to it.
    if (searchedBlocks.Get(block, stereo, frames)) {
      RunBalancePhase(stereo, 2, frames);
      taken += frames;
    }
    ++block;
  }
  balanceBacklogNext = block < searchedBlocks.Count() ? static_cast<std::int64_t>(block) : -1;
}

void ZendraCorvaneMK2::WritePeaks(const ResonanceSearch::Outcome& outcome) {
  // A bin's own width (5.86 Hz at 48 kHz): a whole number would put every
  // cut below its resonance, further the higher it lies.
  const double hzPerBin = static_cast<double>(currentSampleRate.load()) / kAnalyserPoints;
  if (!(hzPerBin > 0.0)) {
    return;
  }
  const double floorMagnitude = outcome.floor;
  const int count = std::min({outcome.peakCount, kMaxLearnedPeaks, outcome.keptPeaks});
  for (int k = 0; k < count; ++k) {
    const engine::SpectralPeak& peak = outcome.peaks[static_cast<std::size_t>(k)];
    const double floorDb = std::log(std::abs(floorMagnitude / peak.magnitude)) * kLogToDb;
    // Only peaks above the floor become cuts (NaN fails too).
    if (!(floorDb < 0.0)) {
      continue;
    }
    const double binFrequency = static_cast<double>(peak.bin) * hzPerBin;
    const double q = std::min(kMaxLearnedQ, binFrequency / (static_cast<double>(peak.width) * hzPerBin));
    // The band's frequency is a whole number of hertz: the nearest one.
    const double frequency = std::round(binFrequency);
    SwitchBandOnFromLearn(k);
    WriteLearnedValue(ParamOf(k, BandParam::Freq), frequency);
    WriteLearnedValue(ParamOf(k, BandParam::Q), q);
    WriteLearnedValue(ParamOf(k, BandParam::Gain), kPeakGainPerDb * floorDb);
  }
}

void ZendraCorvaneMK2::RunBalancePhase(const double* const* inputs, int channels, int nFrames) {
  engine::TonalBalanceLearner& learner = learnRun->learner;
  if (learner.IsBusy()) {
    // The learner always takes two channels; a mono path gives it its one
    // channel twice.
    const double* captureChannels[2] = {inputs[0], channels > 1 ? inputs[1] : inputs[0]};
    learner.Capture(captureChannels, static_cast<unsigned int>(std::max(nFrames, 0)));
    return;
  }
  PlaceBalanceResults();
  balanceLearnActive.store(false);
  learnFinished.store(true);
}

void ZendraCorvaneMK2::PlaceBalanceResults() {
  const engine::TonalBalanceLearner& learner = learnRun->learner;
  std::array<bool, kBandCount> inUse{};
  for (int band = 0; band < kBandCount; ++band) {
    inUse[static_cast<std::size_t>(band)] = mainBands[band]->IsEnabled();
  }
  std::array<bool, engine::TonalBalanceLearner::kBandCount> hasGain{};
  for (int learned = 0; learned < engine::TonalBalanceLearner::kBandCount; ++learned) {
    hasGain[static_cast<std::size_t>(learned)] = learner.GetBandGainDb(learned) != 0.0;
  }
  const double lowCutHz = learner.GetLowCutFrequencyHz();
  const BalancePlacement placement = PlanBalancePlacement(inUse, hasGain, lowCutHz > kLowestLowCutHz);

  for (int learned = 0; learned < engine::TonalBalanceLearner::kBandCount; ++learned) {
    const int band = placement.learnedBand[static_cast<std::size_t>(learned)];
    if (band < 0) {
      continue;
    }
    const auto index = static_cast<unsigned int>(learned);
    SwitchBandOnFromLearn(band);
    WriteLearnedValue(ParamOf(band, BandParam::Freq), learner.GetBandFrequencyHz(index));
    WriteLearnedValue(ParamOf(band, BandParam::Q), learner.GetBandQ(index));
    WriteLearnedValue(ParamOf(band, BandParam::Gain), learner.GetBandGainDb(learned));
    WriteLearnedValue(ParamOf(band, BandParam::Shape), learner.GetBandShape(index));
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
