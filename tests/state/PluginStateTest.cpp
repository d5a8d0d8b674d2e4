// The plug-in's own state paths: host project state through the VST3
// component, user presets and preferences across instances.
#include "plugin/ZendraCorvaneMK2.h"

#include "framework/PresetStore.h"
#include "platform/UserDataFolder.h"
#include "framework/vst3/Vst3Plugin.h"
#include "tests/state/TempDataHome.h"
#include "tools/vst3host/HostObjects.h"

#include <cstring>
#include <memory>
#include <random>

namespace {

using zc::BandParam;
using zc::BandParamIndex;
using zc::ZendraCorvaneMK2;

std::vector<double> ValuesOf(const iplug::IPlugBase& plugin) {
  std::vector<double> values;
  for (int i = 0; i < plugin.NParams(); ++i) values.push_back(plugin.GetParam(i)->Value());
  return values;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void Randomise(iplug::IPlugBase& plugin, unsigned seed) {
  std::mt19937_64 random(seed);
  for (int i = 0; i < plugin.NParams(); ++i) {
    iplug::IParam* param = plugin.GetParam(i);
    param->Set(std::uniform_real_distribution<double>(param->Min(), param->Max())(random));
  }
  // Solo is exclusive, also on recall: a state the plug-in saved has at most one on.
  for (int band = 1; band < zc::kBandCount; ++band) {
    plugin.GetParam(zc::BandParamIndex(band, zc::BandParam::Solo))->Set(0.0);
  }
}

// An instance wrapped as a VST3 host sees it, with the plug-in still in reach.
struct Vst3Instance {
  Vst3Instance() {
    auto owned = std::make_unique<ZendraCorvaneMK2>(iplug::InstanceInfo{});
    plugin = owned.get();
    processor = iplug::vst3::Vst3Plugin::CreateAudioProcessor(std::move(owned));
    iplug::vst3::QueryOf(processor, v3_component_iid, reinterpret_cast<void**>(&component));
  }
  ~Vst3Instance() {
    iplug::vst3::ReleaseOf(component);
    iplug::vst3::ReleaseOf(processor);
  }
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  v3_result GetState(zc::vst3host::HostStream& stream) {
    return v3_cpp_obj(component)->get_state(component, stream.Interface());
  }
  v3_result SetState(zc::vst3host::HostStream& stream) {
    return v3_cpp_obj(component)->set_state(component, stream.Interface());
  }

  ZendraCorvaneMK2* plugin = nullptr;
  void* processor = nullptr;
  v3_component** component = nullptr;
};

using PluginState = TempDataHome;

TEST_F(PluginState, HostProjectStateRestoresEveryValueAndTheBypassWord) {
  Vst3Instance saved;
  Randomise(*saved.plugin, 42);
  saved.plugin->SetBypassed(true);
  zc::vst3host::HostStream stream;
  ASSERT_EQ(saved.GetState(stream), V3_OK);

  // StateChunk then the 32-bit bypass word.
  const auto& bytes = stream.Bytes();
  ASSERT_GT(bytes.size(), 8u);
  std::int32_t length = 0;
  std::int32_t bypass = 0;
  std::memcpy(&length, bytes.data(), 4);
  ASSERT_EQ(bytes.size(), 4u + static_cast<std::size_t>(length) + 4u);
  std::memcpy(&bypass, bytes.data() + 4 + length, 4);
  EXPECT_EQ(bypass, 1);
  EXPECT_EQ(bytes[4], '{');

  Vst3Instance restored;
  stream.Rewind();
  stream.LimitReadSize(100); // a host that hands out small pieces
  ASSERT_EQ(restored.SetState(stream), V3_OK);
  EXPECT_TRUE(SameBits(ValuesOf(*restored.plugin), ValuesOf(*saved.plugin)));
  EXPECT_TRUE(restored.plugin->GetBypassed());
}

// The command ring from the UI thread to the audio thread holds several
// complete recalls of a full state (every band set, one band soloed, which
// routes the most commands) made while no audio runs to drain it: none is
// dropped, and the audio side then applies the last one.
TEST_F(PluginState, SeveralRecallsOfAFullStateFitTheCommandRing) {
  Vst3Instance saved;
  Randomise(*saved.plugin, 7);
  for (int band = 0; band < zc::kBandCount; ++band) {
    saved.plugin->GetParam(BandParamIndex(band, BandParam::On))->Set(1.0);
  }
  saved.plugin->GetParam(BandParamIndex(0, BandParam::Solo))->Set(1.0);
  zc::vst3host::HostStream stream;
  ASSERT_EQ(saved.GetState(stream), V3_OK);

  Vst3Instance restored;
  std::size_t oneRecall = 0;
  for (int recall = 0; recall < ZendraCorvaneMK2::kRecallsHeld; ++recall) {
    stream.Rewind();
    ASSERT_EQ(restored.SetState(stream), V3_OK);
    if (recall == 0) oneRecall = restored.plugin->MostUiCommandsHeld();
  }
  EXPECT_GT(oneRecall, static_cast<std::size_t>(zc::kBandCount));
  EXPECT_LT(restored.plugin->MostUiCommandsHeld(), ZendraCorvaneMK2::kCommandQueueCapacity)
      << "one recall queues " << oneRecall << " commands";
  restored.plugin->DrainUiCommands();
  // As an instance whose audio side took one recall.
  Vst3Instance once;
  stream.Rewind();
  ASSERT_EQ(once.SetState(stream), V3_OK);
  once.plugin->DrainUiCommands();
  for (int band = 0; band < zc::kBandCount; ++band) {
    const zc::engine::eqBand& main = restored.plugin->MainBand(band);
    const zc::engine::eqBand& expected = once.plugin->MainBand(band);
    EXPECT_EQ(main.GetShape(), expected.GetShape()) << band;
    EXPECT_EQ(main.GetFrequencyHz(), expected.GetFrequencyHz()) << band;
    EXPECT_EQ(main.GetQ(), expected.GetQ()) << band;
    EXPECT_EQ(main.GetGainDb(), expected.GetGainDb()) << band;
    EXPECT_EQ(main.IsEnabled(), expected.IsEnabled()) << band;
    EXPECT_EQ(main.IsMuted(), expected.IsMuted()) << band;
    EXPECT_EQ(main.IsListenMode(), expected.IsListenMode()) << band;
    EXPECT_EQ(main.GetSource(), expected.GetSource()) << band;
  }
}

TEST_F(PluginState, StateWithoutBypassWordRestoresValuesButReportsFailure) {
  Vst3Instance saved;
  saved.plugin->GetParam(BandParamIndex(5, BandParam::Gain))->Set(-9.0);
  zc::vst3host::HostStream full;
  ASSERT_EQ(saved.GetState(full), V3_OK);
  std::vector<std::uint8_t> cut = full.Bytes();
  cut.resize(cut.size() - 4);
  zc::vst3host::HostStream stream(cut);

  Vst3Instance restored;
  EXPECT_NE(restored.SetState(stream), V3_OK);
  EXPECT_EQ(restored.plugin->GetParam(BandParamIndex(5, BandParam::Gain))->Value(), -9.0);
}

TEST_F(PluginState, FactoryPresetEmptyHoldsTheDefaults) {
  ZendraCorvaneMK2 plugin{iplug::InstanceInfo{}};
  const auto defaults = ValuesOf(plugin);
  ASSERT_EQ(plugin.GetPresets().NPresets(), 1);
  EXPECT_EQ(plugin.GetPresets().PresetName(0), "Empty");
  EXPECT_TRUE(plugin.RestorePresetByName("Empty"));
  EXPECT_EQ(ValuesOf(plugin), defaults);
  Randomise(plugin, 1);
  EXPECT_TRUE(plugin.RestorePreset(0));
  EXPECT_EQ(ValuesOf(plugin), defaults);
}

// The "Empty" preset's state is written once per deliverable and process: a
// later instance of each deliverable, made while one with other values is
// alive, still recalls exactly the state a fresh instance of its own writes.
TEST_F(PluginState, EveryDeliverablesLaterInstancesRecallTheirOwnEmptyPreset) {
  for (const zc::DeliverableProfile* profile : zc::kAllProfiles) {
    ZendraCorvaneMK2 first{iplug::InstanceInfo{}, *profile};
    Randomise(first, 3);
    ZendraCorvaneMK2 later{iplug::InstanceInfo{}, *profile};
    Randomise(later, 4);
    ASSERT_TRUE(later.RestorePresetByName("Empty")) << profile->deliverableName;
    iplug::ByteChunk recalled, fresh;
    later.WriteStateChunk(recalled);
    ZendraCorvaneMK2{iplug::InstanceInfo{}, *profile}.WriteStateChunk(fresh);
    ASSERT_EQ(recalled.Size(), fresh.Size()) << profile->deliverableName;
    EXPECT_EQ(std::memcmp(recalled.GetData(), fresh.GetData(), static_cast<std::size_t>(fresh.Size())), 0)
        << profile->deliverableName;
  }
}

TEST_F(PluginState, UserPresetSavedInOneInstanceLoadsInAFreshOne) {
  std::vector<double> saved;
  {
    ZendraCorvaneMK2 plugin{iplug::InstanceInfo{}};
    Randomise(plugin, 8);
    saved = ValuesOf(plugin);
    ASSERT_TRUE(plugin.SaveUserPreset("Warm Mix"));
    EXPECT_FALSE(plugin.SaveUserPreset("../Warm Mix"));
    plugin.ScanUserPresets();
    EXPECT_EQ(plugin.UserPresetNames(), std::vector<std::string>{"Warm Mix"});
  }
  ZendraCorvaneMK2 fresh{iplug::InstanceInfo{}};
  EXPECT_FALSE(fresh.LoadUserPreset("Cold Mix"));
  ASSERT_TRUE(fresh.LoadUserPreset("Warm Mix"));
  EXPECT_TRUE(SameBits(ValuesOf(fresh), saved));
}

TEST_F(PluginState, PreferencesReachTheNextInstanceOnly) {
  const std::string folder = zc::platform::UserDataFolderPath("ZendraCorvaneMK2");
  {
    ZendraCorvaneMK2 first{iplug::InstanceInfo{}};
    // A new instance without a file: defaults, and only the folder exists.
    EXPECT_EQ(first.CurrentPreferences().dark, 0);
    EXPECT_EQ(first.CurrentPreferences().tilt, 0.0);
    EXPECT_EQ(first.CurrentPreferences().dbRange, -120);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    ZendraCorvaneMK2 second{iplug::InstanceInfo{}};
    first.StorePreferences({2, 4.5, -96});
    EXPECT_EQ(first.CurrentPreferences().dbRange, -96);
    EXPECT_EQ(second.CurrentPreferences().dbRange, -120);
  }
  EXPECT_EQ(ReadFile(std::filesystem::path(folder) / "preferences.json"), R"({"dark":2,"dbRange":-96,"tilt":4.5})");
  ZendraCorvaneMK2 later{iplug::InstanceInfo{}};
  EXPECT_EQ(later.CurrentPreferences().dark, 2);
  EXPECT_EQ(later.CurrentPreferences().tilt, 4.5);
  EXPECT_EQ(later.CurrentPreferences().dbRange, -96);
}

} // namespace
