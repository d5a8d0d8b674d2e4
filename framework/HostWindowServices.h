#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the editor's web-view hosts need from the operating system around
// them. The framework owns this interface; a platform layer implements it.
namespace iplug {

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
  // browser was started. Callers hand over web links only (IsWebLink).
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

// True for an absolute http or https URL (scheme in any case). Only such links
// leave the editor for the system's browser: other schemes (file,
// javascript, custom handlers) could open local files or start programs.
// Inline so that a platform layer implementing HostWindowServices applies the
// same rule without linking the framework.
inline bool IsWebLink(std::string_view url) {
  const auto startsWith = [url](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  std::string_view rest;
  if (startsWith("https://")) {
    rest = url.substr(8);
  } else if (startsWith("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  // A host must follow, and nothing that a command line or the opener could
  // take as a separate argument or an option.
  if (rest.empty() || rest.front() == '/') return false;
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

} // namespace iplug
