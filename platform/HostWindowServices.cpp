/*
 * Desktop services for non-Windows systems: key posts are dropped, connectivity is read from the
 * interface list, and links go to OpenLinkInBrowser.
 */
#if !defined(_WIN32)

#include "platform/HostWindowServices.h"

#include "platform/BrowserLink.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace zc::platform {

void DesktopHostWindowServices::PostKeyDown(WindowHandle /*window*/, int /*virtualKey*/) {}

bool DesktopHostWindowServices::IsOnline() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool online = false;
  // Stops at the first entry that is up, running and not loopback; an empty list means offline.
  for (const ifaddrs* entry = list; entry != nullptr && !online; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    online = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  ::freeifaddrs(list);
  return online;
}

bool DesktopHostWindowServices::OpenInBrowser(WindowHandle /*parent*/, std::string_view uri) {
  return OpenLinkInBrowser(uri);
}

} // namespace zc::platform

#endif
