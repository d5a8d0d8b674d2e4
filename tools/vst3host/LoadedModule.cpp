#include "tools/vst3host/LoadedModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <utility>

namespace zc::vst3host {
namespace {

bool IsDirectory(const std::string& path)
{
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Architecture()
{
  struct utsname name {};
  return uname(&name) == 0 ? std::string(name.machine) : std::string("x86_64");
}

}  // namespace

std::string LoadedModule::ModulePath(const std::string& path)
{
  if (!IsDirectory(path)) return path;
  std::string bundle = path;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  std::string stem = bundle.substr(bundle.find_last_of('/') + 1);
  if (const auto dot = stem.rfind(".vst3"); dot != std::string::npos) stem.erase(dot);
  return bundle + "/Contents/" + Architecture() + "-linux/" + stem + ".so";
}

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string& error)
{
  std::unique_ptr<LoadedModule> module(new LoadedModule());
  const std::string file = ModulePath(path);
  module->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + file + ": " + (why != nullptr ? why : "unknown error");
    return nullptr;
  }
  module->getFactory = reinterpret_cast<iplug::vst3::GetPluginFactoryFn>(dlsym(module->handle, "GetPluginFactory"));
  // A Linux module names its entry and exit ModuleEntry and ModuleExit; the
  // macOS deliverable's module (built for this machine) bundleEntry and bundleExit.
  for (const auto& [entryName, exitName] : {std::pair{"ModuleEntry", "ModuleExit"}, std::pair{"bundleEntry", "bundleExit"}}) {
    module->entry = reinterpret_cast<iplug::vst3::ModuleEntryFn>(dlsym(module->handle, entryName));
    module->exit = reinterpret_cast<iplug::vst3::ModuleExitFn>(dlsym(module->handle, exitName));
    if (module->entry != nullptr && module->exit != nullptr) {
      module->entryName = entryName;
      break;
    }
  }
  if (module->getFactory == nullptr || module->entry == nullptr || module->exit == nullptr) {
    error = file + " lacks GetPluginFactory, or ModuleEntry and ModuleExit, or bundleEntry and bundleExit";
    return nullptr;
  }
  if (!module->entry(module->handle)) {
    error = std::string(module->entryName) + " of " + file + " failed";
    return nullptr;
  }
  module->entered = true;
  module->factory = module->getFactory();
  if (module->factory == nullptr) {
    error = "GetPluginFactory of " + file + " returned nothing";
    return nullptr;
  }
  return module;
}

LoadedModule::~LoadedModule()
{
  if (factory != nullptr) iplug::vst3::ReleaseOf(factory);
  if (entered) exit();
  if (handle != nullptr) dlclose(handle);
}

}  // namespace zc::vst3host
