#pragma once
// Design parameters of the filter kit: every design keeps an array of eight
// values; each slot carries a parameter id that callers use to address it.
#include <array>

namespace Dsp {

inline constexpr int kMaxDesignParams = 8;

// Parameter ids, stable across designs (the index of an id differs per design).
enum ParamId : int {
  idSampleRate = 0,
  idFrequency = 1,
  idQ = 2,
  idBandwidth = 3, // octaves
  idBandwidthHz = 4,
  idGain = 5, // dB
  idSlope = 6,
  idOrder = 7,
};
inline constexpr int kParamIdCount = 8;

struct ParamInfo {
  int id;
  const char* name;
  double minValue;
  double maxValue;
  double defaultValue;
};

// Range and default of a parameter id; ids outside 0..7 yield a zeroed "Unknown".
const ParamInfo& DescribeParam(int id);

using DesignParams = std::array<double, kMaxDesignParams>;

// Which id sits at each index of a design's parameter array.
struct ParamLayout {
  int count;
  std::array<int, kMaxDesignParams> ids;

  constexpr int IndexOf(int id) const {
    for (int i = 0; i < count; ++i) {
      if (ids[static_cast<std::size_t>(i)] == id) return i;
    }
    return -1;
  }
};

// Defaults of every slot of the layout; unused slots are 0.
DesignParams DefaultParamsFor(const ParamLayout& layout);

// Highest frequency a design is made for, as a fraction of its sample rate.
// Close to Nyquist the designs turn unstable or ill-conditioned (the RBJ
// forms' angle passes pi, their bandwidth forms divide by sin w0, band edges
// crowd the unit circle), so a frequency above it (a band at a low host rate,
// analog emulation's offsets) is designed at this fraction instead.
inline constexpr double kMaxDesignFrequencyRatio = 0.45;
// `frequency` limited to kMaxDesignFrequencyRatio of `sampleRate`; as it is
// for a sample rate that is not positive.
double LimitDesignFrequency(double sampleRate, double frequency);

// Kind codes reported by designs.
enum DesignKindCode : int {
  kindLowPass = 0,
  kindHighPass = 1,
  kindBandPass = 2,
  kindBandStop = 3,
  kindLowShelf = 4,
  kindHighShelf = 5,
  kindBandShelf = 6,
  kindOther = 7,
};

} // namespace Dsp
