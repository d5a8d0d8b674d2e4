/*
 * Maps the editor's 256 log-spaced spectrum points onto 8192-point analyser bins and turns
 * magnitudes into decibel levels for the curves and meters. FillSpectrumLevels walks the points
 * upward, rounding each frequency to a bin, and through NewMagnitude keeps the largest magnitude
 * of the bins passed since the previous point.
 */
#include "plugin/SpectrumPoints.h"

#include <algorithm>
#include <cmath>

#include "plugin/LevelRules.h"

namespace zc {
namespace {

constexpr double kAnalyserPoints = 8192.0;
constexpr double kSpectrumFloorDb = -999.0;
constexpr double kMeterFloorDb = -120.0;

// The largest magnitude a point newly reaches (0 when it reaches none).
double NewMagnitude(std::span<const double> magnitudes, long bin, long previousBin, bool firstPoint) {
  const long last = static_cast<long>(magnitudes.size()) - 1;
  // With no earlier bin the point reads only its own bin; otherwise an empty range (the same bin
  // as before, or one past the last bin) gives 0, and the caller repeats the previous level.
  if (firstPoint || previousBin == 0) {
    return bin >= 0 && bin <= last ? magnitudes[static_cast<std::size_t>(bin)] : 0.0;
  }
  double largest = 0.0;
  for (long k = std::max(previousBin + 1, 0L); k <= std::min(bin, last); ++k) {
    largest = std::max(largest, magnitudes[static_cast<std::size_t>(k)]);
  }
  return largest;
}

// Zero gives -infinity from the log, which the max raises to -999.
double LevelDb(double magnitude) { return std::max(kSpectrumFloorDb, std::log(std::fabs(magnitude)) * kLogToDb); }

} // namespace

double SpectrumPointFrequency(int point) {
  constexpr double kDecadeStep = 0.011764705882352941; // 1/85
  constexpr double kLog10Of20 = 1.3010299956639813;
  // 20 x 10^(point / 85) Hz, since kLog10Of20 is the base-10 log of 20.
  return std::floor(10.0 * std::pow(10.0, point * kDecadeStep + kLog10Of20)) / 10.0;
}

void FillSpectrumLevels(std::span<const double> inputMagnitudes, std::span<const double> outputMagnitudes,
                        int sampleRate, SpectrumCurves& curves) {
  if (sampleRate <= 0) {
    return;
  }
  double lastIn = 0.0;
  double lastOut = 0.0;
  long previousBin = 0;
  for (int i = 0; i < SpectrumCurves::kPoints; ++i) {
    const auto p = static_cast<std::size_t>(i);
    const double f = SpectrumPointFrequency(i);
    // At 48000 Hz, 1000 Hz gives 1000 x 8192 / 48000 = 170.7, which rounds to bin 171.
    const long bin = std::lround(f * kAnalyserPoints / sampleRate);
    const double rawIn = NewMagnitude(inputMagnitudes, bin, previousBin, i == 0);
    const double rawOut = NewMagnitude(outputMagnitudes, bin, previousBin, i == 0);
    // NaN fails the comparison, so it never replaces a level.
    if (rawIn > 0.0) {
      lastIn = rawIn;
    }
    if (rawOut > 0.0) {
      lastOut = rawOut;
    }
    curves.freqs[p] = f;
    curves.in[p] = LevelDb(lastIn);
    curves.out[p] = LevelDb(lastOut);
    previousBin = bin;
  }
}

double CurveDb(double magnitude) { return std::log(std::fabs(magnitude)) * kLogToDb; }

double MeterLevelDb(double peak) {
  const double db = std::log(std::fabs(peak)) * kLogToDb;
  // A NaN peak reads as the floor rather than reaching the script as "nan".
  return std::isnan(db) ? kMeterFloorDb : std::max(kMeterFloorDb, db);
}

} // namespace zc
