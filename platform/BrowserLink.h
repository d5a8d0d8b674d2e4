#pragma once

#include <cstdint>
#include <string_view>

namespace zc::platform {

// True for an absolute http or https URL (scheme in any case). Only such links
// leave the plug-in for the system's browser: other schemes (file,
// javascript, custom handlers) could open local files or start programs.
bool IsWebLink(std::string_view url);

// Hands a web link to the user's default browser and returns without waiting
// for the browser. False, with nothing started, for a link IsWebLink refuses
// or when there is no browser hand-over (xdg-open on Linux). Makes no
// connectivity test. Windows: ShellExecuteW on behalf of parentWindow (an
// HWND; 0 for none); elsewhere parentWindow is not used.
bool OpenLinkInBrowser(std::string_view url, std::uintptr_t parentWindow = 0);

} // namespace zc::platform
