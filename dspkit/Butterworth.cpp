#include "dspkit/Butterworth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace Dsp::Butterworth {

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
// Keeps corner frequencies above 0, so that the prewarping tangent and the
// band edges stay finite; LimitDesignFrequency keeps them clear of Nyquist.
constexpr double kEdge = 1e-7;

int ClampOrder(int order, int maxOrder) { return std::clamp(order, 1, std::max(1, maxOrder)); }

// Pole k (k < order/2) of the unit analog prototype, in the upper left quadrant.
Complex PrototypePoleOf(int k, int order) { return std::polar(1.0, kPi * (2.0 * k + order + 1.0) / (2.0 * order)); }

// The poles of the orders designs use most, worked out once: a design is
// evaluated on every control step of a transition.
constexpr int kTabledOrders = 16;
struct PoleTable {
  std::array<std::array<Complex, kTabledOrders / 2>, kTabledOrders + 1> poles{};
  PoleTable() {
    for (int n = 1; n <= kTabledOrders; ++n) {
      for (int k = 0; k < n / 2; ++k) poles[n][k] = PrototypePoleOf(k, n);
    }
  }
};
const PoleTable kPoleTable;

Complex PrototypePole(int k, int order) {
  return order <= kTabledOrders ? kPoleTable.poles[order][k] : PrototypePoleOf(k, order);
}

// tan(w0/2) of the corner, which maps the prototype's unit corner onto it.
double Prewarp(double sampleRate, double frequency) {
  if (!(sampleRate > 0.0)) return std::tan(kPi * 0.25);
  const double f = std::clamp(frequency / sampleRate, kEdge, kMaxDesignFrequencyRatio);
  return std::tan(kPi * (std::isnan(f) ? 0.25 : f));
}

Complex Bilinear(Complex root, double k) { return (1.0 + root * k) / (1.0 - root * k); }

// The point of the unit circle at angular frequency w, where a design's
// sections are normalised (the same for all of them).
struct UnitPoint {
  Complex e1; // z^-1
  Complex e2; // z^-2
  explicit UnitPoint(double w) : e1(std::polar(1.0, -w)), e2(e1 * e1) {}
};

// One section from its poles and zeros (a second root of 0 makes it first
// order), scaled to `gain` in magnitude at the point `at`.
void MakeSection(Biquad& stage, Complex p1, Complex p2, Complex z1, Complex z2, const UnitPoint& at, double gain) {
  const double a1 = -(p1 + p2).real();
  const double a2 = (p1 * p2).real();
  const double n1 = -(z1 + z2).real();
  const double n2 = (z1 * z2).real();
  const Complex& e1 = at.e1;
  const Complex& e2 = at.e2;
  const double magnitude = std::abs((1.0 + n1 * e1 + n2 * e2) / (1.0 + a1 * e1 + a2 * e2));
  const double k = (magnitude > 0.0 && std::isfinite(magnitude)) ? gain / magnitude : 1.0;
  stage.SetBiquadCoefficients(1.0, a1, a2, k, k * n1, k * n2);
}

// Lowpass-to-bandpass mapping of one analog root: the two digital roots.
struct RootPair {
  Complex first;
  Complex second;
};

struct BandMapping {
  double alpha;  // cos of the centre
  double width;  // tan of half the band width
  double centre; // angular centre, where the prototype sees DC
};

BandMapping MapBand(double sampleRate, double centre, double widthHz) {
  const double fs = sampleRate > 0.0 ? sampleRate : 44100.0;
  const double w0 = 2.0 * kPi * std::clamp(centre / fs, kEdge, kMaxDesignFrequencyRatio);
  // The width is a frequency too: past the limit it would stretch the band
  // down to DC.
  const double ww = 2.0 * kPi * std::max(LimitDesignFrequency(fs, std::abs(widthHz)) / fs, kEdge);
  const double w1 = std::max(w0 - ww * 0.5, 2.0 * kPi * kEdge);
  const double w2 = std::min(w0 + ww * 0.5, 2.0 * kPi * kMaxDesignFrequencyRatio);
  const double alpha = std::cos((w2 + w1) * 0.5) / std::cos((w2 - w1) * 0.5);
  return {alpha, std::tan((w2 - w1) * 0.5), std::acos(std::clamp(alpha, -1.0, 1.0))};
}

RootPair MapToBand(Complex root, const BandMapping& m) {
  const Complex rb = root * m.width;
  const Complex d = std::sqrt(m.alpha * m.alpha - 1.0 + rb * rb);
  return {(m.alpha + d) / (1.0 - rb), (m.alpha - d) / (1.0 - rb)};
}

// Low shelf prototype: poles on the circle of radius 1/g, zeros on radius g,
// g^(2N) being the linear gain. Its magnitude is the gain at DC, 1 at infinity
// and the square root of the gain at the unit corner.
double ShelfRadius(double gainDb, int order) { return std::pow(10.0, gainDb / (20.0 * 2.0 * order)); }

} // namespace

int OrderFromParam(double value, int maxOrder) {
  if (!std::isfinite(value)) return 1;
  return ClampOrder(static_cast<int>(std::lround(std::clamp(value, 1.0, 64.0))), maxOrder);
}

namespace {

// Low pass (zeros at Nyquist, unity at DC) or high pass (the prototype's
// s -> 1/s keeps the poles on the unit circle and moves the zeros to DC).
int DesignPass(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency, bool high) {
  const int n = ClampOrder(order, maxOrder);
  const double k = Prewarp(sampleRate, frequency);
  const double zero = high ? 1.0 : -1.0;
  const UnitPoint unityAt(high ? kPi : 0.0);
  int used = 0;
  for (int i = 0; i < n / 2; ++i) {
    const Complex p = Bilinear(PrototypePole(i, n), k);
    MakeSection(stages[used++], p, std::conj(p), zero, zero, unityAt, 1.0);
  }
  if (n % 2 == 1) MakeSection(stages[used++], Bilinear(-1.0, k), 0.0, zero, 0.0, unityAt, 1.0);
  return used;
}

// Low shelf from the prototype above, or the high shelf (s -> 1/s: poles move
// to radius g, zeros to radius 1/g, and unity moves to DC).
int DesignShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency, double gainDb,
                bool high) {
  const int n = ClampOrder(order, maxOrder);
  const double k = Prewarp(sampleRate, frequency);
  const double g = ShelfRadius(gainDb, n);
  const double poleRadius = high ? g : 1.0 / g;
  const double zeroRadius = high ? 1.0 / g : g;
  const UnitPoint unityAt(high ? 0.0 : kPi);
  int used = 0;
  for (int i = 0; i < n / 2; ++i) {
    const Complex c = PrototypePole(i, n);
    const Complex p = Bilinear(c * poleRadius, k);
    const Complex z = Bilinear(c * zeroRadius, k);
    MakeSection(stages[used++], p, std::conj(p), z, std::conj(z), unityAt, 1.0);
  }
  if (n % 2 == 1) {
    MakeSection(stages[used++], Bilinear(-poleRadius, k), 0.0, Bilinear(-zeroRadius, k), 0.0, unityAt, 1.0);
  }
  return used;
}

} // namespace

int DesignLowPass(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency) {
  return DesignPass(stages, maxOrder, sampleRate, order, frequency, false);
}

int DesignHighPass(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency) {
  return DesignPass(stages, maxOrder, sampleRate, order, frequency, true);
}

int DesignBandPass(Biquad* stages, int maxOrder, double sampleRate, int order, double centre, double widthHz) {
  const int n = ClampOrder(order, maxOrder);
  const BandMapping m = MapBand(sampleRate, centre, widthHz);
  const UnitPoint peak(m.centre);
  int used = 0;
  for (int i = 0; i < n / 2; ++i) {
    const RootPair p = MapToBand(PrototypePole(i, n), m);
    MakeSection(stages[used++], p.first, std::conj(p.first), 1.0, -1.0, peak, 1.0);
    MakeSection(stages[used++], p.second, std::conj(p.second), 1.0, -1.0, peak, 1.0);
  }
  if (n % 2 == 1) {
    const RootPair p = MapToBand(-1.0, m);
    MakeSection(stages[used++], p.first, p.second, 1.0, -1.0, peak, 1.0);
  }
  return used;
}

int DesignBandShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double centre, double widthHz,
                    double gainDb) {
  const int n = ClampOrder(order, maxOrder);
  const BandMapping m = MapBand(sampleRate, centre, widthHz);
  const double g = ShelfRadius(gainDb, n);
  // Unity at both DC and Nyquist; normalise at the one farther from the band.
  const UnitPoint unityAt(m.alpha > 0.0 ? kPi : 0.0);
  int used = 0;
  for (int i = 0; i < n / 2; ++i) {
    const Complex c = PrototypePole(i, n);
    const RootPair p = MapToBand(c / g, m);
    const RootPair z = MapToBand(c * g, m);
    MakeSection(stages[used++], p.first, std::conj(p.first), z.first, std::conj(z.first), unityAt, 1.0);
    MakeSection(stages[used++], p.second, std::conj(p.second), z.second, std::conj(z.second), unityAt, 1.0);
  }
  if (n % 2 == 1) {
    const RootPair p = MapToBand(-1.0 / g, m);
    const RootPair z = MapToBand(-g, m);
    MakeSection(stages[used++], p.first, p.second, z.first, z.second, unityAt, 1.0);
  }
  return used;
}

int DesignLowShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency, double gainDb) {
  return DesignShelf(stages, maxOrder, sampleRate, order, frequency, gainDb, false);
}

int DesignHighShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency, double gainDb) {
  return DesignShelf(stages, maxOrder, sampleRate, order, frequency, gainDb, true);
}

} // namespace Dsp::Butterworth
