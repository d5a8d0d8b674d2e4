#include "framework/PresetStore.h"

#include "framework/IPlugBase.h"
#include "framework/PresetFile.h"

#include <cmath>
#include <cstdio>

namespace iplug {

// Keeps one state chunk per preset slot and moves state between the slots, the plug-in and preset
// files. Each recall reads a slot's chunk from position 0 into the plug-in, then calls
// SendAllParamValuesToUi. A preset file is applied to the plug-in first, then stored in the
// current slot and recalled from it, so the slot and the editor end up matching the file. A
// negative count gives no slots, while currentPreset still starts at 0; the index checks below
// catch that.
PresetStore::PresetStore(IPlugBase& owner, int presetCount)
    : plugin(owner), presets(static_cast<std::size_t>(presetCount > 0 ? presetCount : 0)) {}

bool PresetStore::MakeDefaultPreset(std::string_view name) {
  for (Preset& preset : presets) {
    preset.name = name;
    // Cleared first because WriteStateChunk adds after what the chunk already holds, as the marker
    // and version put before it below show.
    preset.state.Clear();
    plugin.WriteStateChunk(preset.state);
  }
  return !presets.empty();
}

bool PresetStore::MakeDefaultPreset(std::string_view name, const ByteChunk& state) {
  for (Preset& preset : presets) {
    preset.name = name;
    preset.state = state;
  }
  return !presets.empty();
}

bool PresetStore::RestorePreset(int index) {
  if (index < 0 || index >= NPresets()) return false;
  // The index becomes current even when the read fails, and the editor is refreshed either way;
  // only an end position of at least 1 counts as success.
  currentPreset = index;
  const int end = plugin.ReadStateChunk(presets[static_cast<std::size_t>(index)].state, 0);
  plugin.SendAllParamValuesToUi();
  return end >= 1;
}

bool PresetStore::RestorePresetByName(std::string_view name) {
  for (int i = 0; i < NPresets(); ++i) {
    if (presets[static_cast<std::size_t>(i)].name == name) return RestorePreset(i);
  }
  return false;
}

void PresetStore::StoreStateInCurrentPreset(std::string_view name) {
  if (currentPreset < 0 || currentPreset >= NPresets()) return;
  Preset& preset = presets[static_cast<std::size_t>(currentPreset)];
  preset.state.Clear();
  plugin.WriteStateChunk(preset.state);
  if (!name.empty()) preset.name = name;
}

bool PresetStore::WriteUserPresetFile(const std::string& path) {
  const FileAccess* files = plugin.GetSystemServices().files;
  if (path.empty() || files == nullptr) return false;
  ByteChunk programChunk;
  programChunk.Put(kPresetChunkMarker);
  programChunk.Put(kPresetChunkVersion);
  plugin.WriteStateChunk(programChunk);

  const PluginConfiguration& config = plugin.GetConfiguration();
  const PresetFileIdentity identity{config.uniqueId, VersionDecimal(config.versionWord), plugin.NParams()};
  // PresetName uses at(), which throws for slot 0 of an empty store.
  const std::string programName = NPresets() > 0 ? PresetName(currentPreset) : std::string{};
  const std::vector<std::uint8_t> file = BuildChunkPresetFile(
      identity, programName, std::span(programChunk.GetData(), static_cast<std::size_t>(programChunk.Size())));

  int error = 0;
  if (!files->ReplaceFile(path, file, error)) {
    std::printf("Error %d \n", error);
    return false;
  }
  return true;
}

bool PresetStore::ReadUserPresetFile(const std::string& path) {
  const FileAccess* files = plugin.GetSystemServices().files;
  if (path.empty() || files == nullptr) return false;
  const std::optional<std::vector<std::uint8_t>> read = files->ReadRegularFile(path, kMaxPresetFileBytes);
  if (!read) return false;
  return ApplyUserPresetFile(*read);
}

bool PresetStore::ApplyUserPresetFile(std::span<const std::uint8_t> bytes) {
  const std::optional<PresetFileContents> contents = ParsePresetFile(bytes, plugin.GetConfiguration().uniqueId);
  if (!contents) return false;

  if (contents->kind == PresetFileKind::Chunk) {
    ByteChunk file;
    // The whole file is copied, because stateStart counts from the file's first byte.
    file.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    // A state the plug-in refuses leaves everything as it was.
    if (plugin.ReadStateChunk(file, contents->stateStart) < 0) return false;
  } else {
    // Values the file does not hold, or holds as non-finite numbers, keep
    // the parameter's current value.
    for (int i = 0; i < plugin.NParams(); ++i) {
      const std::optional<float> normalised = ParamListValue(bytes, i);
      // The first value the file lacks ends the loop; later parameters keep their values.
      if (!normalised) break;
      if (std::isfinite(*normalised)) plugin.GetParam(i)->SetNormalised(*normalised);
    }
  }
  // An empty program name keeps the slot's name. The restore's result is ignored, so with no
  // slots, true still comes back once the plug-in has taken the file's state.
  StoreStateInCurrentPreset(contents->programName);
  RestorePreset(currentPreset);
  return true;
}

} // namespace iplug
