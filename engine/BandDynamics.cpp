#include "engine/BandDynamics.h"

#include <algorithm>
#include <cmath>

namespace zc::engine {

BandDynamics::BandDynamics(double attackLowMs, double upperMs, double releaseLowMs)
    : attackLow(attackLowMs), attackHigh(upperMs), attackRunMax(attackLowMs), attackRunMin(upperMs),
      releaseLow(releaseLowMs), releaseHigh(upperMs), releaseRunMin(releaseLowMs) {
  // One allocation: the reserve first, then the 512 zeros in it.
  detectorBuffer.reserve(kReservedBlockSize);
  detectorBuffer.assign(512, 0.0);
}

void BandDynamics::SetThresholdDb(double db) { threshold = std::log(std::pow(10.0, db / 20.0)); }

void BandDynamics::SetRatio(double ratio) { slope = (1.0 - ratio) / 19.0; }

void BandDynamics::SetMakeupDb(double db) { makeup = std::log(std::pow(10.0, db * 0.05)); }

void BandDynamics::SetKneeDb(double db) { knee = std::log(std::pow(10.0, db * 0.05)); }

void BandDynamics::SetSampleRate(double hz) {
  sampleRate = hz;
  detectorEnvelope.sampleRate = static_cast<int>(hz);
}

// A count below 1 would divide by zero in the detector; it is taken as 1.
void BandDynamics::SetChannelCount(int channels) { channelCount = std::max(1, channels); }

void BandDynamics::SetBlockSize(int frames) {
  detectorBuffer.assign(static_cast<std::size_t>(std::max(0, frames)), 0.0);
}

double BandDynamics::CoefficientFor(double ms) const {
  const double samples = detectorEnvelope.sampleRate * ms / 1000.0;
  return samples > 0.0 ? std::exp(-1.0 / samples) : 0.0;
}

void BandDynamics::UpdateStatistics(double* const* source, int frames) {
  for (int ch = 0; ch < channelCount; ++ch) {
    for (int i = 0; i < frames; ++i) {
      const double x = source[ch][i];
      const double e = std::max(1e-6, x * x);
      // Quiet material says nothing about the signal's crest; stop at once.
      if (e < 0.001) return;
      meanSquare += statsCoefficient * (e - meanSquare);
      peakSquare = std::max(peakSquare + statsCoefficient * (e - peakSquare), e);
    }
  }
}

void BandDynamics::RecoverFromNonFinite() {
  if (!std::isfinite(detectorEnvelope.state)) detectorEnvelope.state = 0.0;
  if (!std::isfinite(reductionState)) reductionState = 0.0;
  if (!std::isfinite(meanSquare) || !std::isfinite(peakSquare)) {
    meanSquare = 0.0;
    peakSquare = 0.0;
  }
}

double BandDynamics::Process(double** channels, int frames) {
  RecoverFromNonFinite();
  const bool useSidechain = sidechainEnabled && sidechainInputs != nullptr && sidechainInputs[0] != nullptr;
  double* const* source = useSidechain ? sidechainInputs : channels;
  UpdateStatistics(source, frames);
  minGain = 1.0;

  // Before the statistics hold anything the candidates are not numbers and
  // the running bounds stay where they are.
  double ms = attackMs;
  if (autoAttack) {
    const double candidate = (attackHigh - attackLow) / SignalRatio() + attackLow;
    lastAttackCandidate = candidate;
    if (!std::isnan(candidate)) {
      attackRunMax = std::max(attackRunMax, candidate);
      attackRunMin = std::min(attackRunMin, candidate);
    }
    ms = (attackRunMax + attackRunMin) / 2.0;
  }
  lastAttackMs = ms;
  detectorEnvelope.attack = CoefficientFor(ms);

  ms = releaseMs;
  if (autoRelease) {
    const double candidate = (releaseHigh - releaseLow) / SignalRatio() + releaseLow;
    const double value = std::max(releaseLow, candidate - lastAttackCandidate);
    if (!std::isnan(candidate) && !std::isnan(candidate - lastAttackCandidate)) {
      releaseRunMax = std::max(releaseRunMax, value);
      releaseRunMin = std::min(releaseRunMin, value);
    }
    ms = (releaseRunMax + releaseRunMin) / 2.0;
  }
  lastReleaseMs = ms;
  detectorEnvelope.release = CoefficientFor(ms);

  maxEnvelope = 0.0;
  double gain = 1.0;
  const auto bufferSize = static_cast<int>(detectorBuffer.size());
  for (int i = 0; i < frames; ++i) {
    double sum = 0.0;
    for (int ch = 0; ch < channelCount; ++ch) sum += source[ch][i];
    const double d = sum / channelCount;
    // A block longer than the buffer is still processed; only the record stops.
    if (i < bufferSize) detectorBuffer[static_cast<std::size_t>(i)] = d;
    gain = ComputeGain(std::abs(d));
    minGain = std::min(minGain, gain);
    for (int ch = 0; ch < channelCount; ++ch) channels[ch][i] *= gain;
  }
  return gain;
}

double BandDynamics::ComputeGain(double x) {
  const double state = detectorEnvelope.Step(std::abs(x));
  maxEnvelope = std::max(maxEnvelope, state);

  double t = threshold;
  if (autoThreshold) {
    const double candidate = 0.1 / SignalRatio();
    if (!std::isnan(candidate)) autoThresholdMin = std::min(autoThresholdMin, candidate);
    if (autoThresholdMin != loggedThresholdMin) {
      loggedThresholdMin = autoThresholdMin;
      thresholdOfMin = std::log(autoThresholdMin);
    }
    t = thresholdOfMin;
  }

  const double floored = std::max(1e-6, state);
  const double s = limitMode ? -1.0 : slope;
  const double h = -0.5 * s * t;
  const double w = limitMode ? std::max(0.0, -(reductionState + h)) : knee;

  double y = 0.0;
  // Below the knee the curve is flat (y = 0) and the level need not be taken:
  // a level clearly under t - |w|/2 is recognised from the linear value. The
  // bound is kept while t and w stay (w moves per sample only while a limiter
  // is reducing, and then the level is taken anyway).
  if (t != quietThreshold || w != quietWidth) {
    quietThreshold = t;
    quietWidth = w;
    quietBound = std::exp(t - std::abs(w) / 2.0) * (1.0 - 1e-9);
  }
  if (!(floored < quietBound)) {
    const double overshoot = std::log(floored) - t;
    if (overshoot >= w / 2.0) {
      y = overshoot;
    } else if (overshoot > -w / 2.0) {
      y = (overshoot + w / 2.0) * (overshoot + w / 2.0) / (2.0 * w);
    }
  }
  const double reduction = s * y;
  reductionState = std::abs(reduction - h);
  const double exponent = smoothedGainMode ? reduction - (h + reductionState) : reduction + makeup;
  // Steady stretches (all of them below the knee) repeat the exponent.
  if (exponent != lastExponent) {
    lastExponent = exponent;
    lastGain = std::exp(exponent);
  }
  return lastGain;
}

} // namespace zc::engine
