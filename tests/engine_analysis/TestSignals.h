#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Generated test audio, one vector per channel.
namespace test_signals {

using Channels = std::vector<std::vector<double>>;

inline std::vector<double> Sine(double frequencyHz, double amplitude, int sampleRate, int frames) {
  std::vector<double> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) out[i] = amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * i / sampleRate);
  return out;
}

// Deterministic white noise in -1 .. 1 (xorshift), so runs are repeatable.
class Noise {
public:
  explicit Noise(uint32_t seed = 0x12345678u) : state(seed) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }

private:
  uint32_t state;
};

// Pink-ish noise: white noise through a few leaky integrators (Kellet's
// economy filter), roughly -3 dB per octave over the audio band.
inline std::vector<double> PinkNoise(double amplitude, int frames, uint32_t seed = 0x2468ace1u) {
  Noise white(seed);
  std::vector<double> out(static_cast<size_t>(frames));
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  for (auto& sample : out) {
    const double w = white.Next();
    b0 = 0.99765 * b0 + w * 0.0990460;
    b1 = 0.96300 * b1 + w * 0.2965164;
    b2 = 0.57000 * b2 + w * 1.0526913;
    sample = amplitude * 0.25 * (b0 + b1 + b2 + w * 0.1848);
  }
  return out;
}

inline std::vector<const double*> Pointers(const Channels& channels) {
  std::vector<const double*> out;
  for (const auto& channel : channels) out.push_back(channel.data());
  return out;
}

inline std::vector<double*> Pointers(Channels& channels) {
  std::vector<double*> out;
  for (auto& channel : channels) out.push_back(channel.data());
  return out;
}

} // namespace test_signals
