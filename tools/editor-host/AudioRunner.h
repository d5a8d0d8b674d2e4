#pragma once

#include "SignalSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace iplug {
class IPlugBase;
}

namespace editor_host {

// Plays audio through the plug-in on a thread of its own, in real time:
// fixed blocks at a fixed rate, the main signal on the first input channels
// and the side-chain signal (when there is one) behind them, as a VST3 host
// lays them out. Parameter changes handed in from the UI thread are applied
// at the start of the next block, the way a DAW delivers automation. The
// last second of what was played and what came out is kept for levels.
class AudioRunner {
public:
  struct Layout {
    int mainChannels = 2;
    int sideChainChannels = 0;
  };
  struct Levels {
    std::vector<double> input;  // dBFS per main channel
    std::vector<double> output; // dBFS per output channel
  };

  AudioRunner(iplug::IPlugBase& plugin, Layout layout, double sampleRate, int blockSize,
              std::unique_ptr<SignalSource> main, std::unique_ptr<SignalSource> sideChain);
  ~AudioRunner();
  AudioRunner(const AudioRunner&) = delete;
  AudioRunner& operator=(const AudioRunner&) = delete;

  void Start();
  void Stop();

  // UI thread. Returns a ticket; the change has reached the plug-in once
  // AppliedTicket() is at least that ticket.
  std::uint64_t QueueParamChange(int paramIdx, double normalised);
  std::uint64_t AppliedTicket() const { return applied.load(std::memory_order_acquire); }

  // The level of a sine at this frequency over the last second (Hann-windowed
  // Goertzel), as the peak amplitude in dBFS; -inf for silence.
  Levels LevelAt(double frequency) const;

private:
  struct ParamChange {
    int paramIdx;
    double normalised;
  };
  void Run();
  void ProcessOneBlock();
  void Record(std::vector<std::vector<double>>& history, const std::vector<std::vector<double>>& block);

  iplug::IPlugBase& plug;
  Layout layout;
  double rate;
  int frames;
  std::unique_ptr<SignalSource> mainSource;
  std::unique_ptr<SignalSource> sideSource;
  std::vector<std::vector<double>> mainBlock;
  std::vector<std::vector<double>> sideBlock;
  std::vector<std::vector<double>> inputs; // what the plug-in gets (it may write over them)
  std::vector<std::vector<double>> outputs;
  std::vector<double*> inputPointers;
  std::vector<double*> outputPointers;

  std::mutex changeMutex;
  std::vector<ParamChange> changes;
  std::uint64_t queuedTicket = 0;
  std::atomic<std::uint64_t> applied{0};

  // Rings of the last second, written by the audio thread.
  mutable std::mutex historyMutex;
  std::vector<std::vector<double>> inputHistory;
  std::vector<std::vector<double>> outputHistory;
  std::size_t historyPosition = 0;
  std::size_t historyFilled = 0;

  std::atomic<bool> running{false};
  std::thread thread;
};

// Peak amplitude of the sine at frequency in samples (Hann window).
double ToneLevelDb(const std::vector<double>& samples, double frequency, double sampleRate);

} // namespace editor_host
