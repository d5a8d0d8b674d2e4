/*
 * Loads a VST3 module through the platform loader and resolves its factory, entry and exit
 * functions. It calls the entry before taking the factory. Load builds the object first, so any
 * failure returns nullptr and the destructor undoes only the steps already done. The destructor
 * releases the factory, calls the exit if the entry succeeded, then closes the handle. The
 * platform helpers at the top wrap LoadLibraryW or dlopen behind one set of functions, so Load and
 * the destructor are shared.
 */
#include "tools/vst3host/LoadedModule.h"

#include <filesystem>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/utsname.h>
#endif

namespace zc::vst3host {
namespace {

#if defined(_WIN32)
// The bundle's folder for Windows x64 modules, and the module's own suffix.
std::string ArchitectureFolder() { return "x86_64-win"; }
constexpr const char* kModuleSuffix = ".vst3";

void* OpenModule(const std::string& file, std::string& why) {
  // LoadLibraryW takes a UTF-16 path, so the UTF-8 string is converted first.
  const std::u16string wide = iplug::vst3::ToUtf16(file);
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (module == nullptr) why = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}
void* Symbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
std::string ArchitectureFolder() {
  struct utsname name {};
  // The machine name picks the folder, e.g. "aarch64-linux"; if uname fails, "x86_64-linux" is
  // used.
  return (uname(&name) == 0 ? std::string(name.machine) : std::string("x86_64")) + "-linux";
}
constexpr const char* kModuleSuffix = ".so";

void* OpenModule(const std::string& file, std::string& why) {
  // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not at its first
  // call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = dlerror();
    why = error != nullptr ? error : "unknown error";
  }
  return module;
}
void* Symbol(void* module, const char* name) { return dlsym(module, name); }
void CloseModule(void* module) { dlclose(module); }
#endif

template <class Function> Function FunctionNamed(void* module, const char* name) {
  return reinterpret_cast<Function>(Symbol(module, name));
}

} // namespace

std::string LoadedModule::ModulePath(const std::string& path) {
  std::error_code ignored;
  // Anything that is not a directory, including a missing path, is returned unchanged, and loading
  // it then reports the error.
  if (!std::filesystem::is_directory(path, ignored)) return path;
  std::string bundle = path;
  while (bundle.size() > 1 && (bundle.back() == '/' || bundle.back() == '\\')) bundle.pop_back();
  // Trailing separators are dropped first (a lone "/" is kept), so this takes the bundle's own
  // name; with no separator, npos + 1 wraps to 0 and the whole string is the stem.
  std::string stem = bundle.substr(bundle.find_last_of("/\\") + 1);
  if (const auto dot = stem.rfind(".vst3"); dot != std::string::npos) stem.erase(dot);
  // E.g. "/p/Gain.vst3/" on x86_64 Linux gives "/p/Gain.vst3/Contents/x86_64-linux/Gain.so", and
  // on Windows ".../Contents/x86_64-win/Gain.vst3".
  return bundle + "/Contents/" + ArchitectureFolder() + "/" + stem + kModuleSuffix;
}

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string& error) {
  // Made before anything is loaded, so every early return below unwinds through the destructor.
  std::unique_ptr<LoadedModule> module(new LoadedModule());
  const std::string file = ModulePath(path);
  std::string why;
  module->handle = OpenModule(file, why);
  if (module->handle == nullptr) {
    error = "cannot load " + file + ": " + why;
    return nullptr;
  }
  module->getFactory = FunctionNamed<iplug::vst3::GetPluginFactoryFn>(module->handle, "GetPluginFactory");
#if defined(_WIN32)
  module->entry = FunctionNamed<iplug::vst3::InitDllFn>(module->handle, "InitDll");
  module->exit = FunctionNamed<iplug::vst3::ModuleExitFn>(module->handle, "ExitDll");
  module->entryName = "InitDll";
  const char* lacking = " lacks GetPluginFactory, InitDll or ExitDll";
#else
  // A Linux module names its entry and exit ModuleEntry and ModuleExit; the
  // macOS deliverable's module (built for this machine) bundleEntry and bundleExit.
  for (const auto& [entryName, exitName] :
       {std::pair{"ModuleEntry", "ModuleExit"}, std::pair{"bundleEntry", "bundleExit"}}) {
    // Both names of a pair must resolve; otherwise the next pair is tried, and after the last try
    // the check below catches what is still missing.
    module->entry = FunctionNamed<iplug::vst3::ModuleEntryFn>(module->handle, entryName);
    module->exit = FunctionNamed<iplug::vst3::ModuleExitFn>(module->handle, exitName);
    if (module->entry != nullptr && module->exit != nullptr) {
      module->entryName = entryName;
      break;
    }
  }
  const char* lacking = " lacks GetPluginFactory, or ModuleEntry and ModuleExit, or bundleEntry and bundleExit";
#endif
  if (module->getFactory == nullptr || module->entry == nullptr || module->exit == nullptr) {
    error = file + lacking;
    return nullptr;
  }
  // entered is set only after the entry succeeds, so the destructor never calls exit for a failed
  // entry.
  if (!module->Enter()) {
    error = std::string(module->entryName) + " of " + file + " failed";
    return nullptr;
  }
  module->entered = true;
  // The factory is taken only after the entry has run.
  module->factory = module->getFactory();
  if (module->factory == nullptr) {
    error = "GetPluginFactory of " + file + " returned nothing";
    return nullptr;
  }
  return module;
}

#if defined(_WIN32)
bool LoadedModule::Enter() const { return entry(); }
#else
bool LoadedModule::Enter() const { return entry(handle); }
#endif

bool LoadedModule::Exit() const { return exit(); }

LoadedModule::~LoadedModule() {
  // Reverse of Load: the factory is released while the module is still entered and loaded, then
  // exit, then unload. A factory handed out by TakeFactory is null here and left to its taker.
  if (factory != nullptr) iplug::vst3::ReleaseOf(factory);
  if (entered) exit();
  if (handle != nullptr) CloseModule(handle);
}

} // namespace zc::vst3host
