#include "framework/PresetStore.h"
#include "tests/state/FuzzInvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

char folder[] = "/tmp/zc-fuzz-preset-XXXXXX";

void RemoveTemporaryFolder() {
  std::remove((std::string(folder) + "/fuzz.fxp").c_str());
  rmdir(folder);
}

std::string TemporaryPresetPath() {
  if (!mkdtemp(folder)) std::abort();
  std::atexit(RemoveTemporaryFolder);
  return std::string(folder) + "/fuzz.fxp";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StatePlugin plugin;
  static const std::string path = TemporaryPresetPath();
  static const bool made = plugin.MakeDefaultPreset("Empty");
  (void)made;

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  plugin.ReadUserPresetFile(path);
  RequireParamsInRange(plugin);
  if (plugin.GetPresets().PresetName(0).size() > 28) std::abort();
  return 0;
}
