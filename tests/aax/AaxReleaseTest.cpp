// The plug-in as the AAX deliverable's earlier release (2.0.1): its version,
// its learn start, its editor feed without an open flag and no space-key
// script.

#include "../editor_feed/FeedFixture.h"
#include "../learn/ResonantNoise.h"

#include "framework/ByteChunk.h"
#include "plugin/EditorMessages.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using feed_test::PluginWithEditor;
using feed_test::ReadArbitraryScript;
using json = nlohmann::json;
using zc::BandParam;
using zc::BandParamIndex;

constexpr int kBlock = 512;

int ArbitraryCount(const std::vector<std::string>& scripts, int msgTag) {
  return static_cast<int>(std::count_if(scripts.begin(), scripts.end(), [&](const std::string& s) {
    const auto parts = ReadArbitraryScript(s);
    return parts.valid && parts.msgTag == msgTag;
  }));
}

int MeterCount(const std::vector<std::string>& scripts) {
  return static_cast<int>(
      std::count_if(scripts.begin(), scripts.end(), [](const std::string& s) { return s.rfind("SCVFD(", 0) == 0; }));
}

void RunAudio(PluginWithEditor& p, int blocks) {
  learn_test::ResonantNoise source;
  std::vector<double> left(kBlock), right(kBlock);
  for (int i = 0; i < blocks; ++i) {
    source.Next(left, right);
    p.Process(left, right);
  }
}

class AaxRelease : public ::testing::Test {
protected:
  feed_test::ScratchDataHome home;
  PluginWithEditor p{learn_test::kRate, kBlock, zc::kAaxProfile};
};

TEST_F(AaxRelease, InformationAndStateCarryVersion201WhichTheVst3BuildReads) {
  p.OpenEditor();
  const auto& scripts = p.view.Scripts();
  const auto info = std::find_if(scripts.begin(), scripts.end(), [](const std::string& s) {
    return ReadArbitraryScript(s).valid && ReadArbitraryScript(s).msgTag == zc::kTagPlugInfo;
  });
  ASSERT_NE(info, scripts.end());
  const json message = json::parse(ReadArbitraryScript(*info).Payload());
  EXPECT_EQ(message.at("version"), "2.0.1");
  EXPECT_EQ(message.at("buildDate"), "May 21 2025");

  const int gain = BandParamIndex(3, BandParam::Gain);
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(gain) + R"(,"value":0.75})");
  iplug::ByteChunk chunk;
  ASSERT_TRUE(p.plugin->WriteStateChunk(chunk));
  const std::string text(reinterpret_cast<const char*>(chunk.GetData()), static_cast<std::size_t>(chunk.Size()));
  EXPECT_NE(text.find(R"("version":"2.0.1")"), std::string::npos);

  PluginWithEditor vst3(learn_test::kRate, kBlock, zc::kLinuxVst3Profile);
  EXPECT_GT(vst3.plugin->ReadStateChunk(chunk, 0), 0);
  EXPECT_EQ(vst3.Value(gain), p.Value(gain));
}

TEST_F(AaxRelease, TheDocumentGetsNoSpaceKeyScript) {
  p.OpenEditor();
  for (const std::string& script : p.view.DocumentCreationScripts())
    EXPECT_EQ(script.find("kp32"), std::string::npos) << script;
  EXPECT_EQ(p.view.DocumentCreationScripts().size(), 3u);

  PluginWithEditor vst3(learn_test::kRate, kBlock, zc::kLinuxVst3Profile);
  vst3.OpenEditor();
  EXPECT_EQ(vst3.view.DocumentCreationScripts().size(), 4u);
}

TEST_F(AaxRelease, AnyLearnTextSwitchesEveryBandOffAtOnceAndNeverStops) {
  // Bands on, with values that a 2.0.4 start would put back to defaults.
  const int freq = BandParamIndex(5, BandParam::Freq);
  for (int band : {0, 5, 35})
    p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(BandParamIndex(band, BandParam::On)) +
                        R"(,"value":1.0})");
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(freq) + R"(,"value":0.8})");
  const double freqValue = p.Value(freq);
  p.OpenEditor();
  p.DrainQueue();
  p.host.informed.clear();

  for (const char* text : {"0", "", "1"}) {
    SCOPED_TRACE(text);
    p.view.ClearScripts();
    p.host.informed.clear();
    p.PostMessage(zc::kTagLearn, text);
    // The host and the document hear of all 36 switches, in band order, in
    // the message's own handling (no tick needed).
    ASSERT_EQ(p.host.informed.size(), static_cast<std::size_t>(zc::kBandCount));
    ASSERT_EQ(p.view.Scripts().size(), static_cast<std::size_t>(zc::kBandCount));
    for (int band = 0; band < zc::kBandCount; ++band) {
      const int on = BandParamIndex(band, BandParam::On);
      EXPECT_EQ(p.host.informed[static_cast<std::size_t>(band)], on);
      EXPECT_EQ(p.view.Scripts()[static_cast<std::size_t>(band)], "SPVFD(" + std::to_string(on) + ", 0.000000)");
      EXPECT_EQ(p.Value(on), 0.0);
    }
    EXPECT_EQ(p.Value(freq), freqValue);
    RunAudio(p, 1);
    EXPECT_TRUE(p.plugin->IsLearnRunActive());
  }
}

// The learn runs of this release keep the resonance finder's held spectrum:
// a second run still finds a resonance only the first run's audio had.
class AaxLearnRuns : public ::testing::TestWithParam<bool> {
protected:
  bool BandAtTheResonanceOn() const {
    for (int band = 0; band < zc::kBandCount; ++band) {
      if (p.Value(BandParamIndex(band, BandParam::On)) >= 0.5 &&
          std::abs(p.Value(BandParamIndex(band, BandParam::Freq)) -
                   learn_test::kResonanceBin * learn_test::kRate / 8192.0) < 0.5)
        return true;
    }
    return false;
  }
  int BandsOn() const {
    int count = 0;
    for (int band = 0; band < zc::kBandCount; ++band) count += p.Value(BandParamIndex(band, BandParam::On)) >= 0.5;
    return count;
  }
  // Plays `source` until the resonance search has written its cuts.
  void RunPeakPhase(learn_test::ResonantNoise& source) {
    std::vector<double> left(kBlock), right(kBlock);
    for (int blocks = 0; BandsOn() == 0 && blocks < 60 * 44100 / kBlock; ++blocks) {
      source.Next(left, right);
      p.Process(left, right);
    }
  }
  // Plays on until the run has ended (the learner analyses on its own thread).
  void RunToEnd(learn_test::ResonantNoise& source) {
    std::vector<double> left(kBlock), right(kBlock);
    for (int waits = 0; p.plugin->IsLearnRunActive() && waits < 4000; ++waits) {
      source.Next(left, right);
      p.Process(left, right);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  feed_test::ScratchDataHome home;
  PluginWithEditor p{learn_test::kRate, kBlock, GetParam() ? zc::kAaxProfile : zc::kLinuxVst3Profile};
};

TEST_P(AaxLearnRuns, ASecondRunKeepsTheFirstRunsResonancesOnlyInTheAaxRelease) {
  const bool aax = GetParam();
  p.OpenEditor();
  learn_test::ResonantNoise first(true);
  learn_test::ResonantNoise second(false);
  std::vector<double> left(kBlock), right(kBlock);
  for (int i = 0; i < 100; ++i) {
    first.Next(left, right);
    p.Process(left, right);
  }
  p.PostMessage(zc::kTagLearn, "1");
  RunPeakPhase(first);
  ASSERT_TRUE(BandAtTheResonanceOn());
  RunToEnd(first);
  ASSERT_FALSE(p.plugin->IsLearnRunActive());

  for (int i = 0; i < 100; ++i) {
    second.Next(left, right);
    p.Process(left, right);
  }
  p.PostMessage(zc::kTagLearn, "1");
  ASSERT_EQ(BandsOn(), 0);
  RunPeakPhase(second);
  ASSERT_GT(BandsOn(), 0);
  EXPECT_EQ(BandAtTheResonanceOn(), aax);
}

INSTANTIATE_TEST_SUITE_P(Releases, AaxLearnRuns, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? std::string("Aax201") : std::string("Vst3"); });

TEST_F(AaxRelease, SpectrumAndMetersGoOutAtOpeningAndOnEveryTickAfterClosing) {
  RunAudio(p, 20);
  p.OpenEditor();
  // The opening itself ends with the first curves and meters.
  EXPECT_EQ(ArbitraryCount(p.view.Scripts(), zc::kTagSpectrum), 1);
  EXPECT_EQ(MeterCount(p.view.Scripts()), 4);

  // Closing clears no flag: each tick still builds and sends them (here the
  // recording view stays attached to see them; a closed web view drops them).
  p.plugin->HandleEditorClosed();
  for (int tick = 0; tick < 3; ++tick) {
    p.view.ClearScripts();
    p.plugin->OnUiTimer();
    EXPECT_EQ(ArbitraryCount(p.view.Scripts(), zc::kTagSpectrum), 1);
    EXPECT_EQ(MeterCount(p.view.Scripts()), 4);
  }

  PluginWithEditor vst3(learn_test::kRate, kBlock, zc::kLinuxVst3Profile);
  RunAudio(vst3, 20);
  vst3.OpenEditor();
  EXPECT_EQ(ArbitraryCount(vst3.view.Scripts(), zc::kTagSpectrum), 0);
  vst3.plugin->HandleEditorClosed();
  vst3.DrainQueue();
  vst3.plugin->OnUiTimer();
  EXPECT_EQ(ArbitraryCount(vst3.view.Scripts(), zc::kTagSpectrum), 0);
}

// Both editor-feed forms analyse the spectra while a document shows them and
// rest while none does: a tone played while the editor is closed does not
// reach the spectra until the editor opens again.
class SpectraWhileShown : public ::testing::TestWithParam<bool> {
protected:
  void PlayTone(double frequency, int blocks) {
    std::vector<double> tone(kBlock);
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kBlock; ++i, frame += 1.0)
        tone[static_cast<std::size_t>(i)] =
            0.25 * std::sin(2.0 * std::numbers::pi * frequency * frame / learn_test::kRate);
      p.Process(tone, tone);
    }
    for (int polls = 0; !p.plugin->SpectraSettled() && polls < 10000; ++polls)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The frequency of the loudest "in" point of the next tick's spectrum.
  double LoudestInputFrequency() {
    p.view.ClearScripts();
    p.plugin->OnUiTimer();
    for (const std::string& script : p.view.Scripts()) {
      const auto parts = ReadArbitraryScript(script);
      if (!parts.valid || parts.msgTag != zc::kTagSpectrum) continue;
      const json spectrum = json::parse(parts.Payload());
      std::size_t loudest = 0;
      for (std::size_t i = 0; i < spectrum["in"].size(); ++i)
        if (spectrum["in"][i].get<double>() > spectrum["in"][loudest].get<double>()) loudest = i;
      EXPECT_GT(spectrum["in"][loudest].get<double>(), -999.0);
      return spectrum["freqs"][loudest].get<double>();
    }
    return 0.0; // no spectrum sent
  }

  feed_test::ScratchDataHome home;
  PluginWithEditor p{learn_test::kRate, kBlock, GetParam() ? zc::kAaxProfile : zc::kLinuxVst3Profile};
  double frame = 0.0;
};

TEST_P(SpectraWhileShown, ToneShowsAtItsFrequencyWhileOpenAndAnalysisRestsWhileClosed) {
  const bool aax = GetParam();
  p.OpenEditor();
  p.DrainQueue();
  PlayTone(1000.0, 40);
  EXPECT_NEAR(LoudestInputFrequency(), 1000.0, 30.0);

  // Closed as the framework closes it, with the recording view kept attached
  // to see what the ticks still build.
  p.plugin->HandleEditorClosed();
  PlayTone(5000.0, 40);
  // The form without an open flag still sends, from the spectra as they were.
  if (aax)
    EXPECT_NEAR(LoudestInputFrequency(), 1000.0, 30.0);
  else
    EXPECT_EQ(LoudestInputFrequency(), 0.0);

  p.OpenEditor();
  p.DrainQueue();
  PlayTone(5000.0, 40);
  EXPECT_NEAR(LoudestInputFrequency(), 5000.0, 150.0);
}

INSTANTIATE_TEST_SUITE_P(Releases, SpectraWhileShown, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? std::string("Aax201") : std::string("Vst3"); });

} // namespace
