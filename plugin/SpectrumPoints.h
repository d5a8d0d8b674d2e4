#pragma once

#include <span>

#include "plugin/EditorMessages.h"

namespace zc {

// The 256 points of the editor's spectrum: 85 per decade from 20 Hz to
// 20 kHz, each rounded down to 0.1 Hz.
double SpectrumPointFrequency(int point);

// Fills "freqs", "in" and "out" of `curves` from the analysers' magnitude
// spectra (bin k at k x sampleRate / 8192 Hz). Each point takes the largest
// magnitude of the bins it newly reaches; a point without a new bin, or whose
// bins lie beyond the spectrum, repeats the previous level. Levels are in dB
// with -999 for no positive magnitude yet. Does nothing without a rate.
void FillSpectrumLevels(std::span<const double> inputMagnitudes, std::span<const double> outputMagnitudes,
                        int sampleRate, SpectrumCurves& curves);

// A product of band magnitudes in dB, without a floor (0 gives -infinity).
double CurveDb(double magnitude);

// A block peak in dB for a meter, at least -120.
double MeterLevelDb(double peak);

} // namespace zc
