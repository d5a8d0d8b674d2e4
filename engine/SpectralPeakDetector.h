#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zc::engine {

// One resonance: a bin, its width in bins and the magnitude it was found with.
struct SpectralPeak {
  int32_t bin = 0;
  int32_t width = 0;
  double magnitude = 0.0;
};

// Finds narrow resonances in a max-held magnitude spectrum, searching only
// between consecutive multiples of the strongest bin. Feed it with
// Accumulate + Detect per block; Reset starts a new run. All storage is
// sized at construction, so feeding never allocates.
class SpectralPeakDetector {
public:
  static constexpr int kMaxHarmonicCount = 256;

  explicit SpectralPeakDetector(int binCount);

  // Number of multiples of the strongest bin that bound the search; kept
  // within 0 .. kMaxHarmonicCount.
  void SetHarmonicCount(int count);
  // Minimum peak width is ceil(bin / divisor); values that are not positive
  // and finite are ignored.
  void SetWidthDivisor(double divisor);

  // Max-holds `spectrum` (binCount linear magnitudes) and raises the floor.
  // Values that are not finite count as 0.
  void Accumulate(const double* spectrum);
  // Rebuilds the peak list from the held spectrum.
  void Detect();
  // Zeroes every value that is not a strict local maximum.
  static void KeepLocalMaxima(double* values, int count);
  void Reset();

  double GetFloor() const { return floor; }
  // Result of the last Detect, largest magnitude first.
  const std::vector<SpectralPeak>& GetPeaks() const { return peaks; }

private:
  struct PeakRange {
    int start;
    int end;
    int candidate;
  };

  int FindStrongestBin() const;
  void ZeroBelowOutlierLevel();
  void AddCandidates(int strongestBin);
  void AddCandidate(int bin, int width);
  void WidenCandidates();
  void MergeIntoPeaks();
  int MinimumWidth(int bin) const;

  const int binCount;
  int harmonicCount = 5;
  double widthDivisor = 48.0;
  double floor = 0.0;
  std::vector<double> held;
  std::vector<double> work;
  std::vector<SpectralPeak> candidates;
  std::vector<int> candidateOfBin; // index into candidates, -1 when none
  std::vector<PeakRange> ranges;
  std::vector<SpectralPeak> peaks;
  std::array<int, kMaxHarmonicCount> multiples{};
};

} // namespace zc::engine
