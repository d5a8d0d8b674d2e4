/*
 * Max-holds magnitude spectra across blocks and, on Detect, turns the held spectrum into a list of
 * narrow peaks ranked by magnitude. Accumulate keeps per-bin maxima in `held` and raises `floor`.
 * Detect copies the held values that reach the floor into `work`, then zeroes outliers'
 * surroundings and non-maxima, and turns survivors between multiples of the strongest bin into
 * candidates. Candidates are widened to a minimum width, and their overlapping ranges are merged
 * so that each group yields one peak. Storage is sized in the constructor; Reset clears the state
 * but keeps the harmonic count and the width divisor.
 */
#include "engine/SpectralPeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zc::engine {

// A negative count becomes 0; then Accumulate does nothing and the floor stays 0, so Detect
// returns at once.
SpectralPeakDetector::SpectralPeakDetector(int bins) : binCount(std::max(bins, 0)) {
  const auto size = static_cast<size_t>(binCount);
  held.assign(size, 0.0);
  work.assign(size, 0.0);
  candidateOfBin.assign(size, -1);
  // Each bin is a candidate at most once, so these bounds are never exceeded.
  candidates.reserve(size);
  ranges.reserve(size);
  peaks.reserve(size);
}

// The bound keeps `multiples` (kMaxHarmonicCount entries) from overflowing in AddCandidates.
void SpectralPeakDetector::SetHarmonicCount(int count) { harmonicCount = std::clamp(count, 0, kMaxHarmonicCount); }

void SpectralPeakDetector::SetWidthDivisor(double divisor) {
  if (std::isfinite(divisor) && divisor > 0.0) widthDivisor = divisor;
}

void SpectralPeakDetector::Accumulate(const double* spectrum) {
  if (spectrum == nullptr || binCount == 0) return;
  double sum = 0.0;
  for (int i = 0; i < binCount; ++i) {
    const double value = std::isfinite(spectrum[i]) ? spectrum[i] : 0.0;
    held[i] = std::max(held[i], value);
    sum += held[i];
  }
  // The floor only rises until Reset, for example a held sum of 100 over 10 bins gives 3.0.
  floor = std::max(floor, 0.3 * (sum / binCount));
}

void SpectralPeakDetector::Detect() {
  // With no floor yet, the peaks from the last Detect stay as they were.
  if (floor == 0.0) return;
  for (int i = 0; i < binCount; ++i) work[i] = held[i] >= floor ? held[i] : 0.0;
  // The strongest bin is taken before outlier zeroing, so any value at the floor yields one.
  const int strongest = FindStrongestBin();
  ZeroBelowOutlierLevel();
  KeepLocalMaxima(work.data(), binCount);
  // At least two multiples are needed to bound one interval.
  if (strongest >= 0 && harmonicCount >= 2) AddCandidates(strongest);
  WidenCandidates();
  MergeIntoPeaks();
}

void SpectralPeakDetector::KeepLocalMaxima(double* values, int count) {
  if (values == nullptr || count <= 0) return;
  // In place: `previous` keeps the left neighbour's value from before zeroing.
  double previous = values[0];
  // Equal neighbours both fail the strict test, for example {1,3,2,5,4} becomes {0,3,0,5,0}.
  for (int i = 1; i + 1 < count; ++i) {
    const double current = values[i];
    if (!(current > previous && current > values[i + 1])) values[i] = 0.0;
    previous = current;
  }
  values[0] = 0.0;
  values[count - 1] = 0.0;
}

void SpectralPeakDetector::Reset() {
  std::fill(held.begin(), held.end(), 0.0);
  std::fill(work.begin(), work.end(), 0.0);
  std::fill(candidateOfBin.begin(), candidateOfBin.end(), -1);
  candidates.clear();
  peaks.clear();
  floor = 0.0;
}

// Lowest bin holding the largest value; -1 when every value is 0.
int SpectralPeakDetector::FindStrongestBin() const {
  int strongest = -1;
  double largest = 0.0;
  for (int i = 0; i < binCount; ++i) {
    if (work[i] > largest) {
      largest = work[i];
      strongest = i;
    }
  }
  return strongest;
}

// Keeps only values at least three standard deviations above the mean.
void SpectralPeakDetector::ZeroBelowOutlierLevel() {
  double sum = 0.0;
  for (double value : work) sum += value;
  // binCount is positive here, since a nonzero floor needs Accumulate with bins.
  const double mean = sum / binCount;
  double squares = 0.0;
  for (double value : work) squares += (value - mean) * (value - mean);
  // This is the population deviation, for example {0,0,0,8} gives mean 2, deviation 3.46 and level
  // 12.4, which zeroes all four values.
  const double level = mean + 3.0 * std::sqrt(squares / binCount);
  for (double& value : work) {
    if (value < level) value = 0.0;
  }
}

// A candidate lies strictly between two consecutive multiples of the strongest
// bin; its width reaches to the nearer of the next positive bin or multiple.
void SpectralPeakDetector::AddCandidates(int strongestBin) {
  // For strongest bin 10 and count 5, the multiples are 10..50; bins on a multiple or at or beyond
  // 50 never qualify.
  for (int j = 0; j < harmonicCount; ++j) multiples[j] = (j + 1) * strongestBin;
  for (int i = 0; i < binCount; ++i) {
    if (work[i] == 0.0) continue;
    for (int j = 0; j + 1 < harmonicCount; ++j) {
      const int lower = multiples[j];
      const int upper = multiples[j + 1];
      if (!(lower < i && i < upper)) continue;
      // The scans stop at the bounding multiples, for example i=14 in (10,20) with a positive bin
      // at 17: left reaches 10 and right stops at 17, giving width 2·min(3,4)=6.
      int left = i - 1;
      while (left > lower && !(work[left] > 0.0)) --left;
      int right = i + 1;
      while (right < upper && right < binCount && !(work[right] > 0.0)) ++right;
      AddCandidate(i, 2 * std::min(right - i, i - left));
    }
  }
}

// A bin already recorded keeps its first magnitude and only takes a smaller width.
void SpectralPeakDetector::AddCandidate(int bin, int width) {
  const int existing = candidateOfBin[bin];
  if (existing >= 0) {
    candidates[existing].width = std::min(candidates[existing].width, width);
    return;
  }
  candidateOfBin[bin] = static_cast<int>(candidates.size());
  candidates.push_back({bin, width, work[bin]});
}

// Width divisor 48: bin 96 gives 2, bin 97 gives 3.
int SpectralPeakDetector::MinimumWidth(int bin) const { return static_cast<int>(std::ceil(bin / widthDivisor)); }

void SpectralPeakDetector::WidenCandidates() {
  for (auto& candidate : candidates) candidate.width = std::max(candidate.width, MinimumWidth(candidate.bin));
}

// Overlapping ranges form a group represented by its loudest candidate; two
// close candidates merge even when a third range sorts between them.
void SpectralPeakDetector::MergeIntoPeaks() {
  peaks.clear();
  ranges.clear();
  for (size_t c = 0; c < candidates.size(); ++c) {
    const auto& candidate = candidates[c];
    // Integer halving: width 5 spans bin±2.
    ranges.push_back({candidate.bin - candidate.width / 2, candidate.bin + candidate.width / 2, static_cast<int>(c)});
  }
  if (ranges.empty()) return;
  std::sort(ranges.begin(), ranges.end(), [](const PeakRange& a, const PeakRange& b) {
    // On equal starts the longer range sorts first, so an enclosing range opens the group.
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  int representative = ranges.front().candidate;
  int groupEnd = ranges.front().end;
  for (size_t r = 1; r < ranges.size(); ++r) {
    const PeakRange& range = ranges[r];
    const SpectralPeak& current = candidates[representative];
    const SpectralPeak& next = candidates[range.candidate];
    const bool louder = next.magnitude > current.magnitude;
    if (range.start > groupEnd) {
      peaks.push_back(current);
      representative = range.candidate;
      groupEnd = range.end;
    } else if (std::abs(next.bin - current.bin) < MinimumWidth(current.bin) + MinimumWidth(next.bin)) {
      if (louder) representative = range.candidate;
      groupEnd = std::max(groupEnd, range.end);
    } else if (range.end > groupEnd) {
      if (louder) representative = range.candidate;
      groupEnd = range.end;
    }
  }
  peaks.push_back(candidates[representative]);
  std::sort(peaks.begin(), peaks.end(), [](const SpectralPeak& a, const SpectralPeak& b) {
    // Equal magnitudes order by lower bin.
    return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : a.bin < b.bin;
  });
}

} // namespace zc::engine
