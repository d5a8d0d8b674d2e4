#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace learn_test {

inline constexpr double kRate = 44100.0;
// A bin of the 8192-point analyser at 44.1 kHz (1076.66 Hz): a resonance
// there is learned at the nearest whole hertz, 1077 Hz.
inline constexpr double kResonanceBin = 200.0;

// A strong low tone (the detector searches between its multiples), two
// resonances standing out between them, and noise. Without the first
// resonance the 1000 Hz cut has nothing to come from.
class ResonantNoise {
public:
  explicit ResonantNoise(bool withFirstResonance = true) : firstResonance(withFirstResonance ? 0.1 : 0.0) {}

  void Next(std::vector<double>& left, std::vector<double>& right) {
    for (std::size_t i = 0; i < left.size(); ++i, ++frame) {
      const double t = static_cast<double>(frame) / kRate;
      const double tones = 0.4 * std::sin(2.0 * std::numbers::pi * 200.0 * t) +
                           firstResonance * std::sin(2.0 * std::numbers::pi * kResonanceBin * kRate / 8192.0 * t) +
                           0.05 * std::sin(2.0 * std::numbers::pi * 3000.0 * t);
      left[i] = tones + 0.05 * Uniform();
      right[i] = tones + 0.05 * Uniform();
    }
  }

private:
  double Uniform() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }
  double firstResonance;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  long long frame = 0;
};

} // namespace learn_test
