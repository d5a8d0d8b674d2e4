#pragma once
// Level detector and gain computer of one dynamic band, in the natural-log
// domain: levels, threshold, knee and makeup are ln of linear amplitudes.
// Attack, release and threshold can follow running statistics of the signal.
// Not safe for concurrent use; Process allocates nothing.
#include <vector>

#include "engine/EnvelopeFollower.h"

namespace zc::engine {

class BandDynamics {
public:
  // Automatic attack lies between attackLowMs and upperMs, automatic release
  // between releaseLowMs and upperMs.
  BandDynamics(double attackLowMs, double upperMs, double releaseLowMs);

  void SetAutoAttack(bool on) { autoAttack = on; }
  void SetAutoRelease(bool on) { autoRelease = on; }
  void SetAutoThreshold(bool on) { autoThreshold = on; }
  void SetLimitMode(bool on) { limitMode = on; }
  void SetSidechainEnabled(bool on) { sidechainEnabled = on; }
  void SetSmoothedGainMode(bool on) { smoothedGainMode = on; }
  void SetAttackMs(double ms) { attackMs = ms; }
  void SetReleaseMs(double ms) { releaseMs = ms; }
  void SetThresholdDb(double db);
  void SetRatio(double ratio);
  void SetMakeupDb(double db);
  void SetKneeDb(double db);
  void SetSampleRate(double hz);
  void SetChannelCount(int channels);
  // Sizes the detector buffer; blocks must not be longer. Sizes up to
  // kReservedBlockSize reuse storage reserved at construction, so a host
  // changing its block size between blocks costs no allocation.
  void SetBlockSize(int frames);
  static constexpr int kReservedBlockSize = 8192;
  // Side-chain channel pointers, kept (not copied) while the side-chain is on.
  void SetSidechainInput(double** channels) { sidechainInputs = channels; }

  // Runs one block: multiplies the channels in place by the per-frame gain and
  // returns the gain of the last frame.
  double Process(double** channels, int frames);
  // One detector step for the value x; linear gain.
  double ComputeGain(double x);

  double GetMinGain() const { return minGain; }
  double GetMaxEnvelope() const { return maxEnvelope; }
  bool IsSidechainEnabled() const { return sidechainEnabled; }
  double GetThreshold() const { return threshold; }
  // The times the last block used, in ms.
  double GetLastAttackMs() const { return lastAttackMs; }
  double GetLastReleaseMs() const { return lastReleaseMs; }

private:
  // A sample that is not a finite number would hold the envelope and the
  // statistics for good; they start again from silence instead.
  void RecoverFromNonFinite();
  void UpdateStatistics(double* const* source, int frames);
  double CoefficientFor(double ms) const;
  double SignalRatio() const { return peakSquare / meanSquare; }

  double sampleRate = 44100.0;
  double attackMs = 100.0;
  double releaseMs = 100.0;
  double threshold = 0.0;
  double slope = 0.0;
  double knee = 0.0;
  double makeup = 0.0;
  double reductionState = 0.0;
  double minGain = 1.0;
  double maxEnvelope = 0.0;
  std::vector<double> detectorBuffer; // 512 zeros after construction
  double** sidechainInputs = nullptr;
  bool autoAttack = false;
  bool autoRelease = false;
  bool limitMode = false;
  bool smoothedGainMode = false;
  bool autoThreshold = false;
  bool sidechainEnabled = false;
  int channelCount = 1;
  double statsCoefficient = 0.01;
  double meanSquare = 0.0;
  double peakSquare = 0.0;
  double autoThresholdMin = 1000.0;
  double attackLow;
  double attackHigh;
  double attackRunMax;
  double attackRunMin;
  double releaseLow;
  double releaseHigh;
  double releaseRunMax = 0.0;
  double releaseRunMin;
  double lastAttackCandidate = 1.0;
  double lastAttackMs = 0.0;
  double lastReleaseMs = 0.0;
  EnvelopeFollower detectorEnvelope;
  // Values ComputeGain keeps so that steady stretches skip log and exp.
  double loggedThresholdMin = -1.0;
  double thresholdOfMin = 0.0;
  double quietThreshold = 1.0;
  double quietWidth = -1.0;
  double quietBound = 0.0;
  double lastExponent = 0.0;
  double lastGain = 1.0;
};

} // namespace zc::engine
