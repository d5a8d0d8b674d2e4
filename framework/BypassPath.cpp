/*
 * Keeps each channel's last `delay` input samples in `history`, oldest first, so that the input
 * can be delayed by exactly `delay` samples across blocks. SetDelay reshapes the histories when
 * the latency changes. Feed only records input while the processed path is heard. Delay writes the
 * delayed signal and updates the history.
 */
#include "framework/BypassPath.h"

#include <cstring>

namespace iplug {

void BypassPath::SetDelay(int samples) {
  if (samples == delay) {
    return;
  }
  for (auto& channel : history) {
    double* h = channel.data();
    // Shrinking from 4 to 2 keeps h[2] and h[3]. Growing from 2 to 4 turns [a, b] into [0, 0, a,
    // b].
    if (samples < delay) {
      // The newest samples stay.
      std::memmove(h, h + (delay - samples), static_cast<std::size_t>(samples) * sizeof(double));
    } else {
      // Older than anything kept: silence.
      std::memmove(h + (samples - delay), h, static_cast<std::size_t>(delay) * sizeof(double));
      std::fill(h, h + (samples - delay), 0.0);
    }
  }
  delay = samples;
}

void BypassPath::Feed(int channel, const double* in, int frames) {
  if (delay == 0 || frames <= 0) {
    return;
  }
  double* h = history[static_cast<std::size_t>(channel)].data();
  // With delay 4 and 3 frames, the one old sample h[3] moves to h[0] and the 3 new samples fill
  // h[1..3]. With 4 or more frames, only the block's last 4 samples are kept.
  const int kept = std::max(delay - frames, 0);
  std::memmove(h, h + (delay - kept), static_cast<std::size_t>(kept) * sizeof(double));
  const int fresh = delay - kept;
  if (in != nullptr) {
    std::copy(in + (frames - fresh), in + frames, h + kept);
  } else {
    std::fill(h + kept, h + delay, 0.0);
  }
}

void BypassPath::Delay(int channel, const double* in, double* out, int frames) {
  if (frames <= 0) {
    return;
  }
  // With no delay, the input passes straight through, and a null input gives silence.
  if (delay == 0) {
    if (in == nullptr) {
      std::fill(out, out + frames, 0.0);
    } else if (in != out) {
      std::memmove(out, in, static_cast<std::size_t>(frames) * sizeof(double));
    }
    return;
  }
  // The input's newest samples become the history once the output is
  // written, which may overwrite the input.
  const int fresh = std::min(frames, delay);
  double* newest = spare.data();
  if (in != nullptr) {
    std::copy(in + (frames - fresh), in + frames, newest);
  } else {
    std::fill(newest, newest + fresh, 0.0);
  }
  double* h = history[static_cast<std::size_t>(channel)].data();
  // With delay 3 and 5 frames, out becomes h0 h1 h2 in0 in1 and the history becomes in2 in3 in4.
  // The input is moved by memmove before the history overwrites the start of out.
  if (frames >= delay) {
    if (in != nullptr) {
      std::memmove(out + delay, in, static_cast<std::size_t>(frames - delay) * sizeof(double));
    } else {
      std::fill(out + delay, out + frames, 0.0);
    }
    std::copy(h, h + delay, out);
    std::copy(newest, newest + delay, h);
    return;
  }
  // A block shorter than the delay takes only the oldest history samples, and the rest move
  // forward.
  std::copy(h, h + frames, out);
  std::memmove(h, h + frames, static_cast<std::size_t>(delay - frames) * sizeof(double));
  std::copy(newest, newest + frames, h + (delay - frames));
}

} // namespace iplug
