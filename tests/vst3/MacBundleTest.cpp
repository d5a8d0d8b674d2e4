// The macOS deliverable built for this machine, seen the way a host sees it:
// through the host tool's loader, its exports and the VST3 binary interface.

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"

#include "tests/state/TempDataHome.h"
#include "tests/vst3/EntryCounting.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace zc::vst3host;
using iplug::vst3::ReleaseOf;

// F2AEE70D 00DE4F4E "Zdra" "ZMCi", every word big-endian as macOS hosts read it.
constexpr std::array<uint8_t, 16> kClassId{0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                           'Z',  'd',  'r',  'a',  'Z',  'M',  'C',  'i'};

class MacBundle : public TempDataHome {
protected:
  void SetUp() override {
    TempDataHome::SetUp();
    std::string error;
    // Each test gets a freshly loaded macOS bundle on top of the temporary data home; a failed
    // load stops the test here with the loader's message.
    module = LoadedModule::Load(ZC_VST3_MACOS_BUNDLE_PATH, error);
    ASSERT_TRUE(module) << error;
  }

  v3_plugin_factory** Factory() const { return module->Factory(); }

  // Host context passed to PluginInstance::Create, so instances made in these tests are
  // initialised against it.
  HostApplication host{"zc macOS bundle test"};
  std::unique_ptr<LoadedModule> module;
};

// Only the macOS entry names resolve in this bundle, while the native bundle is loaded beside it
// to show the reverse choice of entry point.
TEST_F(MacBundle, ExportsTheMacEntryPointsOnly) {
  EXPECT_STREQ(module->EntryName(), "bundleEntry");
  for (const char* name : {"GetPluginFactory", "bundleEntry", "bundleExit"}) {
    EXPECT_NE(dlsym(module->Handle(), name), nullptr) << name;
  }
  for (const char* name : {"ModuleEntry", "ModuleExit", "InitDll", "ExitDll"}) {
    EXPECT_EQ(dlsym(module->Handle(), name), nullptr) << name;
  }

  // The native bundle is the other way round.
  std::string error;
  auto native = LoadedModule::Load(ZC_VST3_BUNDLE_PATH, error);
  ASSERT_TRUE(native) << error;
  EXPECT_STREQ(native->EntryName(), "ModuleEntry");
  EXPECT_EQ(dlsym(native->Handle(), "bundleEntry"), nullptr);
}

TEST_F(MacBundle, EntryAndExitAreCountedLikeTheLinuxOnes) { ExpectExitCountedAgainstEntries(*module); }

TEST_F(MacBundle, FactoryCarriesTheProductIdentity) {
  v3_factory_info fi{};
  ASSERT_EQ(v3_cpp_obj(Factory())->get_factory_info(Factory(), &fi), V3_OK);
  EXPECT_STREQ(fi.vendor, "Zendra");
  ASSERT_EQ(v3_cpp_obj(Factory())->num_classes(Factory()), 1);
  v3_class_info_2 info{};
  ASSERT_EQ(FindEffectClass(Factory(), info), 0);
  EXPECT_EQ(0, std::memcmp(info.class_id, kClassId.data(), kClassId.size()));
  EXPECT_STREQ(info.name, "ZendraCorvaneMK2");
  EXPECT_STREQ(info.version, "2.0.4");
  EXPECT_STREQ(info.sub_categories, "Fx|Equalizer");
}

// For a restrictive umask and for an empty one, the folder is removed first so each round sees a
// fresh creation, and the first instance must create it with mode 0755 either way and leave it
// empty.
TEST_F(MacBundle, FirstInstanceMakesOnlyTheFolderWithItsFixedMode) {
  const auto folder = root / "ZendraCorvaneMK2";
  for (const mode_t mask : {mode_t{0077}, mode_t{0}}) {
    std::filesystem::remove_all(folder);
    const mode_t previous = umask(mask);
    std::string error;
    auto plugin = PluginInstance::Create(Factory(), kClassId.data(), host.Interface(), error);
    // umask returns the mask in effect and sets the new one, so this call both restores the
    // caller's mask and reads back what the instance left set.
    const mode_t during = umask(previous);
    ASSERT_TRUE(plugin) << error;
    EXPECT_EQ(during, mask) << "the instance left the umask changed";

    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so only the exact mode is compared.
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "umask " << mask;
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // Running audio writes nothing there either.
    ASSERT_TRUE(plugin->Start(48000.0, 64, 2, error)) << error;
    std::array<double, 64> left{}, right{};
    double* channels[2] = {left.data(), right.data()};
    // The same two buffers serve as input and output, so 64 silent frames are processed in place.
    ASSERT_EQ(plugin->Process(channels, channels, 2, 64), V3_OK);
    // The instance is destroyed before the last check, so anything written during teardown would
    // also show up in the folder.
    plugin.reset();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

} // namespace
