#pragma once

#include "framework/HostWindowServices.h"

#include <string_view>

namespace zc::platform {

// Only web links are handed over (the web-view host's rule).
using iplug::IsWebLink;

// Hands a web link to the user's default browser and returns without waiting
// for the browser. False, with nothing started, for a link IsWebLink refuses
// or when there is no browser hand-over (xdg-open on Linux). Makes no
// connectivity test.
bool OpenLinkInBrowser(std::string_view url);

} // namespace zc::platform
