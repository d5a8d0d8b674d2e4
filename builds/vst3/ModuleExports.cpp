// The module's exported entry points, over the VST3 layer and the plug-in's
// identity: GetPluginFactory with the module entry and exit under the names
// the bundle's platform looks up. Built once per bundle: as the native Linux
// bundle (ModuleEntry, ModuleExit), with ZC_MACOS_BUNDLE as the macOS
// deliverable (bundleEntry, bundleExit), and for Windows as the Windows
// deliverable (InitDll, ExitDll; module.def lists the exports there).

#include "framework/InstanceInfo.h"
#include "framework/vst3/Vst3Module.h"
#include "framework/vst3/Vst3Plugin.h"
#include "plugin/NewPluginInstance.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ZendraCorvaneMK2.h"

#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
// module.def decides what a DLL exports.
#define ZC_MODULE_EXPORT
#else
#define ZC_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using iplug::vst3::CopyText;

#if defined(ZC_MACOS_BUNDLE)
constexpr const zc::DeliverableProfile& kBundleProfile = zc::kMacVst3Profile;
#else
constexpr const zc::DeliverableProfile& kBundleProfile = zc::BuildProfile();
#endif

// The registered create function: one plug-in, handed back as its audio processor.
void* CreatePluginInstance(void* /*context*/) {
  std::unique_ptr<iplug::IPlugBase> plugin(zc::NewPluginInstance(iplug::InstanceInfo{}, kBundleProfile));
  return iplug::vst3::Vst3Plugin::CreateAudioProcessor(std::move(plugin));
}

iplug::vst3::ModuleDescription DescribeModule() {
  iplug::vst3::ModuleDescription d;
  const zc::Vst3FactoryInfo& f = zc::kVst3FactoryInfo;
  CopyText(d.factoryInfo.vendor, sizeof d.factoryInfo.vendor, f.vendor);
  CopyText(d.factoryInfo.url, sizeof d.factoryInfo.url, f.url);
  CopyText(d.factoryInfo.email, sizeof d.factoryInfo.email, f.email);
  d.factoryInfo.flags = f.flags;

  const zc::Vst3ClassInfo c = zc::MakeVst3ClassInfo(kBundleProfile);
  std::memcpy(d.classInfo.class_id, c.classId.data(), c.classId.size());
  d.classInfo.cardinality = c.cardinality;
  CopyText(d.classInfo.category, sizeof d.classInfo.category, c.category);
  CopyText(d.classInfo.name, sizeof d.classInfo.name, c.name);
  d.classInfo.class_flags = c.classFlags;
  CopyText(d.classInfo.sub_categories, sizeof d.classInfo.sub_categories, c.subCategories);
  CopyText(d.classInfo.vendor, sizeof d.classInfo.vendor, c.vendor);
  CopyText(d.classInfo.version, sizeof d.classInfo.version, c.version);
  CopyText(d.classInfo.sdk_version, sizeof d.classInfo.sdk_version, c.sdkVersion);
  d.create = &CreatePluginInstance;
  return d;
}

iplug::vst3::Vst3Module& Module() {
  static iplug::vst3::Vst3Module module(&DescribeModule);
  return module;
}

} // namespace

extern "C" {

#if defined(ZC_MACOS_BUNDLE)
// macOS hands over the bundle reference; counted like the Linux entry.
ZC_MODULE_EXPORT bool bundleEntry(void* bundleRef) { return Module().Enter(bundleRef); }

ZC_MODULE_EXPORT bool bundleExit() { return Module().Exit(); }
#elif defined(_WIN32)
// Windows passes nothing: the module's own handle is found from this code's address.
ZC_MODULE_EXPORT bool InitDll() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&Module), &self);
  return Module().Enter(self);
}

ZC_MODULE_EXPORT bool ExitDll() { return Module().Exit(); }
#else
ZC_MODULE_EXPORT bool ModuleEntry(void* sharedLibraryHandle) { return Module().Enter(sharedLibraryHandle); }

ZC_MODULE_EXPORT bool ModuleExit() { return Module().Exit(); }
#endif

ZC_MODULE_EXPORT v3_plugin_factory** GetPluginFactory() { return Module().GetFactory(); }

} // extern "C"
