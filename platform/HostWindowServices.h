#pragma once

#include "framework/HostWindowServices.h"

#include <string_view>

namespace zc::platform {

using iplug::HostWindowServices;
using iplug::RecordingHostWindowServices;
using iplug::WindowHandle;

// The system's own services. Windows: PostMessageA of WM_KEYDOWN,
// InternetGetConnectedState, ShellExecuteW. A Linux desktop: no host window
// takes keys from here, so key posts are dropped; online means a network
// interface other than loopback is up; links go to OpenLinkInBrowser.
class DesktopHostWindowServices final : public HostWindowServices {
public:
  void PostKeyDown(WindowHandle window, int virtualKey) override;
  bool IsOnline() override;
  bool OpenInBrowser(WindowHandle parent, std::string_view uri) override;
};

} // namespace zc::platform
