#include "platform/BrowserLink.h"

#include <cctype>
#include <string>

#if defined(__linux__)
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;
#endif

namespace zc::platform {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

} // namespace

bool IsWebLink(std::string_view url) {
  std::string_view rest;
  if (StartsWithIgnoringCase(url, "https://")) {
    rest = url.substr(8);
  } else if (StartsWithIgnoringCase(url, "http://")) {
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

#if defined(__linux__)

bool OpenLinkInBrowser(std::string_view url) {
  if (!IsWebLink(url)) return false;
  // The link is one argument of xdg-open, started without a shell.
  std::string program = "xdg-open";
  std::string link(url);
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped in the background so that no zombie stays behind in the host.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

#endif

} // namespace zc::platform
