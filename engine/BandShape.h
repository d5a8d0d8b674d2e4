#pragma once
// The band filter's shapes and the signal a band acts on, numbered as the
// "Eq Shape " and "Eq Source " parameters, stored states and the page's
// option lists number them (tests/webui/BandOptionsTest.cpp holds the page
// to this list).

namespace zc::engine {

enum class BandShape : int {
  LowPassReso = 0,
  LowPass = 1,
  HighPassReso = 2,
  HighPass = 3,
  Bell = 4,
  Bell2 = 5,
  LowShelfReso = 6,
  LowShelf = 7,
  HighShelfReso = 8,
  HighShelf = 9,
  BandPass = 10,
  BandPass2 = 11,
  Notch = 12,
  AllPass = 13,
  TiltEq = 14,
};
inline constexpr int kBandShapeCount = 15;

enum class BandSource : int { Stereo = 0, Mid = 1, Side = 2, External = 3 };
inline constexpr int kBandSourceCount = 4;

} // namespace zc::engine
