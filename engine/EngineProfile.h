#pragma once
// What the band filter does differently per deliverable. One constant per
// deliverable; adding a build means adding a profile here.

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

inline constexpr EngineProfile kWindowsVst3Profile{"Windows VST3", 0.03, 32767, 1.0 / 6553.4, true, 0.3, true};
// The AAX build differs from the Windows VST3 build only outside the engine.
inline constexpr EngineProfile kAaxProfile{"AAX", 0.03, 32767, 1.0 / 6553.4, true, 0.3, true};
inline constexpr EngineProfile kMacVst3Profile{"macOS VST3", 0.1, 2147483647, 2.3283064376228985e-9, false, 0.7,
                                               false};
