/*
 * Windows desktop services: keys are posted to the host's window, connectivity comes from WinINet,
 * and links go to OpenLinkInBrowser with the parent window.
 */
#if defined(_WIN32)

#include "platform/HostWindowServices.h"

#include "platform/BrowserLink.h"

#include <windows.h>
#include <wininet.h>

namespace zc::platform {

void DesktopHostWindowServices::PostKeyDown(WindowHandle window, int virtualKey) {
  // Queued for the host's window; nothing waits for it.
  PostMessageA(reinterpret_cast<HWND>(window), WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 0);
}

bool DesktopHostWindowServices::IsOnline() {
  DWORD flags = 0;
  // flags is filled but not examined; only the call's result decides.
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

bool DesktopHostWindowServices::OpenInBrowser(WindowHandle parent, std::string_view uri) {
  return OpenLinkInBrowser(uri, parent);
}

} // namespace zc::platform

#endif
