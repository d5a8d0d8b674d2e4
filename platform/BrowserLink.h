#pragma once

#include "framework/HostWindowServices.h"

#include <cstdint>
#include <string_view>

namespace zc::platform {

// Only web links are handed over (the web-view host's rule).
using iplug::IsWebLink;

// Hands a web link to the user's default browser and returns without waiting
// for the browser. False, with nothing started, for a link IsWebLink refuses
// or when there is no browser hand-over (xdg-open on Linux). Makes no
// connectivity test. Windows: ShellExecuteW on behalf of parentWindow (an
// HWND; 0 for none); elsewhere parentWindow is not used.
bool OpenLinkInBrowser(std::string_view url, std::uintptr_t parentWindow = 0);

} // namespace zc::platform
