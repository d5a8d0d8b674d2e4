// The module's exported entry points, over the VST3 layer and the plug-in's
// identity: GetPluginFactory with the module entry and exit under the names
// the bundle's platform looks up. Built once per bundle: as the native Linux
// bundle (ModuleEntry, ModuleExit), and with ZC_MACOS_BUNDLE as the macOS
// deliverable (bundleEntry, bundleExit).

#include "framework/InstanceInfo.h"
#include "framework/vst3/Vst3Module.h"
#include "framework/vst3/Vst3Plugin.h"
#include "plugin/NewPluginInstance.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ZendraCorvaneMK2.h"

#include <cstring>
#include <memory>

namespace {

using iplug::vst3::CopyText;

#if defined(ZC_MACOS_BUNDLE)
constexpr const zc::DeliverableProfile& kBundleProfile = zc::kMacVst3Profile;
#else
constexpr const zc::DeliverableProfile& kBundleProfile = zc::BuildProfile();
#endif

// The registered create function: one plug-in, handed back as its audio processor.
void* CreatePluginInstance(void* /*context*/)
{
  std::unique_ptr<iplug::IPlugBase> plugin(zc::NewPluginInstance(iplug::InstanceInfo{}, kBundleProfile));
  return iplug::vst3::Vst3Plugin::CreateAudioProcessor(std::move(plugin));
}

iplug::vst3::ModuleDescription DescribeModule()
{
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

iplug::vst3::Vst3Module& Module()
{
  static iplug::vst3::Vst3Module module(&DescribeModule);
  return module;
}

}  // namespace

extern "C" {

#if defined(ZC_MACOS_BUNDLE)
// macOS hands over the bundle reference; counted like the Linux entry.
__attribute__((visibility("default"))) bool bundleEntry(void* bundleRef) { return Module().Enter(bundleRef); }

__attribute__((visibility("default"))) bool bundleExit() { return Module().Exit(); }
#else
__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle)
{
  return Module().Enter(sharedLibraryHandle);
}

__attribute__((visibility("default"))) bool ModuleExit() { return Module().Exit(); }
#endif

__attribute__((visibility("default"))) v3_plugin_factory** GetPluginFactory() { return Module().GetFactory(); }

}  // extern "C"
