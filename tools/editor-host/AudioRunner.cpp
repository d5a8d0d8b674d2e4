/*
 * Drives the plug-in the way a host's audio thread does: a dedicated thread renders the main
 * source and the optional side-chain source, copies them into the plug-in's input channels, and
 * processes one fixed block per period of the steady clock. The UI thread shares state with it
 * through two locks and one atomic. changeMutex guards the queued parameter changes and their
 * ticket counter, historyMutex guards the one-second input and output rings that LevelAt reads,
 * and the applied atomic reports how far the change queue has been taken. All buffers are sized in
 * the constructor, and Start launches the thread; Stop, which the destructor also calls, joins it.
 * ToneLevelDb is the Hann-windowed Goertzel measurement that LevelAt runs over each ring.
 */
#include "AudioRunner.h"

#include "framework/IPlugBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

namespace editor_host {

AudioRunner::AudioRunner(iplug::IPlugBase& plugin, Layout channelLayout, double sampleRate, int blockSize,
                         std::unique_ptr<SignalSource> main, std::unique_ptr<SignalSource> sideChain)
    : plug(plugin), layout(channelLayout), rate(sampleRate), frames(blockSize), mainSource(std::move(main)),
      sideSource(std::move(sideChain)) {
  const auto block = static_cast<std::size_t>(frames);
  const auto mainCount = static_cast<std::size_t>(layout.mainChannels);
  const auto sideCount = static_cast<std::size_t>(layout.sideChainChannels);
  mainBlock.assign(mainCount, std::vector<double>(block));
  sideBlock.assign(sideCount, std::vector<double>(block));
  // The plug-in base takes the side-chain at its own slot, after two main ones.
  const auto sideSlot = static_cast<std::size_t>(iplug::IPlugBase::kSideChainSlot);
  // Side-chain channels start at the slot even when there are fewer main channels. For example,
  // with a slot of 2, one main channel and two side channels give max(1, 2) + 2 = 4 inputs, and
  // channel 1 is never filled by the runner.
  inputs.assign(std::max(mainCount, sideSlot) + sideCount, std::vector<double>(block));
  outputs.assign(mainCount, std::vector<double>(block));
  // These raw pointers are handed to ProcessBuffers, so inputs and outputs must not be resized
  // after this point.
  for (auto& channel : inputs) inputPointers.push_back(channel.data());
  for (auto& channel : outputs) outputPointers.push_back(channel.data());
  // One second of samples is 48000 at 48 kHz; a fractional rate is truncated.
  const auto second = static_cast<std::size_t>(rate);
  inputHistory.assign(mainCount, std::vector<double>(second));
  outputHistory.assign(mainCount, std::vector<double>(second));
}

AudioRunner::~AudioRunner() { Stop(); }

void AudioRunner::Start() {
  // exchange makes a second Start a no-op while the thread runs.
  if (running.exchange(true)) return;
  thread = std::thread([this] { Run(); });
}

void AudioRunner::Stop() {
  // The loop notices the flag after its current block and sleep. With no thread, only the flag is
  // cleared.
  running.store(false);
  if (thread.joinable()) thread.join();
}

std::uint64_t AudioRunner::QueueParamChange(int paramIdx, double normalised) {
  std::lock_guard lock(changeMutex);
  changes.push_back({paramIdx, normalised});
  // The ticket is bumped under the same lock as the push, so tickets count up from 1 in queue
  // order.
  return ++queuedTicket;
}

void AudioRunner::Run() {
  using Clock = std::chrono::steady_clock;
  // 512 frames at 48 kHz gives a period of about 10.67 ms.
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / rate));
  auto next = Clock::now();
  while (running.load()) {
    ProcessOneBlock();
    // The deadline advances from the last deadline, not from now, so sleep overshoot does not
    // accumulate into drift.
    next += period;
    const auto now = Clock::now();
    // After a stall (a busy machine), carry on from now rather than racing
    // to catch up.
    if (next < now - 4 * period) next = now;
    std::this_thread::sleep_until(next);
  }
}

void AudioRunner::ProcessOneBlock() {
  // This thread is the host's, not the plug-in's: it may take the host's own
  // locks, held only for copies, as a DAW's audio thread might.
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(changeMutex);
    // Changes reach the plug-in in the order they were queued, before the block is processed.
    for (const ParamChange& change : changes) plug.ApplyHostParamChange(change.paramIdx, change.normalised, 0);
    changes.clear();
    // The ticket read under this lock covers exactly the changes just applied.
    ticket = queuedTicket;
  }

  mainSource->Render(mainBlock, frames);
  if (sideSource) sideSource->Render(sideBlock, frames);
  // The plug-in may overwrite its inputs, so it gets copies and mainBlock keeps the source signal
  // for the history.
  for (std::size_t c = 0; c < mainBlock.size(); ++c) inputs[c] = mainBlock[c];
  for (std::size_t c = 0; c < sideBlock.size(); ++c) inputs[iplug::IPlugBase::kSideChainSlot + c] = sideBlock[c];
  plug.ProcessBuffers(inputPointers.data(), outputPointers.data(), frames);

  {
    std::lock_guard lock(historyMutex);
    // With no main channels the ring size is 0 and nothing is recorded.
    const std::size_t size = inputHistory.empty() ? 0 : inputHistory[0].size();
    for (int i = 0; i < frames && size > 0; ++i) {
      for (std::size_t c = 0; c < mainBlock.size(); ++c) {
        inputHistory[c][historyPosition] = mainBlock[c][static_cast<std::size_t>(i)];
        outputHistory[c][historyPosition] = outputs[c][static_cast<std::size_t>(i)];
      }
      // Wraps round, for example after 48000 samples at 48 kHz.
      historyPosition = (historyPosition + 1) % size;
      historyFilled = std::min(historyFilled + 1, size);
    }
  }
  // Published only after the block that used the changes has been processed; release pairs with
  // the acquire in AppliedTicket.
  applied.store(ticket, std::memory_order_release);
}

AudioRunner::Levels AudioRunner::LevelAt(double frequency) const {
  Levels levels;
  std::lock_guard lock(historyMutex);
  const auto measure = [&](const std::vector<double>& ring) {
    // Oldest sample first.
    std::vector<double> samples;
    samples.reserve(historyFilled);
    const std::size_t size = ring.size();
    // Adding size avoids unsigned underflow. With size 48000, position 100 and a full ring, start
    // is 100; after a single 512-frame block, start is 0.
    const std::size_t start = (historyPosition + size - historyFilled) % size;
    for (std::size_t i = 0; i < historyFilled; ++i) samples.push_back(ring[(start + i) % size]);
    return ToneLevelDb(samples, frequency, rate);
  };
  for (const auto& ring : inputHistory) levels.input.push_back(measure(ring));
  for (const auto& ring : outputHistory) levels.output.push_back(measure(ring));
  return levels;
}

double ToneLevelDb(const std::vector<double>& samples, double frequency, double sampleRate) {
  const std::size_t n = samples.size();
  // Below 2 samples the window's n - 1 denominator would be 0.
  if (n < 2) return -std::numeric_limits<double>::infinity();
  const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
  // Goertzel recurrence coefficient for the bin at omega.
  const double coefficient = 2.0 * std::cos(omega);
  double s1 = 0.0;
  double s2 = 0.0;
  double windowSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Symmetric Hann window, 0 at both ends.
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    windowSum += w;
    const double s0 = samples[i] * w + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The real and imaginary parts of the tone's component, taken from the last two states.
  const double re = s1 - s2 * std::cos(omega);
  const double im = s2 * std::sin(omega);
  // Dividing by the window sum and doubling turns the magnitude into the peak amplitude: a sine of
  // amplitude 0.5 exactly at frequency gives about -6.02 dB.
  const double amplitude = 2.0 * std::sqrt(re * re + im * im) / windowSum;
  return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

} // namespace editor_host
