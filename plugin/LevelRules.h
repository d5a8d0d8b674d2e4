#pragma once

#include <algorithm>
#include <cmath>

namespace zc {

// dB <-> linear with the constants used throughout the plug-in.
inline constexpr double kDbToLog = 0.1151292546497;
inline constexpr double kLogToDb = 8.685889638065037;

inline double DbToLinear(double db) { return std::exp(db * kDbToLog); }

// Gain of a dynamic band's main filter, in dB, from the band's parameter gain
// g and the detector's largest reduction of the call (reductionDb <= 0). A
// boosting band boosts by the reduction, at most by g; a cutting band cuts by
// it, at most by |g|; g = 0 gives 0.
inline double DynamicGainDb(double g, double reductionDb) {
  if (g > 0.0) {
    return g < -reductionDb ? g : -reductionDb;
  }
  return g > reductionDb ? g : reductionDb;
}

// Constant-loudness factor from the input and output short-term loudness in
// LUFS: the output follows the input, raised by at most 12 dB. Both readings
// minus infinity (no level difference defined) give 1; a silent input against
// a sounding output gives 0; a silent output gives the cap.
inline double ConstantLoudnessFactor(double inputLufs, double outputLufs) {
  const double difference = inputLufs - outputLufs;
  if (std::isnan(difference)) {
    return 1.0;
  }
  return std::exp(std::min(12.0, difference) * kDbToLog);
}

} // namespace zc
