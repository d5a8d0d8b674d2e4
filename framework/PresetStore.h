#pragma once

#include "framework/ByteChunk.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

class IPlugBase;

// The framework's factory presets and preset files of one plug-in instance.
// A preset holds a state chunk written by the plug-in's WriteStateChunk and
// is recalled through its ReadStateChunk. Lifecycle: construct with the
// plug-in, MakeDefaultPreset once its parameters exist, then recall and store
// on the UI thread.
class PresetStore {
public:
  // Every recall ends with the plug-in's SendAllParamValuesToUi, so an open
  // editor shows the recalled values.
  PresetStore(IPlugBase& plugin, int presetCount);

  // Every preset slot takes `name` and the plug-in's current state, or
  // `state` where given (a state chunk as WriteStateChunk writes it).
  bool MakeDefaultPreset(std::string_view name);
  bool MakeDefaultPreset(std::string_view name, const ByteChunk& state);
  // Applies the stored state of preset `index`, which becomes the current
  // preset. False for an unknown index or a state that could not be read.
  bool RestorePreset(int index);
  // RestorePreset of the first preset called `name`; false when none is.
  bool RestorePresetByName(std::string_view name);
  // The current preset takes the current state and, when not empty, `name`.
  void StoreStateInCurrentPreset(std::string_view name);

  // Writes the current state as a program file, replacing `path` as a whole
  // (a failed write leaves an earlier file intact). Callers serialise writers.
  // Both file operations go through the base's SystemServices::files and
  // fail without it.
  bool WriteUserPresetFile(const std::string& path);
  // Reads a program file of this plug-in, applies it and keeps it as the
  // current preset. False (nothing changed) for a missing or foreign file.
  bool ReadUserPresetFile(const std::string& path);
  // The same for a preset file's bytes already in memory.
  bool ApplyUserPresetFile(std::span<const std::uint8_t> bytes);

  int NPresets() const { return static_cast<int>(presets.size()); }
  int CurrentPresetIndex() const { return currentPreset; }
  const std::string& PresetName(int index) const { return presets.at(static_cast<std::size_t>(index)).name; }

private:
  struct Preset {
    std::string name;
    ByteChunk state;
  };

  IPlugBase& plugin;
  std::vector<Preset> presets;
  int currentPreset = 0;
};

} // namespace iplug
