#pragma once

// Single-precision complex FFT shared by the analysers and the learner.
// The tables for a size are built once by FftInit (allocates, takes a lock:
// call it before audio runs); FftTransform then neither allocates nor locks
// and may run on several threads at once.

namespace iplug {

// One complex bin: two 32-bit floats, real part first.
struct FftComplex {
  float re = 0.0f;
  float im = 0.0f;
};

// Prepares transforms of `points` points. Returns false for points < 1 or
// when no more sizes can be registered. Calling it again for a size is cheap.
bool FftInit(int points);

// Unnormalised transform of `points` values from `input` into `output`
// (forward: exp(-i...), inverse: exp(+i...)). The buffers must not overlap.
// Returns false, leaving `output` untouched, when the size was not prepared
// with FftInit or the buffers are null or overlap.
bool FftTransform(const FftComplex* input, FftComplex* output, int points, bool inverse = false);

// Index in a transform's output that holds frequency bin `bin`; -1 when the
// bin is outside 0 .. points - 1. Callers read bins through it so that the
// output order stays the transform's business.
int FftPermutedIndex(int points, int bin);

} // namespace iplug
