// The AAX module as the AAX library meets it: loaded, its registration entry
// called with a recording collection, its effect-parameters object made
// through the registered creation function and given audio.

#include "AaxModuleFixture.h"
#include "../editor_feed/FeedFixture.h"

#include "framework/aax/IPlugAAX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using aax_test::AaxModule;
using aax_test::RecordedComponent;
using aax_test::RecordingCollection;
using aax_test::RecordingController;
namespace aax = iplug::aax;

std::map<int, std::int32_t> ExpectedProperties(std::uint32_t stem, const char (&native)[5],
                                               const char (&audioSuite)[5]) {
  return {{aax::kPropertyManufacturerId, static_cast<std::int32_t>(0x5A647261)}, // 'Zdra'
          {aax::kPropertyProductId, 0x5A4D4369},                                 // 'ZMCi'
          {aax::kPropertyNativeTypeId, static_cast<std::int32_t>(aax::FourCharCode(native))},
          {aax::kPropertyAudioSuiteTypeId, static_cast<std::int32_t>(aax::FourCharCode(audioSuite))},
          {aax::kPropertyInputStemFormat, static_cast<std::int32_t>(stem)},
          {aax::kPropertyOutputStemFormat, static_cast<std::int32_t>(stem)},
          {aax::kPropertySupportsSideChainInput, 1},
          {aax::kPropertyCanBypass, 1},
          {aax::kPropertyLatency, 0},
          {aax::kProperty300, 1},
          {aax::kPropertyUsesTransport, 1}};
}

TEST_F(AaxModule, RegistersOneEffectWithAMonoAndAStereoSideChainComponent) {
  RecordingCollection c;
  ASSERT_EQ(entry(&c), aax::kSuccess);

  EXPECT_EQ(c.names, std::vector<std::string>{"ZendraCorvaneMK2"});
  EXPECT_EQ(c.packageNames, std::vector<std::string>{"ZendraCorvaneMK2"});
  EXPECT_EQ(c.categories, std::vector<std::uint32_t>{0});
  EXPECT_EQ(c.effectId, "com.Zendra.aax.ZendraCorvaneMK2");
  EXPECT_EQ(c.manufacturer, "Zendra");
  EXPECT_EQ(c.packageVersion, 0x00020001u);
  EXPECT_TRUE(c.assertions.empty());

  // "1-1" and "2-2" only: the configurations with a second input bus are
  // the side-chain inputs of these two, not components of their own.
  ASSERT_EQ(c.components.size(), 2u);
  EXPECT_EQ(c.made.size(), 2u);
  EXPECT_EQ(c.components[0]->PropertyMap(), ExpectedProperties(0x00000001, "IEF1", "IEA1"));
  EXPECT_EQ(c.components[1]->PropertyMap(), ExpectedProperties(0x00010002, "IEF2", "IEA2"));
  for (const RecordedComponent* component : c.components) {
    EXPECT_TRUE(component->sideChainIn);
    ASSERT_EQ(component->midiNodes.size(), 1u);
    EXPECT_EQ(component->midiNodes[0].first, aax::MidiNodeKind::Transport);
    EXPECT_EQ(component->midiNodes[0].second, "Transport");
    EXPECT_TRUE(component->auxOutputStems.empty());
    EXPECT_EQ(component->meters, 0);
    EXPECT_EQ(component->properties.size(), component->PropertyMap().size()) << "a property sent twice";
  }
  EXPECT_EQ(c.procPtrs.size(), 2u);
  EXPECT_TRUE(c.procPtrs.count(aax::kProcPtrEffectParameters));
  EXPECT_TRUE(c.procPtrs.count(aax::kProcPtrEffectGui));
  // The effect is added once it is fully described; maker and version last.
  const std::vector<std::string> tail(c.calls.end() - 3, c.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"AddEffect", "SetManufacturerName", "SetPackageVersion"}));
}

TEST_F(AaxModule, AFailedCallIsOredReportedAndStillNamesTheMakerAndVersion) {
  struct Case {
    const char* failing;
    bool effectAdded;
    int assertions; // reported checks
  };
  const Case cases[] = {
      // An early failure is reported after each component and once at the end.
      {"AddName", false, 3},    {"AddCategory", false, 3}, {"AddComponent", false, 3},
      {"AddProcPtr", false, 1}, {"AddEffect", true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.failing);
    RecordingCollection c;
    c.failing = {k.failing};
    EXPECT_EQ(entry(&c), aax_test::kInjectedError);
    EXPECT_EQ(c.effectId.empty(), !k.effectAdded);
    EXPECT_EQ(static_cast<int>(c.assertions.size()), k.assertions);
    for (const auto& [line, note] : c.assertions) EXPECT_EQ(note, "err == AAX_SUCCESS");
    // Both components are still described.
    EXPECT_EQ(c.components.size(), 2u);
    EXPECT_EQ(c.manufacturer, "Zendra");
    EXPECT_EQ(c.packageVersion, 0x00020001u);
  }
}

TEST_F(AaxModule, NoDescriptorEndsTheRegistrationAtOnce) {
  RecordingCollection c;
  c.giveDescriptor = false;
  EXPECT_EQ(entry(&c), -20004);
  EXPECT_EQ(c.calls, std::vector<std::string>{"NewDescriptor"});
  EXPECT_EQ(entry(nullptr), -20004);
}

// The level of a block in dBFS (RMS).
double LevelDb(const std::vector<float>& block) {
  double sum = 0.0;
  for (float v : block) sum += static_cast<double>(v) * v;
  return 10.0 * std::log10(sum / static_cast<double>(block.size()));
}

TEST_F(AaxModule, TheRegisteredCreatorMakesAnEffectThatProcessesAndBypasses) {
  RecordingCollection c;
  ASSERT_EQ(entry(&c), aax::kSuccess);
  std::unique_ptr<aax::AAX_IEffectParameters> effect(
      static_cast<aax::AAX_IEffectParameters*>(c.procPtrs.at(aax::kProcPtrEffectParameters)()));
  ASSERT_NE(effect, nullptr);
  // The plug-in's 585 parameters, then the one this layer adds.
  ASSERT_EQ(effect->NumberOfParameters(), 586);
  EXPECT_EQ(effect->ParameterName(0), "Eq On/Off 0");
  EXPECT_EQ(effect->ParameterName(585), "Master Bypass");

  constexpr int kFrames = 512;
  ASSERT_EQ(effect->Prepare(48000.0, kFrames, 2, 2, 2), aax::kSuccess);
  std::vector<std::vector<float>> in(4, std::vector<float>(kFrames));
  std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
  const float* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  long long frame = 0;
  const auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kFrames; ++i, ++frame) {
        const float s =
            static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 48000.0));
        in[0][i] = in[1][i] = s;
        in[2][i] = in[3][i] = 0.0f;
      }
      effect->RenderAudio(inputs, outputs, kFrames);
    }
  };
  render(20);
  const double inputDb = LevelDb(in[0]);
  EXPECT_NEAR(LevelDb(out[0]), inputDb, 0.1) << "all bands off: unchanged";

  // Band 1 on at full gain (its default frequency and shape) changes the
  // level; Master Bypass brings back the input.
  ASSERT_EQ(effect->SetParameterNormalizedValue(0, 1.0), aax::kSuccess);
  ASSERT_EQ(effect->SetParameterNormalizedValue(2, 1.0), aax::kSuccess);
  render(40);
  EXPECT_GT(std::abs(LevelDb(out[0]) - inputDb), 1.0);
  ASSERT_EQ(effect->SetParameterNormalizedValue(585, 1.0), aax::kSuccess);
  EXPECT_EQ(effect->GetParameterNormalizedValue(585), 1.0);
  render(20);
  EXPECT_NEAR(LevelDb(out[1]), inputDb, 0.1);

  EXPECT_NE(effect->SetParameterNormalizedValue(586, 1.0), aax::kSuccess);
  EXPECT_NE(effect->SetParameterNormalizedValue(0, std::nan("")), aax::kSuccess);
}

// The first `frames` samples of the left output after an impulse at the
// start of the fourth block, with Master Bypass `bypassed` from the start.
std::vector<float> ImpulseResponse(aax::AAX_IEffectParameters& effect, bool bypassed, int frames) {
  constexpr int kBlock = 256;
  EXPECT_EQ(effect.SetParameterNormalizedValue(effect.NumberOfParameters() - 1, bypassed ? 1.0 : 0.0), aax::kSuccess);
  std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock), response;
  const float* inputs[2] = {in0.data(), in1.data()};
  float* outputs[2] = {out0.data(), out1.data()};
  for (int b = 0; b < 6; ++b) {
    in0[0] = in1[0] = b == 3 ? 1.0f : 0.0f;
    effect.RenderAudio(inputs, outputs, kBlock);
    if (b >= 3) response.insert(response.end(), out0.begin(), out0.end());
  }
  response.resize(static_cast<std::size_t>(frames));
  return response;
}

// The host hears of the latency when the effect starts and whenever a new
// rate changes it; the bypassed signal is delayed by exactly that much and
// the processed impulse peaks there too.
TEST_F(AaxModule, LatencyIsReportedToTheHostAndBothPathsAlignWithIt) {
  RecordingController controller;
  auto effect = NewEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(effect->Initialize(nullptr), aax::kSuccess);
  ASSERT_EQ(effect->Initialize(&controller), aax::kSuccess);
  EXPECT_EQ(controller.latencies, std::vector<int>{0}) << "told at once";

  struct Step {
    double rate;
    int latency;
    std::vector<int> reported; // all reports so far
  };
  const Step steps[] = {{96000.0, 0, {0}}, {48000.0, 5, {0, 5}}, {44100.0, 5, {0, 5}}, {96000.0, 0, {0, 5, 0}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.rate);
    ASSERT_EQ(effect->Prepare(step.rate, 256, 2, 0, 2), aax::kSuccess);
    EXPECT_EQ(controller.latencies, step.reported);
    int latency = -1;
    ASSERT_EQ(controller.GetSignalLatency(&latency), aax::kSuccess);
    EXPECT_EQ(latency, step.latency);

    std::vector<float> expected(32, 0.0f);
    expected[static_cast<std::size_t>(latency)] = 1.0f;
    EXPECT_EQ(ImpulseResponse(*effect, true, 32), expected) << "bypassed";
    const std::vector<float> processed = ImpulseResponse(*effect, false, 32);
    std::size_t peak = 0;
    for (std::size_t i = 1; i < processed.size(); ++i) {
      if (std::abs(processed[i]) > std::abs(processed[peak])) peak = i;
    }
    EXPECT_NEAR(static_cast<double>(peak), latency, 1.0) << "processed";
  }
}

TEST_F(AaxModule, TheGuiAttachesTheEffectsEmbeddedView) {
  RecordingCollection c;
  ASSERT_EQ(entry(&c), aax::kSuccess);
  std::unique_ptr<aax::AAX_IEffectParameters> effect(
      static_cast<aax::AAX_IEffectParameters*>(c.procPtrs.at(aax::kProcPtrEffectParameters)()));
  std::unique_ptr<aax::AAX_IEffectGUI> gui(static_cast<aax::AAX_IEffectGUI*>(c.procPtrs.at(aax::kProcPtrEffectGui)()));
  ASSERT_NE(gui, nullptr);
  EXPECT_NE(gui->CreateViewContents(), aax::kSuccess) << "no effect yet";
  ASSERT_EQ(gui->Initialize(effect.get()), aax::kSuccess);
  ASSERT_EQ(gui->CreateViewContents(), aax::kSuccess);
  ASSERT_NE(gui->View(), nullptr);
  EXPECT_EQ(gui->View()->Plug().NParams(), 585);
}

} // namespace
