#pragma once
// The built bundle loaded as a host loads it, one fixture for the tests that
// see the plug-in through its exports and the VST3 binary interface only.

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace zc::vst3host::testing {

using iplug::vst3::ReleaseOf;
using iplug::vst3::ToUtf8;

constexpr v3_param_id kBypassId = 65536;
#if defined(_WIN32)
// The same GUID in COM byte order, as Windows hosts read it: its first three
// fields little-endian.
constexpr std::array<uint8_t, 16> kClassId{0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                           'Z',  'd',  'r',  'a',  'Z',  'M',  'C',  'i'};
#else
// F2AEE70D 00DE4F4E "Zdra" "ZMCi", every word big-endian as Linux hosts read it.
constexpr std::array<uint8_t, 16> kClassId{0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                           'Z',  'd',  'r',  'a',  'Z',  'M',  'C',  'i'};
#endif

class Vst3Binary : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    module = LoadedModule::Load(ZC_VST3_BUNDLE_PATH, error);
    ASSERT_TRUE(module) << error;
  }

  std::unique_ptr<PluginInstance> NewInstance() {
    std::string error;
    auto instance = PluginInstance::Create(Factory(), kClassId.data(), host.Interface(), error);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  v3_plugin_factory** Factory() const { return module->Factory(); }

  HostApplication host{"zc binary test"};
  std::unique_ptr<LoadedModule> module;
};

} // namespace zc::vst3host::testing
