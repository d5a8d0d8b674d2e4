#include "platform/HostWindowServices.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

extern char** environ;

namespace zc::platform {

bool IsWebLink(std::string_view uri) {
  const auto hasScheme = [uri](std::string_view scheme) {
    if (uri.size() <= scheme.size())
      return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i])
        return false;
    }
    return true;
  };
  if (!hasScheme("http:") && !hasScheme("https:"))
    return false;
  for (const char c : uri) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F)
      return false;
  }
  return true;
}

void DesktopHostWindowServices::PostKeyDown(WindowHandle /*window*/, int /*virtualKey*/) {}

bool DesktopHostWindowServices::IsOnline() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return false;
  bool online = false;
  for (const ifaddrs* entry = list; entry != nullptr && !online; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    online = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  ::freeifaddrs(list);
  return online;
}

bool DesktopHostWindowServices::OpenInBrowser(WindowHandle /*parent*/, std::string_view uri) {
  if (!IsWebLink(uri))
    return false;
  std::string program = "xdg-open";
  std::string link(uri);
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return false;
  // Reaped in the background, so no finished child lingers in the host.
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
  return true;
}

} // namespace zc::platform
