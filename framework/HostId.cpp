/*
 * Maps a host's reported product name to an EHost code. It lower-cases the name and searches it
 * for known name fragments. An empty or unmatched name gives kHostUnknown.
 */
#include "framework/HostId.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace iplug {

int LookUpHostId(std::string_view hostName) {
  std::string lower(hostName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Entry {
    std::string_view fragment;
    int code;
  };
  static constexpr std::array<Entry, 4> kKnownHosts{{
      {"reaper", kHostReaper},
      {"nuendo", kHostNuendo},
      {"logic", kHostLogic},
      {"wavelab", kHostWaveLab},
  }};
  // Table order decides when a name holds two fragments.
  for (const auto& entry : kKnownHosts) {
    if (lower.find(entry.fragment) != std::string::npos) {
      return entry.code;
    }
  }
  return kHostUnknown;
}

} // namespace iplug
