// Arbitrary preset-file bytes through the preset store's reader, from memory:
// the plug-in is made once and its state restored after every input.
#include "tests/state/FuzzInvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StatePlugin plugin;
  static const bool made = plugin.MakeDefaultPreset("Empty");
  (void)made;

  plugin.ApplyUserPresetFile(std::span(data, size));
  RequireParamsInRange(plugin);
  if (plugin.GetPresets().PresetName(0).size() > 28) std::abort();

  for (int i = 0; i < plugin.NParams(); ++i) plugin.GetParam(i)->SetToDefault();
  plugin.StoreStateInCurrentPreset("Empty");
  plugin.changes.clear();
  return 0;
}
