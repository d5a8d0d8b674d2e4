// The AAX layer's own rules: stem formats by channel count, the channel-I/O
// maxima, how a set-up record becomes a component, and when the host's calls
// reach the audio.

#include "RecordingCollection.h"

#include "framework/PluginConfiguration.h"
#include "framework/aax/AaxSetupInfo.h"
#include "framework/aax/IPlugAAX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using aax_test::RecordedComponent;
using aax_test::RecordingCollection;
namespace aax = iplug::aax;

TEST(AaxStemFormats, MonoAndStereoHaveTheirFormatsAndCountsOutsideTheTableNone) {
  struct Case {
    int channels;
    aax::StemFormat format;
  };
  const Case cases[] = {{1, 0x00000001u},  {2, 0x00010002u},  {0, 0xFF9C0000u},
                        {-1, 0xFF9C0000u}, {10, 0xFF9C0000u}, {17, 0xFF9C0000u}};
  for (const Case& k : cases) EXPECT_EQ(iplug::StemFormatForChannels(k.channels), k.format) << k.channels;
  // Every format in the table carries its own channel count.
  for (int channels = 1; channels <= 16; ++channels) {
    const aax::StemFormat format = iplug::StemFormatForChannels(channels);
    if (format != aax::kStemFormatNone) {
      EXPECT_EQ(static_cast<int>(format & 0xFFFF), channels) << channels;
    }
  }
}

TEST(AaxChannelIO, MaximaOverTheListAndBusesOfNoChannelsNotKept) {
  struct Case {
    const char* list;
    iplug::ChannelIOMaxima maxima;
  };
  const Case cases[] = {
      {"1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2", {4, 2, 2, 1}},
      {"1-1 2-2", {2, 2, 1, 1}},
      {"2.0-2", {2, 2, 1, 1}},
      {"0-2", {0, 2, 0, 1}},
  };
  for (const Case& k : cases) {
    const iplug::ChannelIOParseResult parsed = iplug::ParseChannelIOList(k.list);
    ASSERT_TRUE(parsed.Ok()) << k.list;
    EXPECT_EQ(iplug::ChannelIOListMaxima(parsed.configs), k.maxima) << k.list;
  }
}

TEST(AaxComponent, DefaultRecordSendsOnlyTheUnconditionalProperties) {
  RecordingCollection c;
  iplug::AaxSetupInfo setup;
  ASSERT_EQ(iplug::AddAaxComponent(c, setup), aax::kSuccess);
  ASSERT_EQ(c.components.size(), 1u);
  const RecordedComponent& component = *c.components[0];
  // 'none' IDs are sent, except the AudioSuite one; no side-chain, transport
  // or MIDI; property 300 always.
  const std::map<int, std::int32_t> expected{{11, 0x6E6F6E65},
                                             {12, 0x6E6F6E65},
                                             {13, 0x6E6F6E65},
                                             {51, static_cast<std::int32_t>(0xFF9C0000u)},
                                             {52, static_cast<std::int32_t>(0xFF9C0000u)},
                                             {56, 0},
                                             {60, 0},
                                             {300, 1}};
  EXPECT_EQ(component.PropertyMap(), expected);
  EXPECT_FALSE(component.sideChainIn);
  EXPECT_TRUE(component.midiNodes.empty());
}

TEST(AaxComponent, FlagsNodesAndAuxStemsFollowTheRecord) {
  RecordingCollection c;
  iplug::AaxSetupInfo setup;
  setup.mSendsNoProperty304 = false;
  setup.mSendsProperty151 = true;
  setup.mNumAuxOutputStems = 2;
  setup.mInputMidi = {true, "In", 1};
  setup.mGlobalMidi.requested = true;
  setup.mNumMeters = 3;
  ASSERT_EQ(iplug::AddAaxComponent(c, setup), aax::kSuccess);
  const RecordedComponent& component = *c.components[0];
  EXPECT_EQ(component.PropertyMap().at(304), 0);
  EXPECT_EQ(component.PropertyMap().at(151), 1);
  EXPECT_EQ(component.auxOutputStems, (std::vector<std::string>{"Output 2", "Output 3"}));
  ASSERT_EQ(component.midiNodes.size(), 2u);
  EXPECT_EQ(component.midiNodes[0].first, aax::MidiNodeKind::Global);
  EXPECT_EQ(component.midiNodes[0].second, "GlobalMIDI");
  EXPECT_EQ(component.midiNodes[1].second, "In");
  EXPECT_EQ(component.meters, 3);
}

TEST(AaxComponent, AFailedAddIsReturnedAndAssertionsReachTheHostServices) {
  RecordingCollection c;
  c.failing = {"AddComponent"};
  EXPECT_EQ(iplug::AddAaxComponent(c, iplug::AaxSetupInfo{}), aax_test::kInjectedError);
  iplug::ReportAaxAssertion(c, "file.cpp", 7, "err == AAX_SUCCESS");
  ASSERT_EQ(c.assertions.size(), 1u);
  EXPECT_EQ(c.assertions[0], (std::pair<int, std::string>{7, "err == AAX_SUCCESS"}));
}

iplug::PluginConfiguration RecordingEffectConfig() {
  iplug::PluginConfiguration config;
  config.paramCount = 2;
  config.channelIOList = "2-2";
  return config;
}

// Doubles its input while parameter 1 is on; records what reaches it.
class RecordingEffect : public iplug::IPlugAAX {
public:
  RecordingEffect() : IPlugAAX(RecordingEffectConfig(), iplug::InstanceInfo{}) {
    DefineGainParam(0, "Gain", 0.0, -30.0, 15.0, 0.1, 0, "");
    DefineBoolParam(1, "Double", false, "", 0, "", "off", "on");
  }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    blocks.push_back(nFrames);
    const double factor = GetParam(1)->Value() >= 0.5 ? 2.0 : 1.0;
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] * factor;
    }
  }
  void HandleParameterChange(int paramIdx, int source, int sampleOffset) override {
    changes.emplace_back(paramIdx, source, sampleOffset, GetParam(paramIdx)->GetNormalised());
  }
  void HandleHostChangesDropped() override { ++droppedTakenUp; }
  void HandlePendingSetUp(double /*sampleRate*/) override {
    if (duringSetUp) std::exchange(duringSetUp, nullptr)();
  }

  std::vector<int> blocks;
  std::vector<std::tuple<int, int, int, double>> changes;
  int droppedTakenUp = 0;
  std::function<void()> duringSetUp; // once, inside the next Prepare
};

// One render of a block of ones into outputs that start at 9.
struct Render {
  std::vector<float> in = std::vector<float>(32, 1.0f);
  std::vector<float> out0 = std::vector<float>(32, 9.0f), out1 = std::vector<float>(32, 9.0f);
  explicit Render(RecordingEffect& effect) {
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    effect.RenderAudio(inputs, outputs, 32);
  }
  bool All(float v) const {
    return std::all_of(out0.begin(), out0.end(), [v](float s) { return s == v; }) &&
           std::all_of(out1.begin(), out1.end(), [v](float s) { return s == v; });
  }
};

// A host's parameter change is read back at once and reaches the plug-in's
// handler at the start of the next render that passes, in the order the
// changes came; the Master Bypass switches at once.
TEST(AaxEffectCalls, ParameterChangesReadBackAtOnceAndReachTheAudioAtTheNextRender) {
  RecordingEffect effect;
  ASSERT_EQ(effect.SetParameterNormalizedValue(0, 1.0), aax::kSuccess);
  ASSERT_EQ(effect.SetParameterNormalizedValue(1, 1.0), aax::kSuccess);
  ASSERT_EQ(effect.SetParameterNormalizedValue(0, 0.0), aax::kSuccess);
  EXPECT_EQ(effect.GetParameterNormalizedValue(0), 0.0);
  EXPECT_EQ(effect.GetParameterNormalizedValue(1), 1.0);
  EXPECT_TRUE(effect.changes.empty());

  // Not prepared: how many outputs the host has is not known yet.
  EXPECT_TRUE(Render(effect).All(9.0f));
  EXPECT_TRUE(effect.blocks.empty());
  EXPECT_TRUE(effect.changes.empty()) << "a render turned away applies nothing";

  ASSERT_EQ(effect.Prepare(48000.0, 32, 2, 0, 2), aax::kSuccess);
  effect.blocks.clear();
  EXPECT_TRUE(effect.changes.empty());
  EXPECT_TRUE(Render(effect).All(2.0f));
  using C = std::tuple<int, int, int, double>;
  EXPECT_EQ(effect.changes, (std::vector<C>{{0, 1, 0, 1.0}, {1, 1, 0, 1.0}, {0, 1, 0, 0.0}}));
  EXPECT_EQ(effect.blocks, std::vector<int>{32});

  // A render during a Prepare is silent and reaches nothing.
  bool silentDuringPrepare = false;
  effect.duringSetUp = [&] { silentDuringPrepare = Render(effect).All(0.0f); };
  ASSERT_EQ(effect.Prepare(44100.0, 32, 2, 0, 2), aax::kSuccess);
  EXPECT_TRUE(silentDuringPrepare);
  EXPECT_EQ(effect.blocks, (std::vector<int>{32, 0}));

  ASSERT_EQ(effect.SetParameterNormalizedValue(effect.MasterBypassIndex(), 1.0), aax::kSuccess);
  EXPECT_TRUE(effect.GetBypassed());
  EXPECT_EQ(effect.GetParameterNormalizedValue(effect.MasterBypassIndex()), 1.0);
}

// More changes between two renders than are held: the render takes up the
// stored values instead, once.
TEST(AaxEffectCalls, MoreChangesThanHeldAreTakenUpAsStoredValues) {
  RecordingEffect effect;
  ASSERT_EQ(effect.Prepare(48000.0, 32, 2, 0, 2), aax::kSuccess);
  const auto count = static_cast<int>(iplug::AAX_CIPlugParameters::kHostChangesHeld) + 1;
  for (int i = 0; i < count; ++i) effect.SetParameterNormalizedValue(1, i % 2);
  EXPECT_EQ(effect.GetParameterNormalizedValue(1), 0.0);
  EXPECT_TRUE(Render(effect).All(1.0f));
  EXPECT_EQ(effect.droppedTakenUp, 1);
  EXPECT_TRUE(effect.changes.empty());
  const Render again(effect);
  EXPECT_EQ(effect.droppedTakenUp, 1);
}

} // namespace
