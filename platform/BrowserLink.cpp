#include "platform/BrowserLink.h"

#include <string>

#if defined(__linux__)
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#elif defined(_WIN32)
#include "platform/WideText.h"

#include <windows.h>
#include <shellapi.h>
#endif

namespace zc::platform {

#if defined(__linux__)

bool OpenLinkInBrowser(std::string_view url, std::uintptr_t /*parentWindow*/) {
  if (!IsWebLink(url)) return false;
  // A short-lived sh starts xdg-open in the background and exits at once, so
  // the browser's process belongs to nobody here: no thread of this module
  // waits on it (the host may unload the module meanwhile) and no zombie is
  // left behind. The link is sh's positional argument "$1", never part of the
  // command text.
  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string command = "command -v xdg-open >/dev/null 2>&1 || exit 127; xdg-open \"$1\" >/dev/null 2>&1 &";
  std::string name = "sh";
  std::string link(url);
  char* argv[] = {shell.data(), option.data(), command.data(), name.data(), link.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, shell.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#elif defined(_WIN32)

bool OpenLinkInBrowser(std::string_view url, std::uintptr_t parentWindow) {
  if (!IsWebLink(url)) return false;
  const std::optional<std::wstring> link = WideFromUtf8(url);
  if (!link) return false;
  // Values above 32 mean the shell handed the link to a program.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(reinterpret_cast<HWND>(parentWindow), L"open", link->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

#endif

} // namespace zc::platform
