#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AutoGainLUFSIntegrated.h"
#include "engine/EngineProfile.h"
#include "engine/eqBand.h"
#include "framework/WorkerThread.h"

namespace zc::engine {

// Learns six band gains and a low cut from the audio of a learn run.
//
// The owner's audio thread feeds Capture while IsBusy is true. Once the
// capture's integrated loudness has held still (to 0.1 LU) for two seconds, a
// worker thread normalises the capture to -24 LUFS, finds its strongest
// spectral component and the low cut below the content, and measures six
// regions (200 Hz .. 6.4 kHz) against fixed target levels.
//
// Hand-over: the atomic busy flag. While it is set the worker alone uses the
// bands, the capture and the results; Capture then returns at once and every
// setter is refused. SetSampleRate while busy is deferred and applied by the
// owner's next IsBusy, Capture or SetSampleRate call once the worker is done,
// so the audio thread never waits for it. The destructor asks a running
// worker to stop at its next step and joins it.
//
// Capture never allocates nor first-touches memory: the capture storage is
// reserved and written at construction (and by SetChannelCount), and the
// worker thread is started with the learner and woken for each analysis. So
// the capture costs memory only while a learner exists: an owner makes one
// for a run, off the audio thread. A run longer than the storage keeps
// its newest audio, which is the audio whose loudness has settled.
class TonalBalanceLearner {
public:
  static constexpr int kBandCount = 6;
  // Capture storage per channel: 8 s at the highest supported rate (384 kHz),
  // which is 69 s at 44.1 kHz.
  static constexpr int kCaptureCapacityFrames = 8 * 384000;

  explicit TonalBalanceLearner(const EngineProfile& profile = kWindowsEngineProfile,
                               int captureCapacityFrames = kCaptureCapacityFrames);
  ~TonalBalanceLearner();
  TonalBalanceLearner(const TonalBalanceLearner&) = delete;
  TonalBalanceLearner& operator=(const TonalBalanceLearner&) = delete;

  void SetSampleRate(int sampleRateHz);
  // Off the audio thread, before SetSampleRate may be called with this rate
  // on it: makes the capture meter's library states for it.
  void PrepareSampleRate(int sampleRateHz);
  // Starts a new run; refused while an analysis runs.
  void StartCapture();
  // One block of channel-count arrays; may start the analysis.
  void Capture(const double* const* channels, unsigned int frames);
  // True while capturing or analysing; read results only when false.
  bool IsBusy();
  // For inspection: still collecting audio (false once an analysis started).
  bool IsCapturing() const { return !Busy() && capturing; }
  // The worker is analysing a capture (the learner is then the worker's alone).
  bool IsAnalysing() const { return Busy(); }

  double GetBandGainDb(int band) const;
  // Whole Hz, or -1 while the low cut is off.
  double GetLowCutFrequencyHz() const;
  // For an index above 5: frequency 0, Q 0, shape 4 ("Bell").
  double GetBandFrequencyHz(unsigned int band) const;
  double GetBandQ(unsigned int band) const;
  int GetBandShape(unsigned int band) const;

  // Direct control of the learned curve (refused while busy).
  // Reserves capture storage for the new count: call it off the audio thread.
  void SetChannelCount(int channels);
  // Tilt in dB per step and amount (0..1) shape the gains the bands apply.
  void SetTilt(double tiltDb);
  void SetAmount(double amount);
  void SetBandGainDb(int band, double gainDb);
  // Negative switches the low cut off.
  void SetLowCutFrequencyHz(double hz);
  void SetBandLevel(int band, double lufs);
  double GetBandLevel(int band) const;
  double GetBandAppliedGainDb(int band) const;
  // Filters the buffers in place with the low cut and the six bands.
  void ApplyToBuffers(std::vector<std::vector<double>>& buffers, int frames);

private:
  using Buffers = std::vector<std::vector<double>>;

  void RunAnalysis();
  void AnalyseSpectrum();
  void ConfigureBands();
  double MeasureBand(int band, Buffers copy);

  void ApplySampleRate(int sampleRateHz);
  void ApplyPendingSampleRate();
  void StartWorker();
  void WorkerLoop();
  void ReserveCapture();
  void ClearCapture();
  void AppendToCapture(const double* const* channels, size_t frames);
  void PutCaptureInTimeOrder();
  // offAudioThread: the caller may make and destroy library states.
  void ArmCaptureMeter(bool offAudioThread = false);
  void MakeCaptureMeterStates(int rate);
  double AppliedGainDb(int band) const;
  void ProcessThroughBands(Buffers& buffers, int frames);
  bool StopRequested() const { return worker.StopRequested(); }
  bool Busy() const { return busy.load(std::memory_order_acquire) != 0; }

  int sampleRate = 44100;
  int channelCount = 2;
  std::array<double, kBandCount> bandGainDb{};
  std::array<double, kBandCount> appliedGainDb{};
  std::array<double, kBandCount> bandLevel{};
  double referenceLevel = -100.0;
  double peakFrequency = 0.0;
  double tilt = 0.0;
  double amount = 1.0;

  // NaN until a run has seen its first reading, so that reading always arms
  // the countdown (even a run at 0.0 LUFS).
  double lastRoundedLoudness;
  int64_t stabilityCountdown = 0;
  Buffers capture;
  size_t captureCapacity;
  // Once the storage is full: index of the oldest frame, where the next one
  // is written.
  size_t captureOldest = 0;
  // Configured for the current rate and channel count; re-armed off the
  // audio thread after each analysis, so a run normally starts with a fresh
  // one.
  std::unique_ptr<AutoGainLUFSIntegrated> captureMeter;
  bool captureMeterFed = false;
  int captureMeterRate = 0;

  std::array<std::unique_ptr<eqBand>, kBandCount> bands;
  std::unique_ptr<eqBand> lowCut;

  bool capturing = true;
  std::atomic<uint8_t> busy{0};
  std::atomic<int> pendingSampleRate{0};
  // Woken once per analysis (never twice before the worker takes it: the
  // busy flag holds Capture back) and once to stop.
  iplug::WorkerThread worker;
};

} // namespace zc::engine
