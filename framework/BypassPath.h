#pragma once
// The signal a bypassed plug-in passes on: its input, delayed by the latency
// the plug-in reports, so that a bypassed track stays where the host's delay
// compensation puts it and a switch does not jump in time. A switch in either
// direction cross-fades between the two paths over kFadeFrames. Fixed storage:
// nothing is allocated while processing.
#include <algorithm>
#include <array>
#include <cmath>

namespace iplug {

class BypassPath {
public:
  static constexpr int kMaxChannels = 8;
  // Longer latencies are delayed by this much only.
  static constexpr int kMaxDelay = 256;
  static constexpr int kFadeFrames = 256;

  // One block of `frames`: the delayed input while bypassed, what `process`
  // makes of the block (or of parts of it) otherwise, and both mixed while a
  // switch fades. `process(inputs, outputs, frames)` may write over its
  // inputs. Output c carries input c (silence for c >= nInputs).
  template <class Process>
  void Run(double** inputs, int nInputs, double** outputs, int nOutputs, int frames, bool bypassed, int delay,
           Process&& process);

private:
  void SetDelay(int samples);
  // Keeps the newest `delay` input samples of a channel (nullptr: silence).
  void Feed(int channel, const double* in, int frames);
  // out = the channel's input `delay` samples earlier; `in` may be `out`.
  void Delay(int channel, const double* in, double* out, int frames);

  std::array<std::array<double, kMaxDelay>, kMaxChannels> history{};
  std::array<std::array<double, kFadeFrames>, kMaxChannels> fadeInput{};
  std::array<std::array<double, kFadeFrames>, kMaxChannels> fadeDry{};
  std::array<double, kMaxDelay> spare{};
  int delay = 0;
  double wet = 1.0; // 1: the processed signal is heard, 0: the bypassed one
};

template <class Process>
void BypassPath::Run(double** inputs, int nInputs, double** outputs, int nOutputs, int frames, bool bypassed,
                     int latency, Process&& process) {
  SetDelay(std::clamp(latency, 0, kMaxDelay));
  const double target = bypassed ? 0.0 : 1.0;
  nInputs = inputs == nullptr ? 0 : std::max(nInputs, 0);
  const int channels = std::clamp(nOutputs, 0, kMaxChannels);
  if (nInputs > kMaxChannels || nOutputs > kMaxChannels) {
    wet = target; // more channels than a fade can hold: switch at once
  }
  const auto input = [&](int c, int offset) -> double* {
    return c < nInputs && inputs[c] != nullptr ? inputs[c] + offset : nullptr;
  };

  int done = 0;
  while (done < frames || frames == 0) {
    const int rest = frames - done;
    if (wet == target) {
      if (target == 1.0) {
        for (int c = 0; c < channels; ++c) Feed(c, input(c, done), rest);
      } else {
        for (int c = 0; c < channels; ++c) {
          if (outputs[c] != nullptr) Delay(c, input(c, done), outputs[c] + done, rest);
        }
      }
      if (target == 1.0 || frames == 0) {
        if (done == 0) {
          process(inputs, outputs, rest);
        } else {
          double* in[kMaxChannels];
          double* out[kMaxChannels];
          for (int c = 0; c < nInputs; ++c) in[c] = input(c, done);
          for (int c = 0; c < channels; ++c) out[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
          process(in, out, rest);
        }
      }
      return;
    }

    // A switch fades: both paths for as many frames as the fade has left.
    const double step = 1.0 / kFadeFrames;
    const int m = std::min({rest, kFadeFrames, static_cast<int>(std::ceil(std::abs(target - wet) / step - 1e-9))});
    double* in[kMaxChannels];
    double* out[kMaxChannels];
    for (int c = 0; c < nInputs; ++c) in[c] = input(c, done);
    for (int c = 0; c < channels; ++c) {
      out[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
      double* saved = fadeInput[static_cast<std::size_t>(c)].data();
      if (in[c] != nullptr) {
        std::copy(in[c], in[c] + m, saved);
      } else {
        std::fill(saved, saved + m, 0.0);
      }
      Delay(c, saved, fadeDry[static_cast<std::size_t>(c)].data(), m);
    }
    process(in, out, m);
    double w = wet;
    for (int i = 0; i < m; ++i) {
      w = target > w ? std::min(target, w + step) : std::max(target, w - step);
      for (int c = 0; c < channels; ++c) {
        if (out[c] != nullptr) {
          out[c][i] = w * out[c][i] + (1.0 - w) * fadeDry[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
        }
      }
    }
    wet = std::abs(w - target) < 1e-12 ? target : w;
    done += m;
    if (done == frames) return;
  }
}

} // namespace iplug
