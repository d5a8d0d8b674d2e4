#include "plugin/EditorMessages.h"
#include "plugin/SpectrumPoints.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using zc::SpectrumCurves;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kBins = 4096;

TEST(ProductMessages, LearnFinishedIsTheEighteenByteObject) {
  EXPECT_EQ(zc::LearnFinishedMessage(), R"({"msg":1685024357})");
}

TEST(ProductMessages, PlugInfoIsCompactWithSortedKeys) {
  zc::PlugInfo info;
  info.buildDate = "Jul 31 2025";
  info.copyright = "(c) Z";
  info.dark = 2;
  info.dbRange = -96;
  info.factoryPresets = {"Empty"};
  info.height = 471;
  info.manufacturer = "Zendra";
  info.name = "ZendraCorvaneMK2";
  info.numChans = 2;
  info.tilt = 4.0;
  info.trackname = "Vox \"lead\"";
  info.version = "2.0.4";
  info.width = 1024;
  EXPECT_EQ(zc::PlugInfoMessage(info),
            R"({"buildDate":"Jul 31 2025","copyright":"(c) Z","dark":2,"dbRange":-96,"factoryPresets":["Empty"],)"
            R"("height":471,"manufacturer":"Zendra","name":"ZendraCorvaneMK2","numChans":2,"tilt":4.0,)"
            R"("trackname":"Vox \"lead\"","version":"2.0.4","width":1024})");
}

TEST(ProductMessages, UserPresetListKeepsOrderAndSurvivesBadText) {
  EXPECT_EQ(zc::UserPresetListMessage({}), "[]");
  EXPECT_EQ(zc::UserPresetListMessage({"b", "a", "Z\xC3\xA9"}), "[\"b\",\"a\",\"Z\xC3\xA9\"]");
  // A file name that is not UTF-8 must not stop the list from going out.
  const std::string withBadByte = zc::UserPresetListMessage({"ok", "bad\xFF"});
  EXPECT_EQ(nlohmann::json::parse(withBadByte).size(), 2u);
}

TEST(ProductMessages, SpectrumHasFiveArraysAndNonFiniteAsNull) {
  SpectrumCurves curves;
  curves.freqs.fill(20.0);
  curves.in.fill(-999.0);
  curves.out.fill(0.5);
  curves.eq.fill(0.0);
  curves.dynEq.fill(0.0);
  curves.eq[3] = -kInf;
  curves.eq[4] = kNaN;
  curves.dynEq[255] = kInf;
  const std::string text = zc::SpectrumMessage(curves);
  EXPECT_EQ(text.rfind(R"({"dynEq":[0.0,)", 0), 0u);
  EXPECT_EQ(text.find(' '), std::string::npos);
  const auto message = nlohmann::json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : message.items()) {
    keys.push_back(key);
    EXPECT_EQ(value.size(), 256u) << key;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"dynEq", "eq", "freqs", "in", "out"}));
  EXPECT_TRUE(message["eq"][3].is_null());
  EXPECT_TRUE(message["eq"][4].is_null());
  EXPECT_TRUE(message["dynEq"][255].is_null());
  EXPECT_EQ(message["in"][0].get<double>(), -999.0);
  EXPECT_EQ(message["out"][7].get<double>(), 0.5);
}

TEST(SpectrumPoints, FrequenciesRunEightyFivePerDecadeFromTwentyHertz) {
  struct Case {
    int point;
    double hz;
  };
  for (const Case c : {Case{0, 20.0}, Case{1, 20.5}, Case{7, 24.1}, Case{85, 200.0}, Case{170, 2000.0},
                       Case{254, 19465.4}, Case{255, 20000.0}}) {
    EXPECT_DOUBLE_EQ(zc::SpectrumPointFrequency(c.point), c.hz) << c.point;
  }
}

// A spectrum with a distinct magnitude in every bin: 10^-(k/1000) falls with
// the bin, so a point's level tells which bin it was taken from.
std::vector<double> FallingSpectrum() {
  std::vector<double> magnitudes(kBins);
  for (int k = 0; k < kBins; ++k) {
    magnitudes[static_cast<std::size_t>(k)] = std::pow(10.0, -k / 1000.0);
  }
  return magnitudes;
}

double BinDb(int bin) { return -20.0 * bin / 1000.0; }

TEST(SpectrumPoints, LevelsComeFromTheBinsEachPointReaches) {
  const std::vector<double> falling = FallingSpectrum();
  SpectrumCurves curves;
  zc::FillSpectrumLevels(falling, falling, 44100, curves);
  // 20.0 .. 24.1 Hz all round to bin 4, so the next seven points repeat it.
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(curves.in[static_cast<std::size_t>(i)], BinDb(4), 1e-9) << i;
  }
  // Point 8 reaches bin 5 alone; a rising point takes the largest of its new
  // bins, which on a falling spectrum is the first one after the previous bin.
  EXPECT_NEAR(curves.in[8], BinDb(5), 1e-9);
  EXPECT_NEAR(curves.out[255], BinDb(3616 + 1), 1e-9);
  EXPECT_NEAR(curves.in[255], curves.out[255], 0.0);
}

TEST(SpectrumPoints, SilenceFloorsAndNoPositiveMagnitudeKeepsTheLastLevel) {
  std::vector<double> silence(kBins, 0.0);
  std::vector<double> oneTone(kBins, 0.0);
  oneTone[3] = 1.0; // bin of 20 Hz at 48 kHz: only the first point sees it
  oneTone[200] = kNaN;
  SpectrumCurves curves;
  zc::FillSpectrumLevels(silence, oneTone, 48000, curves);
  for (int i = 0; i < SpectrumCurves::kPoints; ++i) {
    const auto p = static_cast<std::size_t>(i);
    EXPECT_EQ(curves.in[p], -999.0) << i;
    EXPECT_EQ(curves.out[p], 0.0) << i;
  }
}

TEST(SpectrumPoints, LowRatesNeverReadBeyondTheLastBin) {
  // At 32 kHz the points from 247 on lie beyond bin 4095; the exact-size
  // spectrum lets the address sanitizer catch any read past it.
  std::vector<double> falling = FallingSpectrum();
  falling[4095] = 2.0;
  SpectrumCurves curves;
  zc::FillSpectrumLevels(falling, falling, 32000, curves);
  const double lastBinDb = 20.0 * std::log10(2.0);
  EXPECT_NEAR(curves.in[246], BinDb(3905 + 1), 1e-6);
  for (std::size_t p = 247; p < 256; ++p) {
    EXPECT_NEAR(curves.in[p], lastBinDb, 1e-9) << p;
  }
}

TEST(SpectrumPoints, WithoutARateNothingIsFilled) {
  std::vector<double> falling = FallingSpectrum();
  SpectrumCurves curves;
  curves.in.fill(7.0);
  zc::FillSpectrumLevels(falling, falling, 0, curves);
  EXPECT_EQ(curves.in[0], 7.0);
  EXPECT_EQ(curves.freqs[0], 0.0);
}

TEST(SpectrumPoints, MeterAndCurveLevels) {
  struct Case {
    double input;
    double meterDb;
  };
  for (const Case c : {Case{1.0, 0.0}, Case{-0.5, -6.020599913}, Case{0.0, -120.0}, Case{1e-7, -120.0},
                       Case{kNaN, -120.0}, Case{2.0, 6.020599913}}) {
    EXPECT_NEAR(zc::MeterLevelDb(c.input), c.meterDb, 1e-8) << c.input;
  }
  EXPECT_EQ(zc::CurveDb(0.0), -kInf);
  EXPECT_NEAR(zc::CurveDb(-0.1), -20.0, 1e-9);
}

} // namespace
