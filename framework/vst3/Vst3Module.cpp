/*
 * Keeps the module's entry count and handle, and hands out the one shared factory, all under one
 * mutex. The description is built once; a dying factory calls Forget, so the next GetFactory
 * builds a new one.
 */
#include "framework/vst3/Vst3Module.h"

#include <utility>

namespace iplug::vst3 {

Vst3Module::Vst3Module(std::function<ModuleDescription()> describeModule) : describe(std::move(describeModule)) {}

bool Vst3Module::Enter(void* moduleHandle) {
  std::lock_guard lock(mutex);
  // Only the first entry records the handle; later handles are ignored until exits bring the count
  // back to zero.
  if (entries++ == 0) handle = moduleHandle;
  return true;
}

bool Vst3Module::Exit() {
  std::lock_guard lock(mutex);
  if (entries == 0) return false;
  if (--entries == 0) handle = nullptr;
  return true;
}

int Vst3Module::EntryCount() const {
  std::lock_guard lock(mutex);
  return entries;
}

void* Vst3Module::ModuleHandle() const {
  std::lock_guard lock(mutex);
  return handle;
}

v3_plugin_factory** Vst3Module::GetFactory() {
  std::lock_guard lock(mutex);
  // A factory whose count already reached zero is on its way out: make a new one.
  if (factory != nullptr && factory->TryAddRef()) return factory->Interface();
  try {
    if (!description) description = describe();
    auto* fresh = new Vst3Factory(description->factoryInfo, [this](Vst3Factory* f) { Forget(f); });
    fresh->RegisterClass(description->classInfo, description->create, description->createContext);
    factory = fresh;
    return fresh->Interface();
  } catch (...) {
    return nullptr;
  }
}

void Vst3Module::Forget(Vst3Factory* dying) {
  std::lock_guard lock(mutex);
  // The comparison keeps an older dying factory from clearing a newer one made after its count
  // reached zero.
  if (factory == dying) factory = nullptr;
}

} // namespace iplug::vst3
