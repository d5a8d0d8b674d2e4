#pragma once

#include "framework/IPlugVST3.h"
#include "plugin/DeliverableProfile.h"
#include "plugin/Parameters.h"
#include "plugin/Preferences.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zc {

// The plug-in: one object per instance. For now it defines its identity and
// its 585 parameters; the engine objects and the callbacks that drive them
// are added where marked.
class ZendraCorvaneMK2 : public iplug::IPlugVST3 {
public:
  explicit ZendraCorvaneMK2(const iplug::InstanceInfo& info, const DeliverableProfile& profile = BuildProfile());
  ~ZendraCorvaneMK2() override = default;

  const DeliverableProfile& Profile() const { return profile; }

  // [engine] ProcessBlock, HandleReset, HandleParameterChange, HandleEditorOpened,
  // HandleEditorClosed, HandleUiMessage and HandleIdleTick overrides go here.

  // The state as a JSON document inside the chunk (host projects, presets).
  bool WriteStateChunk(iplug::ByteChunk& chunk) override;
  int ReadStateChunk(const iplug::ByteChunk& chunk, int startPos) override;

  // User presets and preferences, on the UI thread.
  // Refills the user preset names from the preset folder.
  void ScanUserPresets();
  const std::vector<std::string>& UserPresetNames() const { return userPresetNames; }
  // Saves the current state as preset `name`, or loads it; false for a name
  // that could address a file outside the preset folder, or a failed file.
  bool SaveUserPreset(std::string_view name);
  bool LoadUserPreset(std::string_view name);
  // Keeps the preferences for this instance and writes them for the next ones.
  void StorePreferences(const Preferences& preferences);
  Preferences CurrentPreferences() const { return {uiDark, uiTilt, uiDbRange}; }

private:
  DeliverableProfile profile;
  // Preset names found in the preset folder; fileMutex serialises this
  // instance's preset and preferences writes.
  std::vector<std::string> userPresetNames;
  std::mutex fileMutex;
  int uiDark = 0;
  double uiTilt = 0.0;
  int uiDbRange = -120;
  // [engine] Members in declaration order (channelCount ... peakLearnCountdown),
  // including dynamicsOn[kBandCount], go here.
};

} // namespace zc
