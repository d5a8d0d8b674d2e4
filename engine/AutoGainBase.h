#pragma once

#include <mutex>
#include <vector>

namespace zc::engine {

// Loudness meter interface with the auto-gain bookkeeping shared by every
// meter: the gain that would bring the loudest accepted reading to a target.
class AutoGainBase {
public:
  AutoGainBase() = default;
  AutoGainBase(const AutoGainBase&) = delete;
  AutoGainBase& operator=(const AutoGainBase&) = delete;
  virtual ~AutoGainBase() = default;

  // Current loudness in LUFS; see the concrete meters for their fallbacks.
  virtual double GetLoudness() = 0;
  // Feeds `frames` frames of the channel arrays; the audio is not changed.
  virtual void AddFrames(const double* const* channels, int frames) = 0;
  // Creates the measurement state for the stored channel count.
  virtual void Init(int sampleRate) = 0;
  // Forgets every frame fed so far by re-creating the measurement state.
  virtual void Reset() = 0;

  void SetChannelCount(int channelCount);
  void SetSampleRate(int sampleRate);
  void SetFloorLufs(double floorLufs);
  void SetTargetLufs(double targetLufs);
  double GetTargetGain() const { return targetGain; }

  // Feeds the block and updates the target gain.
  void Process(const double* const* channels, int frames);
  // Same for whole buffers; needs one buffer per channel, and feeds as many
  // frames as the shortest buffer holds.
  void ProcessBuffers(const std::vector<std::vector<double>>& buffers);

protected:
  int channelCount = 0;
  int sampleRate = 44100;
  std::mutex meterMutex;

private:
  void StartMeasurement();
  void Accept(double loudness);

  double targetLufs = 0.0;
  bool hasTarget = false;
  double targetGain = 1.0;
  double lastAcceptedLufs = -100.0;
  double floorLufs = -120.0;
};

} // namespace zc::engine
