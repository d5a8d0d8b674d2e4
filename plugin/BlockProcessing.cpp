// The audio callback and the reaction to a new audio set-up.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "plugin/AudioThreadScope.h"
#include "plugin/BlockLoops.h"
#include "plugin/LevelRules.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

// Frames that one analysis pass needs on the counter.
constexpr int kAnalysisCadence = 255;
// Frames whose channel averages are made at a time.
constexpr int kMeanPiece = 256;
// Tail reported to a host that asks for one (0xFFFFFF samples).
constexpr int kLogicTailLength = 16777215;

void Scale(double* const* channels, int channelCount, int frames, double factor) {
  if (factor == 1.0) {
    return; // x * 1 is x: a neutral gain is a pass the block does not need
  }
  for (int ch = 0; ch < channelCount; ++ch) {
    double* samples = channels[ch];
    for (int i = 0; i < frames; ++i) {
      samples[i] *= factor;
    }
  }
}

// The host rate as a whole number of hertz, 0 for rates that make no sense.
int WholeRate(double hostRate) {
  constexpr double kHighestRate = 16.0 * 384000.0;
  return hostRate >= 1.0 && hostRate <= kHighestRate ? static_cast<int>(hostRate) : 0;
}

} // namespace

void ZendraCorvaneMK2::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  const AudioThreadScope scope(true);
  DrainUiCommands();

  // 1. Nothing to do without an output or before the first set-up.
  const int connected = ConnectedChannelCount(iplug::ERoute::Output);
  if (connected <= 0 || currentBlockSize.load() <= 0 || currentSampleRate.load() <= 0 || inputs == nullptr ||
      outputs == nullptr) {
    return;
  }
  nFrames = std::max(nFrames, 0);

  // 2. A changed channel count: the main bands are rebuilt for it by the
  // re-initialisation (their designs exist only for the channels they were
  // built with).
  const int pathChannels = std::min(connected, 2);
  if (pathChannels != channelCount.load()) {
    channelCount.store(pathChannels);
    for (auto& band : mainBands) {
      band->SetChannelCount(pathChannels);
    }
    reinitPending.store(true);
    HandleReset();
  }

  // 3. A changed rate or block size.
  if (HostBlockSize() != currentBlockSize.load() || HostSampleRate() != hostRateSeen) {
    HandleReset();
    SetReportedLatency(oversampler.GetLatency());
    if (currentBlockSize.load() <= 0 || currentSampleRate.load() <= 0) {
      return;
    }
  }

  const int channels = channelCount.load();
  for (int ch = 0; ch < channels; ++ch) {
    if (inputs[ch] == nullptr || outputs[ch] == nullptr) {
      return;
    }
  }
  if (meterChannelCount != channels) {
    ResetLoudnessMeters();
  }

  // 4. Input gain.
  ApplyInputGain(inputs, channels, nFrames, inputGain.load(std::memory_order_relaxed));

  // 5. Input peaks.
  const double inputPeak0 = BlockPeak(inputs[0], nFrames);
  meterLevels[0].store(inputPeak0, std::memory_order_relaxed);
  meterLevels[1].store(channels > 1 ? BlockPeak(inputs[1], nFrames) : inputPeak0, std::memory_order_relaxed);

  FollowEditorSpectra();

  // 6. Input analyser. The editor's spectra and a learn run's resonance
  // search are analysed on workers' threads; the history kept here is where
  // a search starts from.
  // The block's channel averages are made once for both histories.
  for (int start = 0; start < nFrames; start += kMeanPiece) {
    std::array<double, kMeanPiece> means;
    const int count = std::min(kMeanPiece, nFrames - start);
    const double* from[2] = {inputs[0] + start, channels > 1 ? inputs[1] + start : nullptr};
    ChannelMeans(from, channels, 0, count, means.data());
    inputHistory.AppendValues(means.data(), count);
    if (editorSpectra != nullptr) {
      editorSpectra->AppendInputValues(means.data(), count);
    }
  }
  analyserNewSamples += nFrames;
  const bool analysisPass = analyserNewSamples > kAnalysisCadence;
  inputValuesSincePass = analysisPass ? 0 : inputValuesSincePass + nFrames;

  // 7. Learn runs: they see the input after the input gain and before phase
  // invert.
  RunLearnPhases(inputs, channels, nFrames, analysisPass);

  // 8. Re-initialisation.
  if (reinitPending.load()) {
    Reinitialise();
  }

  // 9. Phase invert.
  if (phaseInvert.load(std::memory_order_relaxed)) {
    Scale(inputs, channels, nFrames, -1.0);
  }

  // 10. Input loudness, read once so that step 15 agrees.
  const bool loudnessFollowing = constantLoudness.load(std::memory_order_relaxed);
  double inputLufs = 0.0;
  if (loudnessFollowing) {
    inputLoudness.Process(inputs, nFrames);
    inputLufs = inputLoudness.GetLoudness();
  }

  // 11. Dynamics and filters.
  ProcessBandPass(inputs, outputs, nFrames);

  // 12. Output analyser.
  if (editorSpectra != nullptr) {
    editorSpectra->AppendOutput(outputs, channels, nFrames);
    editorSpectra->EndBlock(analysisPass && editorOpen.load(std::memory_order_relaxed));
  }
  if (analysisPass) {
    analyserNewSamples = 0;
  }
  analyserNewSamples += 1;

  // 13. Output gain.
  Scale(outputs, channels, nFrames, outputGain.load(std::memory_order_relaxed));

  // 14. Output peaks.
  const double outputPeak0 = BlockPeak(outputs[0], nFrames);
  meterLevels[2].store(outputPeak0, std::memory_order_relaxed);
  meterLevels[3].store(channels > 1 ? BlockPeak(outputs[1], nFrames) : outputPeak0, std::memory_order_relaxed);

  // 15. Constant loudness.
  if (loudnessFollowing && !soloActive.load(std::memory_order_relaxed)) {
    outputLoudness.Process(outputs, nFrames);
    Scale(outputs, channels, nFrames, ConstantLoudnessFactor(inputLufs, outputLoudness.GetLoudness()));
  }
}

void ZendraCorvaneMK2::HandleReset() {
  const double hostRate = HostSampleRate();
  const int hostBlockSize = HostBlockSize();
  if (hostRate == hostRateSeen && hostBlockSize == currentBlockSize.load()) {
    if (ConnectedChannelCount(iplug::ERoute::Input) != channelCount.load()) {
      return;
    }
  } else {
    // The band filters and the oversampler follow a new rate or block size
    // in the next block.
    reinitPending.store(true);
  }

  hostRateSeen = hostRate;
  const int rate = WholeRate(hostRate);
  const int newBlockSize = std::max(hostBlockSize, 0);
  currentSampleRate.store(rate);
  currentBlockSize.store(newBlockSize);

  if (newBlockSize > 0) {
    pendingSearchCountdown.store(rate * 5 / newBlockSize);
  }
  if (learnRun != nullptr) {
    learnRun->learner.SetSampleRate(rate);
  }

  // The work buffers hold one processing piece; the constructor reserved the
  // largest, so this never allocates on the audio thread.
  const auto piece = static_cast<std::size_t>(std::min(newBlockSize, kMaxProcessingPiece));
  detectorBuffer.resize(piece, 0.0);
  sideBuffer.resize(piece, 0.0);
  silence.assign(piece, 0.0);

  ResetLoudnessMeters();

  if (GetHostId() == iplug::kHostLogic) {
    SetTailLength(kLogicTailLength);
  }
}

// The host's set-up thread, before a new rate, block size or channel count
// can reach ProcessBlock: the loudness meters' library states for it are made
// here (the library allocates), so that the reset met inside processing takes
// them instead of making its own on the audio thread.
void ZendraCorvaneMK2::HandlePendingSetUp(double hostRate) {
  const int rate = WholeRate(hostRate);
  constexpr int kPathChannelCounts[] = {1, 2};
  inputLoudness.KeepStatesReady(rate, kPathChannelCounts);
  outputLoudness.KeepStatesReady(rate, kPathChannelCounts);
  // Each live run's loudness-meter states for the rate the audio thread is
  // about to take (see TonalBalanceLearner).
  learnRuns.ForEachLive([rate](LearnRunObjects& run) { run.learner.PrepareSampleRate(rate); });
}

void ZendraCorvaneMK2::FollowEditorSpectra() {
  if (SpectrumWorker* offered = editorSpectraHandOver.Take(); offered != nullptr) {
    editorSpectraHandOver.GiveBack(std::exchange(editorSpectra, offered));
    editorSpectra->TakeUpInputHistory(inputHistory);
  } else if (editorSpectra != nullptr && !editorOpen.load(std::memory_order_relaxed)) {
    editorSpectraHandOver.GiveBack(std::exchange(editorSpectra, nullptr));
  }
}

void ZendraCorvaneMK2::ResetLoudnessMeters() {
  const int channels = channelCount.load();
  for (engine::AutoGainLUFSShortTerm* meter : {&inputLoudness, &outputLoudness}) {
    meter->SetSampleRate(currentSampleRate.load());
    meter->SetFloorLufs(-120.0);
    meter->SetChannelCount(channels);
  }
  meterChannelCount = channels;
}

} // namespace zc
