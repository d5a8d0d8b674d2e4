// The signal path proper: the re-initialisation that chooses the
// oversampling factor and the bands' rate, and the band pass that the
// oversampler runs: each band in order, its detector and dynamics here, its
// filter through the band chain (engine/BandChain.h).

#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/LevelRules.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

// Host rates up to this run the band pass at twice the rate.
constexpr int kHighestOversampledRate = 48000;

} // namespace

void ZendraCorvaneMK2::Reinitialise() {
  using Factor = iplug::Oversampler::Factor;
  if (oversampler.GetFactor() == Factor::k2x) {
    oversampler.SetFactor(Factor::k1x);
  }
  const int hostRate = currentSampleRate.load();
  int factor = 1;
  if (hostRate <= kHighestOversampledRate) {
    if (oversampler.GetFactor() != Factor::k2x) {
      oversampler.SetFactor(Factor::k2x);
    }
    factor = 2;
  }
  // One report of the value in force (a host told 0 on the way would hear a
  // change that never was).
  SetReportedLatency(factor == 2 ? oversampler.GetLatency() : 0);
  const int piece = std::min(currentBlockSize.load(), kMaxProcessingPiece);
  oversampler.Reset(piece);

  const int bandRate = hostRate * factor;
  for (int band = 0; band < kBandCount; ++band) {
    mainBands[band]->SetSampleRate(bandRate);
    detectorBands[band]->SetSampleRate(bandRate);
    bandDynamics[band]->SetSampleRate(static_cast<double>(bandRate));
    bandDynamics[band]->SetBlockSize(piece); // the band pass never hands them more
  }
  bandSampleRate.store(bandRate, std::memory_order_relaxed);
  reinitPending.store(false);
}

void ZendraCorvaneMK2::ProcessBandPass(double** inputs, double** outputs, int nFrames) {
  const int channels = channelCount.load();
  // The side-chain arrives on input channels 2 and 3 whatever the main
  // input's width; a mono side-chain serves both. When the host connects
  // none, the "External" detectors hear silence.
  const int sidechainChannels = std::min(ConnectedSideChainChannels(), 2);
  const bool sidechainConnected = sidechainChannels > 0;
  double* silent = silence.data();
  double* in[4] = {inputs[0], channels > 1 ? inputs[1] : silent, silent, silent};
  if (sidechainConnected) {
    in[2] = inputs[2] != nullptr ? inputs[2] : silent;
    in[3] = sidechainChannels > 1 && inputs[3] != nullptr ? inputs[3] : in[2];
    // As on the main input: a sample that is not a finite number becomes
    // silence before it can reach a detector.
    for (int ch = 0; ch < sidechainChannels; ++ch) {
      if (in[2 + ch] == silent) continue;
      for (int i = 0; i < nFrames; ++i) {
        if (!std::isfinite(in[2 + ch][i])) in[2 + ch][i] = 0.0;
      }
    }
  }
  double* out[2] = {outputs[0], channels > 1 ? outputs[1] : nullptr};
  const int inChannels = sidechainConnected ? 4 : channels;
  // The bands filter their input in place; at 2x that is the output too.
  oversampler.ProcessInPlace(
      in, out, nFrames, inChannels, channels,
      [this](double** pieceIn, double** pieceOut, int frames) { ProcessBandDynamics(pieceIn, pieceOut, frames); });
}

void ZendraCorvaneMK2::ProcessBandDynamics(double** inputs, double** outputs, int nFrames) {
  const int channels = channelCount.load();
  const int capacity = static_cast<int>(silence.size());
  if (nFrames > capacity) {
    // Never more frames than the work buffers hold: split.
    for (int start = 0; start < nFrames; start += capacity) {
      double* in[4];
      double* out[2] = {nullptr, nullptr};
      for (int ch = 0; ch < 4; ++ch) {
        in[ch] = inputs[ch] != nullptr ? inputs[ch] + start : nullptr;
      }
      for (int ch = 0; ch < channels; ++ch) {
        out[ch] = outputs[ch] + start;
      }
      ProcessBandDynamics(in, out, std::min(capacity, nFrames - start));
    }
    return;
  }

  double* sidechain[2] = {inputs[2] != nullptr ? inputs[2] : silence.data(),
                          inputs[3] != nullptr ? inputs[3] : silence.data()};
  std::array<bool, kBandCount> dynamic{};
  for (int b = 0; b < kBandCount; ++b) {
    dynamic[static_cast<std::size_t>(b)] = dynamicsOn[b].load(std::memory_order_relaxed);
  }
  bandChain.Process(mainBands, dynamic, inputs, channels, nFrames,
                    [&](int b) { RunBandDetector(b, inputs, sidechain, nFrames); });

  for (int ch = 0; ch < channels; ++ch) {
    if (outputs[ch] != inputs[ch]) {
      std::copy(inputs[ch], inputs[ch] + nFrames, outputs[ch]);
    }
  }
}

void ZendraCorvaneMK2::RunBandDetector(int b, double** inputs, double** sidechain, int nFrames) {
  engine::eqBand& main = *mainBands[b];
  if (!main.IsEnabled()) return;
  const int channels = channelCount.load();
  const double* left = inputs[0];
  const double* right = channels > 1 ? inputs[1] : inputs[0];
  double* d = detectorBuffer.data();
  double* s = sideBuffer.data();
  const int source = main.GetSource();
  double* detector = d;
  if (channels == 2 && (source == static_cast<int>(BandSource::Mid) || source == static_cast<int>(BandSource::Side))) {
    for (int i = 0; i < nFrames; ++i) {
      d[i] = (left[i] + right[i]) * 0.5;
      s[i] = (left[i] - right[i]) * 0.5;
    }
    if (source == static_cast<int>(BandSource::Side)) {
      detector = s;
    }
  } else if (channels == 2 && source == static_cast<int>(BandSource::External)) {
    // The level comes from the side-chain; the detector buffer is not used for it.
  } else if (channels == 2) {
    for (int i = 0; i < nFrames; ++i) {
      d[i] = left[i] + right[i];
    }
  } else {
    std::copy(left, left + nFrames, d);
  }

  engine::BandDynamics& dynamics = *bandDynamics[b];
  if (ParamValue(BandParamIndex(b, BandParam::Source)) == static_cast<double>(BandSource::External)) {
    dynamics.SetSidechainInput(sidechain);
    dynamics.SetSidechainEnabled(true);
  } else {
    dynamics.SetSidechainEnabled(false);
  }
  detectorBands[b]->Process(&detector, nFrames);
  dynamics.Process(&detector, nFrames);
  const double reductionDb = std::log(std::abs(dynamics.GetMinGain())) * kLogToDb;
  double gain = DynamicGainDb(bandGainDb[b].load(std::memory_order_relaxed), reductionDb);
  if (std::isnan(gain)) {
    // A detector that went non-finite starts again silent.
    detectorBands[b]->ResetFilters();
    gain = 0.0;
  }
  main.SetGainDb(gain);
  dynamicGainDb[b].store(gain, std::memory_order_relaxed);
}

} // namespace zc
