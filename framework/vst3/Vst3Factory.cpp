/*
 * Implements the factory's C-style interface. One static function table serves every factory, and
 * each static entry point gets its factory back from the interface pointer with OwnerOf, rejecting
 * null before use. Registered classes are looked up by index (ClassAt) for the three info records,
 * or by class id (Find) for CreateInstance. CreateInstance asks the new object for the requested
 * interface and then drops its creation reference. The count is atomic: the last Release runs the
 * final-release hook and deletes the factory, and TryAddRef will not revive a count that already
 * reached zero.
 */
#include "framework/vst3/Vst3Factory.h"

#include <cstring>
#include <new>
#include <utility>

namespace iplug::vst3 {

// Entries are listed in the member order of v3_plugin_factory_cpp: FUnknown, then IPluginFactory,
// then the 2 and 3 additions, because a host calls each function by its slot position.
const v3_plugin_factory_cpp Vst3Factory::table = {
    {&Vst3Factory::QueryInterface, &Vst3Factory::Ref, &Vst3Factory::Unref},
    {&Vst3Factory::GetFactoryInfo, &Vst3Factory::NumClasses, &Vst3Factory::GetClassInfo, &Vst3Factory::CreateInstance},
    {&Vst3Factory::GetClassInfo2},
    {&Vst3Factory::GetClassInfoUtf16, &Vst3Factory::SetHostContext},
};

Vst3Factory::Vst3Factory(const v3_factory_info& info, FinalReleaseHook onFinalRelease)
    : factoryInfo(info), finalRelease(std::move(onFinalRelease)) {}

void Vst3Factory::RegisterClass(const v3_class_info_2& info, CreateFunction create, void* context) {
  // Nothing is ever unregistered, and ids are not checked for duplicates; Find returns the first
  // match, so a later class with the same id is listed by index but is never created.
  classes.push_back({info, create, context});
}

uint32_t Vst3Factory::AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

bool Vst3Factory::TryAddRef() {
  uint32_t count = references.load(std::memory_order_relaxed);
  while (count != 0) {
    // On failure, compare_exchange_weak reloads count (even spuriously), and the loop tests it for
    // zero again. For example, at 1 racing a Release to 0, the exchange fails, count becomes 0 and
    // false comes back.
    if (references.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

uint32_t Vst3Factory::Release() {
  // fetch_sub returns the old value, so subtracting 1 gives the new count; acq_rel makes other
  // threads' releases visible before the delete.
  const uint32_t count = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) {
    // The hook runs before the delete, while the factory is still valid, so its owner can drop its
    // pointer first.
    if (finalRelease) finalRelease(this);
    delete this;
  }
  return count;
}

const Vst3Factory::Registration* Vst3Factory::Find(const v3_tuid classId) const {
  for (const Registration& r : classes) {
    if (SameId(r.info.class_id, classId)) return &r;
  }
  return nullptr;
}

const v3_class_info_2* Vst3Factory::ClassAt(void* self, int32_t index) {
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  // Valid indices run from 0 to ClassCount() - 1; anything else gives nullptr, which callers turn
  // into kInvalidArgument.
  if (factory == nullptr || index < 0 || index >= factory->ClassCount()) return nullptr;
  return &factory->classes[static_cast<std::size_t>(index)].info;
}

v3_result V3_API Vst3Factory::QueryInterface(void* self, const v3_tuid iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  if (factory == nullptr || iid == nullptr) return kInvalidArgument;
  // All four interfaces answer with the same pointer, since the version-3 table starts with the
  // version-1 and version-2 tables; each success adds one reference.
  if (SameId(iid, v3_funknown_iid) || SameId(iid, v3_plugin_factory_iid) || SameId(iid, v3_plugin_factory_2_iid) ||
      SameId(iid, v3_plugin_factory_3_iid)) {
    factory->AddRef();
    *obj = factory->slot.AsInterface();
    return V3_OK;
  }
  return kNoInterface;
}

uint32_t V3_API Vst3Factory::Ref(void* self) {
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  return factory == nullptr ? 0 : factory->AddRef();
}

uint32_t V3_API Vst3Factory::Unref(void* self) {
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  return factory == nullptr ? 0 : factory->Release();
}

v3_result V3_API Vst3Factory::GetFactoryInfo(void* self, v3_factory_info* info) {
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  if (factory == nullptr || info == nullptr) return kInvalidArgument;
  *info = factory->factoryInfo;
  return V3_OK;
}

int32_t V3_API Vst3Factory::NumClasses(void* self) {
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  return factory == nullptr ? 0 : factory->ClassCount();
}

v3_result V3_API Vst3Factory::GetClassInfo(void* self, int32_t index, v3_class_info* info) {
  const v3_class_info_2* found = ClassAt(self, index);
  if (found == nullptr || info == nullptr) return kInvalidArgument;
  const v3_class_info_2& full = *found;
  // The version-1 record takes only the fields it has from the stored version-2 record.
  std::memcpy(info->class_id, full.class_id, sizeof(v3_tuid));
  info->cardinality = full.cardinality;
  std::memcpy(info->category, full.category, sizeof(info->category));
  std::memcpy(info->name, full.name, sizeof(info->name));
  return V3_OK;
}

v3_result V3_API Vst3Factory::GetClassInfo2(void* self, int32_t index, v3_class_info_2* info) {
  const v3_class_info_2* found = ClassAt(self, index);
  if (found == nullptr || info == nullptr) return kInvalidArgument;
  *info = *found;
  return V3_OK;
}

v3_result V3_API Vst3Factory::GetClassInfoUtf16(void* self, int32_t index, v3_class_info_3* info) {
  const v3_class_info_2* found = ClassAt(self, index);
  if (found == nullptr || info == nullptr) return kInvalidArgument;
  const v3_class_info_2& full = *found;
  std::memcpy(info->class_id, full.class_id, sizeof(v3_tuid));
  info->cardinality = full.cardinality;
  std::memcpy(info->category, full.category, sizeof(info->category));
  // Text fields go through CopyText with a 64-unit bound; the other fields are copied bytewise.
  CopyText(info->name, 64, full.name);
  info->class_flags = full.class_flags;
  std::memcpy(info->sub_categories, full.sub_categories, sizeof(info->sub_categories));
  CopyText(info->vendor, 64, full.vendor);
  CopyText(info->version, 64, full.version);
  CopyText(info->sdk_version, 64, full.sdk_version);
  return V3_OK;
}

v3_result V3_API Vst3Factory::CreateInstance(void* self, const v3_tuid classId, const v3_tuid iid, void** instance) {
  if (instance == nullptr) return kInvalidArgument;
  *instance = nullptr;
  Vst3Factory* factory = OwnerOf<Vst3Factory>(self);
  if (factory == nullptr || classId == nullptr || iid == nullptr) return kInvalidArgument;
  const Registration* registration = factory->Find(classId);
  // An unknown class id reports kNoInterface, with *instance left null.
  if (registration == nullptr) return kNoInterface;

  void* created = nullptr;
  // create may throw; each exception becomes an error code, so none leaves through the host's
  // call.
  try {
    created = registration->create(registration->context);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
  if (created == nullptr) return kInternalError;

  // The new object answers for itself; our own reference goes either way, so an
  // interface it does not have leaves nothing behind.
  const v3_result result = QueryOf(created, iid, instance);
  // For example, the count is 1 after create, 2 after a successful query and 1 after this release,
  // which is the host's own; after a failed query it drops from 1 to 0.
  ReleaseOf(created);
  return result;
}

v3_result V3_API Vst3Factory::SetHostContext(void* self, v3_funknown** /*host*/) {
  // The host context is ignored; only the factory pointer is checked.
  return OwnerOf<Vst3Factory>(self) == nullptr ? kInvalidArgument : kResultOk;
}

} // namespace iplug::vst3
