#pragma once
// What the band filter does differently per deliverable. One constant per
// engine behaviour; each deliverable profile (plugin/DeliverableProfile.h)
// names the one it uses.

namespace zc::engine {

struct EngineProfile {
  const char* name;
  // Transition length of the filter designs, in seconds of the sample rate
  // (floored to whole samples).
  double smoothingSeconds;
  // Analog emulation offsets are draw * analogOffsetScale with draw uniform in
  // 0..analogRandomMax (the platform C library's rand() range), giving 0..5 %.
  long long analogRandomMax;
  double analogOffsetScale;
  // SetQ / SetFrequencyHz store 0.3 and 700 Hz while the shape is Tilt EQ.
  bool tiltStoresFixedSettings;
  // Q of the two tilt listen filters and the first gain of the tilt design.
  double tiltFirstValue;
  // Whether the RBJ low and high shelves refine the fast sine/cosine.
  bool shelvesRefineSinCos;
};

inline constexpr EngineProfile kWindowsEngineProfile{
    .name = "Windows VST3",
    .smoothingSeconds = 0.03,
    .analogRandomMax = 32767,
    .analogOffsetScale = 1.0 / 6553.4,
    .tiltStoresFixedSettings = true,
    .tiltFirstValue = 0.3,
    .shelvesRefineSinCos = true,
};
// The AAX build differs from the Windows VST3 build only outside the engine;
// its own constant keeps it a profile of its own for the engine's tests.
inline constexpr EngineProfile kAaxEngineProfile = [] {
  EngineProfile aax = kWindowsEngineProfile;
  aax.name = "AAX";
  return aax;
}();
inline constexpr EngineProfile kMacEngineProfile{
    .name = "macOS VST3",
    .smoothingSeconds = 0.1,
    .analogRandomMax = 2147483647,
    .analogOffsetScale = 2.3283064376228985e-9,
    .tiltStoresFixedSettings = false,
    .tiltFirstValue = 0.7,
    .shelvesRefineSinCos = false,
};

} // namespace zc::engine
