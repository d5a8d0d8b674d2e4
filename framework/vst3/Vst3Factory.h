#pragma once
// The plug-in factory a host gets from GetPluginFactory: factory information, the
// registered classes (version 1, 2 and UTF-16 records) and instance creation.

#include "framework/vst3/InterfaceSlot.h"
#include "framework/vst3/Vst3Api.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace iplug::vst3 {

class Vst3Factory {
public:
  // Makes one object and returns one of its interfaces holding one reference, or
  // nullptr. May throw; the factory turns that into an error code.
  using CreateFunction = void* (*)(void* context);
  // Runs once when the last reference goes, just before the factory is freed.
  using FinalReleaseHook = std::function<void(Vst3Factory*)>;

  explicit Vst3Factory(const v3_factory_info& info, FinalReleaseHook onFinalRelease = {});
  Vst3Factory(const Vst3Factory&) = delete;
  Vst3Factory& operator=(const Vst3Factory&) = delete;

  void RegisterClass(const v3_class_info_2& info, CreateFunction create, void* context);
  int32_t ClassCount() const { return static_cast<int32_t>(classes.size()); }

  // The IPluginFactory3 interface (which begins with IPluginFactory and 2).
  v3_plugin_factory** Interface() { return reinterpret_cast<v3_plugin_factory**>(slot.AsInterface()); }

  uint32_t AddRef();
  // Adds a reference only while the factory is still alive (count above zero).
  bool TryAddRef();
  uint32_t Release();

private:
  struct Registration {
    v3_class_info_2 info;
    CreateFunction create;
    void* context;
  };

  ~Vst3Factory() = default;

  const Registration* Find(const v3_tuid classId) const;
  static const v3_class_info_2* ClassAt(void* self, int32_t index);

  static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
  static uint32_t V3_API Ref(void* self);
  static uint32_t V3_API Unref(void* self);
  static v3_result V3_API GetFactoryInfo(void* self, v3_factory_info* info);
  static int32_t V3_API NumClasses(void* self);
  static v3_result V3_API GetClassInfo(void* self, int32_t index, v3_class_info* info);
  static v3_result V3_API CreateInstance(void* self, const v3_tuid classId, const v3_tuid iid, void** instance);
  static v3_result V3_API GetClassInfo2(void* self, int32_t index, v3_class_info_2* info);
  static v3_result V3_API GetClassInfoUtf16(void* self, int32_t index, v3_class_info_3* info);
  static v3_result V3_API SetHostContext(void* self, v3_funknown** host);

  static const v3_plugin_factory_cpp table;

  InterfaceSlot<Vst3Factory> slot{&table, this};
  std::atomic<uint32_t> references{1};
  v3_factory_info factoryInfo;
  std::vector<Registration> classes;
  FinalReleaseHook finalRelease;
};

} // namespace iplug::vst3
