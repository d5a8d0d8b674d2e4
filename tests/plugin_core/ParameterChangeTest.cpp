#include <gtest/gtest.h>

#include <tuple>

#include "PluginHarness.h"

namespace zc::testing {
namespace {

constexpr int kSatOn = static_cast<int>(BandParam::SatOn);

TEST(ParameterChange, BandSettingsReachTheRightBandsOnEitherThread) {
  PluginHarness h;
  // From the UI thread: the UI-side copies at once, the audio side once a block drains.
  h.SetBand(7, BandParam::Freq, 1234.99);
  h.SetBand(7, BandParam::Q, 2.5);
  h.SetBand(7, BandParam::Shape, 9.0);
  h.SetBand(7, BandParam::Source, 2.0);
  h.SetBand(7, BandParam::On, 1.0);
  EXPECT_EQ(h->DisplayBand(7).GetFrequencyHz(), 1235) << "the nearest whole hertz";
  EXPECT_FALSE(h->MainBand(7).IsEnabled()) << "audio-owned bands wait for the audio thread";
  h->DrainUiCommands();
  for (engine::eqBand* band : {&h->MainBand(7), &h->DetectorBand(7), &h->DisplayBand(7)}) {
    EXPECT_EQ(band->GetFrequencyHz(), 1235);
    EXPECT_EQ(band->GetShape(), 9);
    EXPECT_TRUE(band->IsEnabled());
  }
  EXPECT_EQ(h->MainBand(7).GetSource(), 2);
  EXPECT_EQ(h->DetectorBand(7).GetSource(), 0) << "the source is the main band's only";
  EXPECT_FALSE(h->MainBand(6).IsEnabled());
  EXPECT_FALSE(h->MainBand(8).IsEnabled());

  // A host change arrives on the audio thread and applies there at once.
  h->GetParam(BandParamIndex(7, BandParam::Freq))->Set(300.0);
  h->HandleParameterChange(BandParamIndex(7, BandParam::Freq), 1, 0);
  EXPECT_EQ(h->MainBand(7).GetFrequencyHz(), 300);
  EXPECT_EQ(h->DetectorBand(7).GetFrequencyHz(), 300);
  EXPECT_EQ(h->DisplayBand(7).GetFrequencyHz(), 1235) << "the display band waits for the UI tick";
  h->SyncUiBands();
  EXPECT_EQ(h->DisplayBand(7).GetFrequencyHz(), 300);
}

// Only the macOS deliverable's bands keep the Q and frequency a Tilt EQ band is given.
TEST(ParameterChange, TiltBandKeepsItsQAndFrequencyOnlyOnMac) {
  for (const DeliverableProfile* profile : kAllProfiles) {
    PluginHarness h(*profile);
    h.SetBand(3, BandParam::Shape, 14.0);
    h.SetBand(3, BandParam::Q, 2.0);
    h.SetBand(3, BandParam::Freq, 3000.0);
    h->DrainUiCommands();
    const bool mac = profile == &kMacVst3Profile;
    for (engine::eqBand* band : {&h->MainBand(3), &h->DisplayBand(3)}) {
      EXPECT_DOUBLE_EQ(band->GetQ(), mac ? 2.0 : 0.3) << profile->deliverableName;
      EXPECT_EQ(band->GetFrequencyHz(), mac ? 3000 : 700) << profile->deliverableName;
    }
  }
}

TEST(ParameterChange, DynamicsOwnTheMainGainUntilSwitchedOff) {
  PluginHarness h;
  h.SetBand(2, BandParam::Gain, 3.0);
  h.SetBand(2, BandParam::DynOn, 1.0);
  h.SetBand(2, BandParam::Gain, 9.0);
  h->DrainUiCommands();
  EXPECT_DOUBLE_EQ(h->MainBand(2).GetGainDb(), 3.0) << "the main gain is left to the dynamics";
  EXPECT_DOUBLE_EQ(h->DetectorBand(2).GetGainDb(), 9.0);
  EXPECT_DOUBLE_EQ(h->DisplayBand(2).GetGainDb(), 9.0);

  h.SetBand(2, BandParam::DynOn, 0.0);
  h->DrainUiCommands();
  EXPECT_DOUBLE_EQ(h->MainBand(2).GetGainDb(), 9.0);
  EXPECT_DOUBLE_EQ(h->DisplayBand(2).GetGainDb(), 9.0);
}

// A whole-hertz setting crosses hosts, the document and learn results as its
// normalised value; the exp shape brings it back a hair beside the integer.
TEST(ParameterChange, EveryWholeHertzSettingReachesTheBandsExactly) {
  PluginHarness h;
  const int freq = BandParamIndex(0, BandParam::Freq);
  const iplug::IParam& param = *h->GetParam(freq);
  for (int hz = 20; hz <= 20000; ++hz) {
    h->ApplyHostParamChange(freq, param.ToNormalised(hz), 0); // host automation
    int wrong = h->MainBand(0).GetFrequencyHz() != hz || h->DetectorBand(0).GetFrequencyHz() != hz;
    h->SetParamFromPlugin(freq + kParamsPerBand, param.ToNormalised(hz)); // the document, learn results
    h->DrainUiCommands();
    wrong += h->DisplayBand(1).GetFrequencyHz() != hz || h->MainBand(1).GetFrequencyHz() != hz;
    if (wrong > 0) {
      ADD_FAILURE() << hz << " Hz reached the bands as " << h->DetectorBand(0).GetFrequencyHz();
      break;
    }
  }
  // The stored value stays what the shape gave.
  h->ApplyHostParamChange(freq, param.ToNormalised(1000), 0);
  EXPECT_EQ(param.Value(), param.FromNormalised(param.ToNormalised(1000)));
  // The selectors round the same way.
  for (const auto& [k, value, expected] :
       {std::tuple{BandParam::Shape, 6.0 / 14.0, 6}, std::tuple{BandParam::Source, 3.0 / 3.0, 3}}) {
    h->ApplyHostParamChange(BandParamIndex(2, k), value, 0);
    EXPECT_EQ(k == BandParam::Shape ? h->MainBand(2).GetShape() : h->MainBand(2).GetSource(), expected);
  }
}

struct SoloCase {
  const char* hostName;
  bool hostTold;
};

class ExclusiveSolo : public ::testing::TestWithParam<SoloCase> {};

TEST_P(ExclusiveSolo, SoloingABandReleasesTheOtherSolo) {
  PluginHarness h(48000.0, 512, 2, -1, GetParam().hostName);
  h.SetBand(5, BandParam::Solo, 1.0);
  h.host.informs.clear();
  h.SetBand(3, BandParam::Solo, 1.0);
  h->DrainUiCommands();

  EXPECT_EQ(h.Value(BandParamIndex(5, BandParam::Solo)), 0.0);
  EXPECT_TRUE(h->MainBand(5).IsMuted());
  EXPECT_FALSE(h->MainBand(5).IsListenMode());
  EXPECT_FALSE(h->MainBand(3).IsMuted());
  EXPECT_TRUE(h->MainBand(3).IsListenMode());
  EXPECT_TRUE(h->IsSoloActive());

  int toldBand5 = 0, toldBand3 = 0;
  for (const auto& inform : h.host.informs) {
    toldBand5 += inform.paramIdx == BandParamIndex(5, BandParam::Solo) && inform.normalised == 0.0;
    toldBand3 += inform.paramIdx == BandParamIndex(3, BandParam::Solo) && inform.normalised == 1.0;
  }
  EXPECT_EQ(toldBand5, GetParam().hostTold ? 1 : 0);
  EXPECT_EQ(toldBand3, GetParam().hostTold ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExclusiveSolo,
                         ::testing::Values(SoloCase{"Ardour", true}, SoloCase{"REAPER", false},
                                           SoloCase{"Nuendo", false}, SoloCase{"Logic Pro", true}));

TEST(ParameterChange, ReleasingASoloKeepsOwnMutesFromTheUiAndFromARecall) {
  // Released by the page, and by a recall whose state has no solo at all:
  // the same state either way.
  for (const bool byRecall : {false, true}) {
    SCOPED_TRACE(byRecall ? "recall" : "page");
    PluginHarness h;
    h.SetBand(1, BandParam::Mute, 1.0);
    h.SetBand(4, BandParam::Solo, 1.0);
    h.SetBand(9, BandParam::Mute, 0.0); // set directly while another band is soloed
    h->DrainUiCommands();
    EXPECT_FALSE(h->MainBand(9).IsMuted());

    if (byRecall) {
      h.SetFromRecall(BandParamIndex(4, BandParam::Solo), 0.0);
    } else {
      h.SetBand(4, BandParam::Solo, 0.0);
    }
    h->DrainUiCommands();
    EXPECT_FALSE(h->IsSoloActive());
    EXPECT_TRUE(h->MainBand(1).IsMuted()) << "its own mute is on";
    for (int band : {0, 2, 4, 35}) {
      EXPECT_FALSE(h->MainBand(band).IsMuted()) << band;
    }
    EXPECT_FALSE(h->MainBand(4).IsListenMode());
  }
}

// A recall sets every value before it handles any: a solo it switches off
// while another of its bands is soloed leaves the solo to that band's call,
// whichever band listened before.
TEST(ParameterChange, ARecallMovingTheSoloLeavesOnlyTheRecalledOneListening) {
  PluginHarness h;
  h.SetBand(4, BandParam::Solo, 1.0);
  h->DrainUiCommands();
  h->GetParam(BandParamIndex(4, BandParam::Solo))->Set(0.0);
  h->GetParam(BandParamIndex(7, BandParam::Solo))->Set(1.0);
  for (int band : {4, 7}) h->HandleParameterChange(BandParamIndex(band, BandParam::Solo), 2, -1);
  h->DrainUiCommands();
  EXPECT_TRUE(h->IsSoloActive());
  EXPECT_TRUE(h->MainBand(7).IsListenMode());
  EXPECT_FALSE(h->MainBand(7).IsMuted());
  EXPECT_FALSE(h->MainBand(4).IsListenMode());
  EXPECT_TRUE(h->MainBand(4).IsMuted());
}

TEST(ParameterChange, GlobalSwitchesAreCopiedIntoEveryBandExceptOnRecall) {
  PluginHarness h;
  h.SetFromRecall(GlobalParamIndex(GlobalParam::Saturation), 1.0);
  EXPECT_EQ(h.Value(BandParamIndex(0, BandParam::SatOn)), 0.0) << "a recall copies nothing";

  h.host.informs.clear();
  h.SetFromUi(GlobalParamIndex(GlobalParam::Saturation), 1.0);
  h->DrainUiCommands();
  int told = 0;
  for (int band = 0; band < kBandCount; ++band) {
    EXPECT_EQ(h.Value(BandParamIndex(band, BandParam::SatOn)), 1.0);
    EXPECT_TRUE(h->MainBand(band).IsSaturation());
  }
  for (const auto& inform : h.host.informs) {
    told += inform.paramIdx % kParamsPerBand == kSatOn && inform.paramIdx < kBandCount * kParamsPerBand;
  }
  EXPECT_EQ(told, kBandCount);

  h.SetFromUi(GlobalParamIndex(GlobalParam::SaturationAmount), 7.5);
  h->DrainUiCommands();
  EXPECT_NEAR(h->MainBand(20).GetSaturationAmount(), 7.5, 1e-9);
}

TEST(ParameterChange, InputGainDrivesTheLinkedOutputGain) {
  struct Case {
    bool link;
    bool recall;
    double inputDb;
    double expectedOutputDb;
  };
  const Case cases[] = {
      {true, false, 12.0, -12.0},
      {true, false, -30.0, 15.0}, // limited to the output's range
      {false, false, 12.0, 2.0},
      {true, true, 12.0, 2.0},
  };
  for (const Case& c : cases) {
    PluginHarness h;
    h.SetFromUi(GlobalParamIndex(GlobalParam::OutputGain), 2.0);
    h.SetFromUi(GlobalParamIndex(GlobalParam::LinkGains), c.link ? 1.0 : 0.0);
    if (c.recall) {
      h.SetFromRecall(GlobalParamIndex(GlobalParam::InputGain), c.inputDb);
    } else {
      h.SetFromUi(GlobalParamIndex(GlobalParam::InputGain), c.inputDb);
    }
    EXPECT_EQ(h.Value(GlobalParamIndex(GlobalParam::OutputGain)), c.expectedOutputDb) << c.inputDb;
    EXPECT_NEAR(h->OutputGain(), std::pow(10.0, c.expectedOutputDb / 20.0), 1e-9);
    EXPECT_NEAR(h->InputGain(), std::pow(10.0, c.inputDb / 20.0), 1e-9);
  }
}

TEST(ParameterChange, BypassParameterSetsTheFrameworkFlag) {
  PluginHarness h;
  h.SetFromUi(GlobalParamIndex(GlobalParam::Bypass), 1.0);
  EXPECT_TRUE(h->GetBypassed());
  h.SetFromUi(GlobalParamIndex(GlobalParam::Bypass), 0.0);
  EXPECT_FALSE(h->GetBypassed());
}

// More UI changes than the command ring holds, with no audio running: the
// audio side rebuilds itself from the parameter values instead.
TEST(ParameterChange, OverflowingTheCommandRingLosesNothing) {
  PluginHarness h;
  for (int round = 0; round < 100; ++round) {
    for (int band = 0; band < kBandCount; ++band) {
      h.SetBand(band, BandParam::Freq, 100.0 + band + round);
      h.SetBand(band, BandParam::Gain, (round % 10) - 5.0);
      h.SetBand(band, BandParam::On, round % 2);
    }
  }
  h.SetBand(6, BandParam::Solo, 1.0);
  h->DrainUiCommands();
  for (int band = 0; band < kBandCount; ++band) {
    EXPECT_EQ(h->MainBand(band).GetFrequencyHz(), 100 + band + 99);
    EXPECT_DOUBLE_EQ(h->MainBand(band).GetGainDb(), 4.0);
    EXPECT_TRUE(h->MainBand(band).IsEnabled());
    EXPECT_EQ(h->MainBand(band).IsMuted(), band != 6);
  }
  EXPECT_TRUE(h->MainBand(6).IsListenMode());
}

// Host changes lost for want of room are taken up from the stored values on
// the audio side, as a recall takes them: the audio bands follow at once (no
// drain of the UI's ring), the UI's copies hear of it from the audio side,
// and no global switch is copied into the bands again.
TEST(ParameterChange, DroppedHostChangesAreTakenUpAsStoredValuesOnTheAudioSide) {
  PluginHarness h;
  const auto store = [&h](int paramIdx, double value) { h->GetParam(paramIdx)->Set(value); };
  store(BandParamIndex(2, BandParam::On), 1.0);
  store(BandParamIndex(2, BandParam::Freq), 3000.0);
  store(BandParamIndex(2, BandParam::Shape), static_cast<double>(BandShape::HighShelf));
  store(BandParamIndex(5, BandParam::Solo), 1.0);
  store(GlobalParamIndex(GlobalParam::Saturation), 1.0);
  store(GlobalParamIndex(GlobalParam::InputGain), 6.0);
  h->HandleHostChangesDropped();

  EXPECT_TRUE(h->MainBand(2).IsEnabled());
  EXPECT_EQ(h->MainBand(2).GetFrequencyHz(), 3000);
  EXPECT_EQ(h->MainBand(2).GetShape(), static_cast<int>(BandShape::HighShelf));
  EXPECT_TRUE(h->IsSoloActive());
  EXPECT_TRUE(h->MainBand(5).IsListenMode());
  EXPECT_TRUE(h->MainBand(2).IsMuted());
  EXPECT_NEAR(h->InputGain(), std::pow(10.0, 6.0 / 20.0), 1e-12);
  EXPECT_EQ(h.Value(BandParamIndex(0, BandParam::SatOn)), 0.0);
  EXPECT_FALSE(h->MainBand(0).IsSaturation());

  h->SyncUiBands();
  EXPECT_EQ(h->DisplayBand(2).GetFrequencyHz(), 3000);
  EXPECT_EQ(h->DisplayBand(2).GetShape(), static_cast<int>(BandShape::HighShelf));
}

} // namespace
} // namespace zc::testing
