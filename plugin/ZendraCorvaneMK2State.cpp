// ZendraCorvaneMK2: state chunk, user presets and preferences.
#include "plugin/ZendraCorvaneMK2.h"

#include "plugin/PluginIdentity.h"
#include "plugin/StateChunk.h"
#include "plugin/UserPresets.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace zc {

bool ZendraCorvaneMK2::WriteStateChunk(iplug::ByteChunk& chunk) { return AppendStateChunk(*this, chunk); }

iplug::ByteChunk ZendraCorvaneMK2::FreshState(const DeliverableProfile& deliverable) {
  // Kept for the shipped profiles only: another profile's address says
  // nothing of what it holds.
  struct Written {
    std::once_flag once;
    iplug::ByteChunk state;
  };
  // Function-local static, so every instance in the process shares it, with one slot per shipped
  // profile in kAllProfiles order.
  static Written written[std::size(kAllProfiles)];
  // Profiles are matched by address, not by their contents.
  const auto* shipped = std::find(std::begin(kAllProfiles), std::end(kAllProfiles), &deliverable);
  // A profile outside kAllProfiles gets a newly written chunk on every call, and nothing is cached
  // for it.
  if (shipped == std::end(kAllProfiles)) {
    iplug::ByteChunk state;
    WriteStateChunk(state);
    return state;
  }
  Written& kept = written[shipped - std::begin(kAllProfiles)];
  // call_once lets only the first caller write the chunk, even across threads; each caller then
  // receives a copy of the cached chunk.
  std::call_once(kept.once, [&] { WriteStateChunk(kept.state); });
  return kept.state;
}

int ZendraCorvaneMK2::ReadStateChunk(const iplug::ByteChunk& chunk, int startPos) {
  return ApplyStateChunk(*this, chunk, startPos);
}

std::string ZendraCorvaneMK2::PluginDataFolder() const { return userFolder.FolderPath(kPluginName); }

// The same folder rules both locate the folder and create it when it is missing.
void ZendraCorvaneMK2::ScanUserPresets() { userPresetNames = zc::ScanUserPresets(PluginDataFolder(), userFolder); }

bool ZendraCorvaneMK2::SaveUserPreset(std::string_view name) {
  return zc::SaveUserPreset(*this, PluginDataFolder(), name, fileMutex);
}

bool ZendraCorvaneMK2::LoadUserPreset(std::string_view name) {
  return zc::LoadUserPreset(*this, PluginDataFolder(), name);
}

void ZendraCorvaneMK2::StorePreferences(const Preferences& preferences) {
  uiDark = preferences.dark;
  uiTilt = preferences.tilt;
  uiDbRange = preferences.dbRange;
  // The instance's copy is updated before the write, which holds the same mutex as preset saves.
  WritePreferences(PluginDataFolder(), preferences, fileMutex);
}

} // namespace zc
