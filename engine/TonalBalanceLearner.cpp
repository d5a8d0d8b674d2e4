#include "engine/TonalBalanceLearner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "framework/Fft.h"

namespace zc::engine {

namespace {

constexpr int kShapeLpReso = static_cast<int>(BandShape::LowPassReso);
constexpr int kShapeHpReso = static_cast<int>(BandShape::HighPassReso);
constexpr int kShapeBell = static_cast<int>(BandShape::Bell);
constexpr int kShapeLsReso = static_cast<int>(BandShape::LowShelfReso);
constexpr int kShapeHsReso = static_cast<int>(BandShape::HighShelfReso);
constexpr int kShapeBandPass = static_cast<int>(BandShape::BandPass);

struct LearnerBand {
  int centreHz;
  int normalShape;
  double normalQ;
  int measuringShape;
  double measuringQ;
  double targetLufs; // for audio normalised to -24 LUFS integrated
};

constexpr std::array<LearnerBand, TonalBalanceLearner::kBandCount> kBands{{
    {200, kShapeLsReso, 0.7, kShapeLpReso, 0.7, -27.0},
    {400, kShapeBell, 0.5, kShapeBandPass, 0.5, -32.0},
    {800, kShapeBell, 0.5, kShapeBandPass, 0.5, -33.0},
    {1600, kShapeBell, 0.5, kShapeBandPass, 0.5, -34.0},
    {3200, kShapeBell, 0.5, kShapeBandPass, 0.5, -34.0},
    {6400, kShapeHsReso, 0.7, kShapeHpReso, 0.7, -36.0},
}};

constexpr std::array<double, TonalBalanceLearner::kBandCount> kTiltUp{-6, -3, 0, 1, 2, 7};
constexpr std::array<double, TonalBalanceLearner::kBandCount> kTiltDown{2, -2, -4, -4, -6, -9};

constexpr double kLowCutQ = 0.7;
constexpr int kLowCutDefaultHz = 30;
constexpr double kInitialBandLevel = -48.0;
constexpr double kSilenceDb = -90.0;
constexpr double kTargetLufs = -24.0;
constexpr double kMeterFloorLufs = -100.0;
// A band this far below the reference band is left alone.
constexpr double kReferenceRangeDb = 10.0;
// The low cut goes where the spectrum first comes within 15 dB of the peak.
constexpr double kLowCutBelowPeak = 0.17782794100389228; // 10^(-15/20)
constexpr double kLowCutMinimumPeakHz = 100.0;

bool ValidBand(int band) { return band >= 0 && band < TonalBalanceLearner::kBandCount; }

// The rate first: a meter re-rated while it measures then takes the state made
// ahead for the new rate at once, and the channel count that follows keeps
// that still unfed state (the other order would make one for the old rate
// in between). Either order ends in the same fresh measurement.
void ConfigureMeter(AutoGainLUFSIntegrated& meter, int channels, int sampleRate) {
  meter.SetSampleRate(sampleRate);
  meter.SetChannelCount(channels);
  meter.SetFloorLufs(kMeterFloorLufs);
  meter.SetTargetLufs(kTargetLufs);
}

std::vector<double*> ChannelPointers(std::vector<std::vector<double>>& buffers) {
  std::vector<double*> pointers;
  pointers.reserve(buffers.size());
  for (auto& buffer : buffers) pointers.push_back(buffer.data());
  return pointers;
}

int ShortestLength(const std::vector<std::vector<double>>& buffers) {
  size_t length = buffers.empty() ? 0 : buffers.front().size();
  for (const auto& buffer : buffers) length = std::min(length, buffer.size());
  return static_cast<int>(std::min<size_t>(length, std::numeric_limits<int>::max()));
}

} // namespace

TonalBalanceLearner::TonalBalanceLearner(const EngineProfile& profile, int captureCapacityFrames)
    : lastRoundedLoudness(std::numeric_limits<double>::quiet_NaN()),
      captureCapacity(static_cast<size_t>(std::max(captureCapacityFrames, 1))),
      captureMeter(std::make_unique<AutoGainLUFSIntegrated>()) {
  for (auto& band : bands) {
    band = std::make_unique<eqBand>(profile);
    band->SetChannelCount(channelCount);
  }
  lowCut = std::make_unique<eqBand>(profile);
  lowCut->SetChannelCount(channelCount);
  ReserveCapture();
  MakeCaptureMeterStates(44100);
  ApplySampleRate(44100);
  MakeCaptureMeterStates(44100);
  StartCapture();
  // Without a worker the learner keeps capturing (within its storage) and
  // never analyses; the plug-in itself stays usable.
  worker.Start([this] { WorkerLoop(); });
}

TonalBalanceLearner::~TonalBalanceLearner() { worker.Stop(); }

void TonalBalanceLearner::WorkerLoop() {
  while (worker.WaitForWake()) RunAnalysis();
}

void TonalBalanceLearner::SetSampleRate(int rate) {
  if (Busy()) {
    pendingSampleRate.store(rate, std::memory_order_release);
    return;
  }
  pendingSampleRate.store(0, std::memory_order_relaxed);
  ApplySampleRate(rate);
}

void TonalBalanceLearner::ApplyPendingSampleRate() {
  if (Busy()) return;
  const int rate = pendingSampleRate.exchange(0, std::memory_order_acq_rel);
  if (rate != 0) ApplySampleRate(rate);
}

// Re-rates every band and puts the six bands back at their centres; a low cut
// found earlier gives way to the 30 Hz default.
void TonalBalanceLearner::ApplySampleRate(int rate) {
  sampleRate = rate;
  if (rate != captureMeterRate) ArmCaptureMeter();
  for (int i = 0; i < kBandCount; ++i) {
    eqBand& band = *bands[i];
    band.SetSampleRate(rate);
    band.SetFrequencyHz(kBands[i].centreHz);
    band.SetGainDb(bandGainDb[i]);
    band.SetShape(kBands[i].normalShape);
    band.SetQ(kBands[i].normalQ);
    band.SetEnabled(true);
  }
  lowCut->SetShape(kShapeHpReso);
  lowCut->SetSampleRate(rate);
  lowCut->SetQ(kLowCutQ);
  lowCut->SetFrequencyHz(kLowCutDefaultHz);
  lowCut->SetEnabled(true);
}

void TonalBalanceLearner::StartCapture() {
  if (Busy()) return;
  ClearCapture();
  for (int i = 0; i < kBandCount; ++i) {
    bandGainDb[i] = 0.0;
    bands[i]->SetGainDb(0.0);
    bands[i]->ResetFilters();
    bandLevel[i] = kInitialBandLevel;
  }
  lowCut->ResetFilters();
  referenceLevel = -100.0;
  // A new run measures only its own audio; the meter is normally fresh
  // already (re-armed by the last analysis).
  if (captureMeterFed) ArmCaptureMeter();
  stabilityCountdown = 0;
  lastRoundedLoudness = std::numeric_limits<double>::quiet_NaN();
  capturing = true;
}

void TonalBalanceLearner::Capture(const double* const* channels, unsigned int frames) {
  ApplyPendingSampleRate();
  // The flag first: once it reads clear, the worker's writes are visible.
  if (Busy() || !capturing || channels == nullptr) return;
  const int count = static_cast<int>(std::min<unsigned int>(frames, std::numeric_limits<int>::max()));

  // Quiet blocks are skipped; so is a block holding a sample that is not a
  // number or infinite, which would spoil the capture for good.
  double peak = 0.0;
  for (int c = 0; c < channelCount; ++c) {
    for (int i = 0; i < count; ++i) {
      const double magnitude = std::abs(channels[c][i]);
      if (!std::isfinite(magnitude)) return;
      peak = std::max(peak, magnitude);
    }
  }
  if (20.0 * std::log10(peak) < kSilenceDb) return;

  AppendToCapture(channels, static_cast<size_t>(count));

  captureMeterFed = true;
  captureMeter->Process(channels, count);

  const double rounded = std::round(10.0 * captureMeter->GetLoudness()) / 10.0;
  if (!(rounded >= kSilenceDb)) return;
  if (rounded != lastRoundedLoudness) {
    stabilityCountdown = 2 * static_cast<int64_t>(sampleRate);
    lastRoundedLoudness = rounded;
    return;
  }
  stabilityCountdown -= count;
  if (stabilityCountdown > 0) return;
  StartWorker();
}

void TonalBalanceLearner::StartWorker() {
  if (!worker.Running()) return; // no worker could be started: keep capturing
  capturing = false;
  busy.exchange(1, std::memory_order_acq_rel);
  worker.Wake();
}

// The storage is written once here, on the caller's thread, so that the
// thread feeding Capture never first-touches a page of it.
void TonalBalanceLearner::ReserveCapture() {
  capture.resize(static_cast<size_t>(channelCount));
  for (auto& channel : capture) channel.assign(captureCapacity, 0.0);
  ClearCapture();
}

void TonalBalanceLearner::ClearCapture() {
  for (auto& channel : capture) channel.clear();
  captureOldest = 0;
}

// Appends within the reserved storage; once it is full the oldest frames are
// overwritten.
void TonalBalanceLearner::AppendToCapture(const double* const* channels, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    const size_t filled = capture.front().size();
    size_t chunk = 0;
    if (filled < captureCapacity) {
      chunk = std::min(frames - done, captureCapacity - filled);
      for (int c = 0; c < channelCount; ++c) {
        capture[c].insert(capture[c].end(), channels[c] + done, channels[c] + done + chunk);
      }
    } else {
      chunk = std::min(frames - done, captureCapacity - captureOldest);
      for (int c = 0; c < channelCount; ++c) {
        std::copy_n(channels[c] + done, chunk, capture[c].begin() + static_cast<std::ptrdiff_t>(captureOldest));
      }
      captureOldest = (captureOldest + chunk) % captureCapacity;
    }
    done += chunk;
  }
}

void TonalBalanceLearner::PutCaptureInTimeOrder() {
  if (captureOldest == 0) return;
  for (auto& channel : capture) {
    std::rotate(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(captureOldest), channel.end());
  }
  captureOldest = 0;
}

// Re-initialises the meter: at construction, after each analysis on the
// worker, and on a new rate or channel count. It takes a library state made
// ahead off the audio thread (MakeCaptureMeterStates, PrepareSampleRate).
void TonalBalanceLearner::ArmCaptureMeter(bool offAudioThread) {
  if (offAudioThread) MakeCaptureMeterStates(sampleRate);
  ConfigureMeter(*captureMeter, channelCount, sampleRate);
  if (offAudioThread) MakeCaptureMeterStates(sampleRate); // in place of the one just taken
  captureMeterRate = sampleRate;
  captureMeterFed = false;
}

void TonalBalanceLearner::MakeCaptureMeterStates(int rate) {
  constexpr int kChannelCounts[] = {1, 2};
  captureMeter->KeepStatesReady(rate, kChannelCounts);
}

void TonalBalanceLearner::PrepareSampleRate(int rate) { MakeCaptureMeterStates(rate); }

bool TonalBalanceLearner::IsBusy() {
  ApplyPendingSampleRate();
  return Busy() || capturing;
}

void TonalBalanceLearner::RunAnalysis() {
  const double gain = captureMeter->GetTargetGain();
  ArmCaptureMeter(true); // fresh for the next run
  PutCaptureInTimeOrder();
  for (auto& channel : capture) {
    for (double& sample : channel) sample *= gain;
  }

  AnalyseSpectrum();

  int nearest = 0;
  for (int i = 1; i < kBandCount; ++i) {
    if (std::abs(kBands[i].centreHz - peakFrequency) < std::abs(kBands[nearest].centreHz - peakFrequency)) nearest = i;
  }

  // Later bands are measured with the gains found for earlier ones applied.
  for (int i = 0; i < kBandCount && !StopRequested(); ++i) {
    const int band = (nearest + i) % kBandCount;
    ConfigureBands();
    const double level = MeasureBand(band, capture);
    bandLevel[band] = level;
    if (band == nearest) referenceLevel = level;
    bandGainDb[band] = level > referenceLevel - kReferenceRangeDb ? kBands[band].targetLufs - level : 0.0;
  }
  ConfigureBands();

  capturing = false;
  busy.exchange(0, std::memory_order_acq_rel); // last access to the learner
}

void TonalBalanceLearner::AnalyseSpectrum() {
  const int points = sampleRate <= 48000 ? 4096 : sampleRate <= 96000 ? 8192 : 16384;
  const int half = points / 2;
  // A bin's own width (11.72 Hz at 48 kHz), not a whole number of hertz.
  const double binHz = static_cast<double>(sampleRate) / points;

  std::vector<double> signal(static_cast<size_t>(ShortestLength(capture)), 0.0);
  for (const auto& channel : capture) {
    for (size_t i = 0; i < signal.size(); ++i) signal[i] += channel[i];
  }
  const size_t frameCount = iplug::FftInit(points) ? signal.size() / points : 0;

  std::vector<iplug::FftComplex> input(static_cast<size_t>(points));
  std::vector<iplug::FftComplex> output(static_cast<size_t>(points));
  std::vector<double> magnitudes(static_cast<size_t>(half), 0.0);
  int peakBin = 0;
  double peakMagnitude = 0.0;
  for (size_t frame = 0; frame < frameCount && !StopRequested(); ++frame) {
    const double* samples = signal.data() + frame * points;
    for (int j = 0; j < points; ++j) {
      const double window = (1.0 - std::cos(2.0 * std::numbers::pi * j / points)) / 2.0;
      input[j] = {static_cast<float>(samples[j] * window), 0.0f};
    }
    iplug::FftTransform(input.data(), output.data(), points);
    for (int k = 0; k < half; ++k) {
      const iplug::FftComplex& bin = output[iplug::FftPermutedIndex(points, k)];
      magnitudes[k] = std::sqrt(bin.re * bin.re + bin.im * bin.im) * 2.0 / half;
      if (magnitudes[k] > peakMagnitude) {
        peakMagnitude = magnitudes[k];
        peakBin = k;
      }
    }
  }
  peakFrequency = static_cast<double>(peakBin) * binHz;

  if (peakFrequency <= kLowCutMinimumPeakHz) {
    lowCut->SetEnabled(false);
    return;
  }
  // Measured on the last frame analysed, as the content ends there.
  const double threshold = magnitudes[peakBin] * kLowCutBelowPeak;
  for (int i = 1; i < half; ++i) {
    if (magnitudes[i] >= threshold) {
      lowCut->SetEnabled(true);
      lowCut->SetFrequencyHz(static_cast<int>(std::lround(i * binHz))); // whole hertz: the nearest
      return;
    }
  }
}

void TonalBalanceLearner::ConfigureBands() {
  lowCut->ResetFilters();
  for (int i = 0; i < kBandCount; ++i) {
    eqBand& band = *bands[i];
    band.SetShape(kBands[i].normalShape);
    band.SetQ(kBands[i].normalQ);
    band.SetGainDb(bandGainDb[i]);
    band.ResetFilters();
  }
}

// Loudness of the capture through the low cut and all six bands, with band
// `measured` switched to its measuring shape; minus infinity when nothing
// passed the meter's gate.
double TonalBalanceLearner::MeasureBand(int measured, Buffers copy) {
  bands[measured]->SetShape(kBands[measured].measuringShape);
  bands[measured]->SetQ(kBands[measured].measuringQ);
  ProcessThroughBands(copy, ShortestLength(copy));
  AutoGainLUFSIntegrated meter;
  ConfigureMeter(meter, channelCount, sampleRate);
  meter.ProcessBuffers(copy);
  return meter.GetLoudness();
}

void TonalBalanceLearner::ProcessThroughBands(Buffers& buffers, int frames) {
  auto pointers = ChannelPointers(buffers);
  lowCut->Process(pointers.data(), frames);
  for (int i = 0; i < kBandCount; ++i) {
    appliedGainDb[i] = AppliedGainDb(i);
    bands[i]->SetGainDb(appliedGainDb[i]);
    bands[i]->Process(pointers.data(), frames);
  }
}

double TonalBalanceLearner::AppliedGainDb(int band) const {
  double gain = bandGainDb[band];
  if (tilt > 0.0) {
    gain += tilt * kTiltUp[band];
  } else if (tilt < 0.0) {
    gain += -tilt * kTiltDown[band];
  }
  if (amount < 1.0) gain *= amount;
  return gain;
}

double TonalBalanceLearner::GetBandGainDb(int band) const { return ValidBand(band) ? bandGainDb[band] : 0.0; }

double TonalBalanceLearner::GetLowCutFrequencyHz() const {
  return lowCut->IsEnabled() ? static_cast<double>(lowCut->GetFrequencyHz()) : -1.0;
}

double TonalBalanceLearner::GetBandFrequencyHz(unsigned int band) const {
  return band < kBandCount ? static_cast<double>(bands[band]->GetFrequencyHz()) : 0.0;
}

double TonalBalanceLearner::GetBandQ(unsigned int band) const { return band < kBandCount ? bands[band]->GetQ() : 0.0; }

int TonalBalanceLearner::GetBandShape(unsigned int band) const {
  return band < kBandCount ? bands[band]->GetShape() : kShapeBell;
}

void TonalBalanceLearner::SetChannelCount(int channels) {
  if (Busy() || channels < 1) return;
  channelCount = channels;
  for (auto& band : bands) band->SetChannelCount(channels);
  lowCut->SetChannelCount(channels);
  // What was captured so far has the old layout.
  ReserveCapture();
  ArmCaptureMeter();
  stabilityCountdown = 0;
  lastRoundedLoudness = std::numeric_limits<double>::quiet_NaN();
}

void TonalBalanceLearner::SetTilt(double tiltDb) {
  if (!Busy() && std::isfinite(tiltDb)) tilt = tiltDb;
}

void TonalBalanceLearner::SetAmount(double newAmount) {
  if (!Busy() && std::isfinite(newAmount)) amount = newAmount;
}

void TonalBalanceLearner::SetBandGainDb(int band, double gainDb) {
  if (Busy() || !ValidBand(band) || !std::isfinite(gainDb)) return;
  bandGainDb[band] = gainDb;
  ConfigureBands();
  capturing = false;
}

void TonalBalanceLearner::SetLowCutFrequencyHz(double hz) {
  if (Busy() || std::isnan(hz)) return;
  if (hz < 0.0) {
    lowCut->SetEnabled(false);
  } else {
    lowCut->SetEnabled(true);
    lowCut->SetFrequencyHz(static_cast<int>(std::min(hz, static_cast<double>(sampleRate) / 2.0)));
  }
  ConfigureBands();
  capturing = false;
}

void TonalBalanceLearner::SetBandLevel(int band, double lufs) {
  if (Busy() || !ValidBand(band)) return;
  bandLevel[band] = lufs;
  capturing = false;
}

double TonalBalanceLearner::GetBandLevel(int band) const { return ValidBand(band) ? bandLevel[band] : 0.0; }

double TonalBalanceLearner::GetBandAppliedGainDb(int band) const { return ValidBand(band) ? appliedGainDb[band] : 0.0; }

void TonalBalanceLearner::ApplyToBuffers(Buffers& buffers, int frames) {
  if (Busy() || static_cast<int>(buffers.size()) != channelCount) return;
  ProcessThroughBands(buffers, std::clamp(frames, 0, ShortestLength(buffers)));
}

} // namespace zc::engine
