// The built bundle seen through its exports and the VST3 binary interface only.

#include "BundleFixture.h"

#include "tests/vst3/EntryCounting.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;

// The single class is checked through all three class-info queries, and the same identity must
// come back from each one.
TEST_F(Vst3Binary, FactoryOffersOneClassWithItsIdentity) {
  v3_factory_info fi{};
  ASSERT_EQ(v3_cpp_obj(Factory())->get_factory_info(Factory(), &fi), V3_OK);
  EXPECT_STREQ(fi.vendor, "Zendra");
  EXPECT_EQ(fi.flags, 16);
  ASSERT_EQ(v3_cpp_obj(Factory())->num_classes(Factory()), 1);

  v3_class_info ci{};
  ASSERT_EQ(v3_cpp_obj(Factory())->get_class_info(Factory(), 0, &ci), V3_OK);
  EXPECT_EQ(0, std::memcmp(ci.class_id, kClassId.data(), 16));
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "ZendraCorvaneMK2");
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);

  // Each queried factory interface holds its own reference, released with ReleaseOf once its
  // checks are done.
  auto** f2 = Query<v3_plugin_factory_2>(Factory(), v3_plugin_factory_2_iid);
  ASSERT_NE(f2, nullptr);
  v3_class_info_2 c2{};
  ASSERT_EQ(v3_cpp_obj(f2)->get_class_info_2(f2, 0, &c2), V3_OK);
  EXPECT_EQ(0, std::memcmp(c2.class_id, kClassId.data(), 16));
  EXPECT_EQ(c2.class_flags, 2u);
  EXPECT_STREQ(c2.sub_categories, "Fx|Equalizer");
  // The class-level vendor is empty here; the vendor string appears only in the factory info
  // above.
  EXPECT_STREQ(c2.vendor, "");
  EXPECT_STREQ(c2.version, "2.0.4");
  EXPECT_STREQ(c2.sdk_version, "VST 3.7.12");
  ReleaseOf(f2);

  auto** f3 = Query<v3_plugin_factory_3>(Factory(), v3_plugin_factory_3_iid);
  ASSERT_NE(f3, nullptr);
  v3_class_info_3 c3{};
  ASSERT_EQ(v3_cpp_obj(f3)->get_class_info_utf16(f3, 0, &c3), V3_OK);
  // ToUtf8 is given 64 as the length of the UTF-16 field it reads.
  EXPECT_EQ(ToUtf8(c3.name, 64), "ZendraCorvaneMK2");
  EXPECT_EQ(ToUtf8(c3.version, 64), "2.0.4");
  EXPECT_EQ(ToUtf8(c3.sdk_version, 64), "VST 3.7.12");
  ReleaseOf(f3);

  // With exactly one class, -1 and 1 are the nearest indices on either side of the only valid one,
  // 0.
  for (int32_t bad : {-1, 1}) {
    EXPECT_EQ(v3_cpp_obj(Factory())->get_class_info(Factory(), bad, &ci), iplug::vst3::kInvalidArgument);
  }
}

TEST_F(Vst3Binary, RepeatedFactoryCallsShareOneFactoryUntilItIsReleased) {
  // Calling the exported factory function again yields the same pointer, and the extra reference
  // it adds is released at once.
  v3_plugin_factory** again = module->GetFactoryFunction()();
  EXPECT_EQ(again, Factory());
  ReleaseOf(again);

  // Fully released (the loader's reference too), a new factory registers the class anew.
  v3_plugin_factory** held = module->TakeFactory();
  EXPECT_EQ(ReleaseOf(held), 0u);
  v3_plugin_factory** fresh = module->GetFactoryFunction()();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(v3_cpp_obj(fresh)->num_classes(fresh), 1);
  void* obj = nullptr;
  EXPECT_EQ(v3_cpp_obj(fresh)->create_instance(fresh, kClassId.data(), v3_audio_processor_iid, &obj), V3_OK);
  ASSERT_NE(obj, nullptr);
  ReleaseOf(obj);
  // Releasing the new factory to a count of 0 leaves no factory reference outstanding.
  EXPECT_EQ(ReleaseOf(fresh), 0u);
}

TEST_F(Vst3Binary, ModuleExitFailsWhenCalledMoreOftenThanEntry) { ExpectExitCountedAgainstEntries(*module); }

TEST_F(Vst3Binary, FactoryRejectsBadCreationRequests) {
  // obj starts non-null so the later check proves the factory cleared it instead of leaving it
  // untouched.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(v3_cpp_obj(Factory())->create_instance(Factory(), kClassId.data(), v3_component_iid, nullptr),
            iplug::vst3::kInvalidArgument);
  const std::array<uint8_t, 16> otherClass{};
  EXPECT_NE(v3_cpp_obj(Factory())->create_instance(Factory(), otherClass.data(), v3_component_iid, &obj), V3_OK);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(0x1);
  // An interface the plug-in lacks: refused, and the object made for it is freed.
  EXPECT_EQ(v3_cpp_obj(Factory())->create_instance(Factory(), kClassId.data(), v3_bstream_iid, &obj),
            iplug::vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The factory answers no component query itself; only create_instance produces one.
  EXPECT_EQ(iplug::vst3::QueryOf(Factory(), v3_component_iid, &obj), iplug::vst3::kNoInterface);
}

struct InterfaceCase {
  const char* name;
  const uint8_t* iid;
};

// Interfaces every instance must answer; the test below queries each one from each other one.
const InterfaceCase kInterfaces[] = {
    {"FUnknown", v3_funknown_iid},
    {"IPluginBase", v3_plugin_base_iid},
    {"IComponent", v3_component_iid},
    {"IAudioProcessor", v3_audio_processor_iid},
    {"IEditController", v3_edit_controller_iid},
};

// From every listed interface, a query for every listed interface succeeds, and each result's
// FUnknown is the same pointer as the first object's identity.
TEST_F(Vst3Binary, EveryInterfaceIsReachableFromEveryOther) {
  void* first = nullptr;
  ASSERT_EQ(v3_cpp_obj(Factory())->create_instance(Factory(), kClassId.data(), v3_component_iid, &first), V3_OK);
  void* identity = nullptr;
  ASSERT_EQ(iplug::vst3::QueryOf(first, v3_funknown_iid, &identity), V3_OK);

  for (const InterfaceCase& from : kInterfaces) {
    void* source = nullptr;
    ASSERT_EQ(iplug::vst3::QueryOf(first, from.iid, &source), V3_OK) << from.name;
    for (const InterfaceCase& to : kInterfaces) {
      void* target = nullptr;
      ASSERT_EQ(iplug::vst3::QueryOf(source, to.iid, &target), V3_OK) << from.name << " -> " << to.name;
      void* unknown = nullptr;
      ASSERT_EQ(iplug::vst3::QueryOf(target, v3_funknown_iid, &unknown), V3_OK);
      EXPECT_EQ(unknown, identity) << "one object behind " << to.name;
      ReleaseOf(unknown);
      ReleaseOf(target);
    }
    // Preset to non-null so the check after it shows that a refused query clears the out pointer.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(iplug::vst3::QueryOf(source, v3_bstream_iid, &none), iplug::vst3::kNoInterface);
    EXPECT_EQ(none, nullptr);
    // A null out pointer is refused with kInvalidArgument rather than written through.
    EXPECT_EQ(iplug::vst3::QueryOf(source, v3_funknown_iid, nullptr), iplug::vst3::kInvalidArgument);
    ReleaseOf(source);
  }
  ReleaseOf(identity);
  // Every source, target and identity reference has been released, so first holds the last one and
  // its release must return 0.
  EXPECT_EQ(ReleaseOf(first), 0u);
}

// Hosts drop interfaces in different orders (Ardour's scanner releases the
// component before the audio processor); the object lives until the last one.
TEST_F(Vst3Binary, ObjectSurvivesAnyReleaseOrder) {
  // Indices into held: 0 is the component, 1 the audio processor, 2 the controller; the four
  // orders put each of them first and last at least once.
  const std::vector<std::vector<int>> orders{{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
  for (const auto& order : orders) {
    void* component = nullptr;
    ASSERT_EQ(v3_cpp_obj(Factory())->create_instance(Factory(), kClassId.data(), v3_component_iid, &component), V3_OK);
    ASSERT_EQ(v3_cpp_obj_initialize(static_cast<v3_component**>(component), host.Interface()), V3_OK);
    std::array<void*, 3> held{component, nullptr, nullptr};
    ASSERT_EQ(iplug::vst3::QueryOf(component, v3_audio_processor_iid, &held[1]), V3_OK);
    ASSERT_EQ(iplug::vst3::QueryOf(component, v3_edit_controller_iid, &held[2]), V3_OK);
    // Terminate comes before any release, so the releases below also show that the object outlives
    // terminate.
    EXPECT_EQ(v3_cpp_obj_terminate(static_cast<v3_component**>(component)), V3_OK);
    for (std::size_t i = 0; i < order.size(); ++i) {
      void* iface = held[static_cast<std::size_t>(order[i])];
      if (i + 1 < order.size()) {
        // Still alive: a call through a remaining interface works.
        void* probe = held[static_cast<std::size_t>(order[i + 1])];
        ReleaseOf(iface);
        void* again = nullptr;
        ASSERT_EQ(iplug::vst3::QueryOf(probe, v3_edit_controller_iid, &again), V3_OK);
        auto** controller = static_cast<v3_edit_controller**>(again);
        // The parameter count is only answered if the object survived the release just made.
        EXPECT_EQ(v3_cpp_obj(controller)->get_parameter_count(controller), 586);
        ReleaseOf(again);
      } else {
        // The final release in each order must bring the count to 0.
        EXPECT_EQ(ReleaseOf(iface), 0u);
      }
    }
  }
  // Once every instance is gone, the host context's count is back to 1.
  EXPECT_EQ(host.References(), 1u) << "the plug-in gave back every reference to the host context";
}

// One expected row of get_parameter_info, looked up by its list index.
struct ParamCase {
  int32_t listIndex;
  v3_param_id id;
  const char* title;
  const char* units;
  int32_t steps;
  double defaultNormalised;
  int32_t flags;
};

TEST_F(Vst3Binary, ParametersAreAnnouncedWithTitlesStepsAndDefaults) {
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  v3_edit_controller** c = plugin->Controller();
  // 586 parameters: 36 bands of 16, so band 35 starts at 560, its Freq is 561 and its Source is
  // 575, plus 10 globals at 576 to 585.
  ASSERT_EQ(v3_cpp_obj(c)->get_parameter_count(c), 586);

  const int32_t automate = V3_PARAM_CAN_AUTOMATE;
  const ParamCase cases[] = {
      {0, 0, "Eq On/Off 0", "", 1, 0.0, automate},
      {1, 1, "Eq Freq 0", "Hz", 0, 0.566323, automate},
      {2, 2, "Eq Gain 0", "dB", 0, 0.5, automate},
      {3, 3, "Eq Q 0", "", 0, 0.277192, automate},
      {6, 6, "Eq Shape 0", "", 14, 4.0 / 14.0, automate | V3_PARAM_IS_LIST},
      {12, 12, "Eq Dyn. Threshold 0", "dB", 0, 0.8, automate},
      {15, 15, "Eq Source 0", "", 3, 0.0, automate | V3_PARAM_IS_LIST},
      {561, 561, "Eq Freq 35", "Hz", 0, 0.566323, automate},
      {575, 575, "Eq Source 35", "", 3, 0.0, automate | V3_PARAM_IS_LIST},
      {576, 576, "Global Analog Saturation", "", 1, 0.0, automate},
      {580, 580, "Input Gain", "", 0, 2.0 / 3.0, automate},
      {581, 581, "Ouput Gain", "", 0, 2.0 / 3.0, automate},
      {582, 582, "Link input and output gain", "", 1, 1.0, automate},
      {584, 584, "Bypass", "", 1, 0.0, automate},
      {585, kBypassId, "Bypass", "", 1, 0.0, automate | V3_PARAM_IS_LIST | V3_PARAM_IS_BYPASS},
  };
  for (const ParamCase& want : cases) {
    v3_param_info info{};
    ASSERT_EQ(v3_cpp_obj(c)->get_parameter_info(c, want.listIndex, &info), V3_OK) << want.listIndex;
    EXPECT_EQ(info.param_id, want.id) << want.title;
    EXPECT_EQ(ToUtf8(info.title, 128), want.title);
    EXPECT_EQ(ToUtf8(info.units, 128), want.units) << want.title;
    EXPECT_EQ(info.step_count, want.steps) << want.title;
    EXPECT_NEAR(info.default_normalised_value, want.defaultNormalised, 1e-6) << want.title;
    EXPECT_EQ(info.flags, want.flags) << want.title;
  }
  v3_param_info info{};
  // 586 is one past the last valid index.
  for (int32_t bad : {-1, 586})
    EXPECT_EQ(v3_cpp_obj(c)->get_parameter_info(c, bad, &info), iplug::vst3::kInvalidArgument);
  EXPECT_EQ(v3_cpp_obj(c)->get_parameter_info(c, 0, nullptr), iplug::vst3::kInvalidArgument);
}

// For every parameter, the current value equals its default, and the default survives a trip
// through the plain value within 1e-9.
TEST_F(Vst3Binary, DefaultsRoundTripThroughPlainValuesAndTexts) {
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  v3_edit_controller** c = plugin->Controller();
  for (int32_t i = 0; i < 586; ++i) {
    v3_param_info info{};
    ASSERT_EQ(v3_cpp_obj(c)->get_parameter_info(c, i, &info), V3_OK);
    const v3_param_id id = info.param_id;
    const double def = info.default_normalised_value;
    EXPECT_NEAR(v3_cpp_obj(c)->get_parameter_normalised(c, id), def, 1e-12) << id;
    const double plain = v3_cpp_obj(c)->normalised_parameter_to_plain(c, id, def);
    EXPECT_NEAR(v3_cpp_obj(c)->plain_parameter_to_normalised(c, id, plain), def, 1e-9) << id;
    if (info.step_count > 0) {
      // Stepped values survive the trip through their display text exactly.
      v3_str_128 text{};
      ASSERT_EQ(v3_cpp_obj(c)->get_parameter_string_for_value(c, id, def, text), V3_OK) << id;
      // The preset -1 lies outside the normalised range, so an output left unwritten fails the
      // comparison.
      double back = -1.0;
      ASSERT_EQ(v3_cpp_obj(c)->get_parameter_value_for_string(c, id, text, &back), V3_OK)
          << id << " " << ToUtf8(text, 128);
      EXPECT_DOUBLE_EQ(back, def) << id;
    }
  }
  v3_str_128 text{};
  // An unknown id is refused for text and for setting, and so is a NaN value for a known id.
  EXPECT_NE(v3_cpp_obj(c)->get_parameter_string_for_value(c, 70000, 0.5, text), V3_OK);
  EXPECT_NE(v3_cpp_obj(c)->set_parameter_normalised(c, 70000, 0.5), V3_OK);
  EXPECT_NE(v3_cpp_obj(c)->set_parameter_normalised(c, 2, std::nan("")), V3_OK);
}

// Changes sent through process, state saved; a second instance restores all of it.
TEST_F(Vst3Binary, SavedStateRestoresEveryParameter) {
  auto first = NewInstance();
  ASSERT_TRUE(first);
  std::string error;
  ASSERT_TRUE(first->Start(96000.0, 64, 2, error)) << error;
  HostParamChanges changes;
  // Each change is queued at sample offset 0 and delivered with the first processed block.
  const std::pair<v3_param_id, double> sent[] = {{1, 0.25}, {2, 0.75}, {6, 1.0}, {581, 0.1}, {kBypassId, 1.0}};
  for (const auto& [id, value] : sent) changes.QueueFor(id)->Add(0, value);
  std::vector<double> silence(64, 0.0), out0(64), out1(64);
  double* in[2] = {silence.data(), silence.data()};
  double* out[2] = {out0.data(), out1.data()};
  ASSERT_EQ(first->Process(in, out, 2, 64, changes.Interface()), V3_OK);
  // Processing is stopped before the state is saved.
  first->Stop();

  std::vector<uint8_t> state;
  ASSERT_TRUE(first->SaveState(state));
  auto second = NewInstance();
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->LoadState(state));

  // The changes sent through process must have reached the first instance's controller.
  for (const auto& [id, value] : sent) {
    EXPECT_NEAR(v3_cpp_obj(first->Controller())->get_parameter_normalised(first->Controller(), id), value, 1e-9) << id;
  }
  // Every parameter is then compared exactly between the saving instance and the restoring one.
  for (int32_t i = 0; i < 586; ++i) {
    v3_param_info info{};
    v3_cpp_obj(first->Controller())->get_parameter_info(first->Controller(), i, &info);
    EXPECT_EQ(v3_cpp_obj(first->Controller())->get_parameter_normalised(first->Controller(), info.param_id),
              v3_cpp_obj(second->Controller())->get_parameter_normalised(second->Controller(), info.param_id))
        << info.param_id;
  }
}

TEST_F(Vst3Binary, DamagedStateStreamsAreRefusedAndTheInstanceStaysUsable) {
  auto source = NewInstance();
  ASSERT_TRUE(source);
  std::vector<uint8_t> good;
  ASSERT_TRUE(source->SaveState(good));
  // More than 8 bytes, so the case that drops the last 4 still leaves a nonempty stream.
  ASSERT_GT(good.size(), 8u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases{
      {"empty", {}},
      {"three bytes", {1, 2, 3}},
      {"cut before the bypass word", std::vector<uint8_t>(good.begin(), good.end() - 4)},
      {"garbage", std::vector<uint8_t>(300, 0xA5)},
  };
  for (const Case& c : cases) {
    auto plugin = NewInstance();
    ASSERT_TRUE(plugin);
    // Each damaged stream goes to a fresh instance; set_state must fail, yet the instance still
    // starts, processes and then accepts the good state.
    HostStream stream(c.bytes);
    EXPECT_NE(v3_cpp_obj(plugin->Component())->set_state(plugin->Component(), stream.Interface()), V3_OK) << c.name;
    std::string error;
    ASSERT_TRUE(plugin->Start(96000.0, 32, 2, error)) << c.name << ": " << error;
    std::vector<double> in0(32, 0.5), out0(32), out1(32);
    double* in[2] = {in0.data(), in0.data()};
    double* out[2] = {out0.data(), out1.data()};
    EXPECT_EQ(plugin->Process(in, out, 2, 32), V3_OK) << c.name;
    EXPECT_TRUE(plugin->LoadState(good)) << c.name;
  }
  auto plugin = NewInstance();
  // Null streams are refused both for loading and for saving.
  EXPECT_EQ(v3_cpp_obj(plugin->Component())->set_state(plugin->Component(), nullptr), iplug::vst3::kInvalidArgument);
  EXPECT_EQ(v3_cpp_obj(plugin->Component())->get_state(plugin->Component(), nullptr), iplug::vst3::kInvalidArgument);
}

// Four blocks of the same input come back within 1e-9 each time, so default settings pass audio
// through and nothing carried between blocks changes it.
TEST_F(Vst3Binary, AudioPassesThroughWithDefaultSettings) {
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  std::string error;
  ASSERT_TRUE(plugin->Start(96000.0, 256, 2, error)) << error;
  std::vector<double> left(256), right(256), out0(256), out1(256);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
    right[i] = -0.25 * std::sin(0.03 * static_cast<double>(i));
  }
  double* in[2] = {left.data(), right.data()};
  double* out[2] = {out0.data(), out1.data()};
  for (int block = 0; block < 4; ++block) {
    ASSERT_EQ(plugin->Process(in, out, 2, 256), V3_OK);
    for (std::size_t i = 0; i < left.size(); ++i) {
      ASSERT_NEAR(out0[i], left[i], 1e-9) << block << ":" << i;
      ASSERT_NEAR(out1[i], right[i], 1e-9) << block << ":" << i;
    }
  }
}

} // namespace
