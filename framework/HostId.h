#pragma once

#include <string_view>

namespace iplug {

// Host identification codes that the plug-in's behaviour depends on.
enum EHost : int {
  kHostUninit = -1, // no host name reported yet
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostNuendo = 4,
  kHostLogic = 21,
  kHostWaveLab = 31,
};

// The code for a host's product name: the first known name contained in the
// lower-cased text, else kHostUnknown.
int LookUpHostId(std::string_view hostName);

} // namespace iplug
