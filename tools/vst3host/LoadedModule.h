#pragma once
// A VST3 module loaded the way a host loads it: dlopen (LoadLibraryW on
// Windows), the module entry (under its Linux, macOS or Windows name), the
// factory from GetPluginFactory; undone in reverse order.

#include "framework/vst3/Vst3Api.h"

#include <memory>
#include <string>
#include <utility>

namespace zc::vst3host {

class LoadedModule {
public:
  // path is a bundle folder (X.vst3) or the module file inside it.
  static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string& error);
  // The module file inside a bundle folder; path itself when it is a file.
  static std::string ModulePath(const std::string& path);

  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // Holds one reference for the module's lifetime.
  v3_plugin_factory** Factory() const { return factory; }
  // Hands the module's factory reference to the caller.
  v3_plugin_factory** TakeFactory() { return std::exchange(factory, nullptr); }
  iplug::vst3::GetPluginFactoryFn GetFactoryFunction() const { return getFactory; }
  // Calls the module's entry or exit once more, as a second host in the same
  // process would.
  bool Enter() const;
  bool Exit() const;
  void* Handle() const { return handle; }
  // The entry point found: "ModuleEntry" (Linux), "bundleEntry" (macOS) or
  // "InitDll" (Windows).
  const char* EntryName() const { return entryName; }

private:
  LoadedModule() = default;

  void* handle = nullptr;
  iplug::vst3::GetPluginFactoryFn getFactory = nullptr;
#if defined(_WIN32)
  iplug::vst3::InitDllFn entry = nullptr; // Windows passes no handle
#else
  iplug::vst3::ModuleEntryFn entry = nullptr;
#endif
  iplug::vst3::ModuleExitFn exit = nullptr;
  const char* entryName = "";
  bool entered = false;
  v3_plugin_factory** factory = nullptr;
};

// The interface pointer behind a factory pointer, through its query (never cast).
template <class T> T** Query(void* object, const v3_tuid iid) {
  void* result = nullptr;
  if (object == nullptr || iplug::vst3::QueryOf(object, iid, &result) != V3_OK) return nullptr;
  return static_cast<T**>(result);
}

} // namespace zc::vst3host
