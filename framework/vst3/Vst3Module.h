#pragma once
// Module-wide state behind the exported entry points: the entry/exit count with
// the module handle, and the one factory shared by every GetPluginFactory call.

#include "framework/vst3/Vst3Factory.h"

#include <functional>
#include <mutex>
#include <optional>

namespace iplug::vst3 {

struct ModuleDescription {
  v3_factory_info factoryInfo{};
  v3_class_info_2 classInfo{};
  Vst3Factory::CreateFunction create = nullptr;
  void* createContext = nullptr;
};

class Vst3Module {
public:
  explicit Vst3Module(std::function<ModuleDescription()> describe);
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  // Module entry: counts calls; the first one records the module handle.
  bool Enter(void* moduleHandle);
  // Module exit: counts down; false when called more often than Enter.
  bool Exit();
  int EntryCount() const;
  void* ModuleHandle() const;

  // The current factory with one more reference, made (and its class registered)
  // when none is alive. nullptr when making it failed.
  v3_plugin_factory** GetFactory();

private:
  void Forget(Vst3Factory* factory);

  std::function<ModuleDescription()> describe;
  std::optional<ModuleDescription> description; // built once per process

  mutable std::mutex mutex;
  int entries = 0;
  void* handle = nullptr;
  Vst3Factory* factory = nullptr;
};

} // namespace iplug::vst3
