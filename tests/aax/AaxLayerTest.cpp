// The AAX layer's own rules: stem formats by channel count, the channel-I/O
// maxima and how a set-up record becomes a component.

#include "RecordingCollection.h"

#include "framework/PluginConfiguration.h"
#include "framework/aax/AaxSetupInfo.h"

#include <gtest/gtest.h>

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

} // namespace
