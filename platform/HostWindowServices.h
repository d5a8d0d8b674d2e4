#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zc::platform {

// A window of the host application, as the operating system names it; 0 is
// no window.
using WindowHandle = std::uintptr_t;

// What the editor's web-view host asks of the operating system: a key for
// the host's window, whether the machine is online, and the system browser.
// Called on the UI thread.
class HostWindowServices {
public:
  static constexpr int kSpaceKey = 32; // virtual key code of the space bar

  virtual ~HostWindowServices() = default;

  // Queues a key-down of virtualKey for window without waiting for it; with
  // window 0 it goes to the calling thread's queue, to no window.
  virtual void PostKeyDown(WindowHandle window, int virtualKey) = 0;
  // Whether the machine has a network connection.
  virtual bool IsOnline() = 0;
  // Shows uri in the system's browser on behalf of parent; true when the
  // browser was started. Callers hand over web links only (IsWebLink in
  // platform/BrowserLink.h).
  virtual bool OpenInBrowser(WindowHandle parent, std::string_view uri) = 0;
};

// Keeps every call, for tests; answers with the online and browser results
// it is given.
class RecordingHostWindowServices final : public HostWindowServices {
public:
  struct Call {
    enum class Kind { KeyDown, OpenInBrowser };
    Kind kind;
    WindowHandle window;
    int virtualKey;  // KeyDown
    std::string uri; // OpenInBrowser

    friend bool operator==(const Call&, const Call&) = default;
  };

  void PostKeyDown(WindowHandle window, int virtualKey) override {
    calls.push_back({Call::Kind::KeyDown, window, virtualKey, {}});
  }
  bool IsOnline() override { return online; }
  bool OpenInBrowser(WindowHandle parent, std::string_view uri) override {
    calls.push_back({Call::Kind::OpenInBrowser, parent, 0, std::string(uri)});
    return browserStarts;
  }

  std::vector<Call> calls;
  bool online = true;
  bool browserStarts = true;
};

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
