// ZendraCorvaneMK2: state chunk, user presets and preferences.
#include "plugin/ZendraCorvaneMK2.h"

#include "plugin/PluginIdentity.h"
#include "plugin/StateChunk.h"
#include "plugin/UserPresets.h"

namespace zc {

bool ZendraCorvaneMK2::WriteStateChunk(iplug::ByteChunk& chunk) { return AppendStateChunk(*this, chunk); }

int ZendraCorvaneMK2::ReadStateChunk(const iplug::ByteChunk& chunk, int startPos) {
  return ApplyStateChunk(*this, chunk, startPos);
}

std::string ZendraCorvaneMK2::PluginDataFolder() const { return userFolder.FolderPath(kPluginName); }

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
  WritePreferences(PluginDataFolder(), preferences, fileMutex);
}

} // namespace zc
