#include "plugin/Preferences.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zc::Preferences preferences = zc::ParsePreferences(std::string_view(reinterpret_cast<const char*>(data), size));
  // What was read must write back and read again unchanged (tilt is finite:
  // JSON has no non-finite numbers).
  const zc::Preferences again = zc::ParsePreferences(zc::SerializePreferences(preferences));
  if (again.dark != preferences.dark || again.dbRange != preferences.dbRange || again.tilt != preferences.tilt)
    std::abort();
  return 0;
}
